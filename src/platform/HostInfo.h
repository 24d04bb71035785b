#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace orv::platform {

/// Information about the local machine and user, as the system asks the operating system for it.
class HostInfo final
{
public:
    struct Memory
    {
        quint64 totalBytes = 0;
        quint64 availableBytes = 0; // MemAvailable, or free + buffers + cached on old kernels
        quint64 swapTotalBytes = 0;
        quint64 swapFreeBytes = 0;
        int loadPercent = 0; // share of the memory in use, 0..100
    };
    struct Disk
    {
        quint64 totalBytes = 0;
        quint64 freeBytes = 0;
        quint64 availableBytes = 0; // free space the current user may use
        bool valid = false;
    };

    /// The logon name of the user running the process (getpwuid; the USER variable when the
    /// user has no password entry), at most 255 characters, as the Windows user name call gives.
    static QString logonName();
    /// The computer name (gethostname), without a domain part.
    static QString computerName();
    /// IPv4 addresses of the host's interfaces that are up, loopback addresses last.
    static QStringList localIPv4Addresses();
    /// The first non-loopback IPv4 address of the host, or "127.0.0.1" when it has none.
    static QString firstLocalIPv4();
    /// From /proc/meminfo; zeros when it cannot be read.
    static Memory memory();
    /// The first address of the list that is not a loopback address, else "127.0.0.1".
    static QString firstNonLoopback(const QStringList& ipv4Addresses);
    /// Reads the text of /proc/meminfo (kernels without MemAvailable count free, buffers and
    /// cached memory as available).
    static Memory parseMeminfo(const QByteArray& text);
    /// The volume holding the path (the root folder when the path is empty).
    static Disk disk(const QString& path = {});
    /// The operating system's name and version, for the about box ("Debian GNU/Linux 12 ...").
    static QString operatingSystem();

    /// Reads the system's time zone once for the whole run. With TZ unset the C library checks
    /// /etc/localtime again on every conversion of a local time (a file lookup for each date
    /// and time a row carries); naming that file in TZ, when TZ is unset, gives the same zone
    /// read once. Called at start-up, before any thread runs.
    static void keepLocalTimeZone();
};

} // namespace orv::platform
