/*
 * Runs the application server inside the test's own process, on a temporary SQLite file, and talks
 * to it through the interface that openEmbedded and transport::connect return. Tests that need a
 * session first fill the database with commandDemo and then log in with ProgramLogin, since a
 * newly opened database holds the tables but no users. Where the stored data itself matters, a
 * test goes round the server and reads or writes the same file through openBackend. The one state
 * that outlives a test's objects is process-wide: the ORVANE_ROOT variable and the installed
 * embedded bridge.
 */
#include "ServerFixture.h"

#include "appserver/Schema.h"
#include "appserver/SqlBackend.h"
#include "platform/Exceptions.h"
#include "transport/AppServerApi.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace orv::appserver;
using namespace orv::appserver::test;
using orv::transport::FieldType;

namespace {

// Builds the positional input list of ProgramLogin. Only user and password vary between the tests,
// so a differing login result comes from those two or from the database's contents.
QVariantList request(const QString& user, const QString& password)
{
    return {QStringLiteral("host"),
            user,
            password,
            QStringLiteral("C"),
            1,
            QStringLiteral("QBeNives"),
            QStringLiteral("127.0.0.1"),
            QStringLiteral("EMBEDDED")};
}

TEST(EmbeddedBridgeTest, CreatesTheSchemaOfANewDatabaseButNoUsers)
{
    orv::testsupport::TempSqliteDatabase db;
    auto api = openEmbedded(db.path());
    // With an empty user table the login must be refused: result 1 and no session. A result of 0
    // here would mean that opening a database had planted a default ADMIN.
    const auto r = api->call(
        QStringLiteral("ProgramLogin"),
        {request(QStringLiteral("ADMIN"), QStringLiteral("admin")), QVariant(), QString()});
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_FALSE(api->hasSession());
    // A separate connection straight to the file shows that the schema was really stored, at the
    // latest version, and is not just known to the in-process server.
    auto c = openBackend(db.path())->connect();
    EXPECT_EQ(schemaVersion(*c), latestSchemaVersion());
    EXPECT_EQ(
        c->queryAll(QStringLiteral("SELECT COUNT(*) FROM GN_USUAR"), {}).value(0, 0).toLongLong(),
        0);
}

// The in-process server takes the installation's studies table from the suite's settings, and
// opens on no database that lacks it.
TEST(EmbeddedBridgeTest, TakesTheStudiesTableOfTheSuitesSettings)
{
    QTemporaryDir root;
    // Kept so that the end of the test can put the variable back, because the environment is
    // shared by every test in this process.
    const QByteArray previous = qgetenv("ORVANE_ROOT");
    // Must be set before openEmbedded, which is expected to find Version/textos.ini under this
    // directory.
    qputenv("ORVANE_ROOT", root.path().toUtf8());
    QDir(root.path()).mkpath(QStringLiteral("Version"));
    QFile ini(root.filePath(QStringLiteral("Version/textos.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[SERVIDOR]\r\nstudies_table=HV_ESTUDIOS\r\nstudies_grade=GRADO\r\n");
    ini.close();
    orv::testsupport::TempSqliteDatabase db;
    // A try block rather than EXPECT_THROW, because the message has to be compared too: it must
    // name both the missing table and the setting that asks for it.
    try {
        openEmbedded(db.path());
        ADD_FAILURE() << "opened without the studies table";
    } catch (const orv::EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No existe en la base de datos la tabla de estudios "
                                              "HV_ESTUDIOS ('studies_table')"));
    }
    openBackend(db.path())->connect()->exec(
        QStringLiteral("CREATE TABLE HV_ESTUDIOS (COD_EMPR SMALLINT, COD_EMPL DOUBLE PRECISION, "
                       "COD_NIVE INTEGER, GRADO VARCHAR(16))"),
        {});
    // The same path now opens, so the earlier refusal left nothing behind in the file or the
    // process that blocks a second attempt.
    EXPECT_NO_THROW(openEmbedded(db.path()));
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. Testing isNull keeps the two apart, so an unset variable does not come back as an
    // empty one.
    if (previous.isNull())
        qunsetenv("ORVANE_ROOT");
    else
        qputenv("ORVANE_ROOT", previous);
}

TEST(EmbeddedBridgeTest, ConnectionsOfOneProcessShareTheServerButNotTheirSessions)
{
    orv::testsupport::TempSqliteDatabase db;
    ASSERT_EQ(commandDemo(db.path(), 0, kDemoPassword), 0);
    installEmbeddedBridge();
    ASSERT_TRUE(orv::transport::hasEmbeddedBridge());
    // Two routes to one database: the host names the server "EMBEDDED" and passes a bare path,
    // which needs the bridge installed above, while the module opens it directly with a "sqlite:"
    // prefix. Both spellings must reach the same data.
    auto host = orv::transport::connect(QStringLiteral("EMBEDDED"), db.path());
    auto module = openEmbedded(QStringLiteral("sqlite:") + db.path());

    ASSERT_EQ(host->call(QStringLiteral("ProgramLogin"),
                         {request(QStringLiteral("ADMIN"), kDemoPassword), QVariant(), QString()})
                  .result.toInt(),
              0);
    EXPECT_TRUE(host->hasSession());
    // The host's login must not leak to the module: until the module logs in itself, its reads
    // throw EInvalidOperation.
    EXPECT_FALSE(module->hasSession());
    EXPECT_THROW(module->getRecords(QStringLiteral("DtsPBeNives"),
                                    QStringLiteral("SELECT * FROM BE_NIVES"), {}),
                 orv::EInvalidOperation);
    ASSERT_EQ(
        module
            ->call(QStringLiteral("ProgramLogin"),
                   {request(QStringLiteral("DIRECTOR"), kDemoPassword), QVariant(), QString()})
            .result.toInt(),
        0);
    EXPECT_EQ(
        host->execute(QStringLiteral("DtsPBeNives"),
                      QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = 'Uno' WHERE COD_EMPR = 1 "
                                     "AND COD_NIVE = 2 AND COD_GRAE = '01'"),
                      {}),
        1);
    // Read in DIRECTOR's session, after ADMIN's session changed the row, so the change is visible
    // across connections. The column is looked up by name, which keeps the check independent of
    // the provider's column order.
    const auto p = module->getRecords(QStringLiteral("DtsPBeDNive"), QString(),
                                      {{QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt, 1},
                                       {QStringLiteral("PIN_COD_NIVE"), FieldType::Integer, 2}});
    EXPECT_EQ(p.value(0, p.indexOf(QStringLiteral("NOM_GRAE"))).toString(), QStringLiteral("Uno"));

    host.reset(); // the host's session ends; the module's goes on
    EXPECT_NO_THROW(module->call(QStringLiteral("BuscarFechaServidor"), {}));
}

TEST(EmbeddedBridgeTest, AnInProcessApplyLeavesNoIdempotencyRecord)
{
    orv::testsupport::TempSqliteDatabase db;
    ASSERT_EQ(commandDemo(db.path(), 0, kDemoPassword), 0);
    auto api = openEmbedded(db.path());
    ASSERT_EQ(api->call(QStringLiteral("ProgramLogin"),
                        {request(QStringLiteral("ADMIN"), kDemoPassword), QVariant(), QString()})
                  .result.toInt(),
              0);
    const orv::transport::Delta delta =
        orv::testsupport::newGradeDelta(1, 2, QStringLiteral("X1"), QStringLiteral("Nuevo"));
    // The last argument is the idempotency key. It is passed on purpose, so that the empty
    // orv_apply_log below shows the key being ignored in process, not merely absent.
    const auto r = api->applyUpdates(QStringLiteral("DtsPBeDNive"), delta, "clave-1");
    ASSERT_EQ(r.errorCount, 0)
        << (r.errors.isEmpty() ? QString() : r.errors[0].message).toStdString();

    // The row is there; the key, which only guards an answer lost on the network, is not.
    auto c = openBackend(db.path())->connect();
    EXPECT_EQ(c->queryAll(QStringLiteral("SELECT COUNT(*) FROM BE_NIVES WHERE COD_GRAE = 'X1'"), {})
                  .value(0, 0)
                  .toLongLong(),
              1);
    EXPECT_EQ(c->queryAll(QStringLiteral("SELECT COUNT(*) FROM orv_apply_log"), {})
                  .value(0, 0)
                  .toLongLong(),
              0);
}

} // namespace
