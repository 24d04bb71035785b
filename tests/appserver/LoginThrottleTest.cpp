#include "ServerFixture.h"

#include "appserver/LoginThrottle.h"

#include <thread>

using namespace orv::appserver;
using namespace orv::appserver::test;
using orv::transport::MethodResult;

namespace {

const QString kOffice = QStringLiteral("ipv4:192.0.2.10"); // several clerks behind one address
const QString kGuesser = QStringLiteral("ipv4:198.51.100.7");
const QString kWrong = QStringLiteral("mala");

bool throttled(const MethodResult& r)
{
    return r.result.toInt() == 1 && r.args[2].toString().startsWith(u"Demasiados intentos");
}

bool loggedIn(const MethodResult& r)
{
    return r.result.toInt() == 0 && r.args[2].toString().isEmpty();
}

class LoginThrottleTest : public ServerFixture
{
protected:
    static MethodResult attempt(Server& on, const QString& user, const QString& password,
                                const QString& peer)
    {
        QByteArray token;
        return on.call(token, QStringLiteral("ProgramLogin"),
                       {loginRequest(user, password), QVariant(), QString()}, peer);
    }
    MethodResult attempt(const QString& user, const QString& password, const QString& peer)
    {
        return attempt(*server, user, password, peer);
    }
};

} // namespace

// Each row of what a guesser tried, and what it may no longer do to other people.
TEST_P(LoginThrottleTest, AGuesserSlowsDownOnlyHimself)
{
    // At one name from one address he waits after three failures, known name or not, and the
    // answers never tell the two apart.
    for (const QString& user : {QStringLiteral("ADMIN"), QStringLiteral("NOEXISTE")}) {
        SCOPED_TRACE(user.toStdString());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(attempt(user, kWrong, kGuesser).args[2].toString(),
                      QStringLiteral("Usuario o clave inválidos"))
                << i;
        EXPECT_TRUE(throttled(attempt(user, kDemoPassword, kGuesser)));
    }
    // Four wrong passwords for DIRECTOR from his address: DIRECTOR logs in from his own.
    for (int i = 0; i < 4; ++i)
        attempt(QStringLiteral("DIRECTOR"), kWrong, kGuesser);
    EXPECT_TRUE(loggedIn(attempt(QStringLiteral("DIRECTOR"), kDemoPassword, kOffice)));
    EXPECT_TRUE(throttled(attempt(QStringLiteral("DIRECTOR"), kDemoPassword, kGuesser)));

    // Eleven mistyped names from an office: its clerks still log in from it.
    for (int i = 0; i < 11; ++i)
        attempt(QStringLiteral("U%1").arg(i), kWrong, kOffice);
    EXPECT_TRUE(loggedIn(attempt(QStringLiteral("CONSULTA"), kDemoPassword, kOffice)));
    EXPECT_FALSE(throttled(attempt(QStringLiteral("OTRO"), kWrong, kOffice)));
}

TEST_P(LoginThrottleTest, ManyUnknownNamesFromOneAddressWaitButItsUsersDoNot)
{
    for (int i = 0; i < LoginThrottle::Policy{}.addressFailures; ++i)
        attempt(QStringLiteral("N%1").arg(i), kWrong, kGuesser);
    EXPECT_TRUE(throttled(attempt(QStringLiteral("NUEVO"), kWrong, kGuesser)));
    EXPECT_TRUE(loggedIn(attempt(QStringLiteral("DIRECTOR"), kDemoPassword, kGuesser)));
    EXPECT_FALSE(throttled(attempt(QStringLiteral("NUEVO"), kWrong, kOffice)));
}

TEST_P(LoginThrottleTest, AGoodLoginClearsItsPair)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        attempt(QStringLiteral("DIRECTOR"), kWrong, kOffice);
        attempt(QStringLiteral("DIRECTOR"), kWrong, kOffice);
        EXPECT_TRUE(loggedIn(attempt(QStringLiteral("DIRECTOR"), kDemoPassword, kOffice)));
    }
}

// The counts are forgotten a while after the last failure, also on a server that keeps running
// (on PostgreSQL in the table every daemon shares, on SQLite in the server's memory).
TEST_P(LoginThrottleTest, FailuresAreForgottenAfterAWhile)
{
    ServerConfig config;
    config.database = database;
    config.loginPolicy.firstWait = std::chrono::milliseconds(50);
    config.loginPolicy.maxWait = std::chrono::milliseconds(100);
    config.loginPolicy.forgetAfter = std::chrono::milliseconds(300);
    const std::shared_ptr<Server> quick = Server::open(config);
    const QString user = QStringLiteral("DIRECTOR");
    for (int i = 0; i < 3; ++i)
        attempt(*quick, user, kWrong, kGuesser);
    EXPECT_TRUE(throttled(attempt(*quick, user, kDemoPassword, kGuesser)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // One more failure counts as the first of a new run, not the fourth: no wait follows it.
    attempt(*quick, user, kWrong, kGuesser);
    EXPECT_TRUE(loggedIn(attempt(*quick, user, kDemoPassword, kGuesser)));
}

TEST(LoginThrottlePolicy, TheWaitDoublesWithEveryFailureAndASuccessClearsIt)
{
    LoginThrottle t({.pairFailures = 2,
                     .addressFailures = 100,
                     .firstWait = std::chrono::milliseconds(40),
                     .maxWait = std::chrono::milliseconds(100),
                     .forgetAfter = std::chrono::minutes(1),
                     .maxEntries = 1000});
    const QString here = QStringLiteral("ipv4:10.0.0.1");
    const auto waitOf = [&] { return t.wait(QStringLiteral("ana"), here, true).count(); };
    t.failed(QStringLiteral("ANA"), here, true);
    EXPECT_EQ(waitOf(), 0);
    t.failed(QStringLiteral("ana "), here, true);
    EXPECT_GT(waitOf(), 0);
    EXPECT_LE(waitOf(), 40);
    EXPECT_EQ(t.wait(QStringLiteral("ana"), QStringLiteral("ipv4:10.0.0.2"), true).count(), 0);
    t.failed(QStringLiteral("Ana"), here, true);
    EXPECT_GT(waitOf(), 40);
    t.failed(QStringLiteral("ana"), here, true);
    EXPECT_LE(waitOf(), 100); // capped
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
    EXPECT_EQ(waitOf(), 0);
    t.failed(QStringLiteral("ana"), here, true);
    t.succeeded(QStringLiteral("ANA"), here);
    EXPECT_EQ(waitOf(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, LoginThrottleTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);
