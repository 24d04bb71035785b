#include "appserver/SharedLoginThrottle.h"

#include "appserver/ServerImpl.h"

#include <algorithm>

namespace orv::appserver {

using transport::DataPacket;
using transport::FieldType;

namespace {

class LocalLoginAttempts final : public LoginAttempts
{
public:
    explicit LocalLoginAttempts(LoginThrottle::Policy policy) : m_throttle(policy) {}
    std::chrono::milliseconds wait(const QString& user, const QString& address,
                                   bool knownUser) override
    {
        return m_throttle.wait(user, address, knownUser);
    }
    void failed(const QString& user, const QString& address, bool knownUser) override
    {
        m_throttle.failed(user, address, knownUser);
    }
    void succeeded(const QString& user, const QString& address) override
    {
        m_throttle.succeeded(user, address);
    }

private:
    LoginThrottle m_throttle;
};

// One row per user name and address ('P', LoginThrottle::pairKey) or per address whose unknown
// names failed ('A'); times are the database's clock. (Rows of kind 'U', per user name alone,
// are left by older servers; nothing reads them and they are forgotten like the others.)
const char* const kCreateFailureTable[] = {
    "SELECT pg_advisory_xact_lock(720103)",
    "CREATE TABLE IF NOT EXISTS orv_login_failure (kind CHAR(1) NOT NULL, name TEXT NOT NULL, "
    "failures INTEGER NOT NULL, until_at TIMESTAMPTZ NOT NULL, last_at TIMESTAMPTZ NOT NULL, "
    "PRIMARY KEY (kind, name))",
};

// The count goes up in one statement, so that two daemons counting the same name at once both
// count; a count left alone for longer than forgetAfter starts again. The wait doubles with
// every failure past the allowed ones, up to the cap, exactly as LoginThrottle's.
const QString kCountFailure = QStringLiteral(
    "INSERT INTO orv_login_failure AS f (kind, name, failures, until_at, last_at) "
    "VALUES (:K, :N, 1, now(), now()) ON CONFLICT (kind, name) DO UPDATE SET "
    "failures = CASE WHEN f.until_at <= now() AND f.last_at < now() - CAST(:F AS FLOAT8) * "
    "interval '1 second' THEN 1 ELSE f.failures + 1 END, last_at = now()");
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

    std::chrono::milliseconds wait(const QString& user, const QString& address,
                                   bool knownUser) override
    {
        ConnectionPool::Lease c = m_pool.acquire();
        const DataPacket p = c->queryAll(
            QStringLiteral(
                "SELECT CEIL(EXTRACT(EPOCH FROM MAX(until_at) - now()) * 1000) FROM "
                "orv_login_failure WHERE until_at > now() AND ((kind = 'P' AND name "
                "= :P) OR (kind = 'A' AND name = :A AND :A <> '' AND CAST(:K AS INTEGER) = 0))"),
            {{QStringLiteral("P"), FieldType::String, LoginThrottle::pairKey(user, address)},
             {QStringLiteral("A"), FieldType::String, address},
             {QStringLiteral("K"), FieldType::Integer, knownUser ? 1 : 0}});
        if (p.rowCount() == 0 || p.value(0, 0).isNull())
            return std::chrono::milliseconds(0);
        return std::chrono::milliseconds(std::max<qint64>(0, p.value(0, 0).toLongLong()));
    }

    void failed(const QString& user, const QString& address, bool knownUser) override
    {
        ConnectionPool::Lease c = m_pool.acquire();
        c->begin();
        count(*c, QStringLiteral("P"), LoginThrottle::pairKey(user, address),
              m_policy.pairFailures);
        if (!knownUser && !address.isEmpty())
            count(*c, QStringLiteral("A"), address, m_policy.addressFailures);
        // Forgets the counts whose wait is over and whose last failure is older than
        // forgetAfter: they would start again from nothing anyway.
        c->exec(QStringLiteral("DELETE FROM orv_login_failure WHERE until_at <= now() AND "
                               "last_at < now() - CAST(:F AS FLOAT8) * interval '1 second'"),
                {{QStringLiteral("F"), FieldType::Float, seconds(m_policy.forgetAfter)}});
        c->commit();
    }

    void succeeded(const QString& user, const QString& address) override
    {
        ConnectionPool::Lease c = m_pool.acquire();
        c->exec(QStringLiteral("DELETE FROM orv_login_failure WHERE kind = 'P' AND name = :N"),
                {{QStringLiteral("N"), FieldType::String, LoginThrottle::pairKey(user, address)}});
    }

private:
    void count(SqlConnection& c, const QString& kind, const QString& name, int allowed)
    {
        const transport::ParamList key{{QStringLiteral("K"), FieldType::String, kind},
                                       {QStringLiteral("N"), FieldType::String, name}};
        transport::ParamList counted = key;
        counted.push_back({QStringLiteral("F"), FieldType::Float, seconds(m_policy.forgetAfter)});
        c.exec(kCountFailure, counted);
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
