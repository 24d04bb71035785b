#include "appserver/grpc/AppServerService.h"

#include "platform/Exceptions.h"
#include "transport/WireCodec.h"

#include <QDateTime>

#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/support/proto_buffer_reader.h>
#include <grpcpp/support/proto_buffer_writer.h>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <type_traits>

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

// The client's address without its port ("ipv4:127.0.0.1:53412" -> "ipv4:127.0.0.1"): the
// port changes with every connection of the same client.
QString peerAddress(const grpc::ServerContextBase* context)
{
    const QString peer = QString::fromStdString(context->peer());
    const qsizetype colon = peer.lastIndexOf(QLatin1Char(':'));
    return colon > peer.indexOf(QLatin1Char(':')) ? peer.left(colon) : peer;
}

// An error text as it travels: messages that quote a client's value (an unknown provider, a
// value that is not a number) are cut, so that a huge value never makes the answer exceed the
// metadata limits or keep a thread busy encoding it.
constexpr qsizetype kMaxErrorCharacters = 2000;

QString shortMessage(const QString& message)
{
    if (message.size() <= kMaxErrorCharacters)
        return message;
    return message.left(kMaxErrorCharacters) +
           QStringLiteral("... (%1 caracteres)").arg(message.size());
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

void logLine(const QString& line)
{
    const QByteArray text =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")).toUtf8() +
        line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

} // namespace

struct AppServerService::Incoming
{
    grpc::GenericServerContext context;
    grpc::GenericServerAsyncReaderWriter stream{&context};
    // A parked health watch: what its operation in flight is.
    enum class Watch
    {
        Idle,     // nothing in flight
        Writing,  // the status again (to find out whether the client is still there)
        Finishing // the last status and the end of the call
    } watch = Watch::Idle;
    char health = 0; // the status it was answered (see Health below)
};

// The operations of a thread's queue. A thread has one operation of its own in flight at a time
// (it asks for a call, reads its request, writes, finishes, one after the other), so the next
// event of its queue is that one's, or one of a health watch parked on the same queue, whose tag
// is its Incoming (never one of these small numbers).
enum class AppServerService::Op : std::intptr_t
{
    NewCall = 1,
    Read,
    Write,
    Finish
};

namespace {

void* tagOf(std::intptr_t op)
{
    return reinterpret_cast<void*>(op);
}

bool isOwnTag(const void* tag)
{
    return reinterpret_cast<std::intptr_t>(tag) >= 1 && reinterpret_cast<std::intptr_t>(tag) <= 4;
}

// The health service's paths and its answer: a HealthCheckResponse whose field 1 (status) holds
// 1 (serving), 2 (not serving) or 3 (service unknown, for a watch).
constexpr std::string_view kHealthCheck = "/grpc.health.v1.Health/Check";
constexpr std::string_view kHealthWatch = "/grpc.health.v1.Health/Watch";
enum class Health : char
{
    Serving = 1,
    NotServing = 2,
    ServiceUnknown = 3
};

grpc::ByteBuffer healthAnswer(Health status)
{
    const char bytes[2] = {0x08, char(status)};
    grpc::Slice slice(bytes, sizeof bytes);
    return grpc::ByteBuffer(&slice, 1);
}

// The service a HealthCheckRequest names (field 1), or nullopt when the message is malformed.
std::optional<std::string> healthService(const grpc::ByteBuffer& request)
{
    std::vector<grpc::Slice> slices;
    if (!request.Dump(&slices).ok())
        return std::nullopt;
    std::string bytes;
    for (const grpc::Slice& s : slices)
        bytes.append(reinterpret_cast<const char*>(s.begin()), s.size());
    google::protobuf::io::CodedInputStream in(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              int(bytes.size()));
    std::string service;
    while (const std::uint32_t tag = in.ReadTag()) {
        if (tag == 0x0a) {
            std::uint32_t length = 0;
            if (!in.ReadVarint32(&length) || length > 1024 || !in.ReadString(&service, int(length)))
                return std::nullopt;
        } else if (!google::protobuf::internal::WireFormatLite::SkipField(&in, tag)) {
            return std::nullopt;
        }
    }
    if (!in.ConsumedEntireMessage())
        return std::nullopt;
    return service;
}

// The services this daemon answers for: the whole server ("") and the application server.
bool isOurService(const std::string& service)
{
    return service.empty() || service == "orv.rpc.AppServer";
}

// How often, at most, parked watches are written to, to let go of those whose client is gone
// (gRPC tells a call of that only through its operations).
constexpr auto kSweepEvery = std::chrono::seconds(60);

} // namespace

// Waits for the operation in flight; false when it failed (the client went away, the server is
// shutting down) or the queue is closed. Events of parked watches met on the way are settled.
bool AppServerService::await(grpc::ServerCompletionQueue& cq, Op op)
{
    void* tag = nullptr;
    bool ok = false;
    while (cq.Next(&tag, &ok)) {
        if (tag == tagOf(std::intptr_t(op)))
            return ok;
        settleParked(tag, ok);
    }
    return false;
}

// Waits for a write of a streamed result; one that the client has not taken by `deadline`
// cancels the call (the write then fails at once), so that a reader that stopped never keeps
// the thread.
bool AppServerService::awaitWrite(grpc::ServerCompletionQueue& cq, grpc::ServerContextBase& context,
                                  std::chrono::system_clock::time_point deadline)
{
    for (;;) {
        void* tag = nullptr;
        bool ok = false;
        switch (cq.AsyncNext(&tag, &ok, deadline)) {
        case grpc::CompletionQueue::GOT_EVENT:
            if (tag == tagOf(std::intptr_t(Op::Write)))
                return ok;
            settleParked(tag, ok);
            continue;
        case grpc::CompletionQueue::TIMEOUT:
            context.TryCancel();
            (void)await(cq, Op::Write);
            return false;
        case grpc::CompletionQueue::SHUTDOWN:
            return false;
        }
    }
}

template <typename Message>
grpc::Status AppServerService::readRequest(Incoming& call, grpc::ServerCompletionQueue& cq,
                                           Message* request)
{
    grpc::ByteBuffer in;
    call.stream.Read(&in, tagOf(std::intptr_t(Op::Read)));
    if (!await(cq, Op::Read))
        return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "llamada sin petición");
    if constexpr (std::is_same_v<Message, grpc::ByteBuffer>) {
        *request = std::move(in);
        return grpc::Status::OK;
    } else {
        return grpc::SerializationTraits<Message>::Deserialize(&in, request);
    }
}

// Ends the call: the answer and the status in one write when there is an answer to give.
void AppServerService::finishRaw(Incoming& call, grpc::ServerCompletionQueue& cq,
                                 const grpc::Status& status, const grpc::ByteBuffer* answer)
{
    if (status.ok() && answer)
        call.stream.WriteAndFinish(*answer, grpc::WriteOptions(), status,
                                   tagOf(std::intptr_t(Op::Finish)));
    else
        call.stream.Finish(status, tagOf(std::intptr_t(Op::Finish)));
    (void)await(cq, Op::Finish);
}

template <typename Message>
void AppServerService::finish(Incoming& call, grpc::ServerCompletionQueue& cq,
                              const grpc::Status& status, const Message* answer)
{
    grpc::ByteBuffer out;
    bool own = false;
    if (status.ok() && answer) {
        if (grpc::SerializationTraits<Message>::Serialize(*answer, &out, &own).ok()) {
            finishRaw(call, cq, status, &out);
            return;
        }
        finishRaw(call, cq, grpc::Status(grpc::StatusCode::INTERNAL, "Error interno del servidor"),
                  nullptr);
        return;
    }
    finishRaw(call, cq, status, nullptr);
}

AppServerService::AppServerService(std::shared_ptr<Server> server, int workers, bool trace)
    : m_server(std::move(server)), m_threadCount(std::clamp(workers, 1, 1024)), m_trace(trace)
{}

AppServerService::~AppServerService()
{
    shutdown(std::chrono::system_clock::now());
}

bool AppServerService::start(grpc::ServerBuilder& builder)
{
    builder.RegisterAsyncGenericService(&m_generic);
    for (int i = 0; i < m_threadCount; ++i)
        m_queues.push_back(builder.AddCompletionQueue());
    m_grpc = builder.BuildAndStart();
    if (!m_grpc) {
        for (const auto& q : m_queues) {
            q->Shutdown();
            void* tag = nullptr;
            bool ok = false;
            while (q->Next(&tag, &ok)) {
            }
        }
        m_queues.clear();
        return false;
    }
    m_idle = std::make_unique<std::latch>(std::ptrdiff_t(m_queues.size()));
    m_lastSweep = std::chrono::steady_clock::now();
    for (const auto& q : m_queues) {
        m_threads.emplace_back([this, cq = q.get()] {
            pthread_setname_np(pthread_self(), "orv-llamadas");
            serve(*cq);
        });
    }
    return true;
}

// gRPC's order for an asynchronous server: the server first (the threads' requests for a new
// call then fail, and each thread leaves its loop once its running call has ended), the queues
// once no thread can start an operation on them, the server object last. The parked health
// watches are told "not serving" and ended before: the server would otherwise wait for them
// until the deadline.
void AppServerService::shutdown(std::chrono::system_clock::time_point deadline)
{
    if (!m_grpc)
        return;
    {
        std::lock_guard guard(m_parkedLock);
        m_stopping = true;
        const grpc::ByteBuffer notServing = healthAnswer(Health::NotServing);
        for (auto& [tag, watch] : m_parked) {
            if (watch->watch != Incoming::Watch::Idle)
                continue; // ends when its write comes back
            watch->watch = Incoming::Watch::Finishing;
            watch->stream.WriteAndFinish(notServing, grpc::WriteOptions(), grpc::Status::OK,
                                         watch.get());
        }
    }
    m_grpc->Shutdown(deadline);
    m_idle->wait();
    for (const auto& q : m_queues)
        q->Shutdown();
    for (std::thread& t : m_threads)
        t.join();
    m_threads.clear();
    m_parked.clear(); // every queue is drained: no watch has an operation left
    m_queues.clear();
    m_grpc.reset();
    m_idle.reset();
}

void AppServerService::serve(grpc::ServerCompletionQueue& cq)
{
    for (;;) {
        auto call = std::make_unique<Incoming>();
        m_generic.RequestCall(&call->context, &call->stream, &cq, &cq,
                              tagOf(std::intptr_t(Op::NewCall)));
        if (!await(cq, Op::NewCall))
            break; // the server is shutting down
        dispatch(std::move(call), cq);
    }
    m_idle->count_down();
    void* tag = nullptr;
    bool ok = false;
    while (cq.Next(&tag, &ok)) {
        if (!isOwnTag(tag))
            settleParked(tag, ok);
    }
}

void AppServerService::healthCheck(Incoming& call, grpc::ServerCompletionQueue& cq)
{
    grpc::ByteBuffer request;
    grpc::Status status = readRequest(call, cq, &request);
    const std::optional<std::string> service = status.ok() ? healthService(request) : std::nullopt;
    if (status.ok() && !service)
        status = grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "petición mal formada");
    else if (status.ok() && !isOurService(*service))
        status = grpc::Status(grpc::StatusCode::NOT_FOUND, "servicio desconocido");
    bool stopping = false;
    {
        std::lock_guard guard(m_parkedLock);
        stopping = m_stopping;
    }
    const grpc::ByteBuffer answer = healthAnswer(stopping ? Health::NotServing : Health::Serving);
    finishRaw(call, cq, status, &answer);
}

// Answers the watch with the current status and parks it: it keeps no thread, and the thread
// whose queue it is on settles its later events as they come.
void AppServerService::healthWatch(std::unique_ptr<Incoming> call, grpc::ServerCompletionQueue& cq)
{
    grpc::ByteBuffer request;
    const grpc::Status status = readRequest(*call, cq, &request);
    const std::optional<std::string> service = status.ok() ? healthService(request) : std::nullopt;
    if (!service) {
        finishRaw(*call, cq,
                  status.ok()
                      ? grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "petición mal formada")
                      : status,
                  nullptr);
        return;
    }
    const Health health = isOurService(*service) ? Health::Serving : Health::ServiceUnknown;
    call->health = char(health);
    const grpc::ByteBuffer answer = healthAnswer(health);
    call->stream.Write(answer, tagOf(std::intptr_t(Op::Write)));
    if (!awaitWrite(cq, call->context,
                    std::chrono::system_clock::now() + m_server->config().streamStallTimeout)) {
        finishRaw(*call, cq, grpc::Status(grpc::StatusCode::CANCELLED, "cliente ausente"), nullptr);
        return;
    }

    std::lock_guard guard(m_parkedLock);
    Incoming* watch = call.get();
    if (m_stopping) {
        watch->watch = Incoming::Watch::Finishing;
        watch->stream.WriteAndFinish(healthAnswer(Health::NotServing), grpc::WriteOptions(),
                                     grpc::Status::OK, watch);
    }
    m_parked.emplace(watch, std::move(call));
    // Now and then every idle watch is written its status again: a write to a client that has
    // gone fails, and the watch is let go.
    const auto now = std::chrono::steady_clock::now();
    if (m_stopping || now - m_lastSweep < kSweepEvery)
        return;
    m_lastSweep = now;
    for (auto& [tag, parked] : m_parked) {
        if (parked->watch != Incoming::Watch::Idle)
            continue;
        parked->watch = Incoming::Watch::Writing;
        parked->stream.Write(healthAnswer(Health(parked->health)), parked.get());
    }
}

void AppServerService::settleParked(void* tag, bool ok)
{
    std::lock_guard guard(m_parkedLock);
    const auto it = m_parked.find(tag);
    if (it == m_parked.end())
        return;
    Incoming& watch = *it->second;
    switch (watch.watch) {
    case Incoming::Watch::Finishing:
        m_parked.erase(it);
        return;
    case Incoming::Watch::Writing:
        if (ok && !m_stopping) {
            watch.watch = Incoming::Watch::Idle;
            return;
        }
        // The client is gone, or the server is stopping: end the call.
        watch.watch = Incoming::Watch::Finishing;
        if (ok)
            watch.stream.WriteAndFinish(healthAnswer(Health::NotServing), grpc::WriteOptions(),
                                        grpc::Status::OK, &watch);
        else
            watch.stream.Finish(grpc::Status(grpc::StatusCode::CANCELLED, "cliente ausente"),
                                &watch);
        return;
    case Incoming::Watch::Idle:
        return; // no operation was in flight: not its event
    }
}

void AppServerService::dispatch(std::unique_ptr<Incoming> incoming, grpc::ServerCompletionQueue& cq)
{
    // The paths of the methods of orv.rpc.AppServer (see appserver.proto).
    static constexpr std::string_view kCall = "/orv.rpc.AppServer/Call";
    static constexpr std::string_view kGetRecords = "/orv.rpc.AppServer/GetRecords";
    static constexpr std::string_view kApplyUpdates = "/orv.rpc.AppServer/ApplyUpdates";
    static constexpr std::string_view kExecute = "/orv.rpc.AppServer/Execute";
    static constexpr std::string_view kEndSession = "/orv.rpc.AppServer/EndSession";

    Incoming& call = *incoming;
    const auto unary = [&]<typename Request, typename Response>(auto run) {
        Request request;
        Response response;
        grpc::Status status = readRequest(call, cq, &request);
        if (status.ok())
            status = run(&call.context, &request, &response);
        finish(call, cq, status, &response);
    };

    const std::string& method = call.context.method();
    if (method == kGetRecords) {
        rpc::GetRecordsRequest request;
        grpc::Status status = readRequest(call, cq, &request);
        std::optional<rpc::Packet> last;
        if (status.ok()) {
            const auto write = [&](const rpc::Packet& packet) {
                grpc::ByteBuffer out;
                bool own = false;
                if (!grpc::SerializationTraits<rpc::Packet>::Serialize(packet, &out, &own).ok())
                    return false;
                call.stream.Write(out, tagOf(std::intptr_t(Op::Write)));
                return awaitWrite(cq, call.context,
                                  std::chrono::system_clock::now() +
                                      m_server->config().streamStallTimeout);
            };
            status = runGetRecords(&call.context, &request, write, last);
        }
        finish(call, cq, status, last ? &*last : nullptr);
    } else if (method == kCall) {
        unary.operator()<rpc::CallRequest, rpc::CallResponse>(
            [this](auto* c, auto* q, auto* r) { return runCall(c, q, r); });
    } else if (method == kApplyUpdates) {
        unary.operator()<rpc::ApplyRequest, rpc::ApplyResult>(
            [this](auto* c, auto* q, auto* r) { return runApplyUpdates(c, q, r); });
    } else if (method == kExecute) {
        unary.operator()<rpc::ExecuteRequest, rpc::ExecuteResponse>(
            [this](auto* c, auto* q, auto* r) { return runExecute(c, q, r); });
    } else if (method == kEndSession) {
        unary.operator()<rpc::EndSessionRequest, rpc::EndSessionResponse>(
            [this](auto* c, auto*, auto*) { return runEndSession(c); });
    } else if (method == kHealthCheck) {
        healthCheck(call, cq);
    } else if (method == kHealthWatch) {
        healthWatch(std::move(incoming), cq);
    } else {
        finishRaw(call, cq, grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "método desconocido"),
                  nullptr);
    }
}

// Runs a handler body and turns the errors of the hierarchy into statuses. Only the call's name,
// the provider or method and the outcome are logged: never arguments, which hold passwords and
// personal data.
template <typename F>
grpc::Status AppServerService::guarded(grpc::ServerContextBase* context, const char* what,
                                       const QString& detail, F&& body)
{
    const auto start = std::chrono::steady_clock::now();
    grpc::Status status = grpc::Status::OK;
    QString outcome = QStringLiteral("OK");
    try {
        // A call that waited for a free thread past the client's deadline is not run.
        if (context->deadline() < std::chrono::system_clock::now())
            return grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "plazo vencido");
        body();
    } catch (const Exception& e) {
        context->AddTrailingMetadata(kErrorClassMetadata, e.className());
        const QByteArray msg = shortMessage(e.message()).toUtf8();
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

grpc::Status AppServerService::runCall(grpc::ServerContextBase* context,
                                       const rpc::CallRequest* request, rpc::CallResponse* response)
{
    const QString method = fromStd(request->method());
    return guarded(context, "Call", method, [&] {
        QByteArray token = sessionOf(context);
        const QByteArray before = token;
        const MethodResult r =
            m_server->call(token, method, decodeVariantList(request->args()), peerAddress(context));
        encodeVariant(r.result, response->mutable_result());
        encodeVariantList(r.args, response->mutable_args());
        if (token != before && !token.isEmpty())
            response->set_session_token(token.constData(), size_t(token.size()));
    });
}

grpc::Status AppServerService::runGetRecords(grpc::ServerContextBase* context,
                                             const rpc::GetRecordsRequest* request,
                                             const std::function<bool(const rpc::Packet&)>& write,
                                             std::optional<rpc::Packet>& last)
{
    const QString provider = fromStd(request->provider());
    return guarded(context, "GetRecords", provider, [&] {
        bool first = true;
        // Each message waits until the next one exists, so that the last goes out with the
        // status, in one write: a small result costs one write, not two.
        std::optional<rpc::Packet> pending;
        const auto flush = [&] {
            if (pending && !write(*pending))
                throw ETransportError(
                    QStringLiteral("El cliente cerró la conexión o dejó de leer el resultado"),
                    true);
            pending.reset();
        };
        // Each chunk of the server goes out as it comes, cut so that no message grows much past
        // kChunkBytes; a write waits while the client is behind, which keeps memory flat. A
        // client that gave up (deadline, closed connection) makes the write fail, which stops
        // the statement.
        const auto sink = [&](DataPacket&& chunk) {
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
        last = std::move(pending);
    });
}

grpc::Status AppServerService::runApplyUpdates(grpc::ServerContextBase* context,
                                               const rpc::ApplyRequest* request,
                                               rpc::ApplyResult* response)
{
    const QString provider = fromStd(request->provider());
    return guarded(context, "ApplyUpdates", provider, [&] {
        const QByteArray key(request->idempotency_key().data(),
                             qsizetype(request->idempotency_key().size()));
        const ApplyResult r = m_server->applyUpdates(
            sessionOf(context), provider, decodeDelta(request->delta()), key, peerAddress(context));
        encodeApplyResult(r, response);
    });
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

grpc::Status AppServerService::GetRecords(grpc::ServerContext* context,
                                          const rpc::GetRecordsRequest* request,
                                          grpc::ServerWriter<rpc::Packet>* writer)
{
    std::optional<rpc::Packet> last;
    const grpc::Status status = runGetRecords(
        context, request, [&](const rpc::Packet& packet) { return writer->Write(packet); }, last);
    if (status.ok() && last)
        writer->WriteLast(*last, grpc::WriteOptions());
    return status;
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
