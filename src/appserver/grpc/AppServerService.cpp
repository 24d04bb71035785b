#include "appserver/grpc/AppServerService.h"

#include "platform/Exceptions.h"
#include "transport/WireCodec.h"

#include <QDateTime>

#include <chrono>
#include <cstdio>
#include <optional>

namespace orv::appserver {

using namespace orv::transport;

namespace {

QByteArray sessionOf(const grpc::ServerContextBase* context)
{
    const auto& md = context->client_metadata();
    const auto it = md.find(kSessionMetadata);
    if (it == md.end())
        return {};
    return QByteArray::fromHex(QByteArray(it->second.data(), qsizetype(it->second.size())));
}

grpc::StatusCode codeFor(const Exception& e)
{
    const QByteArray cls = e.className();
    if (cls == "EInvalidOperation")
        return grpc::StatusCode::PERMISSION_DENIED;
    if (cls == "EConvertError")
        return grpc::StatusCode::INVALID_ARGUMENT;
    if (cls == "EDatabaseError")
        return grpc::StatusCode::ABORTED;
    if (cls == "EOutOfResources" || cls == "EOutOfMemory")
        return grpc::StatusCode::RESOURCE_EXHAUSTED;
    return grpc::StatusCode::UNKNOWN;
}

// Releases a worker slot on every path.
class WorkerSlot
{
public:
    explicit WorkerSlot(std::counting_semaphore<4096>& s) : m_s(s) { m_s.acquire(); }
    ~WorkerSlot() { m_s.release(); }
    WorkerSlot(const WorkerSlot&) = delete;
    WorkerSlot& operator=(const WorkerSlot&) = delete;

private:
    std::counting_semaphore<4096>& m_s;
};

void logLine(const QString& line)
{
    const QByteArray text =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")).toUtf8() +
        line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

} // namespace

AppServerService::AppServerService(std::shared_ptr<Server> server, int workers, bool trace)
    : m_server(std::move(server)), m_workers(std::clamp(workers, 1, 4096)), m_trace(trace),
      m_limit(std::clamp(workers, 1, 4096))
{}

void AppServerService::admit(std::function<void()> job)
{
    {
        const std::lock_guard lock(m_queueMutex);
        if (m_running >= m_limit) {
            m_queue.push_back(std::move(job));
            return;
        }
        ++m_running;
    }
    for (;;) {
        job();
        const std::lock_guard lock(m_queueMutex);
        if (m_queue.empty()) {
            --m_running;
            return;
        }
        job = std::move(m_queue.front());
        m_queue.pop_front();
    }
}

// Runs a handler body inside a worker slot and turns the errors of the hierarchy into statuses.
// Only the call's name, the provider or method and the outcome are logged: never arguments,
// which hold passwords and personal data.
template <typename F>
grpc::Status AppServerService::guarded(grpc::ServerContextBase* context, const char* what,
                                       const QString& detail, F&& body)
{
    const auto start = std::chrono::steady_clock::now();
    grpc::Status status = grpc::Status::OK;
    QString outcome = QStringLiteral("OK");
    try {
        WorkerSlot slot(m_workers);
        // A call that waited for its slot past the client's deadline is not run. (The deadline,
        // not IsCancelled(): on the synchronous server that polls the completion queue, a
        // system call or two on every call.)
        if (context->deadline() < std::chrono::system_clock::now())
            return grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "plazo vencido");
        body();
    } catch (const Exception& e) {
        context->AddTrailingMetadata(kErrorClassMetadata, e.className());
        const QByteArray msg = e.message().toUtf8();
        context->AddTrailingMetadata(kErrorMessageMetadata, msg.toStdString());
        status = grpc::Status(codeFor(e), msg.toStdString());
        outcome = QString::fromLatin1(e.className());
    } catch (const std::exception& e) {
        logLine(QStringLiteral("error interno en %1 %2: %3")
                    .arg(QLatin1String(what), detail, QString::fromUtf8(e.what())));
        context->AddTrailingMetadata(kErrorClassMetadata, "Exception");
        context->AddTrailingMetadata(kErrorMessageMetadata, "Error interno del servidor");
        status = grpc::Status(grpc::StatusCode::INTERNAL, "Error interno del servidor");
        outcome = QStringLiteral("error interno");
    }
    if (m_trace) {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        logLine(QStringLiteral("traza: %1 %2 %3 ms %4")
                    .arg(QLatin1String(what), detail, QString::number(ms, 'f', 2), outcome));
    }
    return status;
}

grpc::ServerUnaryReactor* AppServerService::Call(grpc::CallbackServerContext* context,
                                                 const rpc::CallRequest* request,
                                                 rpc::CallResponse* response)
{
    grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
    admit([=, this] { reactor->Finish(runCall(context, request, response)); });
    return reactor;
}

grpc::Status AppServerService::runCall(grpc::ServerContextBase* context,
                                       const rpc::CallRequest* request, rpc::CallResponse* response)
{
    const QString method = fromStd(request->method());
    return guarded(context, "Call", method, [&] {
        QByteArray token = sessionOf(context);
        const QByteArray before = token;
        const MethodResult r = m_server->call(token, method, decodeVariantList(request->args()));
        encodeVariant(r.result, response->mutable_result());
        encodeVariantList(r.args, response->mutable_args());
        if (token != before && !token.isEmpty())
            response->set_session_token(token.constData(), size_t(token.size()));
    });
}

grpc::Status AppServerService::GetRecords(grpc::ServerContext* context,
                                          const rpc::GetRecordsRequest* request,
                                          grpc::ServerWriter<rpc::Packet>* writer)
{
    const QString provider = fromStd(request->provider());
    return guarded(context, "GetRecords", provider, [&] {
        bool first = true;
        // Each message waits until the next one exists, so that the last goes out with
        // WriteLast, in one packet with the status: a small result costs one write, not two.
        std::optional<rpc::Packet> pending;
        const auto flush = [&] {
            if (pending && !writer->Write(*pending))
                throw ETransportError(QStringLiteral("El cliente cerró la conexión"), true);
            pending.reset();
        };
        // Each chunk of the server goes out as it comes, cut so that no message grows much past
        // kChunkBytes; Write blocks while the client is behind, which keeps memory flat.
        const auto sink = [&](DataPacket&& chunk) {
            // A client that gave up (deadline, closed connection) stops the statement here. The
            // first chunk goes out unchecked: its rows are already read, and the answer of a small
            // result is all in it.
            if (!first && context->IsCancelled())
                throw ETransportError(QStringLiteral("El cliente canceló la llamada"), true);
            const qsizetype rows = chunk.rowCount();
            qsizetype begin = 0;
            do {
                qsizetype n = rows - begin;
                while (n > 1 && estimatedWireBytes(chunk, begin, n) > kChunkBytes)
                    n = (n + 1) / 2;
                flush();
                pending.emplace();
                encodePacket(chunk, begin, n, first, &*pending);
                first = false;
                begin += n;
            } while (begin < rows);
        };
        m_server->getRecords(sessionOf(context), provider, fromStd(request->command_text()),
                             decodeParams(request->params()), sink);
        if (!pending) // a server that sent no chunk at all: still answer (no fields)
            pending.emplace();
        pending->set_last(true);
        writer->WriteLast(*pending, grpc::WriteOptions());
    });
}

grpc::ServerUnaryReactor* AppServerService::ApplyUpdates(grpc::CallbackServerContext* context,
                                                         const rpc::ApplyRequest* request,
                                                         rpc::ApplyResult* response)
{
    grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
    admit([=, this] { reactor->Finish(runApplyUpdates(context, request, response)); });
    return reactor;
}

grpc::Status AppServerService::runApplyUpdates(grpc::ServerContextBase* context,
                                               const rpc::ApplyRequest* request,
                                               rpc::ApplyResult* response)
{
    const QString provider = fromStd(request->provider());
    return guarded(context, "ApplyUpdates", provider, [&] {
        const QByteArray key(request->idempotency_key().data(),
                             qsizetype(request->idempotency_key().size()));
        const ApplyResult r = m_server->applyUpdates(sessionOf(context), provider,
                                                     decodeDelta(request->delta()), key);
        encodeApplyResult(r, response);
    });
}

grpc::ServerUnaryReactor* AppServerService::Execute(grpc::CallbackServerContext* context,
                                                    const rpc::ExecuteRequest* request,
                                                    rpc::ExecuteResponse* response)
{
    grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
    admit([=, this] { reactor->Finish(runExecute(context, request, response)); });
    return reactor;
}

grpc::Status AppServerService::runExecute(grpc::ServerContextBase* context,
                                          const rpc::ExecuteRequest* request,
                                          rpc::ExecuteResponse* response)
{
    const QString provider = fromStd(request->provider());
    return guarded(context, "Execute", provider, [&] {
        response->set_rows_affected(m_server->execute(sessionOf(context), provider,
                                                      fromStd(request->command_text()),
                                                      decodeParams(request->params())));
    });
}

grpc::ServerUnaryReactor* AppServerService::EndSession(grpc::CallbackServerContext* context,
                                                       const rpc::EndSessionRequest*,
                                                       rpc::EndSessionResponse*)
{
    grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
    admit([=, this] { reactor->Finish(runEndSession(context)); });
    return reactor;
}

grpc::Status AppServerService::runEndSession(grpc::ServerContextBase* context)
{
    return guarded(context, "EndSession", QString(), [&] {
        const QByteArray token = sessionOf(context);
        if (!token.isEmpty())
            m_server->endSession(token);
    });
}

grpc::Status AppServerService::Call(grpc::ServerContext* context, const rpc::CallRequest* request,
                                    rpc::CallResponse* response)
{
    return runCall(context, request, response);
}

grpc::Status AppServerService::ApplyUpdates(grpc::ServerContext* context,
                                            const rpc::ApplyRequest* request,
                                            rpc::ApplyResult* response)
{
    return runApplyUpdates(context, request, response);
}

grpc::Status AppServerService::Execute(grpc::ServerContext* context,
                                       const rpc::ExecuteRequest* request,
                                       rpc::ExecuteResponse* response)
{
    return runExecute(context, request, response);
}

grpc::Status AppServerService::EndSession(grpc::ServerContext* context,
                                          const rpc::EndSessionRequest*, rpc::EndSessionResponse*)
{
    return runEndSession(context);
}

} // namespace orv::appserver
