#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "db/TempPgDatabase.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QUrl>

#include <libpq-fe.h>

#include <cstdlib>

using namespace orv;
using namespace orv::appserver;
using orv::testsupport::TempPgDatabase;
using transport::DataPacket;
using transport::FieldType;

namespace {

const QString kPassword = QStringLiteral("clave de prueba");

// Two databases with the same demo data stand for a primary and its standby; the standby's
// company name differs, so that each read tells which one answered it.
class PgStandbyReads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!primary.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        for (const TempPgDatabase* db : {&primary, &standby})
            ASSERT_EQ(commandDemo(db->uri(), 0, kPassword), 0);
        standby.exec(
            QStringLiteral("UPDATE gn_empre SET nom_empr = 'EN ESPERA' WHERE cod_empr = 1"));
    }

    QByteArray login(Server& server)
    {
        QByteArray token;
        const transport::MethodResult r =
            server.call(token, QStringLiteral("ProgramLogin"),
                        {QVariantList{QStringLiteral("host"), QStringLiteral("ADMIN"), kPassword,
                                      QStringLiteral("C"), 1, QStringLiteral("QBeNives"),
                                      QStringLiteral("127.0.0.1"), QStringLiteral("EMBEDDED")},
                         QVariant(), QString()});
        EXPECT_EQ(r.result.toInt(), 0);
        return token;
    }

    static QString company(Server& server, const QByteArray& token)
    {
        const DataPacket p =
            server.getRecords(token, QStringLiteral("DtsGnEmpre"), QString(),
                              {{QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt, 1}});
        return p.rowCount() == 1 ? p.value(0, p.indexOf(QStringLiteral("NOM_EMPR"))).toString()
                                 : QString();
    }

    TempPgDatabase primary;
    TempPgDatabase standby;
};

} // namespace

// The company's row comes from the standby; the levels, which the session writes, from the
// primary, also right after the session's own change.
TEST_F(PgStandbyReads, OnlyTheReadsOfTablesNoSessionWritesGoToTheStandby)
{
    ServerConfig config;
    config.database = primary.uri();
    config.standbyDatabase = standby.uri();
    const std::shared_ptr<Server> server = Server::open(config);
    const QByteArray token = login(*server);
    EXPECT_EQ(company(*server, token).trimmed(), QStringLiteral("EN ESPERA"));

    primary.exec(QStringLiteral("INSERT INTO be_nives (act_usua, act_hora, act_esta, cod_empr, "
                                "cod_nive, cod_grae, nom_grae) VALUES ('ADMIN', now(), 'A', 1, "
                                "77, '-1', '-1')"));
    const DataPacket levels = server->getRecords(
        token, QStringLiteral("DtsPBeNives"),
        QStringLiteral("SELECT * FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 77"), {});
    EXPECT_EQ(levels.rowCount(), 1);
}

// A standby that cannot be reached leaves its reads to the primary; without a standby nothing
// changes.
TEST_F(PgStandbyReads, AStandbyAwayLeavesItsReadsToThePrimary)
{
    QUrl away(standby.uri());
    away.setPort(1);
    for (const QString& other : {away.toString(), QString()}) {
        SCOPED_TRACE(other.toStdString());
        ServerConfig config;
        config.database = primary.uri();
        config.standbyDatabase = other;
        const std::shared_ptr<Server> server = Server::open(config);
        const QByteArray token = login(*server);
        EXPECT_NE(company(*server, token).trimmed(), QStringLiteral("EN ESPERA"));
        EXPECT_FALSE(company(*server, token).isEmpty());
    }
}

TEST(PgStandbyReadsConfig, AStandbyForSqliteIsRefused)
{
    ServerConfig config;
    config.database = QStringLiteral(":memory:");
    config.standbyDatabase = QStringLiteral("postgresql://127.0.0.1:1/nada");
    EXPECT_THROW(Server::open(config), EConvertError);
}

// With a real streaming standby of the test server (ORV_TEST_PG_STANDBY_PORT: its port on the
// same host, e.g. one made with pg_basebackup -R; skipped without it): the daemon's reads of the
// companies go to it, its client statements run under the role the primary prepared, and a
// change of the session's own is read from the primary at once.
TEST(PgStandbyReplica, TheCompaniesAreReadFromTheStandbyAndTheSessionsOwnChangesFromThePrimary)
{
    const int port = qEnvironmentVariableIntValue("ORV_TEST_PG_STANDBY_PORT");
    TempPgDatabase primary;
    if (!primary.available() || port <= 0)
        GTEST_SKIP() << "ORV_TEST_PG_URI u ORV_TEST_PG_STANDBY_PORT no definidas";
    ASSERT_EQ(commandDemo(primary.uri(), 0, kPassword), 0);
    QUrl standby(primary.uri());
    standby.setPort(port);
    standby.setQuery(QStringLiteral("target_session_attrs=standby"));
    ServerConfig config;
    config.database = primary.uri();
    config.standbyDatabase = standby.toString();
    const std::shared_ptr<Server> server = Server::open(config);
    QByteArray token;
    ASSERT_EQ(server
                  ->call(token, QStringLiteral("ProgramLogin"),
                         {QVariantList{QStringLiteral("host"), QStringLiteral("ADMIN"), kPassword,
                                       QStringLiteral("C"), 1, QStringLiteral("QBeNives"),
                                       QStringLiteral("127.0.0.1"), QStringLiteral("EMBEDDED")},
                          QVariant(), QString()})
                  .result.toInt(),
              0);
    // The standby has the new database once it has replayed it.
    DataPacket company;
    for (int i = 0; i < 100 && company.rowCount() == 0; ++i) {
        company = server->getRecords(token, QStringLiteral("DtsGnEmpre"), QString(),
                                     {{QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt, 1}});
        if (company.rowCount() == 0)
            QThread::msleep(100);
    }
    ASSERT_EQ(company.rowCount(), 1);
    // The daemon's connections to this database on the standby answered it.
    QUrl onStandby(TempPgDatabase::serverUri());
    onStandby.setPort(port);
    PGconn* c = PQconnectdb(onStandby.toString().toUtf8().constData());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    const QByteArray sql = "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = '" +
                           primary.name().toLatin1() + // our own random name, no quote in it
                           "' AND query ILIKE '%GN_EMPRE%'";
    PGresult* r = PQexec(c, sql.constData());
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(c);
    EXPECT_GT(std::atoi(PQgetvalue(r, 0, 0)), 0);
    PQclear(r);
    PQfinish(c);

    // A level the session adds is read back at once, from the primary.
    primary.exec(QStringLiteral("INSERT INTO be_nives (act_usua, act_hora, act_esta, cod_empr, "
                                "cod_nive, cod_grae, nom_grae) VALUES ('ADMIN', now(), 'A', 1, "
                                "78, '-1', '-1')"));
    EXPECT_EQ(server
                  ->getRecords(token, QStringLiteral("DtsPBeNives"),
                               QStringLiteral("SELECT * FROM BE_NIVES WHERE COD_NIVE = 78"), {})
                  .rowCount(),
              1);
}
