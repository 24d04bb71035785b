// The echo service on loopback, with gRPC's synchronous or callback API, as the stock floor of a
// unary call:
//
//     orv_bench_echo_server sync|callback
//
// Listens on a free port of 127.0.0.1, prints "port N" on its first line and serves until it
// reads the end of its standard input (so that it ends with the benchmark that started it).
#include "echo.grpc.pb.h"
#include "transport/GrpcRuntime.h"

#include <grpcpp/grpcpp.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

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

} // namespace

int main(int argc, char** argv)
{
    const bool callback = argc > 1 && std::strcmp(argv[1], "callback") == 0;
    // The daemon's own process settings, so that the floor differs from it only in the service.
    orv::transport::prepareGrpcRuntime();
    SyncEcho sync;
    CallbackEcho async;
    grpc::ServerBuilder builder;
    int port = 0;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    if (callback)
        builder.RegisterService(&async);
    else
        builder.RegisterService(&sync);
    std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    if (!server || port == 0) {
        std::fprintf(stderr, "orv_bench_echo_server: no se puede escuchar\n");
        return 1;
    }
    std::printf("port %d\n", port);
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    server->Shutdown();
    return 0;
}
