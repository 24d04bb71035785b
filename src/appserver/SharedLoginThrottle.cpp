/*
 * Counts failed logins and tells how long the next attempt must wait, either through a
 * LoginThrottle in memory or through a PostgreSQL table. In the table each failure raises one row
 * for the user and, when the address is known, one for the address, and each row gets its own end
 * of wait. A later wait() reads the longer of the two, and a successful login deletes only the
 * user's row. The delays are computed in SQL, so the daemons' own clocks play no part.
 */
#include "appserver/SharedLoginThrottle.h"

#include "appserver/ServerImpl.h"

#include <algorithm>

namespace orv::appserver {

using transport::DataPacket;
using transport::FieldType;

namespace {

// Hands each call to a LoginThrottle it owns, so the counts last only as long as this object.
class LocalLoginAttempts final : public LoginAttempts
{
public:
    explicit LocalLoginAttempts(LoginThrottle::Policy policy) : m_throttle(policy) {}
    std::chrono::milliseconds wait(const QString& user, const QString& address) override
    {
        return m_throttle.wait(user, address);
    }
    void failed(const QString& user, const QString& address) override
    {
        m_throttle.failed(user, address);
    }
    void succeeded(const QString& user) override { m_throttle.succeeded(user); }

private:
    LoginThrottle m_throttle;
};

// One row per user name ('U') or client address ('A'); times are the database's clock.
const char* const kCreateFailureTable[] = {
    "SELECT pg_advisory_xact_lock(720103)",
    "CREATE TABLE IF NOT EXISTS orv_login_failure (kind CHAR(1) NOT NULL, name TEXT NOT NULL, "
    "failures INTEGER NOT NULL, until_at TIMESTAMPTZ NOT NULL, last_at TIMESTAMPTZ NOT NULL, "
    "PRIMARY KEY (kind, name))",
};

// The count goes up and the wait is set in one statement, so that two daemons counting the same
// name at once both count. The wait doubles with every failure past the allowed ones, up to the
// cap, exactly as LoginThrottle's.
const QString kCountFailure =
    QStringLiteral("INSERT INTO orv_login_failure AS f (kind, name, failures, until_at, last_at) "
                   "VALUES (:K, :N, 1, now(), now()) ON CONFLICT (kind, name) DO UPDATE SET "
                   "failures = f.failures + 1, last_at = now()");
// Runs after kCountFailure and reads the count that one left. With :L = 5, :W = 1 and :M = 60, the
// fourth failure sets no wait, the fifth 1 second, the sixth 2, the eighth 8, and the eleventh 60
// instead of 64. The exponent stops at 30 so that power() stays in range however high the count
// goes.
const QString kSetWait = QStringLiteral(
    "UPDATE orv_login_failure SET until_at = now() + interval '1 second' * CASE "
    "WHEN failures < :L THEN 0 ELSE LEAST(CAST(:W AS FLOAT8) * power(2, LEAST(failures - :L, 30)), "
    "CAST(:M AS FLOAT8)) END WHERE kind = :K AND name = :N");

double seconds(std::chrono::milliseconds ms)
{
    return std::chrono::duration<double>(ms).count();
}

class SharedLoginAttempts final : public LoginAttempts
{
public:
    SharedLoginAttempts(ConnectionPool& pool, LoginThrottle::Policy policy)
        : m_pool(pool), m_policy(policy)
    {
        ConnectionPool::Lease c = m_pool.acquire();
        // The advisory lock in the first statement is held until the commit, so daemons that start
        // together create the table one after the other.
        c->begin();
        for (const char* sql : kCreateFailureTable)
            c->exec(QString::fromLatin1(sql), {});
        c->commit();
    }

    std::chrono::milliseconds wait(const QString& user, const QString& address) override
    {
        ConnectionPool::Lease c = m_pool.acquire();
        // MAX takes the longer wait: 4 seconds left for the user and 10 for the address give
        // 10000. CEIL rounds a last fraction of a millisecond up to 1, so a wait still running is
        // not reported as zero.
        const DataPacket p = c->queryAll(
            QStringLiteral("SELECT CEIL(EXTRACT(EPOCH FROM MAX(until_at) - now()) * 1000) FROM "
                           "orv_login_failure WHERE until_at > now() AND ((kind = 'U' AND name "
                           "= :U) OR (kind = 'A' AND name = :A AND :A <> ''))"),
            {{QStringLiteral("U"), FieldType::String, userKey(user)},
             {QStringLiteral("A"), FieldType::String, address}});
        // MAX over no rows still returns one row, holding null: neither name has a wait running.
        if (p.rowCount() == 0 || p.value(0, 0).isNull())
            return std::chrono::milliseconds(0);
        return std::chrono::milliseconds(std::max<qint64>(0, p.value(0, 0).toLongLong()));
    }

    void failed(const QString& user, const QString& address) override
    {
        ConnectionPool::Lease c = m_pool.acquire();
        // In one transaction now() stays the same, so both rows and the clean-up below work from
        // one instant. The rows just counted have last_at equal to it and survive the DELETE.
        c->begin();
        count(*c, QStringLiteral("U"), userKey(user), m_policy.userFailures);
        if (!address.isEmpty())
            count(*c, QStringLiteral("A"), address, m_policy.addressFailures);
        // Forgets the names whose wait is over and whose last failure is older than the longest
        // wait: a name that fails again later starts from the beginning.
        c->exec(QStringLiteral("DELETE FROM orv_login_failure WHERE until_at <= now() AND "
                               "last_at < now() - CAST(:M AS FLOAT8) * interval '1 second'"),
                {{QStringLiteral("M"), FieldType::Float, seconds(m_policy.maxWait)}});
        c->commit();
    }

    void succeeded(const QString& user) override
    {
        // The address keeps its count: a login that succeeds does not clear the failures made from
        // there under other names.
        ConnectionPool::Lease c = m_pool.acquire();
        c->exec(QStringLiteral("DELETE FROM orv_login_failure WHERE kind = 'U' AND name = :N"),
                {{QStringLiteral("N"), FieldType::String, userKey(user)}});
    }

private:
    // wait(), failed() and succeeded() must all use this key, or they would miss each other's row:
    // " admin" and "ADMIN" share one.
    static QString userKey(const QString& user) { return user.trimmed().toUpper(); }

    void count(SqlConnection& c, const QString& kind, const QString& name, int allowed)
    {
        const transport::ParamList key{{QStringLiteral("K"), FieldType::String, kind},
                                       {QStringLiteral("N"), FieldType::String, name}};
        // The upsert locks the row until failed() commits, so no other daemon can change the count
        // before the wait is set from it.
        c.exec(kCountFailure, key);
        transport::ParamList wait = key;
        wait.push_back({QStringLiteral("L"), FieldType::Integer, allowed});
        wait.push_back({QStringLiteral("W"), FieldType::Float, seconds(m_policy.firstWait)});
        wait.push_back({QStringLiteral("M"), FieldType::Float, seconds(m_policy.maxWait)});
        c.exec(kSetWait, wait);
    }

    // Held by reference: the pool must outlive this object.
    ConnectionPool& m_pool;
    LoginThrottle::Policy m_policy;
};

} // namespace

std::unique_ptr<LoginAttempts> localLoginAttempts(LoginThrottle::Policy policy)
{
    return std::make_unique<LocalLoginAttempts>(policy);
}

std::unique_ptr<LoginAttempts> sharedLoginAttempts(ConnectionPool& pool,
                                                   LoginThrottle::Policy policy)
{
    return std::make_unique<SharedLoginAttempts>(pool, policy);
}

} // namespace orv::appserver
