#pragma once

#include "appserver/LoginThrottle.h"
#include "appserver/SqlBackend.h"
#include "appserver/StudiesTable.h"
#include "transport/AppServerApi.h"
#include "transport/DataPacket.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace orv::appserver {

struct ServerConfig
{
    QString database; // SQLite path, "sqlite:PATH" or "postgresql://..."
    // PostgreSQL only, empty for none: a standby of the same database that answers the reads
    // of the providers whose tables no session of the program writes (readsFromStandby); the
    // primary answers them while the standby cannot, and every other read always.
    QString standbyDatabase{};
    QString dateFormat = "dd/mm/yyyy"; // login response element 13
    int workerThreads = 1;             // login response element 14
    bool trace = false;                // login response element 15
    int statementTimeoutMs = 30000;
    int chunkRows = 2000; // rows per streamed chunk
    // A streamed result whose reader takes longer than this to accept the next message is
    // ended (the statement stopped), so that a client that stops reading never holds a worker.
    std::chrono::milliseconds streamStallTimeout = std::chrono::seconds(10);
    QString serverVersion = "14.0.1"; // login response element 9
    // A session that no call has used for this long is forgotten (a client that crashed never
    // ends its own); zero keeps sessions until they end.
    std::chrono::milliseconds sessionIdleTimeout = std::chrono::hours(8);
    // On PostgreSQL, where every daemon on the database shares the sessions, the longest time a
    // daemon trusts its copy of a session: a logout on another daemon, an expiry or a change of
    // the user's rights takes effect here within it. (SQLite keeps its sessions in memory.)
    std::chrono::milliseconds sessionCacheTime = std::chrono::seconds(2);
    // The results of applies are kept (for a client that sends one again with its idempotency
    // key) for applyLogKeep, and the older ones removed at start and every applyLogPruneEvery.
    std::chrono::milliseconds applyLogKeep = std::chrono::days(7);
    std::chrono::milliseconds applyLogPruneEvery = std::chrono::hours(1);
    // How failed logins slow down further ones (LoginThrottle has the rule).
    LoginThrottle::Policy loginPolicy{};
    // The largest design (a saved report's or graph's binary column) an apply may store; a
    // larger one is refused whole with a message that names both sizes.
    qint64 maxDesignBytes = 4 * 1024 * 1024;
    // On PostgreSQL, how often a light statement checks that the database still takes writes
    // (databaseAvailable), so that a database that went away, or came back, is noticed without
    // a client's call.
    std::chrono::milliseconds availabilityProbeEvery = std::chrono::seconds(1);
    // The employees' studies whose levels and grades the server counts and keeps: the table and
    // columns must exist when the server opens.
    StudiesTableConfig studies{};
};

/// The rows of one read, a chunk at a time (see RowCursor): it holds its session's call, a
/// database connection and the open statement until it is destroyed, so that a caller who sends
/// each chunk when its reader is ready to take it keeps no thread waiting.
class RecordStream
{
public:
    virtual ~RecordStream() = default;
    /// The next chunk (the first always comes, with the fields); false once every row was given.
    virtual bool next(transport::DataPacket& chunk) = 0;
};

/// The application server: sessions, rights, providers, remote methods and the resolver over
/// one database. Thread-safe: the daemon calls it from its worker threads, one session at a
/// time per call. Every call but ProgramLogin and Set_Appserver (which the bridge sends before
/// the login) needs the session token that the login returned; without a valid one it raises
/// EInvalidOperation ("Sesión no válida"), as does a session left idle for longer than
/// ServerConfig::sessionIdleTimeout (every call restarts its idle time). Statements that a client
/// sends run one at a time, read-only in reading providers, with the session's date literals made
/// ISO; applies and statements check the program's rights on the server, and so do reads: a
/// session without the query right (or the print right, for the providers that print) runs only
/// the server's own statements that the screens need before any query (ProviderDef). On PostgreSQL
/// the sessions and the failed-login counts live in the database, so that every server (daemon) on
/// it serves every session; each server trusts its copy of a session for at most
/// ServerConfig::sessionCacheTime (SessionStore). On SQLite they live in this object.
///
///     auto server = Server::open({.database = "/tmp/demo.sqlite"});
///     QByteArray token;
///     auto r = server->call(token, "ProgramLogin", {request, QVariant(), QString()});
///     auto rows = server->getRecords(token, "DtsPBeNives", "SELECT * FROM BE_NIVES", {});
class Server
{
public:
    /// Opens the database (creating and migrating its schema when new).
    static std::shared_ptr<Server> open(const ServerConfig& config);
    virtual ~Server() = default;

    /// A remote method by name. ProgramLogin sets `sessionToken` on success. `peer` is the
    /// client's network address as the transport saw it (empty in process): failed logins are
    /// counted per user and per address, and a user or address with too many of them waits,
    /// refused at once, for a time that doubles with every further failure.
    virtual transport::MethodResult call(QByteArray& sessionToken, const QString& method,
                                         const QVariantList& args, const QString& peer) = 0;
    transport::MethodResult call(QByteArray& sessionToken, const QString& method,
                                 const QVariantList& args)
    {
        return call(sessionToken, method, args, QString());
    }
    /// Checks the session, the provider and the statement and starts it; its rows follow.
    virtual std::unique_ptr<RecordStream> openRecords(const QByteArray& sessionToken,
                                                      const QString& provider,
                                                      const QString& commandText,
                                                      const transport::ParamList& params) = 0;
    void getRecords(const QByteArray& sessionToken, const QString& provider,
                    const QString& commandText, const transport::ParamList& params,
                    const SqlConnection::ChunkSink& sink);
    transport::DataPacket getRecords(const QByteArray& sessionToken, const QString& provider,
                                     const QString& commandText,
                                     const transport::ParamList& params);
    /// Applies a change log. `peer` is the client's network address as the transport saw it
    /// (empty in process): the audit entries of the change name it, or this machine in process.
    virtual transport::ApplyResult applyUpdates(const QByteArray& sessionToken,
                                                const QString& provider,
                                                const transport::Delta& delta,
                                                const QByteArray& idempotencyKey,
                                                const QString& peer) = 0;
    transport::ApplyResult applyUpdates(const QByteArray& sessionToken, const QString& provider,
                                        const transport::Delta& delta,
                                        const QByteArray& idempotencyKey)
    {
        return applyUpdates(sessionToken, provider, delta, idempotencyKey, QString());
    }
    virtual qint64 execute(const QByteArray& sessionToken, const QString& provider,
                           const QString& commandText, const transport::ParamList& params) = 0;
    /// Ends a session (connection closed).
    virtual void endSession(const QByteArray& sessionToken) = 0;

    virtual const ServerConfig& config() const = 0;

    /// Whether the database takes writes as far as this server knows (SqlBackend::available):
    /// learnt from its connections' failures and successes, and on PostgreSQL from a light probe
    /// every ServerConfig::availabilityProbeEvery. Cheap: no statement runs for it. The daemon's
    /// health service answers "not serving" while it is false.
    virtual bool databaseAvailable() const = 0;
    /// `listener` is called, on the probe's thread, each time databaseAvailable() changes; an
    /// empty one removes it (it is not called after this returns).
    virtual void setAvailabilityListener(std::function<void(bool)> listener) = 0;
};

/// An in-process connection to a server on `database` (one Server per database per process).
std::unique_ptr<transport::AppServerApi> openEmbedded(const QString& database);

/// Installs openEmbedded as the transport's in-process bridge.
void installEmbeddedBridge();

} // namespace orv::appserver
