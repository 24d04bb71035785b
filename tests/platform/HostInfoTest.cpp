/*
 * Checks what is reported about the machine: IPv4 addresses, user and computer names, memory and
 * disk space. Address selection and meminfo parsing take their input as arguments, so fixed data
 * gives exact results. The queries on the live system are held to relations that should hold on
 * any host, such as free space not exceeding the total.
 */
#include "platform/HostInfo.h"

#include <QDir>
#include <QHostAddress>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

using orv::platform::HostInfo;

namespace {

TEST(HostInfo, FirstNonLoopbackAddressOrLoopbackFallback)
{
    struct Case
    {
        QStringList addresses;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "127.0.0.1"},
        {{"127.0.0.1"}, "127.0.0.1"},
        {{"127.0.1.1", "127.0.0.1"}, "127.0.0.1"}, // Debian's host-name address is loopback too
        {{"127.0.0.1", "10.1.2.3", "192.168.0.9"}, "10.1.2.3"},
        {{"no es una dirección", "::1", "fe80::1", "172.16.0.4"}, "172.16.0.4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostInfo::firstNonLoopback(c.addresses).toStdString(), c.expected)
            << c.addresses.join(',').toStdString();
}

TEST(HostInfo, LocalAddressesAreIPv4WithLoopbackLast)
{
    const QStringList all = HostInfo::localIPv4Addresses();
    bool seenLoopback = false;
    for (const QString& ip : all) {
        const QHostAddress a(ip);
        EXPECT_EQ(a.protocol(), QAbstractSocket::IPv4Protocol) << ip.toStdString();
        if (a.isLoopback())
            seenLoopback = true;
        else
            EXPECT_FALSE(seenLoopback) << "non-loopback after loopback: " << ip.toStdString();
    }
    EXPECT_EQ(HostInfo::firstLocalIPv4(), HostInfo::firstNonLoopback(all));
}

TEST(HostInfo, UserAndComputerNames)
{
    const passwd* pw = getpwuid(getuid());
    // getpwuid returns null when the user id has no account entry, so the test must stop before
    // reading the name.
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(HostInfo::logonName(), QString::fromLocal8Bit(pw->pw_name).left(255));
    const QString computer = HostInfo::computerName();
    EXPECT_FALSE(computer.isEmpty());
    EXPECT_FALSE(computer.contains('.'));
}

TEST(HostInfo, ParsesMeminfoOfNewAndOldKernels)
{
    const auto now = HostInfo::parseMeminfo("MemTotal:        1000 kB\n"
                                            "MemFree:          100 kB\n"
                                            "MemAvailable:     250 kB\n"
                                            "Buffers:           10 kB\n"
                                            "Cached:            20 kB\n"
                                            "SwapTotal:        400 kB\n"
                                            "SwapFree:         300 kB\n");
    // Sizes given in kB are returned as bytes. MemAvailable is used as it stands, so the load is
    // (1000 - 250) / 1000 = 75 %.
    EXPECT_EQ(now.totalBytes, 1000u * 1024);
    EXPECT_EQ(now.availableBytes, 250u * 1024);
    EXPECT_EQ(now.swapTotalBytes, 400u * 1024);
    EXPECT_EQ(now.swapFreeBytes, 300u * 1024);
    EXPECT_EQ(now.loadPercent, 75);

    // Without MemAvailable the figure is the sum of free, buffers and cached: 100 + 10 + 90 = 200
    // kB, a load of 80 %.
    const auto old = HostInfo::parseMeminfo("MemTotal: 1000 kB\nMemFree: 100 kB\n"
                                            "Buffers: 10 kB\nCached: 90 kB\n");
    EXPECT_EQ(old.availableBytes, 200u * 1024);
    EXPECT_EQ(old.loadPercent, 80);

    // With no total there is nothing to divide by, and the load is 0.
    const auto empty = HostInfo::parseMeminfo("basura\n");
    EXPECT_EQ(empty.totalBytes, 0u);
    EXPECT_EQ(empty.loadPercent, 0);

    const auto real = HostInfo::memory();
    EXPECT_GT(real.totalBytes, 0u);
    EXPECT_LE(real.availableBytes, real.totalBytes);
}

TEST(HostInfo, DiskOfAFolder)
{
    const auto d = HostInfo::disk(QDir::tempPath());
    ASSERT_TRUE(d.valid);
    EXPECT_GT(d.totalBytes, 0u);
    EXPECT_LE(d.freeBytes, d.totalBytes);
    // File systems may reserve blocks for the superuser, so the space available to this user can
    // be less than the free space.
    EXPECT_LE(d.availableBytes, d.freeBytes);
    EXPECT_FALSE(HostInfo::disk("/no/existe/esta/carpeta").valid);
}

} // namespace
