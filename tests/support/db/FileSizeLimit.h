#pragma once

#include <sys/resource.h>

#include <csignal>

namespace orv::testsupport {

/// The files of this process may not grow past `bytes` while the object lives, as on a full
/// disk: a write that would grow one fails (SIGXFSZ ignored), and SQLite reports the database
/// full. For an in-process server only; the machine's disks stay as they are.
///
///     { const FileSizeLimit full(1); /* every apply is refused */ }
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = SIG_DFL;
};

} // namespace orv::testsupport
