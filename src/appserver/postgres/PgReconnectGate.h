#pragma once

#include <QString>

#include <chrono>
#include <mutex>

namespace orv::appserver {

/// Paces the connection attempts of one backend while PostgreSQL cannot be reached: after a
/// failed attempt the next one waits a delay that doubles with every failure (from
/// `firstDelay` up to `maxDelay`), and only one caller at a time makes it; every other call in
/// the meantime fails at once with "Base de datos no disponible" and the reason of the last
/// failure, without touching the network. A success opens the gate again. (Without it, twenty
/// sessions against a stopped server opened some 19,000 connections a second.)
///
///     gate.enter();            // throws EDatabaseError while the gate is closed
///     try { connect(); gate.succeeded(); } catch (...) { gate.failed(why); throw; }
class PgReconnectGate
{
public:
    using Clock = std::chrono::steady_clock;

    explicit PgReconnectGate(std::chrono::milliseconds firstDelay = std::chrono::milliseconds(100),
                             std::chrono::milliseconds maxDelay = std::chrono::seconds(5));

    /// Lets one attempt through, or throws EDatabaseError when it must wait.
    void enter();
    void succeeded();
    void failed(const QString& why);

    /// The wait after the failures so far (zero when none).
    std::chrono::milliseconds currentDelay() const;

private:
    mutable std::mutex m_mutex;
    std::chrono::milliseconds m_first;
    std::chrono::milliseconds m_max;
    int m_failures = 0;
    bool m_probing = false;
    Clock::time_point m_until{};
    std::chrono::milliseconds m_delay{0};
    QString m_why;
};

} // namespace orv::appserver
