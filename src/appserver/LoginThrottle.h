#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>

namespace orv::appserver {

/// Slows down the guessing of passwords: failed logins are counted per user name (known or
/// not, so that the answer does not tell users apart) and per client address, and after a few
/// of them every login of that name or address is refused at once, with a wait that doubles
/// with every further failure up to a cap. A successful login clears its user's count. The
/// refusal costs no password hash and holds no thread. Entries are forgotten a while after
/// their last failure, and the table never holds more than `maxEntries` of them.
///
///     if (const auto wait = throttle.wait(user, peer); wait.count() > 0) refuse(wait);
///     ok ? throttle.succeeded(user) : throttle.failed(user, peer);
class LoginThrottle
{
public:
    using Clock = std::chrono::steady_clock;

    struct Policy
    {
        int userFailures = 3;     // failures of a user name before it waits
        int addressFailures = 10; // failures from an address before it waits
        std::chrono::milliseconds firstWait = std::chrono::seconds(1);
        std::chrono::milliseconds maxWait = std::chrono::minutes(5);
        int maxEntries = 100000;
    };

    LoginThrottle() = default;
    explicit LoginThrottle(Policy policy) : m_policy(policy) {}

    /// How long a login of this user from this address must still wait (zero: it may go on).
    std::chrono::milliseconds wait(const QString& user, const QString& address);
    void failed(const QString& user, const QString& address);
    void succeeded(const QString& user);

private:
    struct Entry
    {
        int failures = 0;
        Clock::time_point until{};
        Clock::time_point last{};
    };
    std::chrono::milliseconds waitAfter(int failures, int allowed) const;
    void count(QHash<QString, Entry>& table, const QString& key, int allowed,
               Clock::time_point now);
    void prune(Clock::time_point now);

    Policy m_policy;
    std::mutex m_mutex;
    QHash<QString, Entry> m_users;
    QHash<QString, Entry> m_addresses;
};

} // namespace orv::appserver
