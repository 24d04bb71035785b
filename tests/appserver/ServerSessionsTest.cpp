#include "ServerFixture.h"

#include "appserver/ServerImpl.h"
#include "platform/Exceptions.h"

#include <atomic>
#include <latch>
#include <thread>

using namespace orv::appserver;
using namespace orv::appserver::test;
using orv::EInvalidOperation;
using orv::transport::DataPacket;

namespace {

const QString kLevels = QStringLiteral("SELECT * FROM BE_NIVES WHERE COD_EMPR = 1");

// The engine's real backend, counting the connections it opens.
class CountingBackend final : public SqlBackend
{
public:
    CountingBackend(std::unique_ptr<SqlBackend> inner, std::atomic<int>& opened)
        : m_inner(std::move(inner)), m_opened(opened)
    {}
    QString engineName() const override { return m_inner->engineName(); }
    QString databaseName() const override { return m_inner->databaseName(); }
    QString serverName() const override { return m_inner->serverName(); }
    std::unique_ptr<SqlConnection> connect() override
    {
        ++m_opened;
        return m_inner->connect();
    }

private:
    std::unique_ptr<SqlBackend> m_inner;
    std::atomic<int>& m_opened;
};

class ServerSessionsTest : public ServerFixture
{
protected:
    std::shared_ptr<ServerImpl> serverWith(const ServerConfig& base)
    {
        ServerConfig config = base;
        config.database = database;
        auto backend = std::make_unique<CountingBackend>(openBackend(database), opened);
        auto first = backend->connect();
        return std::make_shared<ServerImpl>(config, std::move(backend), std::move(first));
    }

    static QByteArray loginOn(Server& s)
    {
        QByteArray token;
        s.call(token, QStringLiteral("ProgramLogin"),
               {loginRequest(QStringLiteral("ADMIN"), kDemoPassword), QVariant(), QString()});
        return token;
    }

    static void read(Server& s, const QByteArray& token)
    {
        s.getRecords(token, QStringLiteral("DtsPBeNives"), kLevels, {});
    }

    std::atomic<int> opened{0};
};

// As many calls at once as there are workers, twice: the second round finds every connection
// the first one opened still open.
TEST_P(ServerSessionsTest, ThePoolKeepsAConnectionForEveryWorker)
{
    for (const int workers : {1, 24}) {
        SCOPED_TRACE(workers);
        opened = 0;
        ServerConfig config;
        config.workerThreads = workers;
        auto s = serverWith(config);
        const QByteArray token = loginOn(*s);
        const int concurrent = std::max(workers, 2);
        const auto round = [&] {
            std::latch allInside(concurrent);
            std::vector<std::thread> threads;
            std::atomic<int> failures{0};
            for (int i = 0; i < concurrent; ++i) {
                threads.emplace_back([&] {
                    try {
                        // Every call holds its connection until all of them hold one.
                        s->getRecords(token, QStringLiteral("DtsPBeNives"), kLevels, {},
                                      [&](DataPacket&&) { allInside.arrive_and_wait(); });
                    } catch (const orv::Exception& e) {
                        ADD_FAILURE() << e.message().toStdString();
                        ++failures;
                        allInside.count_down();
                    }
                });
            }
            for (std::thread& t : threads)
                t.join();
            EXPECT_EQ(failures.load(), 0);
        };
        round();
        const int afterFirst = opened.load();
        EXPECT_EQ(afterFirst, concurrent);
        round();
        EXPECT_EQ(opened.load(), afterFirst) << "a call reopened a database connection";
    }
}

TEST_P(ServerSessionsTest, AnIdleSessionExpiresAndEveryCallKeepsItAlive)
{
    using namespace std::chrono_literals;
    ServerConfig config;
    config.sessionIdleTimeout = 400ms;
    auto s = serverWith(config);

    // Calls more often than the expiry keep the session for longer than the expiry.
    const QByteArray busy = loginOn(*s);
    ASSERT_FALSE(busy.isEmpty());
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(100ms);
        ASSERT_NO_THROW(read(*s, busy)) << "call " << i;
    }

    // A session left alone is refused like an unknown one, by every kind of call, for good.
    const QByteArray idle = loginOn(*s);
    std::this_thread::sleep_for(700ms);
    QByteArray t = idle;
    try {
        s->call(t, QStringLiteral("BuscarFechaServidor"), {});
        ADD_FAILURE() << "an expired session was accepted";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Sesión no válida"));
    }
    EXPECT_THROW(read(*s, idle), EInvalidOperation);
    EXPECT_THROW(s->execute(idle, QStringLiteral("DtsPBeNives"),
                            QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 0"), {}),
                 EInvalidOperation);
    // A new login works, and the busy session expired meanwhile too.
    const QByteArray again = loginOn(*s);
    EXPECT_NO_THROW(read(*s, again));
    EXPECT_THROW(read(*s, busy), EInvalidOperation);
}

// A call that runs for longer than the expiry is activity: its session is still there after it.
TEST_P(ServerSessionsTest, ALongCallDoesNotLeaveItsSessionExpired)
{
    using namespace std::chrono_literals;
    ServerConfig config;
    config.sessionIdleTimeout = 300ms;
    auto s = serverWith(config);
    const QByteArray token = loginOn(*s);
    std::atomic<bool> sweptMeanwhile{false};
    s->getRecords(token, QStringLiteral("DtsPBeNives"), kLevels, {}, [&](DataPacket&&) {
        std::this_thread::sleep_for(500ms);
        // Another login sweeps expired sessions; the running call's one is not among them.
        sweptMeanwhile = !loginOn(*s).isEmpty();
    });
    EXPECT_TRUE(sweptMeanwhile.load());
    EXPECT_NO_THROW(read(*s, token));
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerSessionsTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
