#pragma once

#include "appserver/RemoteFunctions.h"
#include "appserver/Rights.h"
#include "appserver/Schema.h"
#include "appserver/Server.h"
#include "appserver/SharedLoginThrottle.h"

#include <QDateTime>
#include <QHash>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace orv::appserver {

struct ProviderDef;
class SessionStore;

/// What an apply stamps and logs beside its rows: the server's time of the change, the
/// client's address as its entries name it, and the session's date format for their texts.
struct ChangeContext
{
    QDateTime when;
    QString addresses;
    QString dateFormat;
};

/// Connections of one backend shared by the server's threads: a call borrows one and gives it
/// back when it ends (rolled back if the call left a transaction open). At most `maxIdle`
/// connections are kept open between calls; one given back beyond them is closed.
class ConnectionPool
{
public:
    ConnectionPool(SqlBackend& backend, int statementTimeoutMs, int maxIdle);

    class Lease
    {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<SqlConnection> c);
        ~Lease();
        Lease(Lease&&) = default;
        SqlConnection& operator*() const { return *m_c; }
        SqlConnection* operator->() const { return m_c.get(); }

    private:
        ConnectionPool* m_pool;
        std::unique_ptr<SqlConnection> m_c;
    };

    Lease acquire();
    void seed(std::unique_ptr<SqlConnection> c);

private:
    void release(std::unique_ptr<SqlConnection> c);

    SqlBackend& m_backend;
    int m_timeoutMs;
    size_t m_maxIdle;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<SqlConnection>> m_idle;
};

/// A logged-in program session. Everything but the current company and its use is fixed at
/// login.
struct Session
{
    using Clock = std::chrono::steady_clock;

    QString user;
    QChar userType;
    QString program;
    QString flags;
    Rights rights;
    // The computer name the client's login reported (element 8 of the request; empty when the
    // login carries none): the audit entries of the session's changes name it.
    QString machine;
    QList<int> companies; // the companies the user is linked to, in ascending order
    std::atomic<int> company{0};
    // Last time a call began or ended on it, and the calls running on it now: a session is idle
    // only while no call runs.
    std::atomic<Clock::rep> lastUsed{Clock::now().time_since_epoch().count()};
    std::atomic<int> calls{0};

    /// Who a client's text of this session runs for.
    StatementUser statementUser() const { return {user, userType == u'A'}; }

    void touch() { lastUsed = Clock::now().time_since_epoch().count(); }
    bool expired(Clock::time_point now, std::chrono::milliseconds idleTimeout) const;
};

/// A session held by a running call: the call's end restarts its idle time too, so that a long
/// call never leaves its session expired behind it.
class SessionUse
{
public:
    explicit SessionUse(std::shared_ptr<Session> s);
    ~SessionUse();
    SessionUse(SessionUse&& other) noexcept : m_s(std::move(other.m_s)) {}
    SessionUse(const SessionUse&) = delete;
    SessionUse& operator=(const SessionUse&) = delete;
    Session& operator*() const { return *m_s; }
    Session* operator->() const { return m_s.get(); }

private:
    std::shared_ptr<Session> m_s;
};

/// The server over one backend.
class ServerImpl final : public Server
{
public:
    ServerImpl(const ServerConfig& config, std::unique_ptr<SqlBackend> backend,
               std::unique_ptr<SqlConnection> first);
    ~ServerImpl() override;

    using Server::call;
    transport::MethodResult call(QByteArray& sessionToken, const QString& method,
                                 const QVariantList& args, const QString& peer) override;
    using Server::getRecords;
    std::unique_ptr<RecordStream> openRecords(const QByteArray& sessionToken,
                                              const QString& provider, const QString& commandText,
                                              const transport::ParamList& params) override;
    using Server::applyUpdates;
    transport::ApplyResult applyUpdates(const QByteArray& sessionToken, const QString& provider,
                                        const transport::Delta& delta,
                                        const QByteArray& idempotencyKey,
                                        const QString& peer) override;
    qint64 execute(const QByteArray& sessionToken, const QString& provider,
                   const QString& commandText, const transport::ParamList& params) override;
    void endSession(const QByteArray& sessionToken) override;
    const ServerConfig& config() const override { return m_config; }
    bool databaseAvailable() const override { return m_backend->available(); }
    void setAvailabilityListener(std::function<void(bool)> listener) override;

private:
    SessionUse requireSession(const QByteArray& token);
    const ProviderDef& requireProvider(const QString& name) const;

    transport::MethodResult programLogin(QByteArray& token, const QVariantList& args,
                                         const QString& peer);
    transport::MethodResult asignaEmpresa(Session& s, const QVariantList& args);
    transport::MethodResult actualizarSalidas(Session& s, const QVariantList& args);
    transport::MethodResult generic(Session& s, const QVariantList& args, const QString& peer);
    transport::MethodResult ejecutarSql(Session& s, const QVariantList& args, const QString& peer);
    transport::MethodResult contarSql(Session& s, const QVariantList& args);
    // A group statement run with its general entry in one transaction, or only counted.
    transport::MethodResult runGroupStatement(Session& s, const QVariantList& args, bool countOnly,
                                              const QString& peer);
    static transport::MethodResult groupReadRefused(const QVariantList& args);

    transport::ApplyResult applySigned(const Session& s, const ProviderDef& p,
                                       const transport::Delta& delta, const QByteArray& key,
                                       const ChangeContext& change);
    transport::ApplyResult applyRows(SqlConnection& c, const Session& s, const ProviderDef& p,
                                     const transport::Delta& delta, const ChangeContext& change);
    // The client's own audit entries: taken, never stored (the server writes its own).
    static transport::ApplyResult acceptClientEntries(const ProviderDef& p,
                                                      const transport::Delta& delta);
    static QString entryAddresses(const QString& peer);
    bool findStoredApply(SqlConnection& c, const QByteArray& key, const Session& s,
                         transport::ApplyResult& out);

    ServerConfig m_config;
    std::unique_ptr<SqlBackend> m_backend;
    Dialect m_dialect;
    ConnectionPool m_pool;
    // The standby that answers some reads (ServerConfig::standbyDatabase), when there is one.
    ConnectionPool* standbyPool();
    std::mutex m_standbyLock;
    std::unique_ptr<SqlBackend> m_standbyBackend;
    std::unique_ptr<ConnectionPool> m_standbyPool;
    std::chrono::steady_clock::time_point m_standbyRetryAt{};
    RemoteFunctionRegistry m_functions;
    // In memory on SQLite; in the database on PostgreSQL, shared with every daemon on it.
    std::unique_ptr<LoginAttempts> m_throttle;
    std::unique_ptr<SessionStore> m_sessions;

    // Checks that the database takes writes, on a thread of its own (PostgreSQL only), and
    // tells the listener of every change.
    void probeAvailabilityLoop();
    std::mutex m_probeLock;
    std::condition_variable m_probeWake;
    bool m_stopProbing = false;
    std::function<void(bool)> m_availabilityListener; // under m_probeLock
    std::mutex m_listenerCall;                        // held while the listener runs
    std::thread m_prober;

    // Removes old apply results now and then, on a thread of its own (last: it stops first).
    void pruneApplyLogLoop();
    std::mutex m_pruneLock;
    std::condition_variable m_pruneWake;
    bool m_stopPruning = false;
    std::thread m_pruner;
};

/// Text form of an apply result, as the apply log keeps it.
QByteArray serializeApplyResult(const transport::ApplyResult& result);
transport::ApplyResult deserializeApplyResult(const QByteArray& text);

} // namespace orv::appserver
