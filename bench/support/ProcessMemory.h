#pragma once

// The resident memory of a process, for the benchmarks that watch a daemon's.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace orv::bench {

/// VmRSS of the process, in MiB (0 when it cannot be read).
inline double residentMb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace orv::bench
