#pragma once

#include "transport/AppServerApi.h"
#include "transport/appserver.grpc.pb.h"

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/completion_queue.h>

#include "platform/Exceptions.h"

#include <chrono>
#include <memory>

namespace orv::transport {

/// The connection to an application server daemon over gRPC (protocol "DCOM"). Opening it waits
/// (at most the connect timeout) until the channel is up, so that an unreachable server fails at
/// once with ETransportError. Every call carries a deadline; the session token of the login is
/// kept here and sent as metadata with every later call.
class GrpcConnection final : public AppServerApi
{
public:
    static constexpr std::chrono::milliseconds kDefaultCallTimeout{30000};
    static constexpr std::chrono::milliseconds kConnectTimeout{10000};
    /// Longest wait for the channel before a call once the connection is open: a server that
    /// went away is reported within it, not after the call's whole deadline.
    static constexpr std::chrono::milliseconds kReconnectTimeout{3000};
    /// How long a channel in transient failure is given for one fresh attempt.
    static constexpr std::chrono::milliseconds kReconnectProbe{1500};
    /// Deadline of the small remote methods that may safely be sent again (AsignaEmpresa,
    /// BuscarFechaServidor, ActualizarSalidas): they answer at once or not at all.
    static constexpr std::chrono::milliseconds kShortCallTimeout{5000};

    /// `server` is host[:port], or several IP addresses with their ports separated by commas;
    /// the port defaults to kDefaultPort. Calls are spread round-robin over the addresses (of
    /// the list, or of a name with several) whose daemon answers the health service as serving.
    /// TLS when the environment
    /// variable ORV_APPSERVER_CA names a PEM root certificate.
    explicit GrpcConnection(const QString& server,
                            std::chrono::milliseconds connectTimeout = kConnectTimeout);
    ~GrpcConnection() override;

    MethodResult call(const QString& method, const QVariantList& args) override;
    DataPacket getRecords(const QString& provider, const QString& commandText,
                          const ParamList& params) override;
    ApplyResult applyUpdates(const QString& provider, const Delta& delta,
                             const QByteArray& idempotencyKey) override;
    qint64 execute(const QString& provider, const QString& commandText,
                   const ParamList& params) override;
    void setCallTimeout(std::chrono::milliseconds timeout) override { m_callTimeout = timeout; }
    bool hasSession() const override { return !m_session.isEmpty(); }

    /// The gRPC target of a server text: "host:port" for one server ("" gives localhost; a bare
    /// host gets the default port); for a list of IP addresses separated by commas (or
    /// semicolons), "ipv4:a:port,b:port" (or "ipv6:..."). Throws ETransportError for a list that
    /// names a host or mixes IPv4 and IPv6.
    static QString target(const QString& server);

private:
    void waitConnected(std::chrono::milliseconds budget);
    void prepare(grpc::ClientContext& context, std::chrono::milliseconds timeout) const;
    [[noreturn]] void fail(const grpc::Status& status, const grpc::ClientContext& context) const;
    ETransportError unreachable(const QString& why) const;
    DataPacket readRecords(const rpc::GetRecordsRequest& request);
    // The technical detail of a transport error: the server's address and gRPC's words.
    QString technical(const QString& why) const;
    template <typename Response, typename Reader>
    grpc::Status finishUnary(Reader&& reader, Response* response);
    template <typename Response, typename Start>
    void unary(std::chrono::milliseconds timeout, Start&& start, Response* response);
    bool await(void* tag);

    QString m_target;
    std::shared_ptr<grpc::Channel> m_channel;
    std::unique_ptr<rpc::AppServer::Stub> m_stub;
    // Every call of this connection runs on this queue, one at a time: the synchronous stub
    // would create (and poll) a queue of its own per call.
    grpc::CompletionQueue m_cq;
    std::chrono::milliseconds m_connectTimeout;
    std::chrono::milliseconds m_callTimeout = kDefaultCallTimeout;
    QByteArray m_session;
};

/// Whether a failed call provably never left this process: gRPC refused it while it was still
/// connecting (no address could be reached, or the name did not resolve). Only then may the
/// caller treat the call as not made (and send its changes under a new idempotency key); any
/// other failure, a reset or closed connection included, may have reached the server after
/// the request was sent, so its outcome is unknown.
bool failedBeforeSending(int grpcStatusCode, const QString& detail);

} // namespace orv::transport
