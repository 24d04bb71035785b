#include "appserver/postgres/PgBackend.h"
#include "db/TempPgDatabase.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QUrl>

#include <chrono>
#include <functional>
#include <thread>

using namespace orv;
using namespace orv::appserver;
using orv::testsupport::TempPgDatabase;
using transport::DataPacket;
using transport::FieldType;
using transport::Param;
using transport::ParamList;

namespace {

// A database with a schema (so that the backend seals it) and one table of every column kind.
class PgBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!db.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        db.exec("CREATE TABLE orv_schema_version (version integer NOT NULL)");
        db.exec("INSERT INTO orv_schema_version VALUES (1)");
        db.exec("CREATE TABLE BE_NIVES (COD_EMPR smallint NOT NULL, COD_NIVE integer NOT NULL, "
                "NOM_GRAE varchar(128), ACT_HORA timestamp, FEC_INIC date, HOR_INIC time, "
                "VAL_TOTA numeric(12,2), VAL_REAL double precision, NUM_GRAN bigint, "
                "IND_ACTI boolean, TXT_LARG text, BIN_DATO bytea, "
                "PRIMARY KEY (COD_EMPR, COD_NIVE))");
        db.exec("INSERT INTO BE_NIVES VALUES (1, 3, 'Tercero ñ', '2020-02-01 10:11:12.5', "
                "'2020-02-01', '08:30:00', 1234.5, 0.25, 9000000000, true, 'largo', "
                "'\\x00ff10')");
        db.exec("INSERT INTO BE_NIVES (COD_EMPR, COD_NIVE) VALUES (1, 4)");
        db.exec("CREATE TABLE orv_user_password (cod_usua varchar(8), hash varchar(200))");
        db.exec("INSERT INTO orv_user_password VALUES ('ADMIN', 'secreto')");
        backend = openPostgresBackend(db.uri());
        conn = backend->connect();
        conn->setClientStatements(true);
    }

    DataPacket all(const QString& sql, const ParamList& params = {})
    {
        DataPacket result;
        bool first = true;
        conn->query(sql, params, 1000, [&](DataPacket&& chunk) {
            if (first)
                result = std::move(chunk);
            else
                result.appendPacket(chunk);
            first = false;
        });
        return result;
    }

    qint64 count() { return all("SELECT COD_NIVE FROM BE_NIVES").rowCount(); }
    // Makes `target` (ALTER's object) read-only by default and checks the writes refused.
    void expectWritesRefusedWhileReadOnly(const QString& target);

    TempPgDatabase db;
    std::unique_ptr<SqlBackend> backend;
    std::unique_ptr<SqlConnection> conn;
};

TEST_F(PgBackendTest, ReportsEngineAndSealsAMigratedDatabase)
{
    EXPECT_EQ(backend->engineName(), "PG");
    EXPECT_EQ(backend->databaseName(), db.name());
    EXPECT_TRUE(isPostgresRestricted(*backend));
    EXPECT_EQ(all("SELECT current_user AS U").value(0, 0).toString(), "orv_app");
}

TEST_F(PgBackendTest, ServerStatementsKeepTheOwnersRights)
{
    EXPECT_THROW(all("SELECT * FROM orv_user_password"), EDatabaseError);
    conn->setClientStatements(false);
    EXPECT_EQ(all("SELECT * FROM orv_user_password").rowCount(), 1);
    conn->exec("CREATE TABLE orv_extra (a integer)", {});
    conn->setClientStatements(true);
    EXPECT_EQ(all("SELECT current_user AS U").value(0, 0).toString(), "orv_app");
    EXPECT_THROW(conn->exec("INSERT INTO orv_user_password VALUES ('X', 'y')", {}), EDatabaseError);
}

// A role switched inside a transaction that rolls back is undone by the server; the next
// client statement must still run as orv_app.
TEST_F(PgBackendTest, RoleSurvivesARolledBackTransaction)
{
    conn->setClientStatements(false);
    conn->begin();
    conn->setClientStatements(true);
    conn->exec("DELETE FROM BE_NIVES WHERE COD_NIVE = 4", {});
    conn->rollback();
    EXPECT_EQ(all("SELECT current_user AS U").value(0, 0).toString(), "orv_app");
    EXPECT_EQ(count(), 2);
}

TEST_F(PgBackendTest, TypesComeFromTheResultColumns)
{
    const DataPacket p = all("SELECT * FROM BE_NIVES ORDER BY COD_NIVE");
    ASSERT_EQ(p.rowCount(), 2);
    const std::vector<std::pair<const char*, FieldType>> expected = {
        {"COD_EMPR", FieldType::SmallInt}, {"COD_NIVE", FieldType::Integer},
        {"NOM_GRAE", FieldType::String},   {"ACT_HORA", FieldType::DateTime},
        {"FEC_INIC", FieldType::Date},     {"HOR_INIC", FieldType::Time},
        {"VAL_TOTA", FieldType::BCD},      {"VAL_REAL", FieldType::Float},
        {"NUM_GRAN", FieldType::LargeInt}, {"IND_ACTI", FieldType::Boolean},
        {"TXT_LARG", FieldType::String},   {"BIN_DATO", FieldType::Blob}};
    ASSERT_EQ(p.fieldCount(), int(expected.size()));
    for (int i = 0; i < p.fieldCount(); ++i) {
        EXPECT_EQ(p.fields()[i].name, expected[size_t(i)].first);
        EXPECT_EQ(p.fields()[i].type, expected[size_t(i)].second) << expected[size_t(i)].first;
    }
    EXPECT_EQ(p.fields()[2].size, 128);
    const QVariantList row = p.row(0);
    EXPECT_EQ(row[0], QVariant(qint32(1)));
    EXPECT_EQ(row[2].toString(), QStringLiteral("Tercero ñ"));
    EXPECT_EQ(row[3].toDateTime(), QDateTime(QDate(2020, 2, 1), QTime(10, 11, 12, 500)));
    EXPECT_EQ(row[4].toDate(), QDate(2020, 2, 1));
    EXPECT_EQ(row[5].toTime(), QTime(8, 30));
    EXPECT_DOUBLE_EQ(row[6].toDouble(), 1234.5);
    EXPECT_EQ(row[8].toLongLong(), 9000000000LL);
    EXPECT_EQ(row[9].toBool(), true);
    EXPECT_EQ(row[11].toByteArray(), QByteArray::fromHex("00ff10"));
    for (int i = 2; i < p.fieldCount(); ++i)
        EXPECT_TRUE(p.column(i).isNull(1)) << i;
}

TEST_F(PgBackendTest, ParametersBindByNameWithTypesInferred)
{
    const ParamList params = {
        {"PSM_COD_EMPR", FieldType::SmallInt, 1},
        {"P_FEC", FieldType::String, QStringLiteral("01/02/2020")}, // typed day-first
    };
    const DataPacket p = all("SELECT COD_NIVE FROM BE_NIVES WHERE COD_EMPR = :PSM_COD_EMPR "
                             "AND FEC_INIC = :P_FEC AND COD_EMPR = :psm_cod_empr;",
                             params);
    ASSERT_EQ(p.rowCount(), 1);
    EXPECT_EQ(p.value(0, 0).toInt(), 3);
    EXPECT_EQ(conn->exec("UPDATE BE_NIVES SET NOM_GRAE = :N WHERE COD_NIVE = :C",
                         {{"N", FieldType::String, QVariant()}, {"C", FieldType::Integer, 3}}),
              1);
    EXPECT_TRUE(all("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_NIVE = 3").column(0).isNull(0));
    EXPECT_THROW(all("SELECT 1 AS X WHERE 1 = :MISSING"), EDatabaseError);
}

// Client texts that must be refused, each with the database left as it was.
struct RefusedCase
{
    const char* name;
    bool reading; // sent to query() (a reading provider) or to exec()
    const char* sql;
};

class PgRefused : public PgBackendTest, public ::testing::WithParamInterface<RefusedCase>
{};

TEST_P(PgRefused, IsRefusedAndChangesNothing)
{
    const RefusedCase& c = GetParam();
    const QString sql = QString::fromUtf8(c.sql);
    if (c.reading)
        EXPECT_THROW(all(sql), EDatabaseError);
    else
        EXPECT_THROW(conn->exec(sql, {}), EDatabaseError);
    // The connection is still usable and nothing changed.
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(all("SELECT current_user AS U").value(0, 0).toString(), "orv_app");
    EXPECT_EQ(all("SELECT current_setting('statement_timeout') AS T").rowCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PgRefused,
    ::testing::Values(
        RefusedCase{"writeInReadingProvider", true, "DELETE FROM BE_NIVES"},
        RefusedCase{"writingCte", true,
                    "WITH d AS (DELETE FROM BE_NIVES RETURNING *) SELECT * FROM d"},
        RefusedCase{"stackedRead", true, "SELECT 1; DELETE FROM BE_NIVES"},
        RefusedCase{"commentEscape", true, "SELECT 1) AS x; DELETE FROM BE_NIVES; --"},
        RefusedCase{"setConfigInRead", true, "SELECT set_config('role', 'orv', false)"},
        RefusedCase{"setConfigInWrite", false,
                    "UPDATE BE_NIVES SET NOM_GRAE = set_config('role', 'orv', false)"},
        RefusedCase{"stackedWrite", false, "DELETE FROM BE_NIVES WHERE 1 = 0; DROP TABLE BE_NIVES"},
        RefusedCase{"ddl", false, "DROP TABLE BE_NIVES"},
        RefusedCase{"resetRole", false, "RESET ROLE"},
        RefusedCase{"setRole", false, "SET ROLE orv"},
        RefusedCase{"liftTimeout", false, "SET statement_timeout = 0"},
        RefusedCase{"truncate", false, "TRUNCATE BE_NIVES"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PgBackendTest, LargeResultsArriveInChunks)
{
    std::vector<qsizetype> sizes;
    qint64 sum = 0;
    conn->query("SELECT g AS N, repeat('x', 50) AS T FROM generate_series(1, 10500) AS g", {}, 1000,
                [&](DataPacket&& chunk) {
                    EXPECT_EQ(chunk.fieldCount(), 2);
                    sizes.push_back(chunk.rowCount());
                    for (qsizetype r = 0; r < chunk.rowCount(); ++r)
                        sum += chunk.value(r, 0).toInt();
                });
    ASSERT_FALSE(sizes.empty());
    qsizetype total = 0;
    for (qsizetype s : sizes) {
        EXPECT_LE(s, 1000);
        total += s;
    }
    EXPECT_EQ(total, 10500);
    EXPECT_EQ(sum, 10500LL * 10501 / 2);
    EXPECT_GE(sizes.size(), 11u);
}

TEST_F(PgBackendTest, EmptyResultStillCarriesTheFields)
{
    int calls = 0;
    conn->query("SELECT COD_NIVE FROM BE_NIVES WHERE 1 = 0", {}, 100, [&](DataPacket&& chunk) {
        ++calls;
        EXPECT_EQ(chunk.fieldCount(), 1);
        EXPECT_EQ(chunk.rowCount(), 0);
    });
    EXPECT_EQ(calls, 1);
}

TEST_F(PgBackendTest, StatementTimeoutCancelsALongStatement)
{
    conn->setStatementTimeout(200);
    EXPECT_THROW(all("SELECT pg_sleep(5) AS S"), EDatabaseError);
    EXPECT_EQ(count(), 2);
}

TEST_F(PgBackendTest, TransactionsCommitAndRollBack)
{
    conn->begin();
    EXPECT_EQ(conn->exec("DELETE FROM BE_NIVES WHERE COD_NIVE = 4", {}), 1);
    conn->rollback();
    EXPECT_EQ(count(), 2);
    conn->begin();
    conn->exec("INSERT INTO BE_NIVES (COD_EMPR, COD_NIVE) VALUES (2, 1)", {});
    conn->commit();
    EXPECT_EQ(count(), 3);
    // A failed statement spoils the transaction: the commit says so instead of pretending.
    conn->begin();
    EXPECT_THROW(conn->exec("INSERT INTO BE_NIVES (COD_EMPR, COD_NIVE) VALUES (2, 1)", {}),
                 EDatabaseError);
    EXPECT_THROW(conn->commit(), EDatabaseError);
    EXPECT_EQ(count(), 3);
}

// A transaction whose BEGIN waits for its first statement still sees its own writes, ends
// clean when nothing ran in it, and a role set before its commit holds after it.
TEST_F(PgBackendTest, DeferredBeginKeepsTransactionsAndRoles)
{
    conn->begin();
    conn->commit(); // nothing ran: nothing to end
    conn->begin();
    conn->exec("INSERT INTO BE_NIVES (COD_EMPR, COD_NIVE) VALUES (5, 1)", {});
    EXPECT_EQ(count(), 3);
    conn->commit();
    conn->setClientStatements(false);
    EXPECT_EQ(all("SELECT current_user AS U").value(0, 0).toString(), QUrl(db.uri()).userName());
    conn->setClientStatements(true);
    EXPECT_EQ(all("SELECT current_user AS U").value(0, 0).toString(), "orv_app");
    EXPECT_EQ(count(), 3);
}

// The server's own writing statements go as one pipeline, prepared once per connection.
class PgBatchTest : public PgBackendTest
{
protected:
    static SqlStatement insert(int level)
    {
        return {QStringLiteral("INSERT INTO BE_NIVES (COD_EMPR, COD_NIVE, NOM_GRAE) "
                               "VALUES (:E, :N, :G)"),
                {{"E", FieldType::SmallInt, 7},
                 {"N", FieldType::Integer, level},
                 {"G", FieldType::String, QStringLiteral("Nivel %1").arg(level)}}};
    }
    static SqlStatement rename(int level, const QString& name)
    {
        return {QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = :G WHERE COD_EMPR = 7 AND "
                               "COD_NIVE = :N"),
                {{"G", FieldType::String, name}, {"N", FieldType::Integer, level}}};
    }
};

TEST_F(PgBatchTest, RunsEveryStatementAndCommitsWithThem)
{
    conn->setClientStatements(false);
    // Twice: the second time the statements are only executed, prepared by the first.
    for (int round = 0; round < 2; ++round) {
        const int base = round * 10;
        conn->begin();
        const BatchOutcome out = conn->execBatch({insert(base + 1), insert(base + 2),
                                                  rename(base + 2, QStringLiteral("Dos")),
                                                  rename(base + 99, QStringLiteral("Nadie"))},
                                                 true);
        EXPECT_TRUE(out.committed);
        EXPECT_FALSE(conn->inTransaction());
        EXPECT_EQ(out.failedAt, -1);
        EXPECT_EQ(out.affected, (QList<qint64>{1, 1, 1, 0}));
    }
    // Committed for everyone, not only for this connection.
    auto other = backend->connect();
    qsizetype seen = 0;
    other->query("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 7", {}, 100,
                 [&](DataPacket&& chunk) { seen += chunk.rowCount(); });
    EXPECT_EQ(seen, 4);
    // Without the commit the transaction stays open for the caller.
    conn->begin();
    const BatchOutcome open = conn->execBatch({rename(1, QStringLiteral("Uno"))}, false);
    EXPECT_FALSE(open.committed);
    EXPECT_TRUE(conn->inTransaction());
    conn->rollback();
    EXPECT_EQ(all("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 7 AND COD_NIVE = 1")
                  .value(0, 0)
                  .toString(),
              QStringLiteral("Nivel 1"));
}

// A batch that fails stops at the failing statement, wherever it is (also past the first
// pipeline's worth of commands); after the rollback nothing of it is left, and the same
// statements run again on the same connection (a prepare skipped by the failure is redone).
struct FailingBatch
{
    const char* name;
    int size;
    int failing; // index of the duplicate insert
};

class PgBatchFailure : public PgBatchTest, public ::testing::WithParamInterface<FailingBatch>
{};

TEST_P(PgBatchFailure, StopsThereAndLeavesNothing)
{
    const FailingBatch& c = GetParam();
    conn->setClientStatements(false);
    QList<SqlStatement> batch;
    for (int i = 0; i < c.size; ++i)
        batch.push_back(insert(i == c.failing ? 0 : i + 1));
    batch.push_front(insert(0)); // the row that the failing statement duplicates
    batch.push_back(rename(c.size + 1, QStringLiteral("Otro"))); // first seen after the failure
    conn->begin();
    const BatchOutcome out = conn->execBatch(batch, true);
    EXPECT_FALSE(out.committed);
    EXPECT_EQ(out.failedAt, c.failing + 1);
    EXPECT_EQ(out.affected.size(), c.failing + 1);
    EXPECT_EQ(out.affected.value(0), 1);
    EXPECT_FALSE(out.error.isEmpty());
    conn->rollback();
    EXPECT_EQ(count(), 2);

    batch.removeFirst();
    batch[c.failing] = insert(c.size + 1);
    conn->begin();
    const BatchOutcome again = conn->execBatch(batch, true);
    EXPECT_TRUE(again.committed);
    EXPECT_EQ(again.affected.value(c.size), 1); // the rename
    EXPECT_EQ(count(), 2 + c.size);
    conn->setClientStatements(true);
    EXPECT_EQ(all("SELECT current_user AS U").value(0, 0).toString(), "orv_app");
}

INSTANTIATE_TEST_SUITE_P(Cases, PgBatchFailure,
                         ::testing::Values(FailingBatch{"first", 1, 0},
                                           FailingBatch{"middle", 5, 2},
                                           FailingBatch{"pastThePipelineChunk", 600, 400}),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing a client's text does may outlive its call on the pooled connection: session-level
// advisory locks are out of its reach (the transaction-level ones end with the call), and the
// companies it sees are the server's to set.
TEST_F(PgBackendTest, AClientTextLeavesNoSessionStateBehind)
{
    for (const char* sql : {"SELECT pg_advisory_lock(42)", "SELECT pg_try_advisory_lock(1, 2)",
                            "SELECT pg_advisory_lock_shared(7)",
                            "SELECT set_config('orv.empresas', '{1,2,3}', false)"}) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(all(QString::fromUtf8(sql)), EDatabaseError);
    }
    EXPECT_EQ(all("SELECT pg_try_advisory_xact_lock(42) AS L").rowCount(), 1);
    EXPECT_THROW(conn->exec("SET orv.empresas = '{1,2,3}'", {}), EDatabaseError);
    EXPECT_THROW(conn->exec("RESET ROLE", {}), EDatabaseError);
}

// A connection the server ended while it sat idle (an administrator, a restart) is replaced
// by the next statement, which runs instead of failing on it.
TEST_F(PgBackendTest, AConnectionEndedWhileIdleIsReplacedBeforeTheNextStatement)
{
    ASSERT_EQ(count(), 2);
    db.endSessions(QStringLiteral("orvane-appserver"));
    EXPECT_EQ(count(), 2);
    db.endSessions(QStringLiteral("orvane-appserver"));
    conn->setClientStatements(false);
    EXPECT_EQ(conn->exec("UPDATE BE_NIVES SET NOM_GRAE = 'x' WHERE COD_NIVE = 4", {}), 1);
}

// A connection that breaks while its COMMIT runs (here a deferred trigger sleeps in the commit
// and an administrator ends the session meanwhile, as a crash of the server would) cannot tell
// whether the transaction was committed: that is EDatabaseInDoubt, on each way a commit is sent.
// A statement that breaks before its commit is a plain loss of the connection: nothing was
// committed.
struct InDoubtCase
{
    const char* name;
    std::function<void(SqlConnection&)> write;
    bool inDoubt;
};

class PgCommitLost : public PgBackendTest, public ::testing::WithParamInterface<InDoubtCase>
{};

TEST_P(PgCommitLost, IsInDoubtOnlyWhenTheCommitWasOnItsWay)
{
    db.exec(QStringLiteral(
        "CREATE FUNCTION slow_commit() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN PERFORM "
        "pg_sleep(30); RETURN NULL; END$$"));
    db.exec(QStringLiteral("CREATE CONSTRAINT TRIGGER slow_commit AFTER INSERT ON be_nives "
                           "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION "
                           "slow_commit()"));
    auto c = backend->connect();
    std::thread admin([&] {
        // The session's sleep, wherever it is, is ended as soon as it starts.
        db.exec(QStringLiteral(
            "DO $$BEGIN FOR i IN 1..500 LOOP PERFORM pg_stat_clear_snapshot(); EXIT WHEN "
            "EXISTS (SELECT 1 FROM pg_stat_activity WHERE datname = current_database() AND "
            "application_name = 'orvane-appserver' AND wait_event = 'PgSleep'); PERFORM "
            "pg_sleep(0.02); END LOOP; PERFORM pg_terminate_backend(pid) FROM pg_stat_activity "
            "WHERE datname = current_database() AND application_name = 'orvane-appserver' AND "
            "wait_event = 'PgSleep'; END$$"));
    });
    try {
        GetParam().write(*c);
        ADD_FAILURE() << "the write went through";
    } catch (const EDatabaseInDoubt& e) {
        EXPECT_TRUE(GetParam().inDoubt) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(u"no se sabe si se aplicó")) << e.message().toStdString();
    } catch (const EDatabaseError& e) {
        EXPECT_FALSE(GetParam().inDoubt) << e.message().toStdString();
    }
    admin.join();
    EXPECT_FALSE(c->inTransaction());
    // The connection is opened again at its next use.
    EXPECT_EQ(c->queryAll("SELECT COUNT(*) FROM BE_NIVES", {}).value(0, 0).toInt(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PgCommitLost,
    ::testing::Values(
        InDoubtCase{"ownTransaction",
                    [](SqlConnection& c) {
                        c.exec("INSERT INTO BE_NIVES (COD_EMPR, COD_NIVE) VALUES (1, 20)", {});
                    },
                    true},
        InDoubtCase{"commit",
                    [](SqlConnection& c) {
                        c.begin();
                        c.exec("INSERT INTO BE_NIVES (COD_EMPR, COD_NIVE) VALUES (1, 21)", {});
                        c.commit();
                    },
                    true},
        InDoubtCase{"batchWithCommit",
                    [](SqlConnection& c) {
                        c.begin();
                        (void)c.execBatch(
                            {{"INSERT INTO BE_NIVES (COD_EMPR, COD_NIVE) VALUES (1, 22)", {}}},
                            true);
                    },
                    true},
        InDoubtCase{"beforeTheCommit",
                    [](SqlConnection& c) {
                        c.begin();
                        c.exec("INSERT INTO BE_NIVES (COD_EMPR, COD_NIVE) VALUES (1, 23)", {});
                        c.exec("SELECT pg_sleep(30)", {});
                        c.commit();
                    },
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// A database an administrator made read-only: the sessions that start after it refuse every
// write, the server's own and a client's, as the database's refusal (never one row's fault),
// and go on reading; once the default is reset, their next write goes through.
// The same for the default of the role the server connects as, in that database.
TEST_F(PgBackendTest, ADatabaseMadeReadOnlyRefusesEveryWriteUntilItIsWritableAgain)
{
    for (const char* target : {"DATABASE %1", "ROLE CURRENT_USER IN DATABASE %1"}) {
        SCOPED_TRACE(target);
        expectWritesRefusedWhileReadOnly(QString::fromLatin1(target).arg(db.name()));
    }
}

void PgBackendTest::expectWritesRefusedWhileReadOnly(const QString& target)
{
    const auto alter = [&](const char* what) {
        db.exec(QStringLiteral("BEGIN READ WRITE; ALTER %1 %2; COMMIT")
                    .arg(target, QString::fromLatin1(what)));
    };
    alter("SET default_transaction_read_only = on");
    auto c = backend->connect();
    for (const bool client : {false, true}) {
        SCOPED_TRACE(client ? "client" : "server");
        c->setClientStatements(client);
        try {
            c->exec("UPDATE BE_NIVES SET NOM_GRAE = 'x' WHERE COD_NIVE = 4", {});
            ADD_FAILURE() << "wrote into a read-only database";
        } catch (const EDatabaseNotWritable& e) {
            EXPECT_TRUE(e.message().startsWith(
                QStringLiteral("La base de datos está en modo de solo lectura")))
                << e.message().toStdString();
        }
        c->begin();
        EXPECT_THROW(
            c->execBatch({{"INSERT INTO BE_NIVES (COD_EMPR, COD_NIVE) VALUES (1, 9)", {}}}, true),
            EDatabaseNotWritable);
        c->rollback();
        EXPECT_FALSE(c->inTransaction());
    }
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM be_nives WHERE nom_grae = 'x'"), "0");

    alter("RESET default_transaction_read_only");
    EXPECT_EQ(c->exec("UPDATE BE_NIVES SET NOM_GRAE = 'x' WHERE COD_NIVE = 4", {}), 1);
    c->exec("UPDATE BE_NIVES SET NOM_GRAE = NULL WHERE COD_NIVE = 4", {});
}

TEST(PgBackendUnsealed, NewDatabaseIsSealedOnceItHasItsSchema)
{
    TempPgDatabase db;
    if (!db.available())
        GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
    auto backend = openPostgresBackend(db.uri());
    EXPECT_FALSE(isPostgresRestricted(*backend));
    auto conn = backend->connect();
    conn->exec("CREATE TABLE orv_schema_version (version integer)", {});
    conn->exec("CREATE TABLE BE_NIVES (COD_NIVE integer)", {});
    conn->setClientStatements(true);
    conn->exec("INSERT INTO BE_NIVES VALUES (1)", {}); // seals on the first client statement
    EXPECT_TRUE(isPostgresRestricted(*backend));
    EXPECT_THROW(conn->exec("DROP TABLE orv_schema_version", {}), EDatabaseError);
    EXPECT_THROW(conn->exec("DELETE FROM orv_schema_version", {}), EDatabaseError);
}

// An owner that is no superuser cannot take set_config from PUBLIC: the role would then be
// escapable, so the backend must not count on it, and refuses the clients' statements (they
// would run with the owner's rights, outside the company policies).
TEST(PgBackendUnsealed, OwnerWithoutSuperuserIsNotTakenAsRestricted)
{
    TempPgDatabase db;
    if (!db.available())
        GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
    const QString role = db.name() + QStringLiteral("_owner");
    db.exec(QStringLiteral("CREATE ROLE %1 LOGIN CREATEROLE PASSWORD 'clave-owner'").arg(role));
    db.exec(QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(db.name(), role));
    db.exec(QStringLiteral("ALTER SCHEMA public OWNER TO %1").arg(role));
    QUrl url(db.uri());
    url.setUserName(role);
    url.setPassword(QStringLiteral("clave-owner"));
    {
        auto backend = openPostgresBackend(url.toString());
        auto conn = backend->connect();
        conn->exec("CREATE TABLE orv_schema_version (version integer)", {});
        conn->exec("CREATE TABLE BE_NIVES (COD_NIVE integer)", {});
        conn->setClientStatements(true);
        EXPECT_THROW(conn->exec("INSERT INTO BE_NIVES VALUES (1)", {}), EDatabaseError);
        EXPECT_FALSE(isPostgresRestricted(*backend));
        EXPECT_THROW(conn->exec("DROP TABLE BE_NIVES", {}), EDatabaseError);
        conn->setClientStatements(false);
        EXPECT_EQ(conn->queryAll("SELECT COUNT(*) FROM BE_NIVES", {}).value(0, 0).toInt(), 0);
    }
    db.exec(QStringLiteral("DROP TABLE IF EXISTS BE_NIVES, orv_schema_version"));
    db.exec(QStringLiteral("ALTER DATABASE %1 OWNER TO CURRENT_USER").arg(db.name()));
    db.exec(QStringLiteral("ALTER SCHEMA public OWNER TO pg_database_owner"));
    db.exec(QStringLiteral("DROP OWNED BY %1").arg(role));
    db.exec(QStringLiteral("DROP ROLE %1").arg(role));
}

// Once a superuser has taken set_config and the session locks from PUBLIC, as the README
// asks, an owner who is no superuser holds no right on them and may not revoke them himself:
// that is no reason to refuse the role, which is as restricted as it must be.
TEST(PgBackendUnsealed, OwnerWithoutSuperuserSealsWhatTheSuperuserPrepared)
{
    TempPgDatabase db;
    if (!db.available())
        GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
    const QString role = db.name() + QStringLiteral("_owner");
    db.exec(QStringLiteral("CREATE ROLE %1 LOGIN CREATEROLE PASSWORD 'clave-owner'").arg(role));
    db.exec(QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(db.name(), role));
    db.exec(QStringLiteral("ALTER SCHEMA public OWNER TO %1").arg(role));
    db.exec(QStringLiteral(
        "REVOKE EXECUTE ON FUNCTION pg_catalog.set_config(text, text, boolean) FROM PUBLIC"));
    db.exec(QStringLiteral("REVOKE EXECUTE ON FUNCTION pg_catalog.pg_advisory_lock(bigint), "
                           "pg_catalog.pg_advisory_lock(integer, integer), "
                           "pg_catalog.pg_advisory_lock_shared(bigint), "
                           "pg_catalog.pg_advisory_lock_shared(integer, integer), "
                           "pg_catalog.pg_try_advisory_lock(bigint), "
                           "pg_catalog.pg_try_advisory_lock(integer, integer), "
                           "pg_catalog.pg_try_advisory_lock_shared(bigint), "
                           "pg_catalog.pg_try_advisory_lock_shared(integer, integer) FROM PUBLIC"));
    QUrl url(db.uri());
    url.setUserName(role);
    url.setPassword(QStringLiteral("clave-owner"));
    {
        auto backend = openPostgresBackend(url.toString());
        auto conn = backend->connect();
        conn->exec("CREATE TABLE orv_schema_version (version integer)", {});
        conn->exec("CREATE TABLE BE_NIVES (COD_NIVE integer)", {});
        conn->setClientStatements(true);
        EXPECT_EQ(conn->exec("INSERT INTO BE_NIVES VALUES (1)", {}), 1);
        EXPECT_TRUE(isPostgresRestricted(*backend));
        EXPECT_THROW(conn->queryAll("SELECT set_config('role', 'none', false)", {}),
                     EDatabaseError);
    }
    db.exec(QStringLiteral("DROP TABLE IF EXISTS BE_NIVES, orv_schema_version"));
    db.exec(QStringLiteral("ALTER DATABASE %1 OWNER TO CURRENT_USER").arg(db.name()));
    db.exec(QStringLiteral("ALTER SCHEMA public OWNER TO pg_database_owner"));
    db.exec(QStringLiteral("DROP OWNED BY %1").arg(role));
    db.exec(QStringLiteral("DROP ROLE %1").arg(role));
}

TEST(PgBackendOpen, UnreachableServerIsADatabaseError)
{
    EXPECT_THROW(openPostgresBackend("postgresql://nobody:secret@127.0.0.1:1/none"),
                 EDatabaseError);
    EXPECT_THROW(openPostgresBackend("mysql://x"), EDatabaseError);
}

// libpq's list of hosts: the first that answers and takes writes is the one used (here the
// first host refuses every connection), as every daemon of a replicated database finds its
// primary. A malformed text is refused with the form it should have, never with its password.
TEST(PgBackendOpen, SeveralHostsConnectToTheOneThatTakesWrites)
{
    TempPgDatabase db;
    if (!db.available())
        GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
    const QUrl url(db.uri());
    const QString uri =
        QStringLiteral("postgresql://%1:%2@127.0.0.1:1,%3:%4/%5?target_session_attrs=read-write"
                       "&connect_timeout=2")
            .arg(url.userName(), url.password(), url.host())
            .arg(url.port())
            .arg(db.name());
    auto backend = openPostgresBackend(uri);
    EXPECT_EQ(backend->serverName(), QStringLiteral("%1:%2").arg(url.host()).arg(url.port()));
    EXPECT_EQ(backend->databaseName(), db.name());
    EXPECT_TRUE(backend->available());
    EXPECT_EQ(backend->connect()->queryAll("SELECT 1", {}).value(0, 0).toInt(), 1);

    // The last one is judged when libpq connects (it reads a port only then).
    for (const char* bad :
         {"postgresql://orv:s3cr3t@[::1/x", "postgresql://orv:s3cr3t@db/x?opcion=1",
          "postgresql://orv:s3cr3t@127.0.0.1:1,127.0.0.1:puerto/x"}) {
        try {
            (void)openPostgresBackend(QString::fromLatin1(bad));
            ADD_FAILURE() << bad;
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.message().startsWith(u"Dirección de PostgreSQL no válida") ||
                        e.message().startsWith(u"No se pudo conectar con PostgreSQL"))
                << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(u"s3cr3t")) << bad;
        }
    }
}

// A database that stops taking writes for a daemon that asked for a writable one (here made
// read-only and its sessions ended, which a standby looks like to libpq) is unavailable from
// the first connection that finds it so, and available again with the first that finds it
// writable.
TEST(PgBackendOpen, ADatabaseThatTakesNoWritesIsUnavailableUntilItDoesAgain)
{
    TempPgDatabase db;
    if (!db.available())
        GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
    auto backend =
        openPostgresBackend(db.uri() + QStringLiteral("?target_session_attrs=read-write"));
    EXPECT_TRUE(backend->available());
    db.exec(QStringLiteral("BEGIN READ WRITE; ALTER DATABASE %1 SET default_transaction_read_only "
                           "= on; COMMIT")
                .arg(db.name()));
    try {
        (void)backend->connect();
        ADD_FAILURE() << "connected to a database that takes no writes";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().startsWith(u"No se pudo conectar con PostgreSQL"))
            << e.message().toStdString();
    }
    EXPECT_FALSE(backend->available());
    db.exec(QStringLiteral("BEGIN READ WRITE; ALTER DATABASE %1 RESET "
                           "default_transaction_read_only; COMMIT")
                .arg(db.name()));
    // The reconnect gate lets the next attempt through after its first delay.
    std::unique_ptr<SqlConnection> c;
    for (int i = 0; i < 100 && !c; ++i) {
        try {
            c = backend->connect();
        } catch (const EDatabaseError&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_TRUE(c);
    EXPECT_TRUE(backend->available());
}

} // namespace

// A reading statement is prepared on its first use and executed after it: each call still runs
// with its own role, and a table whose columns change is read with its new columns (after at
// most one refusal, which drops the old plan).
TEST_F(PgBackendTest, APreparedReadRunsWithEachCallsRoleAndFollowsTheTable)
{
    const QString who = QStringLiteral("SELECT current_user AS U");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        conn->setClientStatements(true);
        EXPECT_EQ(all(who).value(0, 0).toString(), "orv_app");
        conn->setClientStatements(false);
        EXPECT_NE(all(who).value(0, 0).toString(), "orv_app");
    }

    conn->setClientStatements(true);
    EXPECT_EQ(all("SELECT * FROM BE_NIVES").fields().size(), 12);
    db.exec("ALTER TABLE BE_NIVES ADD COLUMN NUE_COLU integer");
    DataPacket after;
    try {
        after = all("SELECT * FROM BE_NIVES");
    } catch (const EDatabaseError&) {
        after = all("SELECT * FROM BE_NIVES");
    }
    EXPECT_EQ(after.fields().size(), 13);
    EXPECT_EQ(after.rowCount(), 2);
}
