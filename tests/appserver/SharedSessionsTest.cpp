// Several servers on one PostgreSQL database, as several daemons are: the sessions and the
// failed-login counts live in the database, so each server serves the others' sessions, and a
// logout, an expiry or a change of rights on one reaches the others within the session cache
// time.
#include "ServerFixture.h"

#include "appserver/SqlBackend.h"
#include "platform/Exceptions.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <thread>

using namespace orv::appserver;
using namespace orv::appserver::test;
using orv::EInvalidOperation;
using orv::transport::ApplyResult;
using orv::transport::DataPacket;
using orv::transport::Delta;
using orv::transport::DeltaRow;
using orv::transport::FieldType;
using orv::transport::UpdateKind;

namespace {

using namespace std::chrono_literals;

constexpr auto kCacheTime = 300ms;
// Past the cache time by a margin for the statements of the call itself.
constexpr auto kPastTheBound = kCacheTime + 100ms;

const QString kCompanyOneLevels =
    QStringLiteral("SELECT * FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_GRAE = '-1'");

Delta newGrade(const QString& code)
{
    return orv::testsupport::newGradeDelta(1, 7, code, QStringLiteral("Grado ") + code);
}

// The demo login request of the server tests.
struct LoginRequest : ServerFixture
{
    using ServerFixture::loginRequest;
};

class SharedSessionsTest : public ::testing::Test
{
public:
    // As the administrator, in the users' tables.
    void ownerExec(const QString& sql) const { pg.exec(sql); }

protected:
    void SetUp() override
    {
        if (!pg.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_EQ(commandDemo(pg.uri(), 0, kDemoPassword), 0);
        a = daemon();
        b = daemon();
    }

    std::shared_ptr<Server> daemon(std::chrono::milliseconds idle = std::chrono::hours(8)) const
    {
        ServerConfig config;
        config.database = pg.uri();
        config.sessionCacheTime = kCacheTime;
        config.sessionIdleTimeout = idle;
        return Server::open(config);
    }

    static QByteArray login(Server& s, const QString& user = QStringLiteral("ADMIN"),
                            const QString& password = kDemoPassword,
                            orv::transport::MethodResult* out = nullptr)
    {
        QByteArray token;
        const auto r = s.call(token, QStringLiteral("ProgramLogin"),
                              {LoginRequest::loginRequest(user, password), QVariant(), QString()},
                              QStringLiteral("10.0.0.7"));
        if (out)
            *out = r;
        return token;
    }

    static qsizetype levels(Server& s, const QByteArray& token)
    {
        return s.getRecords(token, QStringLiteral("DtsPBeNives"), kCompanyOneLevels, {}).rowCount();
    }

    DataPacket ownerQuery(const QString& sql) const
    {
        return openBackend(pg.uri())->connect()->queryAll(sql, {});
    }

    orv::testsupport::TempPgDatabase pg;
    std::shared_ptr<Server> a;
    std::shared_ptr<Server> b;
};

TEST_F(SharedSessionsTest, ALoginOnOneServerQueriesAndAppliesOnTheOther)
{
    const QByteArray token = login(*a);
    ASSERT_FALSE(token.isEmpty());
    const qsizetype onA = levels(*a, token);
    EXPECT_GT(onA, 0);
    EXPECT_EQ(levels(*b, token), onA);

    const ApplyResult r =
        b->applyUpdates(token, QStringLiteral("DtsPBeDNive"), newGrade(QStringLiteral("X1")), {});
    EXPECT_EQ(r.errorCount, 0);
    const DataPacket stamped = a->getRecords(
        token, QStringLiteral("DtsPTemporal"),
        QStringLiteral("SELECT ACT_USUA FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_GRAE = 'X1'"), {});
    ASSERT_EQ(stamped.rowCount(), 1);
    EXPECT_EQ(stamped.value(0, 0).toString(), QStringLiteral("ADMIN"));

    // An apply whose answer was lost on the way from one server is sent again to the other
    // under its key: answered from the first one's result, applied once.
    const QByteArray key("clave-repetida");
    const ApplyResult first =
        a->applyUpdates(token, QStringLiteral("DtsPBeDNive"), newGrade(QStringLiteral("X2")), key);
    EXPECT_EQ(first.errorCount, 0);
    EXPECT_FALSE(first.replayed);
    const ApplyResult again =
        b->applyUpdates(token, QStringLiteral("DtsPBeDNive"), newGrade(QStringLiteral("X2")), key);
    EXPECT_EQ(again.errorCount, 0);
    EXPECT_TRUE(again.replayed);

    // The company chosen on one is the session's on the other too.
    QByteArray t = token;
    a->call(t, QStringLiteral("AsignaEmpresa"), {2});
    const DataPacket row = ownerQuery(QStringLiteral("SELECT cod_empr FROM orv_session"));
    ASSERT_EQ(row.rowCount(), 1);
    EXPECT_EQ(row.value(0, 0).toInt(), 2);
}

TEST_F(SharedSessionsTest, TheDatabaseKeepsAHashOfTheTokenNeverTheToken)
{
    const QByteArray token = login(*a);
    const DataPacket rows = ownerQuery(QStringLiteral("SELECT token_hash FROM orv_session"));
    ASSERT_EQ(rows.rowCount(), 1);
    const QString stored = rows.value(0, 0).toString();
    EXPECT_NE(stored.toLatin1(), token.toHex());
    EXPECT_EQ(stored.toLatin1(),
              QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex());
}

TEST_F(SharedSessionsTest, ARestartedServerForgetsNoSession)
{
    const QByteArray token = login(*a);
    const qsizetype before = levels(*a, token);
    a.reset();
    b.reset();
    auto again = daemon();
    EXPECT_EQ(levels(*again, token), before);
}

TEST_F(SharedSessionsTest, FailedLoginsOnOneServerMakeTheUserWaitOnTheOther)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(login(*a, QStringLiteral("admin"), QStringLiteral("mala")).isEmpty());
    orv::transport::MethodResult r;
    EXPECT_TRUE(login(*b, QStringLiteral("ADMIN"), kDemoPassword, &r).isEmpty());
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_TRUE(r.args.value(2).toString().startsWith(
        QStringLiteral("Demasiados intentos fallidos; vuelva a intentarlo en ")))
        << r.args.value(2).toString().toStdString();
    // Another user from the same address still logs in.
    EXPECT_FALSE(login(*b, QStringLiteral("CONSULTA")).isEmpty());
}

// Calls on one server keep the session alive on the other; left alone, it expires on both.
// A server whose sessions never idle out (the in-process one) still trusts its copy of a
// session for the cache time: each call does not read the session again. (Here the session's
// row is removed behind its back: calls within the cache time are served, later ones refused.)
TEST_F(SharedSessionsTest, SessionsThatNeverIdleOutAreStillCachedForTheCacheTime)
{
    const auto inProcess = daemon(std::chrono::milliseconds::zero());
    const QByteArray token = login(*inProcess);
    ASSERT_FALSE(token.isEmpty());
    ASSERT_GT(levels(*inProcess, token), 0);
    ownerExec(QStringLiteral("DELETE FROM orv_session"));
    std::this_thread::sleep_for(20ms);
    EXPECT_GT(levels(*inProcess, token), 0);
    std::this_thread::sleep_for(kPastTheBound);
    EXPECT_THROW(levels(*inProcess, token), EInvalidOperation);
}

TEST_F(SharedSessionsTest, UseOnOneServerKeepsTheSessionAliveOnTheOther)
{
    a = daemon(700ms);
    b = daemon(700ms);
    const QByteArray token = login(*a);
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(100ms);
        ASSERT_GT(levels(*b, token), 0) << "call " << i;
    }
    // A last used it a second ago, longer than the idle time: B's calls are what count.
    EXPECT_GT(levels(*a, token), 0);
    std::this_thread::sleep_for(1200ms);
    EXPECT_THROW(levels(*b, token), EInvalidOperation);
    EXPECT_THROW(levels(*a, token), EInvalidOperation);
}

// A change made through one server (or by the administrator in the users' tables) and whether
// the other server still lets the session read and write company 1, once the cache time is over.
struct Change
{
    const char* name;
    std::function<void(const SharedSessionsTest&, Server& a, const QByteArray& token)> make;
    bool sessionLives;
    bool mayRead;
    bool mayWrite;
};

class SharedSessionChange : public SharedSessionsTest, public ::testing::WithParamInterface<Change>
{};

TEST_P(SharedSessionChange, ReachesTheOtherServerWithinTheCacheTime)
{
    const QByteArray token = login(*a);
    ASSERT_FALSE(token.isEmpty());
    // The other server has it cached now.
    ASSERT_GT(levels(*b, token), 0);
    GetParam().make(*this, *a, token);
    std::this_thread::sleep_for(kPastTheBound);

    if (!GetParam().sessionLives) {
        QByteArray t = token;
        try {
            b->call(t, QStringLiteral("BuscarFechaServidor"), {});
            ADD_FAILURE() << "the other server still accepts the session";
        } catch (const EInvalidOperation& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Sesión no válida"));
        }
        EXPECT_THROW(levels(*a, token), EInvalidOperation);
        return;
    }
    EXPECT_EQ(levels(*b, token) > 0, GetParam().mayRead);
    // Refused row by row without the right, or whole for a company no longer linked.
    bool wrote = false;
    try {
        wrote = b->applyUpdates(token, QStringLiteral("DtsPBeDNive"),
                                newGrade(QStringLiteral("Z9")), {})
                    .errorCount == 0;
    } catch (const orv::Exception&) {
    }
    EXPECT_EQ(wrote, GetParam().mayWrite);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SharedSessionChange,
    ::testing::Values(
        Change{"LogoutOnTheFirst",
               [](const SharedSessionsTest&, Server& a, const QByteArray& token) {
                   a.endSession(token);
               },
               false, false, false},
        Change{"UserBlocked",
               [](const SharedSessionsTest& t, Server&, const QByteArray&) {
                   t.ownerExec(QStringLiteral(
                       "UPDATE GN_USUAR SET BLO_USUA = 'S' WHERE COD_USUA = 'ADMIN'"));
               },
               false, false, false},
        Change{"UserRemoved",
               [](const SharedSessionsTest& t, Server&, const QByteArray&) {
                   t.ownerExec(QStringLiteral("DELETE FROM GN_USUAR WHERE COD_USUA = 'ADMIN'"));
               },
               false, false, false},
        Change{"RightsCutToQueryAndPrint",
               [](const SharedSessionsTest& t, Server&, const QByteArray&) {
                   t.ownerExec(QStringLiteral("UPDATE orv_user_rights SET flg_dere = 'NNNSSNNNN' "
                                              "WHERE cod_usua = 'ADMIN'"));
               },
               true, true, false},
        Change{"CompanyUnlinked",
               [](const SharedSessionsTest& t, Server&, const QByteArray&) {
                   t.ownerExec(QStringLiteral(
                       "DELETE FROM GN_UEMPR WHERE COD_USUA = 'ADMIN' AND COD_EMPR = 1"));
               },
               true, false, false}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

} // namespace
