/*
 * Turns failed logins into waiting times, held in memory in one table per pair and one per
 * address. A failure raises the count of its entry and stores the moment its wait ends; asking for
 * the wait only reads those moments and changes nothing. The public methods take the mutex, which
 * is not recursive, so the private helpers rely on their caller holding it.
 */
#include "appserver/LoginThrottle.h"

#include <algorithm>

namespace orv::appserver {

namespace {

std::chrono::milliseconds left(LoginThrottle::Clock::time_point until,
                               LoginThrottle::Clock::time_point now)
{
    if (until <= now)
        return std::chrono::milliseconds(0);
    // Rounds up, since a remainder under one millisecond cut down to zero would read as leave to
    // go on.
    return std::chrono::ceil<std::chrono::milliseconds>(until - now);
}

} // namespace

// Trimming and upper case make "ana " and "ANA" share one count.
QString LoginThrottle::pairKey(const QString& user, const QString& address)
{
    // The unit separator never occurs in a user name the server accepts.
    return user.trimmed().toUpper() + QChar(0x1f) + address;
}

std::chrono::milliseconds LoginThrottle::waitAfter(int failures, int allowed) const
{
    if (failures < allowed)
        return std::chrono::milliseconds(0);
    // The cap keeps the shift within qint64 however many failures add up. With the default policy,
    // failure 3 waits 1 s, failure 4 waits 2 s, and failure 12 would wait 512 s but gets the 300 s
    // of maxWait.
    const int doublings = std::min(failures - allowed, 30);
    const auto wait = m_policy.firstWait * (qint64(1) << doublings);
    return std::min<std::chrono::milliseconds>(wait, m_policy.maxWait);
}

std::chrono::milliseconds LoginThrottle::wait(const QString& user, const QString& address,
                                              bool knownUser)
{
    const auto now = Clock::now();
    std::lock_guard lock(m_mutex);
    std::chrono::milliseconds w(0);
    if (const auto p = m_pairs.constFind(pairKey(user, address)); p != m_pairs.constEnd())
        w = std::max(w, left(p->until, now));
    if (!knownUser && !address.isEmpty())
        if (const auto a = m_addresses.constFind(address); a != m_addresses.constEnd())
            w = std::max(w, left(a->until, now));
    return w;
}

void LoginThrottle::count(QHash<QString, Entry>& table, const QString& key, int allowed,
                          Clock::time_point now)
{
    // Creates a zeroed entry for a new key, so a first failure counts as 1.
    Entry& e = table[key];
    // A count left alone for long enough starts again: old mistakes do not add up forever.
    if (e.until <= now && now - e.last > m_policy.forgetAfter)
        e.failures = 0;
    ++e.failures;
    e.last = now;
    e.until = now + waitAfter(e.failures, allowed);
}

void LoginThrottle::failed(const QString& user, const QString& address, bool knownUser)
{
    const auto now = Clock::now();
    std::lock_guard lock(m_mutex);
    if (m_pairs.size() + m_addresses.size() >= m_policy.maxEntries)
        prune(now);
    if (m_pairs.size() < m_policy.maxEntries)
        count(m_pairs, pairKey(user, address), m_policy.pairFailures, now);
    if (!knownUser && !address.isEmpty() && m_addresses.size() < m_policy.maxEntries)
        count(m_addresses, address, m_policy.addressFailures, now);
}

void LoginThrottle::succeeded(const QString& user, const QString& address)
{
    std::lock_guard lock(m_mutex);
    // The address count stays, so one good login does not wipe out the failures of unknown names
    // from there.
    m_pairs.remove(pairKey(user, address));
}

// Forgets the entries whose wait is over and whose last failure is older than forgetAfter:
// they would start again from nothing anyway.
void LoginThrottle::prune(Clock::time_point now)
{
    const auto stale = [&](QHash<QString, Entry>& table) {
        // Erasing yields the next entry, so the iterator advances only past entries that are kept.
        for (auto it = table.begin(); it != table.end();)
            it = it->until <= now && now - it->last > m_policy.forgetAfter ? table.erase(it) : ++it;
    };
    stale(m_pairs);
    stale(m_addresses);
}

} // namespace orv::appserver
