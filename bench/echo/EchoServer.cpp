// The echo service on loopback, the stock floor of a unary call, with any of gRPC's three server
// APIs and their queue settings:
//
//     orv_bench_echo_server sync [QUEUES [MIN_POLLERS [MAX_POLLERS]]]
//     orv_bench_echo_server callback
//     orv_bench_echo_server async [QUEUES]
//
// sync: the synchronous API, with QUEUES completion queues (1 by default, as gRPC's own default)
// and gRPC's thread manager polling each with MIN..MAX pollers (1..2 by default). callback: the
// callback API, whose handler runs on gRPC's own threads. async: the asynchronous API as gRPC's
// asynchronous examples write it, QUEUES completion queues (1 by default) each served by one
// thread of its own that reads, answers and asks for the next call.
//
// The polling engine is gRPC's: GRPC_POLL_STRATEGY (poll unless it says otherwise, as in the
// daemon). Listens on a free port of 127.0.0.1, prints "port N" on its first line and serves
// until it reads the end of its standard input (so that it ends with the benchmark that started
// it).
#include "echo.grpc.pb.h"
#include "transport/GrpcRuntime.h"

#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class SyncEcho final : public orv::bench::Echo::Service
{
    grpc::Status Echo(grpc::ServerContext*, const orv::bench::Bytes* in,
                      orv::bench::Bytes* out) override
    {
        out->set_data(in->data());
        return grpc::Status::OK;
    }
};

class CallbackEcho final : public orv::bench::Echo::CallbackService
{
    grpc::ServerUnaryReactor* Echo(grpc::CallbackServerContext* context,
                                   const orv::bench::Bytes* in, orv::bench::Bytes* out) override
    {
        out->set_data(in->data());
        grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
        reactor->Finish(grpc::Status::OK);
        return reactor;
    }
};

// One call of the asynchronous server: asked for, answered, then gone; each call asks for the
// next one on its own queue as soon as it has arrived.
class AsyncCall
{
public:
    AsyncCall(orv::bench::Echo::AsyncService& service, grpc::ServerCompletionQueue& cq)
        : m_service(service), m_cq(cq), m_writer(&m_context)
    {
        m_service.RequestEcho(&m_context, &m_in, &m_writer, &m_cq, &m_cq, this);
    }

    // The queue gave back this call's operation: the request arrived, or the answer went.
    void step(bool ok)
    {
        if (ok && !m_answered) {
            new AsyncCall(m_service, m_cq);
            m_out.set_data(m_in.data());
            m_answered = true;
            m_writer.Finish(m_out, grpc::Status::OK, this);
            return;
        }
        delete this; // answered, or the server is shutting down
    }

private:
    orv::bench::Echo::AsyncService& m_service;
    grpc::ServerCompletionQueue& m_cq;
    grpc::ServerContext m_context;
    orv::bench::Bytes m_in, m_out;
    grpc::ServerAsyncResponseWriter<orv::bench::Bytes> m_writer;
    bool m_answered = false;
};

int argument(int argc, char** argv, int index, int fallback)
{
    return argc > index ? std::max(1, std::atoi(argv[index])) : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string api = argc > 1 ? argv[1] : "sync";
    if (api != "sync" && api != "callback" && api != "async") {
        std::fprintf(stderr, "uso: orv_bench_echo_server sync|callback|async [COLAS ...]\n");
        return 2;
    }
    // The daemon's own process settings, so that the floor differs from it only in the service.
    orv::transport::prepareGrpcRuntime();
    SyncEcho sync;
    CallbackEcho callback;
    orv::bench::Echo::AsyncService async;
    grpc::ServerBuilder builder;
    int port = 0;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    std::vector<std::unique_ptr<grpc::ServerCompletionQueue>> queues;
    if (api == "sync") {
        builder.RegisterService(&sync);
        builder.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::NUM_CQS,
                                    argument(argc, argv, 2, 1));
        builder.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::MIN_POLLERS,
                                    argument(argc, argv, 3, 1));
        builder.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::MAX_POLLERS,
                                    argument(argc, argv, 4, 2));
    } else if (api == "callback") {
        builder.RegisterService(&callback);
    } else {
        builder.RegisterService(&async);
        for (int i = argument(argc, argv, 2, 1); i > 0; --i)
            queues.push_back(builder.AddCompletionQueue());
    }
    std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    if (!server || port == 0) {
        std::fprintf(stderr, "orv_bench_echo_server: no se puede escuchar\n");
        return 1;
    }
    std::vector<std::thread> threads;
    for (const auto& q : queues) {
        threads.emplace_back([&async, cq = q.get()] {
            new AsyncCall(async, *cq);
            void* tag = nullptr;
            bool ok = false;
            while (cq->Next(&tag, &ok))
                static_cast<AsyncCall*>(tag)->step(ok);
        });
    }
    std::printf("port %d\n", port);
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    server->Shutdown();
    for (const auto& q : queues)
        q->Shutdown();
    for (std::thread& t : threads)
        t.join();
    return 0;
}
