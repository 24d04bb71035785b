#include "appserver/postgres/PgConnection.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace orv;
using namespace orv::appserver;

namespace {

// A loopback port where "PostgreSQL" accepts each connection and drops it at once, counting
// the attempts.
class DeadServer
{
public:
    DeadServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 64);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            for (;;) {
                const int c = ::accept(m_fd, nullptr, nullptr);
                if (c < 0 || m_stop)
                    break;
                ++m_accepted;
                ::close(c);
            }
        });
    }
    ~DeadServer()
    {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    QByteArray conninfo() const
    {
        return "host=127.0.0.1 port=" + QByteArray::number(m_port) +
               " user=orv dbname=orv connect_timeout=2";
    }
    int accepted() const { return m_accepted; }

private:
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

QString connectError(const std::shared_ptr<PgRoleState>& shared, const QByteArray& conninfo)
{
    try {
        PgConnection c(conninfo, shared);
    } catch (const EDatabaseError& e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(PgReconnect, AnUnreachableServerIsTriedWithAGrowingDelayAndCallsFailAtOnceMeanwhile)
{
    DeadServer dead;
    auto shared = std::make_shared<PgRoleState>(dead.conninfo());
    // Twenty sessions that keep calling: one attempt reaches the network, the rest are answered
    // at once with the reason.
    EXPECT_TRUE(connectError(shared, dead.conninfo()).startsWith(u"No se pudo conectar"));
    for (int i = 0; i < 20; ++i) {
        const QString why = connectError(shared, dead.conninfo());
        ASSERT_TRUE(why.startsWith(u"Base de datos no disponible; nuevo intento en")) << i;
    }
    EXPECT_EQ(dead.accepted(), 1);
    EXPECT_EQ(shared->gate().currentDelay(), std::chrono::milliseconds(100));

    // Once the delay is over one more attempt goes out, and the next delay is twice as long.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(connectError(shared, dead.conninfo()).startsWith(u"No se pudo conectar"));
    EXPECT_TRUE(connectError(shared, dead.conninfo()).startsWith(u"Base de datos no disponible"));
    EXPECT_EQ(dead.accepted(), 2);
    EXPECT_EQ(shared->gate().currentDelay(), std::chrono::milliseconds(200));
}

TEST(PgReconnect, TheDelayDoublesUpToItsCapAndASuccessOpensTheGate)
{
    PgReconnectGate gate(std::chrono::milliseconds(1), std::chrono::milliseconds(5));
    std::vector<long> delays;
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(6));
        gate.enter();
        gate.failed(QStringLiteral("caído"));
        delays.push_back(long(gate.currentDelay().count()));
    }
    EXPECT_EQ(delays, (std::vector<long>{1, 2, 4, 5, 5}));
    // Only one caller tries once the delay is over; the others wait for its outcome.
    std::this_thread::sleep_for(std::chrono::milliseconds(6));
    gate.enter();
    EXPECT_THROW(gate.enter(), EDatabaseError);
    gate.succeeded();
    EXPECT_NO_THROW(gate.enter());
    EXPECT_EQ(gate.currentDelay(), std::chrono::milliseconds(0));
}
