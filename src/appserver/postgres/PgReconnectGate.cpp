/*
 * Keeps the failure count, the end of the current wait and a flag for the attempt under way, all
 * under one mutex. A caller that enter() lets through must report back with succeeded() or
 * failed().
 */
#include "appserver/postgres/PgReconnectGate.h"

#include "platform/Exceptions.h"

#include <algorithm>

namespace orv::appserver {

PgReconnectGate::PgReconnectGate(std::chrono::milliseconds firstDelay,
                                 std::chrono::milliseconds maxDelay)
    : m_first(firstDelay), m_max(std::max(firstDelay, maxDelay))
{}

void PgReconnectGate::enter()
{
    std::lock_guard lock(m_mutex);
    if (m_failures == 0)
        return;
    const auto now = Clock::now();
    // Once the wait is over, the first caller sets m_probing and goes on; the others are refused
    // until it reports, possibly with a wait of 0 ms.
    if (now < m_until || m_probing) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(m_until - now, Clock::duration::zero()));
        throw EDatabaseError(
            QStringLiteral("Base de datos no disponible; nuevo intento en %1 ms (%2)")
                .arg(wait.count())
                .arg(m_why));
    }
    m_probing = true;
}

void PgReconnectGate::succeeded()
{
    std::lock_guard lock(m_mutex);
    m_failures = 0;
    m_probing = false;
    m_delay = std::chrono::milliseconds(0);
    m_why.clear();
}

void PgReconnectGate::failed(const QString& why)
{
    std::lock_guard lock(m_mutex);
    ++m_failures;
    m_probing = false;
    // With the default limits the waits run 100, 200, 400, 800, 1600, 3200 and then 5000 ms.
    m_delay = m_failures == 1 ? m_first : std::min(m_max, m_delay * 2);
    m_until = Clock::now() + m_delay;
    m_why = why.left(200);
}

std::chrono::milliseconds PgReconnectGate::currentDelay() const
{
    std::lock_guard lock(m_mutex);
    return m_delay;
}

} // namespace orv::appserver
