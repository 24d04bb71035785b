#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <mutex>

namespace orv::appserver {

/// Keeps a flood of alike log lines (a client sending malformed messages by the thousand) from
/// filling the log: at most `perMinute` lines go through in a minute, and the first line let
/// through after a minute that dropped some says how many were left out. Thread-safe.
///
///     LogLimiter limiter(10, [](const QString& line) { writeToLog(line); });
///     limiter.log(QStringLiteral("protobuf: …"));
class LogLimiter
{
public:
    using Clock = std::chrono::steady_clock;
    using Sink = std::function<void(const QString& line)>;

    LogLimiter(int perMinute, Sink sink);

    void log(const QString& line) { log(line, Clock::now()); }
    void log(const QString& line, Clock::time_point now);
    /// Writes the count of the lines left out since the last line let through, if any.
    void flush();

private:
    void flushLocked();

    const int m_perMinute;
    const Sink m_sink;
    std::mutex m_mutex;
    Clock::time_point m_windowStart{};
    int m_inWindow = 0;
    long long m_dropped = 0;
};

/// Sends what the protocol libraries log (protobuf's parse complaints, gRPC's errors) through a
/// LogLimiter of their own to `sink`, for the rest of the process's life.
void limitLibraryLogs(LogLimiter::Sink sink, int perMinute = 10);

} // namespace orv::appserver
