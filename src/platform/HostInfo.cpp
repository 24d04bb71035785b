/*
 * Gathers facts about the local machine and user from POSIX calls, /proc/meminfo and Qt, keeping
 * no state between calls. Failures come back as empty strings, zeros or an unset valid flag, not
 * as exceptions. The address and memory queries first collect raw data and then hand it to
 * separate functions that work on their arguments alone. keepLocalTimeZone differs from the rest:
 * it changes the environment of the process.
 */
#include "platform/HostInfo.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QStorageInfo>
#include <QSysInfo>

#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace orv::platform {

QString HostInfo::logonName()
{
    QString name;
    // sysconf gives -1 when the system states no limit, hence the fixed fallback size.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd pw{};
    passwd* result = nullptr;
    // A user without an entry gives return code 0 and a null result, so both are tested. pw_name
    // points into buffer and must be copied while that is alive.
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_name)
        name = QString::fromLocal8Bit(result->pw_name);
    if (name.isEmpty())
        name = qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME"));
    return name.left(255);
}

QString HostInfo::computerName()
{
    char buffer[256] = {};
    // The last byte of the zeroed buffer is held back, so a truncated name still ends in a null.
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    QString name = QString::fromLocal8Bit(buffer);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    // "pc01.example.org" gives "pc01"; a name that starts with a dot is returned whole.
    return dot > 0 ? name.left(dot) : name;
}

QStringList HostInfo::localIPv4Addresses()
{
    QStringList addresses;
    QStringList loopback;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // Either the address or its interface can mark an entry as loopback.
            QStringList& target = ip.isLoopback() || flags.testFlag(QNetworkInterface::IsLoopBack)
                                      ? loopback
                                      : addresses;
            if (!target.contains(ip.toString()))
                target.append(ip.toString());
        }
    }
    return addresses + loopback;
}

QString HostInfo::firstLocalIPv4()
{
    return firstNonLoopback(localIPv4Addresses());
}

QString HostInfo::firstNonLoopback(const QStringList& ipv4Addresses)
{
    for (const QString& ip : ipv4Addresses) {
        const QHostAddress address(ip.trimmed());
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    }
    return QStringLiteral("127.0.0.1");
}

HostInfo::Memory HostInfo::memory()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return parseMeminfo(file.readAll());
}

HostInfo::Memory HostInfo::parseMeminfo(const QByteArray& text)
{
    Memory m;
    quint64 free = 0, buffers = 0, cached = 0;
    bool haveAvailable = false;
    // Lines read "MemTotal:       16318480 kB".
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon);
        // simplified() collapses the padding, so the fields are "16318480" and "kB"; value()
        // yields an empty array for a missing unit.
        const QList<QByteArray> fields = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        quint64 value = fields.value(0).toULongLong(&ok);
        if (!ok)
            continue;
        if (fields.value(1) == "kB")
            value *= 1024;
        if (key == "MemTotal")
            m.totalBytes = value;
        else if (key == "MemAvailable") {
            m.availableBytes = value;
            haveAvailable = true;
        } else if (key == "MemFree")
            free = value;
        else if (key == "Buffers")
            buffers = value;
        else if (key == "Cached")
            cached = value;
        else if (key == "SwapTotal")
            m.swapTotalBytes = value;
        else if (key == "SwapFree")
            m.swapFreeBytes = value;
    }
    // Decided after the loop, so the order of the lines does not matter.
    if (!haveAvailable)
        m.availableBytes = free + buffers + cached;
    // Keeps the unsigned subtraction below from wrapping round and the percentage within 0..100.
    if (m.availableBytes > m.totalBytes)
        m.availableBytes = m.totalBytes;
    // A zero total would divide by zero. With 16000 total and 4000 available the result is 75,
    // fractions dropped.
    if (m.totalBytes > 0)
        m.loadPercent = int((m.totalBytes - m.availableBytes) * 100 / m.totalBytes);
    return m;
}

HostInfo::Disk HostInfo::disk(const QString& path)
{
    Disk d;
    const QStorageInfo storage(path.isEmpty() ? QStringLiteral("/") : path);
    if (!storage.isValid() || !storage.isReady())
        return d;
    // Qt reports an unknown size as -1, which would turn into a huge number when cast to unsigned.
    d.totalBytes = quint64(qMax<qint64>(0, storage.bytesTotal()));
    d.freeBytes = quint64(qMax<qint64>(0, storage.bytesFree()));
    d.availableBytes = quint64(qMax<qint64>(0, storage.bytesAvailable()));
    d.valid = true;
    return d;
}

QString HostInfo::operatingSystem()
{
    return QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() +
           QLatin1Char(' ') + QSysInfo::kernelVersion() + QLatin1Char(')');
}

void HostInfo::keepLocalTimeZone()
{
    // A TZ that is already set wins, even when it is empty.
    if (qEnvironmentVariableIsSet("TZ") || !QFile::exists(QStringLiteral("/etc/localtime")))
        return;
    // The leading colon makes the C library take the rest as a file name; tzset then loads the
    // zone at once.
    qputenv("TZ", ":/etc/localtime");
    tzset();
}

} // namespace orv::platform
