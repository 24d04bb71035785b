#pragma once

#include "appserver/Server.h"
#include "transport/appserver.grpc.pb.h"

#include <memory>
#include <semaphore>

namespace orv::appserver {

/// The gRPC face of the application server: each handler reads the session token from the
/// call's metadata, converts the request to the transport's types, calls the Server and converts
/// the answer back. At most `workers` calls run in the Server at once; the others wait their turn.
/// A refused call ends with a status whose trailing metadata names the exception class, so the
/// client raises the same error with the server's message.
///
///     AppServerService service(Server::open(config), config.workerThreads, config.trace);
///     grpc::ServerBuilder builder;
///     builder.RegisterService(&service);
class AppServerService final : public rpc::AppServer::Service
{
public:
    AppServerService(std::shared_ptr<Server> server, int workers, bool trace);

    grpc::Status Call(grpc::ServerContext* context, const rpc::CallRequest* request,
                      rpc::CallResponse* response) override;
    grpc::Status GetRecords(grpc::ServerContext* context, const rpc::GetRecordsRequest* request,
                            grpc::ServerWriter<rpc::Packet>* writer) override;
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
    grpc::Status guarded(grpc::ServerContext* context, const char* what, const QString& detail,
                         F&& body);

    std::shared_ptr<Server> m_server;
    std::counting_semaphore<4096> m_workers;
    bool m_trace;
};

} // namespace orv::appserver
