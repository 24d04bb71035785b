#include "ServerFixture.h"

#include "appserver/LoginThrottle.h"

#include <thread>

using namespace orv::appserver;
using namespace orv::appserver::test;
using orv::transport::MethodResult;

namespace {

class LoginThrottleTest : public ServerFixture
{
protected:
    MethodResult attempt(const QString& user, const QString& password, const QString& peer)
    {
        QByteArray token;
        return server->call(token, QStringLiteral("ProgramLogin"),
                            {loginRequest(user, password), QVariant(), QString()}, peer);
    }
    static bool throttled(const MethodResult& r)
    {
        return r.result.toInt() == 1 && r.args[2].toString().startsWith(u"Demasiados intentos");
    }
};

} // namespace

TEST_P(LoginThrottleTest, FailedLoginsMakeTheUserAndTheAddressWait)
{
    const QString home = QStringLiteral("ipv4:127.0.0.1");
    // Three wrong passwords: from then on even the right one waits, and so does a user name
    // that does not exist (the answers never tell the two apart).
    for (const QString& user : {QStringLiteral("ADMIN"), QStringLiteral("NOEXISTE")}) {
        SCOPED_TRACE(user.toStdString());
        for (int i = 0; i < 3; ++i) {
            const MethodResult r = attempt(user, QStringLiteral("mala"), home);
            EXPECT_EQ(r.args[2].toString(), QStringLiteral("Usuario o clave inválidos")) << i;
        }
        EXPECT_TRUE(throttled(attempt(user, kDemoPassword, home)));
    }
    // Another user from the same address is not held up by them.
    EXPECT_EQ(attempt(QStringLiteral("CONSULTA"), kDemoPassword, home).result.toInt(), 0);

    // Ten failures from one address, under as many names: the address waits, the others not.
    const QString guesser = QStringLiteral("ipv4:10.9.8.7");
    for (int i = 0; i < 10; ++i)
        attempt(QStringLiteral("U%1").arg(i), QStringLiteral("mala"), guesser);
    EXPECT_TRUE(throttled(attempt(QStringLiteral("DIRECTOR"), kDemoPassword, guesser)));
    EXPECT_EQ(attempt(QStringLiteral("DIRECTOR"), kDemoPassword, home).result.toInt(), 0);
}

TEST(LoginThrottlePolicy, TheWaitDoublesWithEveryFailureAndASuccessClearsIt)
{
    LoginThrottle t({.userFailures = 2,
                     .addressFailures = 100,
                     .firstWait = std::chrono::milliseconds(40),
                     .maxWait = std::chrono::milliseconds(100),
                     .maxEntries = 1000});
    const auto waitOf = [&] { return t.wait(QStringLiteral("ana"), {}).count(); };
    t.failed(QStringLiteral("ANA"), {});
    EXPECT_EQ(waitOf(), 0);
    t.failed(QStringLiteral("ana "), {});
    EXPECT_GT(waitOf(), 0);
    EXPECT_LE(waitOf(), 40);
    t.failed(QStringLiteral("Ana"), {});
    EXPECT_GT(waitOf(), 40);
    t.failed(QStringLiteral("ana"), {});
    EXPECT_LE(waitOf(), 100); // capped
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
    EXPECT_EQ(waitOf(), 0);
    t.failed(QStringLiteral("ana"), {});
    t.succeeded(QStringLiteral("ANA"));
    EXPECT_EQ(waitOf(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, LoginThrottleTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);
