#pragma once

#include "appserver/Server.h"
#include "transport/appserver.grpc.pb.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>

namespace orv::appserver {

/// The gRPC face of the application server: each handler reads the session token from the
/// call's metadata, converts the request to the transport's types, calls the Server and converts
/// the answer back. At most `workers` calls run in the Server at once; the others wait their turn.
/// The unary calls are served on the thread that read them, while fewer than `workers` of them
/// run; later ones are queued and run by the next of those threads that finishes. The streamed
/// GetRecords keeps gRPC's synchronous threads.
/// A refused call ends with a status whose trailing metadata names the exception class, so the
/// client raises the same error with the server's message.
///
///     AppServerService service(Server::open(config), config.workerThreads, config.trace);
///     grpc::ServerBuilder builder;
///     builder.RegisterService(&service);
class AppServerService final
    : public rpc::AppServer::WithCallbackMethod_Call<
          rpc::AppServer::WithCallbackMethod_ApplyUpdates<
              rpc::AppServer::WithCallbackMethod_Execute<
                  rpc::AppServer::WithCallbackMethod_EndSession<rpc::AppServer::Service>>>>
{
public:
    AppServerService(std::shared_ptr<Server> server, int workers, bool trace);

    grpc::ServerUnaryReactor* Call(grpc::CallbackServerContext* context,
                                   const rpc::CallRequest* request,
                                   rpc::CallResponse* response) override;
    grpc::Status GetRecords(grpc::ServerContext* context, const rpc::GetRecordsRequest* request,
                            grpc::ServerWriter<rpc::Packet>* writer) override;
    grpc::ServerUnaryReactor* ApplyUpdates(grpc::CallbackServerContext* context,
                                           const rpc::ApplyRequest* request,
                                           rpc::ApplyResult* response) override;
    grpc::ServerUnaryReactor* Execute(grpc::CallbackServerContext* context,
                                      const rpc::ExecuteRequest* request,
                                      rpc::ExecuteResponse* response) override;
    grpc::ServerUnaryReactor* EndSession(grpc::CallbackServerContext* context,
                                         const rpc::EndSessionRequest* request,
                                         rpc::EndSessionResponse* response) override;

    // The same calls served synchronously, on the caller's thread, for a service that wraps
    // this one; the server registered with this service never calls them.
    grpc::Status Call(grpc::ServerContext* context, const rpc::CallRequest* request,
                      rpc::CallResponse* response) override;
    grpc::Status ApplyUpdates(grpc::ServerContext* context, const rpc::ApplyRequest* request,
                              rpc::ApplyResult* response) override;
    grpc::Status Execute(grpc::ServerContext* context, const rpc::ExecuteRequest* request,
                         rpc::ExecuteResponse* response) override;
    grpc::Status EndSession(grpc::ServerContext* context, const rpc::EndSessionRequest* request,
                            rpc::EndSessionResponse* response) override;

    /// Largest message of a streamed result, roughly: chunks are cut to this size.
    static constexpr qsizetype kChunkBytes = 1 << 20;

private:
    template <typename F>
    grpc::Status guarded(grpc::ServerContextBase* context, const char* what, const QString& detail,
                         F&& body);
    // Runs `job` now on this thread, or queues it when the unary calls already hold every
    // worker; the thread that runs a job then runs the queued ones too.
    void admit(std::function<void()> job);
    grpc::Status runCall(grpc::ServerContextBase* context, const rpc::CallRequest* request,
                         rpc::CallResponse* response);
    grpc::Status runApplyUpdates(grpc::ServerContextBase* context, const rpc::ApplyRequest* request,
                                 rpc::ApplyResult* response);
    grpc::Status runExecute(grpc::ServerContextBase* context, const rpc::ExecuteRequest* request,
                            rpc::ExecuteResponse* response);
    grpc::Status runEndSession(grpc::ServerContextBase* context);

    std::shared_ptr<Server> m_server;
    std::counting_semaphore<4096> m_workers;
    bool m_trace;
    const int m_limit;
    std::mutex m_queueMutex;
    int m_running = 0;
    std::deque<std::function<void()>> m_queue;
};

} // namespace orv::appserver
