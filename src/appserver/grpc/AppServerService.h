#pragma once

#include "appserver/Server.h"
#include "transport/appserver.grpc.pb.h"

#include <grpcpp/generic/async_generic_service.h>

#include <chrono>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace grpc {
class Server;
class ServerBuilder;
class ServerCompletionQueue;
} // namespace grpc

namespace orv::appserver {

/// The gRPC face of the application server: each handler reads the session token from the
/// call's metadata, converts the request to the transport's types, calls the Server and converts
/// the answer back.
///
/// `workers` threads serve the calls, each with a completion queue of its own: the thread that
/// takes a call from its queue runs it to the end, database included, and writes the answer
/// itself, so that serving a call adds no hand-over between threads to gRPC's own. A thread asks
/// for its next call (of any method: the service is gRPC's generic one) only once it is free again,
/// so that gRPC never gives a new call to a busy thread while another one waits; with every thread
/// busy, calls wait in gRPC for the first one to finish. A streamed result is read a chunk at a
/// time: the thread writes a message and goes back to its queue, and whichever event says the
/// reader took it makes the thread read the next rows and write again, so that a slow or stopped
/// reader holds its statement and connection but no thread, and memory stays flat whatever the
/// size of the result. A reader that takes no message for the stall timeout is cut off, and a
/// session may have kMaxStreamsPerSession reads open at once. A refused call ends with a status
/// whose trailing metadata names the exception class, so the client raises the same error with the
/// server's message.
///
/// The same threads answer the standard health service (grpc.health.v1.Health): Check, and
/// Watch, whose stream stays open for as long as the client's connection lasts. A watch is
/// answered "serving" and then set aside without a thread; at shutdown each one is told "not
/// serving" and ended, so that balancing clients move to another daemon before this one stops.
/// While the server's database takes no writes (Server::databaseAvailable: PostgreSQL down, or
/// only a standby reachable) the service is "not serving", and the open watches are told when
/// that changes, so that balancing clients use the daemons whose database works.
/// (gRPC's own health service would run its calls on threads of its own, which then take part
/// in polling the connections and hand every call over to the worker that serves it.)
///
///     AppServerService service(Server::open(config), config.workerThreads, config.trace);
///     grpc::ServerBuilder builder;
///     builder.AddListeningPort(address, credentials, &port);
///     if (!service.start(builder)) ... // cannot listen
///     ...
///     service.shutdown(deadline); // lets the running calls finish
class AppServerService final
{
public:
    AppServerService(std::shared_ptr<Server> server, int workers, bool trace);
    /// Shuts down at once (see shutdown()) if still serving.
    ~AppServerService();
    AppServerService(const AppServerService&) = delete;
    AppServerService& operator=(const AppServerService&) = delete;

    /// Registers the service on `builder` (listening ports and options set by the caller),
    /// builds and starts the gRPC server and the threads. False when gRPC cannot start.
    bool start(grpc::ServerBuilder& builder);
    /// Stops taking calls, lets the running ones finish (gRPC cancels those still running at
    /// `deadline`), waits for every thread to end its call and stops the server. Once only;
    /// later calls do nothing.
    void shutdown(std::chrono::system_clock::time_point deadline);

    // The same calls served synchronously, on the caller's thread, for a synchronous service
    // that wraps this one (one that adds faults of the network in a test, for instance).
    grpc::Status Call(grpc::ServerContext* context, const rpc::CallRequest* request,
                      rpc::CallResponse* response);
    grpc::Status GetRecords(grpc::ServerContext* context, const rpc::GetRecordsRequest* request,
                            grpc::ServerWriter<rpc::Packet>* writer);
    grpc::Status ApplyUpdates(grpc::ServerContext* context, const rpc::ApplyRequest* request,
                              rpc::ApplyResult* response);
    grpc::Status Execute(grpc::ServerContext* context, const rpc::ExecuteRequest* request,
                         rpc::ExecuteResponse* response);
    grpc::Status EndSession(grpc::ServerContext* context, const rpc::EndSessionRequest* request,
                            rpc::EndSessionResponse* response);

    /// Largest message of a streamed result, roughly: chunks are cut to this size.
    static constexpr qsizetype kChunkBytes = 1 << 20;

    /// Streamed reads one session may have open at once; a further one is refused.
    static constexpr int kMaxStreamsPerSession = 4;

private:
    struct Incoming;
    enum class Op : std::intptr_t;
    // A read whose messages go out as its reader takes them: between two writes it is parked
    // with its open statement and holds no thread (ThreadStreams keeps those of one thread's
    // queue, where all their events come).
    struct Stream;
    struct ThreadStreams;
    static thread_local ThreadStreams* t_streams;
    bool nextEvent(grpc::ServerCompletionQueue& cq, void** tag, bool* ok,
                   std::chrono::system_clock::time_point until);
    std::chrono::system_clock::time_point earliestStall() const;
    void cancelStalled();
    // Any event that is not the thread's own operation: a parked stream's or health watch's.
    void settle(void* tag, bool ok);
    void startStream(std::unique_ptr<Incoming> call, grpc::ServerCompletionQueue& cq);
    void advanceStream(Stream& stream);
    void endStream(Stream& stream, const grpc::Status& status);
    bool takeStreamSlot(const QByteArray& session);
    void releaseStreamSlot(const QByteArray& session);
    grpc::Status errorStatus(grpc::ServerContextBase* context, const std::exception_ptr& error,
                             QString* outcome, const char* what, const QString& detail);
    bool await(grpc::ServerCompletionQueue& cq, Op op);
    bool awaitWrite(grpc::ServerCompletionQueue& cq, grpc::ServerContextBase& context,
                    std::chrono::system_clock::time_point deadline);
    template <typename Message>
    grpc::Status readRequest(Incoming& call, grpc::ServerCompletionQueue& cq, Message* request);
    void finishRaw(Incoming& call, grpc::ServerCompletionQueue& cq, const grpc::Status& status,
                   const grpc::ByteBuffer* answer);
    template <typename Message>
    void finish(Incoming& call, grpc::ServerCompletionQueue& cq, const grpc::Status& status,
                const Message* answer);
    // The health service's two methods; a watch is handed over to the parked ones.
    void healthCheck(Incoming& call, grpc::ServerCompletionQueue& cq);
    void healthWatch(std::unique_ptr<Incoming> call, grpc::ServerCompletionQueue& cq);
    // The event of a parked watch that came to a thread's queue.
    void settleParked(void* tag, bool ok);
    // The server's database started or stopped taking writes: parked watches hear it.
    void databaseAvailabilityChanged(bool available);
    template <typename F>
    grpc::Status guarded(grpc::ServerContextBase* context, const char* what, const QString& detail,
                         F&& body);
    grpc::Status runCall(grpc::ServerContextBase* context, const rpc::CallRequest* request,
                         rpc::CallResponse* response);
    // Sends every message but the last through `write` (false: the client is gone) and leaves
    // the last one in `last`, to go out with the status.
    grpc::Status runGetRecords(grpc::ServerContextBase* context,
                               const rpc::GetRecordsRequest* request,
                               const std::function<bool(const rpc::Packet&)>& write,
                               std::optional<rpc::Packet>& last);
    grpc::Status runApplyUpdates(grpc::ServerContextBase* context, const rpc::ApplyRequest* request,
                                 rpc::ApplyResult* response);
    grpc::Status runExecute(grpc::ServerContextBase* context, const rpc::ExecuteRequest* request,
                            rpc::ExecuteResponse* response);
    grpc::Status runEndSession(grpc::ServerContextBase* context);
    void serve(grpc::ServerCompletionQueue& cq);
    void dispatch(std::unique_ptr<Incoming> call, grpc::ServerCompletionQueue& cq);

    std::shared_ptr<Server> m_server;
    const int m_threadCount;
    bool m_trace;
    grpc::AsyncGenericService m_generic;
    std::vector<std::unique_ptr<grpc::ServerCompletionQueue>> m_queues;
    std::unique_ptr<grpc::Server> m_grpc;
    std::vector<std::thread> m_threads;
    std::unique_ptr<std::latch> m_idle; // counts the threads that have left their serving loop

    // Health watches set aside, by their tag; each has at most one operation in flight.
    std::mutex m_parkedLock;
    std::map<const void*, std::unique_ptr<Incoming>> m_parked;
    bool m_stopping = false;
    bool m_databaseAvailable = true; // what the watches were last told
    std::chrono::steady_clock::time_point m_lastSweep;

    // Taken shared to start an operation of a parked stream, exclusively to close the queues:
    // once they are closed, a stream's event only ends it (no operation may start then).
    std::shared_mutex m_queuesLock;
    bool m_queuesClosed = false;
    // Streamed reads open now, per session.
    std::mutex m_sessionStreamsLock;
    std::map<QByteArray, int> m_sessionStreams;
};

} // namespace orv::appserver
