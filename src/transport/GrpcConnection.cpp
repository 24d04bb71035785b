#include "transport/GrpcConnection.h"

#include "platform/Exceptions.h"
#include "transport/GrpcRuntime.h"
#include "transport/WireCodec.h"

#include <QFile>
#include <QRegularExpression>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <algorithm>

#include <arpa/inet.h>

namespace orv::transport {

namespace {

std::shared_ptr<grpc::ChannelCredentials> credentials()
{
    const QString caFile = qEnvironmentVariable("ORV_APPSERVER_CA");
    if (caFile.isEmpty())
        return grpc::InsecureChannelCredentials();
    QFile f(caFile);
    if (!f.open(QIODevice::ReadOnly)) {
        throw ETransportError(QStringLiteral("No se puede leer el certificado raíz %1: %2")
                                  .arg(caFile, f.errorString()));
    }
    grpc::SslCredentialsOptions options;
    options.pem_root_certs = f.readAll().toStdString();
    return grpc::SslCredentials(options);
}

std::chrono::system_clock::time_point deadlineIn(std::chrono::milliseconds ms)
{
    return std::chrono::system_clock::now() + ms;
}

} // namespace

namespace {

// One server of the text as "host:port" ("" gives localhost; a bare host gets the default port).
QString oneTarget(const QString& server)
{
    QString s = server.trimmed();
    if (s.isEmpty())
        s = QStringLiteral("localhost");
    // "[v6]:port", "[v6]", "host:port", "host"; a bare IPv6 address has several colons.
    if (s.startsWith(QLatin1Char('['))) {
        if (s.endsWith(QLatin1Char(']')))
            s += QStringLiteral(":%1").arg(kDefaultPort);
        return s;
    }
    const qsizetype colons = s.count(QLatin1Char(':'));
    if (colons == 0)
        return s + QStringLiteral(":%1").arg(kDefaultPort);
    if (colons > 1)
        return QStringLiteral("[%1]:%2").arg(s).arg(kDefaultPort);
    return s;
}

} // namespace

QString GrpcConnection::target(const QString& server)
{
    const QStringList entries =
        server.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts);
    QStringList servers;
    for (const QString& e : entries)
        if (!e.trimmed().isEmpty())
            servers << e.trimmed();
    if (servers.size() <= 1)
        return oneTarget(servers.value(0));

    // Several daemons: gRPC's address list ("ipv4:a:p,b:p"), over which the channel spreads
    // its calls. A name with several addresses is one entry (DNS gives the list).
    QStringList v4, v6;
    for (const QString& e : servers) {
        const QString t = oneTarget(e);
        const qsizetype colon = t.lastIndexOf(QLatin1Char(':'));
        QString host = t.left(colon);
        const QString port = t.mid(colon + 1);
        if (host.startsWith(QLatin1Char('[')))
            host = host.mid(1, host.size() - 2);
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            host = QStringLiteral("127.0.0.1");
        bool portOk = false;
        const int portNumber = port.toInt(&portOk);
        unsigned char bytes[16];
        const QByteArray hostText = host.toLatin1();
        const bool isV4 = inet_pton(AF_INET, hostText.constData(), bytes) == 1;
        const bool isV6 = !isV4 && inet_pton(AF_INET6, hostText.constData(), bytes) == 1;
        if (!(isV4 || isV6) || !portOk || portNumber <= 0 || portNumber > 65535)
            throw ETransportError(
                QStringLiteral("Servidor no válido en la lista %1: %2. Una lista de servidores "
                               "lleva direcciones IP con su puerto; para nombres, use un nombre "
                               "DNS con varias direcciones")
                    .arg(server.trimmed(), e));
        if (isV4)
            v4 << QStringLiteral("%1:%2").arg(host).arg(portNumber);
        else
            v6 << QStringLiteral("[%1]:%2").arg(host).arg(portNumber);
    }
    if (!v4.isEmpty() && !v6.isEmpty())
        throw ETransportError(
            QStringLiteral("La lista de servidores %1 mezcla direcciones IPv4 e IPv6")
                .arg(server.trimmed()));
    return v4.isEmpty() ? QStringLiteral("ipv6:") + v6.join(QLatin1Char(','))
                        : QStringLiteral("ipv4:") + v4.join(QLatin1Char(','));
}

GrpcConnection::GrpcConnection(const QString& server, std::chrono::milliseconds connectTimeout)
    : m_target(target(server)), m_connectTimeout(connectTimeout)
{
    prepareGrpcRuntime();
    grpc::ChannelArguments args;
    // One TCP connection per connection object: channels with equal arguments would otherwise
    // share a connection, and concurrent clients would queue behind one another.
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    // Results come in chunks, but a single row may hold a large text or blob.
    args.SetMaxReceiveMessageSize(-1);
    args.SetMaxSendMessageSize(-1);
    // A server that comes back is found again within a second, not after a long backoff. (The
    // minimum backoff is left alone: gRPC also takes it as the time a connection attempt may
    // last, and a busy server needs more than a fraction of a second to shake hands.)
    args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 100);
    args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 1000);
    // Calls spread over every address of the server text (a list, or a name with several), and
    // an address whose daemon does not answer the standard health service as serving is
    // skipped until it does: the next call of a client whose daemon died goes to another one.
    // A read that finds its connection gone (a daemon that died while the client was idle) is
    // sent again, to the next daemon: reading twice changes nothing. Other calls are not: their
    // outcome is unknown, and the caller decides.
    args.SetServiceConfigJSON(
        R"({"loadBalancingConfig":[{"round_robin":{}}],)"
        R"("healthCheckConfig":{"serviceName":""},)"
        R"("methodConfig":[{"name":[{"service":"orv.rpc.AppServer",)"
        R"("method":"GetRecords"}],"retryPolicy":{"maxAttempts":3,)"
        R"("initialBackoff":"0.05s","maxBackoff":"0.5s",)"
        R"("backoffMultiplier":2,"retryableStatusCodes":["UNAVAILABLE"]}}]})");
    m_channel = grpc::CreateCustomChannel(toStd(m_target), credentials(), args);
    m_stub = rpc::AppServer::NewStub(m_channel);
    waitConnected(m_connectTimeout);
}

GrpcConnection::~GrpcConnection()
{
    if (!m_session.isEmpty()) {
        // Tell the server the session is over; a server that is gone forgets it anyway.
        grpc::ClientContext context;
        prepare(context, std::min(m_callTimeout, std::chrono::milliseconds(1000)));
        rpc::EndSessionRequest request;
        rpc::EndSessionResponse response;
        (void)finishUnary(m_stub->AsyncEndSession(&context, request, &m_cq), &response);
    }
    m_cq.Shutdown();
    void* tag = nullptr;
    bool ok = false;
    while (m_cq.Next(&tag, &ok)) {
    }
}

// Waits on the connection's queue for the operation that `tag` names. Only one operation is
// ever outstanding (calls run one at a time), and each one ends by its deadline at the latest,
// so the next event is this one's.
bool GrpcConnection::await(void* tag)
{
    void* got = nullptr;
    bool ok = false;
    if (!m_cq.Next(&got, &ok) || got != tag)
        throw ETransportError(
            QStringLiteral("Error interno del cliente de %1: cola de llamadas desordenada")
                .arg(m_target),
            true);
    return ok;
}

// Ends a unary call started on the connection's queue and answers its status.
template <typename Response, typename Reader>
grpc::Status GrpcConnection::finishUnary(Reader&& reader, Response* response)
{
    grpc::Status status;
    reader->Finish(response, &status, &status);
    await(&status);
    return status;
}

// One unary call: waits for the channel, sends with the deadline and the session, and raises the
// mapped error when the status is not OK. `start` begins the call on the connection's queue.
template <typename Response, typename Start>
void GrpcConnection::unary(std::chrono::milliseconds timeout, Start&& start, Response* response)
{
    waitConnected(std::min({timeout, m_connectTimeout, kReconnectTimeout}));
    grpc::ClientContext context;
    prepare(context, timeout);
    const grpc::Status status = finishUnary(start(&context), response);
    if (!status.ok())
        fail(status, context);
}

// Waits until the channel is connected. A refused connection fails at once (the channel reports
// a transient failure) rather than waiting for the deadline. Nothing has been sent when this
// fails, so the error says the outcome is known.
//
// A channel whose server went away stays in transient failure while it keeps trying to get it
// back, and waiting for it to change would wait for the whole budget. So one fresh attempt is
// asked for (the backoff is reset) and given kReconnectProbe; a server that is back within it is
// used, one that is not is reported unreachable at once.
void GrpcConnection::waitConnected(std::chrono::milliseconds budget)
{
    const auto deadline = deadlineIn(budget);
    grpc_connectivity_state state = m_channel->GetState(true);
    if (state == GRPC_CHANNEL_READY)
        return;
    bool attempted = false;
    if (state == GRPC_CHANNEL_TRANSIENT_FAILURE) {
        grpc::experimental::ChannelResetConnectionBackoff(m_channel.get());
        state = m_channel->GetState(true);
        if (state == GRPC_CHANNEL_TRANSIENT_FAILURE) {
            if (!m_channel->WaitForStateChange(state,
                                               std::min(deadline, deadlineIn(kReconnectProbe))))
                throw unreachable(QStringLiteral("sin respuesta al reintentar la conexión"));
            state = m_channel->GetState(true);
            attempted = true;
        }
    }
    while (state != GRPC_CHANNEL_READY) {
        if (state == GRPC_CHANNEL_CONNECTING)
            attempted = true;
        if ((state == GRPC_CHANNEL_TRANSIENT_FAILURE && attempted) ||
            state == GRPC_CHANNEL_SHUTDOWN) {
            throw unreachable(QStringLiteral("conexión rechazada o sin ruta"));
        }
        if (!m_channel->WaitForStateChange(state, deadline))
            throw unreachable(QStringLiteral("la conexión no se estableció a tiempo"));
        state = m_channel->GetState(true);
        if (state == GRPC_CHANNEL_TRANSIENT_FAILURE || state == GRPC_CHANNEL_READY)
            attempted = true;
    }
}

ETransportError GrpcConnection::unreachable(const QString& why) const
{
    return ETransportError(kServerUnreachableText, technical(why), false);
}

QString GrpcConnection::technical(const QString& why) const
{
    return QStringLiteral("Servidor de aplicaciones: %1\n%2").arg(m_target, why);
}

void GrpcConnection::prepare(grpc::ClientContext& context, std::chrono::milliseconds timeout) const
{
    context.set_deadline(deadlineIn(timeout));
    context.set_wait_for_ready(false);
    if (!m_session.isEmpty())
        context.AddMetadata(kSessionMetadata, m_session.toHex().toStdString());
}

bool failedBeforeSending(int grpcStatusCode, const QString& detail)
{
    // gRPC's own words for a call that it failed while no connection was up ("Connection
    // reset by peer" or "Socket closed" say nothing of the kind, though they mention one).
    return grpcStatusCode == int(grpc::StatusCode::UNAVAILABLE) &&
           (detail.contains(QLatin1String("failed to connect to all addresses"),
                            Qt::CaseInsensitive) ||
            detail.startsWith(QLatin1String("DNS resolution failed"), Qt::CaseInsensitive));
}

void GrpcConnection::fail(const grpc::Status& status, const grpc::ClientContext& context) const
{
    const auto& trailers = context.GetServerTrailingMetadata();
    const auto cls = trailers.find(kErrorClassMetadata);
    if (cls != trailers.end()) {
        QString message = fromStd(status.error_message());
        const auto msg = trailers.find(kErrorMessageMetadata);
        if (msg != trailers.end())
            message = QString::fromUtf8(msg->second.data(), qsizetype(msg->second.size()));
        QString details;
        const auto det = trailers.find(kErrorDetailMetadata);
        if (det != trailers.end())
            details = QString::fromUtf8(det->second.data(), qsizetype(det->second.size()));
        raiseByClassName(QString::fromLatin1(cls->second.data(), qsizetype(cls->second.size())),
                         message, details);
    }
    const QString detail = fromStd(status.error_message());
    switch (status.error_code()) {
    case grpc::StatusCode::UNAVAILABLE:
        // Refused before anything was sent, or the link broke while the call was running.
        if (failedBeforeSending(int(status.error_code()), detail))
            throw ETransportError(kServerUnreachableText, technical(detail), false);
        throw ETransportError(kConnectionLostText, technical(detail), true);
    case grpc::StatusCode::DEADLINE_EXCEEDED:
        // The connection's own words go with it: a link that went silent, a server too slow.
        throw ETransportError(kNoAnswerText, technical(detail), true);
    case grpc::StatusCode::RESOURCE_EXHAUSTED:
        // gRPC's own refusal of a message above the server's limit (a refusal of the server
        // itself carries its class and message, above).
        throw ETransportError(
            QStringLiteral("El servidor de aplicaciones no acepta un mensaje tan grande; "
                           "envíe los cambios en partes más pequeñas."),
            technical(detail), false);
    case grpc::StatusCode::UNIMPLEMENTED:
        throw ETransportError(
            QStringLiteral("El servidor de aplicaciones no admite esta llamada; puede que su "
                           "versión sea otra que la de este programa."),
            technical(detail), false);
    default:
        throw ETransportError(QStringLiteral("Error del servidor de aplicaciones."),
                              technical(detail), true);
    }
}

namespace {

// Remote methods that change nothing, or set a value, so that sending one twice does no harm.
bool idempotentMethod(const QString& method)
{
    return method == QLatin1String("AsignaEmpresa") ||
           method == QLatin1String("BuscarFechaServidor") ||
           method == QLatin1String("ActualizarSalidas");
}

} // namespace

MethodResult GrpcConnection::call(const QString& method, const QVariantList& args)
{
    const bool login = method == QLatin1String("ProgramLogin");
    const bool idempotent = idempotentMethod(method);
    const auto timeout = login        ? std::min(m_callTimeout, m_connectTimeout)
                         : idempotent ? std::min(m_callTimeout, kShortCallTimeout)
                                      : m_callTimeout;
    rpc::CallRequest request;
    request.set_method(toStd(method));
    encodeVariantList(args, request.mutable_args());
    rpc::CallResponse response;
    const auto send = [&] {
        unary(
            timeout,
            [&](grpc::ClientContext* context) {
                return m_stub->AsyncCall(context, request, &m_cq);
            },
            &response);
    };
    try {
        send();
    } catch (const ETransportError& e) {
        // A link that broke under a call that may be sent again: once more, on a fresh
        // connection (or another daemon), before the clerk hears of it.
        if (!idempotent || !e.outcomeUnknown())
            throw;
        response.Clear();
        send();
    }
    if (!response.session_token().empty())
        m_session = QByteArray::fromStdString(response.session_token());
    return MethodResult{decodeVariant(response.result()), decodeVariantList(response.args())};
}

DataPacket GrpcConnection::getRecords(const QString& provider, const QString& commandText,
                                      const ParamList& params)
{
    rpc::GetRecordsRequest request;
    request.set_provider(toStd(provider));
    request.set_command_text(toStd(commandText));
    encodeParams(params, request.mutable_params());
    // A read that found its connection gone (the daemon stopped while the client was idle, and
    // the channel had not noticed) is read again once: then the channel knows, and either
    // another daemon answers or the server is reported unreachable.
    try {
        return readRecords(request);
    } catch (const ETransportError& e) {
        if (e.message() != kConnectionLostText)
            throw;
    }
    return readRecords(request);
}

DataPacket GrpcConnection::readRecords(const rpc::GetRecordsRequest& request)
{
    waitConnected(std::min({m_callTimeout, m_connectTimeout, kReconnectTimeout}));

    grpc::ClientContext context;
    prepare(context, m_callTimeout);
    auto reader = m_stub->PrepareAsyncGetRecords(&context, request, &m_cq);
    DataPacket packet;
    bool first = true;
    rpc::Packet chunk;
    // A failed start or read means the stream is over; Finish then brings the status. The
    // first read goes with the start, so that a small result costs one wait less: the two
    // operations end in either order.
    int started = 0;
    reader->StartCall(&started);
    reader->Read(&chunk, &chunk);
    bool more = true;
    for (int pending = 2; pending > 0; --pending) {
        void* got = nullptr;
        bool ok = false;
        if (!m_cq.Next(&got, &ok) || (got != &started && got != &chunk))
            throw ETransportError(
                QStringLiteral("Error interno del cliente de %1: cola de llamadas desordenada")
                    .arg(m_target),
                true);
        more = more && ok;
    }
    // The last chunk says so: the status is then taken at once, without a read that would only
    // find the end of the stream.
    while (more) {
        if (first) {
            packet = decodePacket(chunk);
            first = false;
        } else {
            appendChunk(packet, chunk);
        }
        if (chunk.last())
            break;
        chunk.Clear();
        reader->Read(&chunk, &chunk);
        more = await(&chunk);
    }
    grpc::Status status;
    reader->Finish(&status, &status);
    await(&status);
    if (!status.ok())
        fail(status, context);
    if (first)
        throw ETransportError(QStringLiteral("El servidor de aplicaciones no devolvió datos."),
                              technical(QStringLiteral("resultado sin paquete")), true);
    return packet;
}

ApplyResult GrpcConnection::applyUpdates(const QString& provider, const Delta& delta,
                                         const QByteArray& idempotencyKey)
{
    rpc::ApplyRequest request;
    request.set_provider(toStd(provider));
    encodeDelta(delta, request.mutable_delta());
    request.set_idempotency_key(idempotencyKey.constData(), size_t(idempotencyKey.size()));
    rpc::ApplyResult response;
    const auto send = [&] {
        unary(
            m_callTimeout,
            [&](grpc::ClientContext* context) {
                return m_stub->AsyncApplyUpdates(context, request, &m_cq);
            },
            &response);
    };
    // An apply in doubt under a key goes again at once, with the same key, to whichever daemon
    // answers now: the server applies a key once and answers a repeat from its stored result.
    // Should every attempt fail, the outcome stays unknown, whatever the last one said: the
    // first may have been applied, and the caller must keep the key.
    // A later attempt that fails in any other way (the database unavailable for a while, as
    // during a failover) leaves it just as unknown.
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        try {
            send();
            break;
        } catch (const ETransportError& e) {
            if (idempotencyKey.isEmpty() || (attempt == 1 && !e.outcomeUnknown()))
                throw;
            if (attempt == kAttempts)
                throw ETransportError(e.message(), e.details(), true);
        } catch (const Exception& e) {
            if (attempt == 1)
                throw;
            throw ETransportError(e.message(), e.details(), true);
        }
    }
    return decodeApplyResult(response);
}

qint64 GrpcConnection::execute(const QString& provider, const QString& commandText,
                               const ParamList& params)
{
    rpc::ExecuteRequest request;
    request.set_provider(toStd(provider));
    request.set_command_text(toStd(commandText));
    encodeParams(params, request.mutable_params());
    rpc::ExecuteResponse response;
    unary(
        m_callTimeout,
        [&](grpc::ClientContext* context) { return m_stub->AsyncExecute(context, request, &m_cq); },
        &response);
    return response.rows_affected();
}

} // namespace orv::transport
