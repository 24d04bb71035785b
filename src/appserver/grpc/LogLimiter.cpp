/*
 * Counts log lines per one-minute window and drops the excess, with the protobuf and gRPC hooks
 * feeding one shared limiter. Both log and flush hold the mutex while the sink runs, so a sink
 * must not log back into the same limiter.
 */
#include "appserver/grpc/LogLimiter.h"

#include <google/protobuf/stubs/logging.h>
#include <grpc/support/log.h>

#include <memory>

namespace orv::appserver {

// A limit of zero or less becomes 1, so each window still lets a line through.
LogLimiter::LogLimiter(int perMinute, Sink sink)
    : m_perMinute(std::max(1, perMinute)), m_sink(std::move(sink))
{}

void LogLimiter::log(const QString& line, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    // The window starts at its first line, not on the clock's minute: with a limit of 10, the
    // eleventh line within 60 seconds of the first is dropped.
    if (m_inWindow == 0 || now - m_windowStart >= std::chrono::minutes(1)) {
        m_windowStart = now;
        m_inWindow = 0;
    }
    if (m_inWindow >= m_perMinute) {
        ++m_dropped;
        return;
    }
    ++m_inWindow;
    // The omitted count goes out before the new line and uses none of the limit.
    flushLocked();
    m_sink(line);
}

void LogLimiter::flush()
{
    std::lock_guard lock(m_mutex);
    flushLocked();
}

void LogLimiter::flushLocked()
{
    if (m_dropped == 0)
        return;
    m_sink(QStringLiteral("(%1 mensajes parecidos omitidos en el último minuto)").arg(m_dropped));
    m_dropped = 0;
}

namespace {

// The libraries call plain functions: the limiter they log through lives here.
std::unique_ptr<LogLimiter>& libraryLimiter()
{
    static std::unique_ptr<LogLimiter> limiter;
    return limiter;
}

void protobufLog(google::protobuf::LogLevel level, const char* file, int line,
                 const std::string& message)
{
    (void)file;
    (void)line;
    if (level < google::protobuf::LOGLEVEL_WARNING)
        return;
    libraryLimiter()->log(QStringLiteral("protobuf: ") + QString::fromStdString(message));
}

void grpcLog(gpr_log_func_args* args)
{
    if (args->severity < GPR_LOG_SEVERITY_ERROR)
        return;
    libraryLimiter()->log(QStringLiteral("grpc: ") + QString::fromUtf8(args->message));
}

} // namespace

void limitLibraryLogs(LogLimiter::Sink sink, int perMinute)
{
    // Set before the hooks are installed, because they dereference the limiter unchecked.
    libraryLimiter() = std::make_unique<LogLimiter>(perMinute, std::move(sink));
    google::protobuf::SetLogHandler(&protobufLog);
    gpr_set_log_function(&grpcLog);
}

} // namespace orv::appserver
