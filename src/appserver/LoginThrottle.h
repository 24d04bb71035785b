#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>

namespace orv::appserver {

/// Slows down the guessing of passwords without letting a guesser lock anyone out. Failures are
/// counted per user name and client address together (a pair): after a few of them, logins of
/// that name from that address are refused at once, with a wait that doubles with every further
/// failure up to a cap, while the same user from any address that has not failed logs in as
/// ever. Failures of names that do not exist are counted per address as well, and an address
/// with many of them waits for unknown names only; the limit is high enough for an office whose
/// clerks share one address. A successful login clears its pair. A count whose last failure is
/// older than `forgetAfter` starts again from nothing, and the table never holds more than
/// `maxEntries` entries. The refusal costs no password hash and holds no thread.
///
///     if (const auto wait = throttle.wait(user, peer, known); wait.count() > 0) refuse(wait);
///     ok ? throttle.succeeded(user, peer) : throttle.failed(user, peer, known);
class LoginThrottle
{
public:
    using Clock = std::chrono::steady_clock;

    struct Policy
    {
        int pairFailures = 3;     // failures of one name from one address before the pair waits
        int addressFailures = 50; // failures of unknown names from an address before they wait
        std::chrono::milliseconds firstWait = std::chrono::seconds(1);
        std::chrono::milliseconds maxWait = std::chrono::minutes(5);
        std::chrono::milliseconds forgetAfter = std::chrono::minutes(15);
        int maxEntries = 100000;
    };

    LoginThrottle() = default;
    explicit LoginThrottle(Policy policy) : m_policy(policy) {}

    /// How long a login of this user from this address must still wait (zero: it may go on).
    /// `knownUser` says whether the name is one of the server's users.
    std::chrono::milliseconds wait(const QString& user, const QString& address, bool knownUser);
    void failed(const QString& user, const QString& address, bool knownUser);
    void succeeded(const QString& user, const QString& address);

    /// The key of a pair: the name as logins compare it and the address.
    static QString pairKey(const QString& user, const QString& address);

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
    QHash<QString, Entry> m_pairs;
    QHash<QString, Entry> m_addresses;
};

} // namespace orv::appserver
