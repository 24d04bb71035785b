#include "appserver/grpc/AppServerService.h"

#include "appserver/SqlBackend.h"
#include "platform/Exceptions.h"
#include "transport/WireCodec.h"

#include <QDateTime>

#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/support/proto_buffer_reader.h>
#include <grpcpp/support/proto_buffer_writer.h>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <malloc.h>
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
    // A database that takes no writes now (full disk, read-only) is a state of the server, not
    // a fault of the call: the client keeps its changes and sends them again later.
    if (dynamic_cast<const EDatabaseNotWritable*>(&e))
        return isDatabaseFullText(e.message()) ? grpc::StatusCode::RESOURCE_EXHAUSTED
                                               : grpc::StatusCode::FAILED_PRECONDITION;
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

// The bytes of the largest message this thread's call read or wrote: after a large one the
// memory it took is given back to the system (glibc keeps freed heap otherwise, and a few
// messages of the size limit would leave the daemon holding gigabytes).
thread_local std::size_t t_largestMessage = 0;
constexpr std::size_t kTrimAfterBytes = 8u << 20;

void noteMessage(std::size_t bytes)
{
    t_largestMessage = std::max(t_largestMessage, bytes);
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

struct AppServerService::Stream
{
    std::unique_ptr<Incoming> call;
    std::unique_ptr<RecordStream> rows;
    QByteArray session;
    bool slot = false; // holds one of its session's stream slots
    // Rows of `chunk` from `begin` on are still to go out; the next message waits in `pending`
    // until the one after it exists, so that the last goes out with the status, in one write.
    DataPacket chunk;
    qsizetype begin = 0;
    bool chunkLeft = false;
    bool exhausted = false;
    bool first = true;
    std::optional<rpc::Packet> pending;
    bool finishing = false; // its last operation is in flight
    bool cancelled = false;
    std::chrono::system_clock::time_point stallAt = std::chrono::system_clock::time_point::max();
};

struct AppServerService::ThreadStreams
{
    std::map<const void*, std::unique_ptr<Stream>> byTag;
};

thread_local AppServerService::ThreadStreams* AppServerService::t_streams = nullptr;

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

// The next event of this thread's queue; false once the queue is shut down. While it waits, a
// parked stream whose reader has not taken its last message by its stall deadline is cancelled
// (its write then fails at once, and its event ends it).
bool AppServerService::nextEvent(grpc::ServerCompletionQueue& cq, void** tag, bool* ok,
                                 std::chrono::system_clock::time_point until)
{
    for (;;) {
        const auto deadline = std::min(until, earliestStall());
        switch (cq.AsyncNext(tag, ok, deadline)) {
        case grpc::CompletionQueue::GOT_EVENT:
            return true;
        case grpc::CompletionQueue::SHUTDOWN:
            return false;
        case grpc::CompletionQueue::TIMEOUT:
            cancelStalled();
            if (std::chrono::system_clock::now() >= until) {
                *tag = nullptr;
                return true; // the caller's own deadline: no event
            }
            continue;
        }
    }
}

// Waits for the operation in flight; false when it failed (the client went away, the server is
// shutting down) or the queue is closed. Events of parked calls met on the way are settled.
bool AppServerService::await(grpc::ServerCompletionQueue& cq, Op op)
{
    void* tag = nullptr;
    bool ok = false;
    while (nextEvent(cq, &tag, &ok, std::chrono::system_clock::time_point::max())) {
        if (tag == tagOf(std::intptr_t(op)))
            return ok;
        settle(tag, ok);
    }
    return false;
}

// Waits for a write of a health watch; one that the client has not taken by `deadline`
// cancels the call (the write then fails at once), so that a reader that stopped never keeps
// the thread.
bool AppServerService::awaitWrite(grpc::ServerCompletionQueue& cq, grpc::ServerContextBase& context,
                                  std::chrono::system_clock::time_point deadline)
{
    void* tag = nullptr;
    bool ok = false;
    while (nextEvent(cq, &tag, &ok, deadline)) {
        if (!tag) {
            context.TryCancel();
            (void)await(cq, Op::Write);
            return false;
        }
        if (tag == tagOf(std::intptr_t(Op::Write)))
            return ok;
        settle(tag, ok);
    }
    return false;
}

template <typename Message>
grpc::Status AppServerService::readRequest(Incoming& call, grpc::ServerCompletionQueue& cq,
                                           Message* request)
{
    grpc::ByteBuffer in;
    call.stream.Read(&in, tagOf(std::intptr_t(Op::Read)));
    if (!await(cq, Op::Read))
        return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "llamada sin petición");
    noteMessage(in.Length());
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
            noteMessage(out.Length());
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
    m_databaseAvailable = m_server->databaseAvailable();
    m_server->setAvailabilityListener(
        [this](bool available) { databaseAvailabilityChanged(available); });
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
    m_server->setAvailabilityListener({});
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
    {
        std::unique_lock lock(m_queuesLock);
        m_queuesClosed = true;
        for (const auto& q : m_queues)
            q->Shutdown();
    }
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
    ThreadStreams streams;
    t_streams = &streams;
    for (;;) {
        auto call = std::make_unique<Incoming>();
        m_generic.RequestCall(&call->context, &call->stream, &cq, &cq,
                              tagOf(std::intptr_t(Op::NewCall)));
        if (!await(cq, Op::NewCall))
            break; // the server is shutting down
        dispatch(std::move(call), cq);
        if (t_largestMessage >= kTrimAfterBytes)
            malloc_trim(0);
        t_largestMessage = 0;
    }
    m_idle->count_down();
    void* tag = nullptr;
    bool ok = false;
    while (cq.Next(&tag, &ok)) {
        if (!isOwnTag(tag))
            settle(tag, ok);
    }
    t_streams = nullptr;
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
    const grpc::ByteBuffer answer = healthAnswer(
        stopping || !m_server->databaseAvailable() ? Health::NotServing : Health::Serving);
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
    const Health health = !isOurService(*service)         ? Health::ServiceUnknown
                          : m_server->databaseAvailable() ? Health::Serving
                                                          : Health::NotServing;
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
    } else if (health != Health::ServiceUnknown &&
               health != (m_databaseAvailable ? Health::Serving : Health::NotServing)) {
        // The database changed while it was answered: it hears the news now.
        watch->health = char(m_databaseAvailable ? Health::Serving : Health::NotServing);
        watch->watch = Incoming::Watch::Writing;
        watch->stream.Write(healthAnswer(Health(watch->health)), watch);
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
            const Health now = m_databaseAvailable ? Health::Serving : Health::NotServing;
            if (watch.health != char(Health::ServiceUnknown) && watch.health != char(now)) {
                // The database changed while this write was on its way.
                watch.health = char(now);
                watch.watch = Incoming::Watch::Writing;
                watch.stream.Write(healthAnswer(now), &watch);
            }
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

void AppServerService::databaseAvailabilityChanged(bool available)
{
    logLine(available ? QStringLiteral("orvane-appserver: la base de datos vuelve a admitir "
                                       "escrituras; el servicio de salud responde «en servicio»")
                      : QStringLiteral("orvane-appserver: la base de datos no admite escrituras "
                                       "(caída, o solo una réplica al alcance); el servicio de "
                                       "salud responde «fuera de servicio»"));
    std::lock_guard guard(m_parkedLock);
    m_databaseAvailable = available;
    if (m_stopping)
        return;
    const Health now = available ? Health::Serving : Health::NotServing;
    for (auto& [tag, watch] : m_parked) {
        // One in the middle of a write hears it when that write comes back.
        if (watch->watch != Incoming::Watch::Idle || watch->health == char(Health::ServiceUnknown))
            continue;
        watch->health = char(now);
        watch->watch = Incoming::Watch::Writing;
        watch->stream.Write(healthAnswer(now), watch.get());
    }
}

// ---------------------------------------------------------------------------------------------
// Streamed reads

std::chrono::system_clock::time_point AppServerService::earliestStall() const
{
    auto earliest = std::chrono::system_clock::time_point::max();
    if (t_streams)
        for (const auto& [tag, stream] : t_streams->byTag)
            if (!stream->finishing && !stream->cancelled)
                earliest = std::min(earliest, stream->stallAt);
    return earliest;
}

void AppServerService::cancelStalled()
{
    if (!t_streams)
        return;
    const auto now = std::chrono::system_clock::now();
    for (const auto& [tag, stream] : t_streams->byTag)
        if (!stream->finishing && !stream->cancelled && stream->stallAt <= now) {
            stream->cancelled = true;
            stream->call->context.TryCancel(); // its write comes back failed, and ends it
        }
}

void AppServerService::settle(void* tag, bool ok)
{
    if (t_streams) {
        const auto it = t_streams->byTag.find(tag);
        if (it != t_streams->byTag.end()) {
            Stream& stream = *it->second;
            if (stream.finishing) {
                if (stream.slot)
                    releaseStreamSlot(stream.session);
                t_streams->byTag.erase(it); // the statement, the connection, the call
                return;
            }
            std::shared_lock lock(m_queuesLock);
            if (m_queuesClosed) {
                if (stream.slot)
                    releaseStreamSlot(stream.session);
                t_streams->byTag.erase(it); // the server has ended its call already
                return;
            }
            if (!ok || stream.cancelled) {
                endStream(stream, grpc::Status(grpc::StatusCode::CANCELLED, "cliente ausente"));
                return;
            }
            advanceStream(stream);
            return;
        }
    }
    settleParked(tag, ok);
}

bool AppServerService::takeStreamSlot(const QByteArray& session)
{
    std::lock_guard lock(m_sessionStreamsLock);
    int& open = m_sessionStreams[session];
    if (open >= kMaxStreamsPerSession)
        return false;
    ++open;
    return true;
}

void AppServerService::releaseStreamSlot(const QByteArray& session)
{
    std::lock_guard lock(m_sessionStreamsLock);
    const auto it = m_sessionStreams.find(session);
    if (it != m_sessionStreams.end() && --it->second <= 0)
        m_sessionStreams.erase(it);
}

void AppServerService::startStream(std::unique_ptr<Incoming> incoming,
                                   grpc::ServerCompletionQueue& cq)
{
    auto stream = std::make_unique<Stream>();
    stream->call = std::move(incoming);
    Incoming& call = *stream->call;
    rpc::GetRecordsRequest request;
    grpc::Status status = readRequest(call, cq, &request);
    if (!status.ok()) {
        finishRaw(call, cq, status, nullptr);
        return;
    }
    const QString provider = fromStd(request.provider());
    stream->session = sessionOf(&call.context);
    status = guarded(&call.context, "GetRecords", provider, [&] {
        stream->rows =
            m_server->openRecords(stream->session, provider, fromStd(request.command_text()),
                                  decodeParams(request.params()));
        // Counted once the session is known to be one: a made-up token takes no slot.
        if (!takeStreamSlot(stream->session))
            throw EOutOfResources(QStringLiteral(
                "Demasiadas consultas abiertas a la vez en esta sesión; espere a que terminen"));
        stream->slot = true;
    });
    if (!status.ok()) {
        stream->rows.reset(); // stops the statement before the answer goes
        finishRaw(call, cq, status, nullptr);
        return;
    }
    Stream& started = *stream;
    t_streams->byTag.emplace(&started, std::move(stream));
    advanceStream(started);
}

// Writes the stream's next message, reading rows as far as it needs; after the last one, the
// status goes with it. Every path leaves exactly one operation in flight, whose event comes back
// to settle().
void AppServerService::advanceStream(Stream& stream)
{
    Incoming& call = *stream.call;
    // The next message: the rest of the chunk in hand, cut so that no message grows much past
    // kChunkBytes, else the next chunk (each chunk, even one without rows, is one message at
    // least); none once every row is out.
    const auto produce = [&]() -> std::optional<rpc::Packet> {
        for (;;) {
            if (stream.chunkLeft) {
                const qsizetype rows = stream.chunk.rowCount();
                qsizetype n = rows - stream.begin;
                while (n > 1 && estimatedWireBytes(stream.chunk, stream.begin, n) > kChunkBytes)
                    n = (n + 1) / 2;
                rpc::Packet packet;
                encodePacket(stream.chunk, stream.begin, n, stream.first, &packet);
                stream.first = false;
                stream.begin += n;
                stream.chunkLeft = stream.begin < rows;
                return packet;
            }
            if (stream.exhausted || !stream.rows->next(stream.chunk)) {
                stream.exhausted = true;
                return std::nullopt;
            }
            stream.begin = 0;
            stream.chunkLeft = true;
        }
    };
    const auto encoded = [](const rpc::Packet& packet) {
        grpc::ByteBuffer out;
        bool own = false;
        if (!grpc::SerializationTraits<rpc::Packet>::Serialize(packet, &out, &own).ok())
            throw std::runtime_error("no se pudo codificar el resultado");
        noteMessage(out.Length());
        return out;
    };
    try {
        for (;;) {
            std::optional<rpc::Packet> next = produce();
            if (!next) {
                if (!stream.pending) // a server that sent no chunk at all: still answer
                    stream.pending.emplace();
                stream.pending->set_last(true);
                const grpc::ByteBuffer out = encoded(*stream.pending);
                stream.rows.reset(); // every row is read: the connection goes back now
                stream.finishing = true;
                call.stream.WriteAndFinish(out, grpc::WriteOptions(), grpc::Status::OK, &stream);
                return;
            }
            if (stream.pending) {
                const grpc::ByteBuffer out = encoded(*stream.pending);
                stream.pending = std::move(next);
                stream.stallAt =
                    std::chrono::system_clock::now() + m_server->config().streamStallTimeout;
                call.stream.Write(out, &stream);
                return;
            }
            stream.pending = std::move(next);
        }
    } catch (...) {
        QString outcome;
        endStream(stream, errorStatus(&call.context, std::current_exception(), &outcome,
                                      "GetRecords", QString()));
    }
}

void AppServerService::endStream(Stream& stream, const grpc::Status& status)
{
    stream.rows.reset();
    stream.finishing = true;
    stream.call->stream.Finish(status, &stream);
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
        startStream(std::move(incoming), cq);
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

// The status of a call that failed with `error`: an error of the hierarchy travels with its
// class and message in the trailing metadata; anything else is logged and answered as an
// internal error.
grpc::Status AppServerService::errorStatus(grpc::ServerContextBase* context,
                                           const std::exception_ptr& error, QString* outcome,
                                           const char* what, const QString& detail)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        context->AddTrailingMetadata(kErrorClassMetadata, e.className());
        const QByteArray msg = shortMessage(e.message()).toUtf8();
        context->AddTrailingMetadata(kErrorMessageMetadata, msg.toStdString());
        if (!e.details().isEmpty()) {
            // The engine's own words go to the client's details and to this log, never into
            // the message a clerk reads.
            const QString details = shortMessage(e.details());
            context->AddTrailingMetadata(kErrorDetailMetadata, details.toUtf8().toStdString());
            logLine(QStringLiteral("%1 en %2 %3: %4")
                        .arg(QLatin1String(e.className()), QLatin1String(what), detail, details));
        }
        *outcome = QString::fromLatin1(e.className());
        return grpc::Status(codeFor(e), msg.toStdString());
    } catch (const std::exception& e) {
        logLine(QStringLiteral("error interno en %1 %2: %3")
                    .arg(QLatin1String(what), detail, QString::fromUtf8(e.what())));
    } catch (...) {
        logLine(QStringLiteral("error interno en %1 %2").arg(QLatin1String(what), detail));
    }
    context->AddTrailingMetadata(kErrorClassMetadata, "Exception");
    context->AddTrailingMetadata(kErrorMessageMetadata, "Error interno del servidor");
    *outcome = QStringLiteral("error interno");
    return grpc::Status(grpc::StatusCode::INTERNAL, "Error interno del servidor");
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
    } catch (...) {
        status = errorStatus(context, std::current_exception(), &outcome, what, detail);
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
