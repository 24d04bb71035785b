#include "appserver/SessionStore.h"

#include "appserver/SessionGrant.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>

namespace orv::appserver {

using transport::DataPacket;
using transport::FieldType;

namespace {

using Clock = Session::Clock;

// ---------------------------------------------------------------------------------------------
// In this process's memory

class MemorySessionStore final : public SessionStore
{
public:
    explicit MemorySessionStore(std::chrono::milliseconds idleTimeout) : m_idle(idleTimeout) {}

    void add(const QByteArray& token, std::shared_ptr<Session> session,
             const QByteArray& previous) override
    {
        std::lock_guard lock(m_mutex);
        if (!previous.isEmpty())
            m_sessions.remove(previous);
        // Sessions only grow here: forgetting the expired ones now keeps the table to the
        // clients that are still about.
        const auto now = Clock::now();
        for (auto it = m_sessions.begin(); it != m_sessions.end();)
            it = it.value()->expired(now, m_idle) ? m_sessions.erase(it) : ++it;
        m_sessions.insert(token, std::move(session));
    }

    std::shared_ptr<Session> use(const QByteArray& token) override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_sessions.find(token);
        if (it == m_sessions.end())
            return nullptr;
        if (it.value()->expired(Clock::now(), m_idle)) {
            m_sessions.erase(it);
            return nullptr;
        }
        ++it.value()->calls; // under the lock: no sweep can take it from here on
        return it.value();
    }

    void end(const QByteArray& token) override
    {
        std::lock_guard lock(m_mutex);
        m_sessions.remove(token);
    }

private:
    const std::chrono::milliseconds m_idle;
    std::mutex m_mutex;
    QHash<QByteArray, std::shared_ptr<Session>> m_sessions;
};

// ---------------------------------------------------------------------------------------------
// In the PostgreSQL database, shared by every daemon on it

// The table holds a hash of each token, never the token: whoever reads the table cannot take
// over a session with it. Times are the database's clock, the one clock every daemon shares.
const char* const kCreateSessionTable[] = {
    "SELECT pg_advisory_xact_lock(720102)",
    "CREATE TABLE IF NOT EXISTS orv_session (token_hash VARCHAR(64) NOT NULL PRIMARY KEY, "
    "cod_usua TEXT NOT NULL, cod_prog TEXT NOT NULL, cod_empr INTEGER NOT NULL, "
    "created_at TIMESTAMPTZ NOT NULL DEFAULT now(), "
    "last_used TIMESTAMPTZ NOT NULL DEFAULT now())",
    "CREATE INDEX IF NOT EXISTS orv_session_last_used ON orv_session (last_used)",
    // The computer name the login reported, which the audit entries of its changes name.
    "ALTER TABLE orv_session ADD COLUMN IF NOT EXISTS cod_maqu TEXT",
};

// A session is live while its last use, by any daemon or by a call of this one that ended `:A`
// seconds ago, is within the idle time.
const QString kSessionIsLive = QStringLiteral(
    "token_hash = :T AND (CAST(:I AS FLOAT8) <= 0 OR GREATEST(last_used, now() - CAST(:A AS "
    "FLOAT8) * interval '1 second') > now() - CAST(:I AS FLOAT8) * interval '1 second')");
// Checks one session and marks the call that begins now as its last use.
const QString kTouchSession =
    QStringLiteral("UPDATE orv_session SET last_used = now() WHERE ") + kSessionIsLive;
// The same check without the mark, for a database that takes no writes now.
const QString kSessionLive =
    QStringLiteral("SELECT COUNT(*) FROM orv_session WHERE ") + kSessionIsLive;

QString tokenHash(const QByteArray& token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex());
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

bool sameGrant(const Session& a, const Session& b)
{
    return a.user == b.user && a.userType == b.userType && a.program == b.program &&
           a.flags == b.flags && a.companies == b.companies;
}

class SharedSessionStore final : public SessionStore
{
public:
    SharedSessionStore(ConnectionPool& pool, std::chrono::milliseconds idleTimeout,
                       std::chrono::milliseconds cacheFor)
        : m_pool(pool), m_idle(idleTimeout), m_cacheFor(cacheFor)
    {
        ConnectionPool::Lease c = m_pool.acquire();
        c->begin();
        for (const char* sql : kCreateSessionTable)
            c->exec(QString::fromLatin1(sql), {});
        c->commit();
    }

    void add(const QByteArray& token, std::shared_ptr<Session> session,
             const QByteArray& previous) override
    {
        {
            ConnectionPool::Lease c = m_pool.acquire();
            c->exec(QStringLiteral("INSERT INTO orv_session (token_hash, cod_usua, cod_prog, "
                                   "cod_empr, cod_maqu) VALUES (:T, :U, :P, :E, :M)"),
                    {{QStringLiteral("T"), FieldType::String, tokenHash(token)},
                     {QStringLiteral("U"), FieldType::String, session->user},
                     {QStringLiteral("P"), FieldType::String, session->program},
                     {QStringLiteral("E"), FieldType::Integer, session->company.load()},
                     {QStringLiteral("M"), FieldType::String, session->machine}});
            if (!previous.isEmpty())
                remove(*c, previous);
            sweepDatabase(*c);
        }
        const auto now = Clock::now();
        std::lock_guard lock(m_mutex);
        if (!previous.isEmpty())
            m_cache.remove(previous);
        sweepCache(now);
        m_cache.insert(token, {std::move(session), now});
    }

    std::shared_ptr<Session> use(const QByteArray& token) override
    {
        const auto now = Clock::now();
        std::shared_ptr<Session> cached;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_cache.find(token);
            if (it != m_cache.end()) {
                if (now - it->checked < m_cacheFor) {
                    ++it->session->calls;
                    return it->session;
                }
                cached = it->session;
            }
        }
        // Unknown here or checked too long ago: the database says whether it still lives.
        // What this daemon knows of the session's last use: a call running on it now, or the
        // end of its last one; of a session not cached here only the database knows.
        constexpr double kUnknown = 1e9;
        double localAge = kUnknown;
        if (cached)
            localAge = cached->calls > 0
                           ? 0.0
                           : std::max(0.0, seconds(now - Clock::time_point(Clock::duration(
                                                             cached->lastUsed.load()))));
        std::shared_ptr<Session> fresh = load(token, localAge);
        std::lock_guard lock(m_mutex);
        // A daemon that takes no logins still serves the sessions of the others' logins.
        sweepCache(now);
        if (!fresh) {
            m_cache.remove(token);
            return nullptr;
        }
        // A session whose grant did not change stays the same object, so that its running
        // calls keep counting on it.
        const auto it = m_cache.find(token);
        if (it != m_cache.end() && sameGrant(*it->session, *fresh)) {
            it->session->company = fresh->company.load(); // as another daemon may have set it
            fresh = it->session;
        }
        m_cache.insert(token, {fresh, now});
        ++fresh->calls;
        return fresh;
    }

    void end(const QByteArray& token) override
    {
        {
            ConnectionPool::Lease c = m_pool.acquire();
            remove(*c, token);
        }
        std::lock_guard lock(m_mutex);
        m_cache.remove(token);
    }

    void companyChanged(const QByteArray& token, const Session& session) override
    {
        ConnectionPool::Lease c = m_pool.acquire();
        c->exec(QStringLiteral("UPDATE orv_session SET cod_empr = :E WHERE token_hash = :T"),
                {{QStringLiteral("E"), FieldType::Integer, session.company.load()},
                 {QStringLiteral("T"), FieldType::String, tokenHash(token)}});
    }

private:
    struct Entry
    {
        std::shared_ptr<Session> session;
        Clock::time_point checked;
    };

    // The session as the database has it now, its rights read again from the users' tables;
    // nullptr when it ended, expired, or its user is gone or blocked.
    std::shared_ptr<Session> load(const QByteArray& token, double localAgeSeconds)
    {
        ConnectionPool::Lease c = m_pool.acquire();
        const QString hash = tokenHash(token);
        const transport::ParamList check{
            {QStringLiteral("A"), FieldType::Float, localAgeSeconds},
            {QStringLiteral("T"), FieldType::String, hash},
            {QStringLiteral("I"), FieldType::Float, std::chrono::duration<double>(m_idle).count()}};
        qint64 live = 0;
        try {
            live = c->exec(kTouchSession, check);
        } catch (const EDatabaseNotWritable&) {
            // A database made read-only still serves reads: the session is judged as it stands,
            // its use not marked.
            live = c->queryAll(kSessionLive, check).value(0, 0).toLongLong();
        }
        const DataPacket row =
            live != 1 ? DataPacket()
                      : c->queryAll(QStringLiteral("SELECT cod_usua, cod_prog, cod_empr, cod_maqu "
                                                   "FROM orv_session WHERE token_hash = :T"),
                                    {{QStringLiteral("T"), FieldType::String, hash}});
        // Unknown, ended or expired. An expired row is refused by every daemon all the same and
        // swept later: a call with a made-up token costs one statement, not two.
        if (row.rowCount() != 1)
            return nullptr;
        const std::optional<LoginUser> user = findLoginUser(*c, row.value(0, 0).toString());
        if (!user || user->blocked) {
            remove(*c, token);
            return nullptr;
        }
        auto s = std::make_shared<Session>();
        s->user = user->code;
        s->userType = user->type;
        s->program = row.value(0, 1).toString();
        s->machine = row.value(0, 3).toString();
        s->flags = programFlags(*c, user->code, s->program);
        s->rights = effectiveRights(s->userType, s->flags);
        for (const auto& company : linkedCompanies(*c, user->code))
            s->companies << company.first;
        // A company no longer linked leaves the session in none, as at login.
        const int company = row.value(0, 2).toInt();
        s->company = s->companies.contains(company) ? company : 0;
        return s;
    }

    void remove(SqlConnection& c, const QByteArray& token)
    {
        c.exec(QStringLiteral("DELETE FROM orv_session WHERE token_hash = :T"),
               {{QStringLiteral("T"), FieldType::String, tokenHash(token)}});
    }

    // The rows of sessions no daemon has used for long past the idle time, at most once a
    // minute.
    void sweepDatabase(SqlConnection& c)
    {
        const auto now = Clock::now();
        {
            std::lock_guard lock(m_mutex);
            if (m_idle <= std::chrono::milliseconds::zero() ||
                now - m_lastDatabaseSweep < std::chrono::minutes(1))
                return;
            m_lastDatabaseSweep = now;
        }
        // An expired row is refused whenever it is used; this only clears them away, late
        // enough that a call still running on some daemon has long touched its session again.
        c.exec(QStringLiteral("DELETE FROM orv_session WHERE last_used < now() - "
                              "CAST(:I AS FLOAT8) * interval '1 second' - interval '1 hour'"),
               {{QStringLiteral("I"), FieldType::Float,
                 std::chrono::duration<double>(m_idle).count()}});
    }

    // With m_mutex held. An entry past its cache time is read from the database on its next
    // use anyway: dropping it costs nothing and keeps the cache to the sessions in use here.
    void sweepCache(Clock::time_point now)
    {
        if (now - m_lastCacheSweep < std::max<Clock::duration>(m_cacheFor, std::chrono::seconds(1)))
            return;
        m_lastCacheSweep = now;
        for (auto it = m_cache.begin(); it != m_cache.end();)
            it = now - it->checked >= m_cacheFor && it->session->calls == 0 ? m_cache.erase(it)
                                                                            : ++it;
    }

    ConnectionPool& m_pool;
    const std::chrono::milliseconds m_idle;
    const std::chrono::milliseconds m_cacheFor;
    std::mutex m_mutex;
    QHash<QByteArray, Entry> m_cache;
    Clock::time_point m_lastCacheSweep{};
    Clock::time_point m_lastDatabaseSweep{};
};

} // namespace

std::unique_ptr<SessionStore> memorySessionStore(std::chrono::milliseconds idleTimeout)
{
    return std::make_unique<MemorySessionStore>(idleTimeout);
}

std::unique_ptr<SessionStore> sharedSessionStore(ConnectionPool& pool,
                                                 std::chrono::milliseconds idleTimeout,
                                                 std::chrono::milliseconds cacheFor)
{
    return std::make_unique<SharedSessionStore>(pool, idleTimeout, cacheFor);
}

} // namespace orv::appserver
