#include "appserver/LoginThrottle.h"

#include <algorithm>

namespace orv::appserver {

namespace {

std::chrono::milliseconds left(LoginThrottle::Clock::time_point until,
                               LoginThrottle::Clock::time_point now)
{
    if (until <= now)
        return std::chrono::milliseconds(0);
    return std::chrono::ceil<std::chrono::milliseconds>(until - now);
}

} // namespace

std::chrono::milliseconds LoginThrottle::waitAfter(int failures, int allowed) const
{
    if (failures < allowed)
        return std::chrono::milliseconds(0);
    const int doublings = std::min(failures - allowed, 30);
    const auto wait = m_policy.firstWait * (qint64(1) << doublings);
    return std::min<std::chrono::milliseconds>(wait, m_policy.maxWait);
}

std::chrono::milliseconds LoginThrottle::wait(const QString& user, const QString& address)
{
    const auto now = Clock::now();
    std::lock_guard lock(m_mutex);
    std::chrono::milliseconds w(0);
    if (const auto u = m_users.constFind(user.trimmed().toUpper()); u != m_users.constEnd())
        w = std::max(w, left(u->until, now));
    if (!address.isEmpty())
        if (const auto a = m_addresses.constFind(address); a != m_addresses.constEnd())
            w = std::max(w, left(a->until, now));
    return w;
}

void LoginThrottle::count(QHash<QString, Entry>& table, const QString& key, int allowed,
                          Clock::time_point now)
{
    Entry& e = table[key];
    ++e.failures;
    e.last = now;
    e.until = now + waitAfter(e.failures, allowed);
}

void LoginThrottle::failed(const QString& user, const QString& address)
{
    const auto now = Clock::now();
    std::lock_guard lock(m_mutex);
    if (m_users.size() + m_addresses.size() >= m_policy.maxEntries)
        prune(now);
    if (m_users.size() < m_policy.maxEntries)
        count(m_users, user.trimmed().toUpper(), m_policy.userFailures, now);
    if (!address.isEmpty() && m_addresses.size() < m_policy.maxEntries)
        count(m_addresses, address, m_policy.addressFailures, now);
}

void LoginThrottle::succeeded(const QString& user)
{
    std::lock_guard lock(m_mutex);
    m_users.remove(user.trimmed().toUpper());
}

// Forgets the entries whose wait is over and whose last failure is older than the longest wait:
// a name that fails again later starts from the beginning.
void LoginThrottle::prune(Clock::time_point now)
{
    const auto stale = [&](QHash<QString, Entry>& table) {
        for (auto it = table.begin(); it != table.end();)
            it = it->until <= now && now - it->last > m_policy.maxWait ? table.erase(it) : ++it;
    };
    stale(m_users);
    stale(m_addresses);
}

} // namespace orv::appserver
