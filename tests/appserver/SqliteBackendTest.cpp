/*
 * Runs the SQLite connection layer against real temporary files, from migration and typed reads to
 * the limits put on statements that come from a client. The fixture opens a database, migrates it
 * and adds one level row, and the expected counts below start from that row. A test speaks as the
 * server when it uses the connection directly; while a ClientStatementScope is alive on that
 * connection, the same calls are judged as a client's and see the rows of the companies given to
 * it. Upgrades from an older schema and files that cannot be opened are tested without the
 * fixture, since they need a database in another state.
 */
#include "appserver/SqliteBackend.h"
#include "appserver/Schema.h"
#include "appserver/Server.h"
#include "db/TempSqliteDatabase.h"
#include "platform/Exceptions.h"
#include "support/CaseName.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

#include <gtest/gtest.h>

using namespace orv::appserver;
using orv::EDatabaseError;
using orv::testsupport::TempSqliteDatabase;
using orv::transport::DataPacket;
using orv::transport::FieldType;
using orv::transport::ParamList;

namespace {

class SqliteBackendTest : public ::testing::Test
{
protected:
    // The row goes in after migrate(), which creates its table, and before a test opens a client
    // scope, so the server's rights apply to both steps.
    void SetUp() override
    {
        backend = std::make_unique<SqliteBackend>(db.path());
        c = backend->connect();
        migrate(*c);
        // Company 1, level 2, with "-1" as its grade. Tests that add rows use level 3 or company
        // 2, so this row can still be told apart from theirs.
        c->exec(
            QStringLiteral("INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, "
                           "COD_NIVE, COD_GRAE, NOM_GRAE) VALUES ('ADMIN', '2020-02-01 10:00:00', "
                           "'A', 1, 2, '-1', '-1')"),
            {});
    }

    // Counts through the shared connection, so an active client scope limits it as well: under
    // companies {1} it counts the rows of company 1.
    qint64 levelRows()
    {
        return c->queryAll(QStringLiteral("SELECT COUNT(*) FROM BE_NIVES"), {})
            .value(0, 0)
            .toLongLong();
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // connection closes before its backend goes, and both are gone before the temporary database
    // is.
    TempSqliteDatabase db;
    std::unique_ptr<SqliteBackend> backend;
    std::unique_ptr<SqlConnection> c;
};

TEST_F(SqliteBackendTest, RunsInWalModeAndMigratesOnce)
{
    // SQLite keeps the -wal file beside the database while a connection is open and normally
    // removes it when the last one closes, so this has to be checked while c is alive.
    EXPECT_TRUE(QFileInfo::exists(db.path() + QStringLiteral("-wal")));
    EXPECT_EQ(schemaVersion(*c), latestSchemaVersion());
    EXPECT_EQ(migrate(*c), latestSchemaVersion()); // nothing left to do
}

// A database made by a build that lacked a version in between (the version's tables missing,
// its row absent) gets that version on the next open, though it has higher ones.
TEST_F(SqliteBackendTest, AVersionMissingBelowTheHighestIsAppliedToo)
{
    // Takes version 3 out by hand, tables and record both. With the record left in place migrate()
    // would have no sign that the version is missing.
    c->exec(QStringLiteral("DROP TABLE orv_change"), {});
    c->exec(QStringLiteral("DROP TABLE orv_change_op"), {});
    c->exec(QStringLiteral("DELETE FROM orv_schema_version WHERE version = 3"), {});
    EXPECT_EQ(migrate(*c), latestSchemaVersion());
    // The query would throw if the table had not been made again; zero rows show that it is a new
    // one.
    EXPECT_EQ(c->queryAll(QStringLiteral("SELECT COUNT(*) FROM orv_change_op"), {}).value(0, 0),
              QVariant(qint64(0)));
    EXPECT_EQ(c->queryAll(QStringLiteral("SELECT COUNT(*) FROM orv_schema_version WHERE "
                                         "version = 3"),
                          {})
                  .value(0, 0)
                  .toInt(),
              1);
}

// A database made before version 7 keeps its stored applies when the apply log becomes a
// table of its own key, and a replay still finds them by it.
TEST(SqliteBackendUpgrade, TheApplyLogKeepsItsRowsAcrossVersionSeven)
{
    TempSqliteDatabase db;
    SqliteBackend backend(db.path());
    const std::unique_ptr<SqlConnection> c = backend.connect();
    // The version table is made here because the loop below applies the older migrations itself,
    // without migrate(), which would go straight to the latest version.
    c->exec(QStringLiteral("CREATE TABLE orv_schema_version (version INTEGER NOT NULL PRIMARY "
                           "KEY, description VARCHAR(200), applied_at TIMESTAMP NOT NULL)"),
            {});
    // Stopping at the first version from 7 on relies on migrations() listing them in ascending
    // order.
    for (const Migration& m : migrations()) {
        if (m.version >= 7)
            break;
        for (const QString& s : m.statements(Dialect::Sqlite))
            c->exec(s, {});
        // Each version is recorded once its statements have run, so that migrate() later takes up
        // the work at version 7 and does not create the older tables a second time.
        c->exec(QStringLiteral("INSERT INTO orv_schema_version VALUES (:V, 'x', '2020-01-01')"),
                {{QStringLiteral("V"), FieldType::Integer, m.version}});
    }
    const QString insert = QStringLiteral("INSERT INTO orv_apply_log (apply_key, cod_usua, "
                                          "result, act_hora) VALUES (:K, 'ADMIN', :R, "
                                          "'2020-01-01 10:00:00')");
    c->exec(insert, {{QStringLiteral("K"), FieldType::String, QStringLiteral("clave-1")},
                     {QStringLiteral("R"), FieldType::String, QStringLiteral("resultado")}});
    // migrate() answers the version it found, not the one it reached: below 7 here, and the latest
    // when nothing was left to do. The version reached is therefore read separately.
    EXPECT_LT(migrate(*c), 7);
    EXPECT_EQ(schemaVersion(*c), latestSchemaVersion());
    const QString stored = QStringLiteral("SELECT cod_usua, result FROM orv_apply_log WHERE "
                                          "apply_key = :K");
    const DataPacket p =
        c->queryAll(stored, {{QStringLiteral("K"), FieldType::String, QStringLiteral("clave-1")}});
    ASSERT_EQ(p.rowCount(), 1);
    EXPECT_EQ(p.value(0, 1).toString(), QStringLiteral("resultado"));
    // Still one row per key, now without row ids.
    EXPECT_THROW(
        c->exec(insert, {{QStringLiteral("K"), FieldType::String, QStringLiteral("clave-1")},
                         {QStringLiteral("R"), FieldType::String, QStringLiteral("otro")}}),
        EDatabaseError);
    // In SQLite a WITHOUT ROWID table has no such column, so the text fails to prepare. An
    // ordinary table would answer with its hidden row number.
    EXPECT_THROW(c->queryAll(QStringLiteral("SELECT rowid FROM orv_apply_log"), {}),
                 EDatabaseError);
}

TEST_F(SqliteBackendTest, BindsParametersByNameWhateverTheirCase)
{
    // One name is written in lower case in the text and sent in upper case, the other is sent with
    // its colon and used twice with a single value. The parameter that the text does not mention
    // is ignored.
    const DataPacket p = c->queryAll(
        QStringLiteral("SELECT COD_NIVE FROM BE_NIVES WHERE COD_EMPR = :psm_cod_empr AND "
                       "COD_NIVE = :PIN_COD_NIVE AND (:PIN_COD_NIVE > 0)"),
        {{QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt, 1},
         {QStringLiteral(":PIN_COD_NIVE"), FieldType::Integer, 2},
         {QStringLiteral("UNUSED"), FieldType::Integer, 9}});
    ASSERT_EQ(p.rowCount(), 1);
    EXPECT_EQ(p.value(0, 0), QVariant(qint32(2)));
    // A parameter that was not sent is an error, as on PostgreSQL (not a silent NULL).
    try {
        // The name in the error comes without its colon. If the call returns, ADD_FAILURE marks
        // the test failed, since a plain try block would let a missing error pass.
        c->queryAll(QStringLiteral("SELECT :MISSING IS NULL"), {});
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Parameter 'MISSING' not found"));
    }
}

TEST_F(SqliteBackendTest, DescribesColumnsFromTheirDeclaredTypesAndTheSchema)
{
    const DataPacket p = c->queryAll(QStringLiteral("SELECT * FROM BE_NIVES"), {});
    ASSERT_EQ(p.fieldCount(), 8);
    // The positions below follow the table's own column order, as SELECT * gives it. A column
    // added before the last of them shifts what these checks look at.
    const auto& f = p.fields();
    EXPECT_EQ(f[1].type, FieldType::DateTime);
    EXPECT_EQ(f[3].type, FieldType::SmallInt);
    EXPECT_TRUE(f[3].key);
    EXPECT_TRUE(f[3].required);
    EXPECT_EQ(f[6].type, FieldType::String);
    EXPECT_EQ(f[6].size, 16);
    EXPECT_FALSE(f[4].key);
    // The row was stored as the text '2020-02-01 10:00:00'; it comes back as a date and time
    // because the column is declared as one.
    EXPECT_EQ(p.value(0, 1), QVariant(QDateTime(QDate(2020, 2, 1), QTime(10, 0))));
}

TEST_F(SqliteBackendTest, TypedValuesRoundTrip)
{
    const QDate born(1985, 3, 14);
    // The length is given because the bytes include a zero, at which a plain C string would end:
    // 0x89, P, N, G, 0 and 1 make 6.
    const QByteArray picture("\x89PNG\0\x01", 6);
    // The name has quotes and letters outside ASCII, and the blob a zero byte. The number ends in
    // .5, which a double holds exactly, so it can be compared for equality.
    c->exec(QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, NOM_EMPR, NIT_EMPR, BMP_REPO) "
                           "VALUES (:C, :N, :T, :B)"),
            {{QStringLiteral("C"), FieldType::SmallInt, 7},
             {QStringLiteral("N"), FieldType::String, QStringLiteral("Compañía \"Ñ\"")},
             {QStringLiteral("T"), FieldType::Float, 900123456.5},
             {QStringLiteral("B"), FieldType::Blob, picture}});
    c->exec(QStringLiteral("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, FEC_NACI) VALUES (7, 1, :F)"),
            {{QStringLiteral("F"), FieldType::Date, born}});
    const DataPacket e = c->queryAll(
        QStringLiteral("SELECT NOM_EMPR, NIT_EMPR, BMP_REPO FROM GN_EMPRE WHERE COD_EMPR = 7"), {});
    EXPECT_EQ(e.value(0, 0), QVariant(QStringLiteral("Compañía \"Ñ\"")));
    EXPECT_EQ(e.value(0, 1), QVariant(900123456.5));
    EXPECT_EQ(e.value(0, 2), QVariant(picture));
    const DataPacket b = c->queryAll(QStringLiteral("SELECT FEC_NACI FROM BI_EMPLE"), {});
    EXPECT_EQ(b.value(0, 0), QVariant(born));
}

TEST_F(SqliteBackendTest, StreamsLargeResultsInChunks)
{
    // Five rows of level 3, so that the query below leaves out the fixture's row of level 2.
    for (int i = 0; i < 5; ++i)
        c->exec(
            QStringLiteral("INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, "
                           "COD_NIVE, COD_GRAE, NOM_GRAE) VALUES ('A', '2020-01-01', 'A', 1, 3, "
                           ":G, 'x')"),
            {{QStringLiteral("G"), FieldType::String, QString::number(i)}});
    QList<qsizetype> sizes;
    c->query(QStringLiteral("SELECT * FROM BE_NIVES WHERE COD_NIVE = 3"), {}, 2,
             [&](DataPacket&& chunk) {
                 EXPECT_EQ(chunk.fieldCount(), 8);
                 sizes << chunk.rowCount();
             });
    // Five rows in chunks of two: two full ones and a last one with the row that remains.
    EXPECT_EQ(sizes, (QList<qsizetype>{2, 2, 1}));
    sizes.clear();
    c->query(QStringLiteral("SELECT * FROM BE_NIVES WHERE 1 = 0"), {}, 2, [&](DataPacket&& chunk) {
        EXPECT_EQ(chunk.fieldCount(), 8); // the fields come even without rows
        sizes << chunk.rowCount();
    });
    // An empty result still makes one call, with no rows, so a receiver that sets up its columns
    // in the callback gets them in that case too.
    EXPECT_EQ(sizes, (QList<qsizetype>{0}));
}

// Gives the fixture a text parameter. SetUp() has already migrated and filled the database as the
// server by the time the test body opens its client scope.
class RefusedQueryTest : public SqliteBackendTest, public ::testing::WithParamInterface<const char*>
{};

TEST_P(RefusedQueryTest, ReadingStatementsCannotWriteOrStack)
{
    ClientStatementScope client(*c, {1});
    EXPECT_THROW(c->queryAll(QString::fromUtf8(GetParam()), {}), EDatabaseError) << GetParam();
    // Still inside the client scope: the refused text has to leave the fixture's row in place and
    // the connection able to answer a permitted read.
    EXPECT_EQ(levelRows(), 1);
    // Matters most for the BEGIN case, which touches no row and would show up just as a
    // transaction left open.
    EXPECT_FALSE(c->inTransaction());
}

// The cases cover stacked statements, writes, changes to the schema, connection commands, loading
// an extension, and the server's own tables, named directly or in a sub-select. The DELETE behind
// a WITH shows that the first word does not decide. A text with no statement in it, empty or just
// a comment, is an error too.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedQueryTest,
    ::testing::Values("SELECT 1; DELETE FROM BE_NIVES", "SELECT 1; SELECT 2",
                      "DELETE FROM BE_NIVES", "UPDATE BE_NIVES SET NOM_GRAE = 'x'",
                      "INSERT INTO GN_LOGBO (LOG_TIPO) VALUES ('D')",
                      "WITH x AS (SELECT 1) DELETE FROM BE_NIVES", "DROP TABLE BE_NIVES",
                      "CREATE TABLE X (A INTEGER)", "PRAGMA writable_schema = 1",
                      "ATTACH DATABASE '/tmp/x.sqlite' AS x", "BEGIN", "VACUUM",
                      "SELECT load_extension('libx')", "SELECT * FROM orv_user_password",
                      "SELECT * FROM BE_NIVES WHERE COD_EMPR IN (SELECT 1 FROM orv_apply_log)", "",
                      "  -- nada\n"),
    [](const auto& info) { return orv::testsupport::caseName(info.index, info.param); });

TEST_F(SqliteBackendTest, RefusalsExplainThemselves)
{
    ClientStatementScope client(*c);
    // Answers an empty text when the query is accepted, so a missing refusal fails the comparison
    // and shows what came instead.
    const auto messageOf = [&](const char* sql) {
        try {
            c->queryAll(QString::fromUtf8(sql), {});
        } catch (const EDatabaseError& e) {
            return e.message();
        }
        return QString();
    };
    // The second statement is also a write, yet the message is about there being two.
    EXPECT_EQ(messageOf("SELECT 1; DELETE FROM BE_NIVES"),
              QStringLiteral("El comando contiene más de una sentencia SQL"));
    EXPECT_EQ(
        messageOf("DELETE FROM BE_NIVES"),
        QStringLiteral("Sentencia de escritura no permitida en una consulta de solo lectura"));
    EXPECT_EQ(messageOf("SELECT * FROM orv_user_password"),
              QStringLiteral("No se permite el acceso a la tabla orv_user_password"));
}

TEST_F(SqliteBackendTest, TheServersKeptStatementsNeverServeAClientText)
{
    // The server's own statements stay prepared between calls; the same text sent by a client
    // is judged again.
    const QString hashes = QStringLiteral("SELECT COUNT(*) FROM orv_user_password");
    const QString wipe = QStringLiteral("DELETE FROM orv_user_rights");
    // The second round runs the texts once the first has had them prepared, which is the state the
    // client's calls below must not profit from.
    for (int i = 0; i < 2; ++i) {
        EXPECT_NO_THROW(c->queryAll(hashes, {}));
        EXPECT_NO_THROW(c->exec(wipe, {}));
    }
    // SQLite asks its authorizer while it prepares a statement, not while it steps through the
    // rows. A statement prepared for the server and handed to a client would therefore run without
    // that question being asked.
    ClientStatementScope client(*c);
    EXPECT_THROW(c->queryAll(hashes, {}), EDatabaseError);
    EXPECT_THROW(c->exec(wipe, {}), EDatabaseError);
}

// A client's read is kept prepared between calls; what it sees is still decided when it runs:
// its values, the session's companies and user, and the schema as it is now.
TEST_F(SqliteBackendTest, AKeptClientReadSeesWhatEachCallMaySee)
{
    // With the fixture's row there are now three: company 1 at level 2, and company 2 at levels 2
    // and 3.
    c->exec(QStringLiteral("INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, "
                           "COD_NIVE, COD_GRAE, NOM_GRAE) VALUES ('ADMIN', '2020-02-01', 'A', 2, "
                           "2, '-1', '-1'), ('ADMIN', '2020-02-01', 'A', 2, 3, '-1', '-1')"),
            {});
    c->exec(QStringLiteral("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, USU_NOTA, TIP_ALER) "
                           "VALUES ('F', 1, 'ADMIN', 'U')"),
            {});
    const QString levels = QStringLiteral("SELECT COUNT(*) FROM BE_NIVES WHERE COD_NIVE >= :N");
    const QString notes = QStringLiteral("SELECT COUNT(*) FROM GN_NOTAS");
    const auto count = [&](const QString& sql, const ParamList& params = {}) {
        return c->queryAll(sql, params).value(0, 0).toInt();
    };
    const ParamList fromTwo{{QStringLiteral("N"), FieldType::Integer, 2}};
    const ParamList fromThree{{QStringLiteral("N"), FieldType::Integer, 3}};
    {
        ClientStatementScope client(*c, {1}, {QStringLiteral("ADMIN")});
        // Two rows of level 2 or above belong to company 2, which this session does not have, so
        // one is left.
        EXPECT_EQ(count(levels, fromTwo), 1);
        EXPECT_EQ(count(notes), 1);
    }
    {
        ClientStatementScope client(*c, {1, 2}, {QStringLiteral("DIRECTOR")});
        // The same text with the same value now counts all three rows, because the companies are
        // those of the new scope. From level 3 on just one row of company 2 remains.
        EXPECT_EQ(count(levels, fromTwo), 3);
        EXPECT_EQ(count(levels, fromThree), 1);
        EXPECT_EQ(count(notes), 0) << "another user's personal note";
    }
    // The schema changes on another connection: the kept statement is prepared anew, by the
    // authorizer too.
    const std::unique_ptr<SqlConnection> other = backend->connect();
    const QString all = QStringLiteral("SELECT * FROM BE_NIVES WHERE COD_NIVE = 2");
    {
        ClientStatementScope client(*c, {1});
        EXPECT_EQ(c->queryAll(all, {}).fieldCount(), 8);
        // The change comes from another connection while the statement is kept on this one. The
        // ninth field shows that the columns are described from the statement as prepared anew,
        // not from what was remembered of the first run.
        other->exec(QStringLiteral("ALTER TABLE main.BE_NIVES ADD COLUMN EXTRA INTEGER"), {});
        EXPECT_EQ(c->queryAll(all, {}).fieldCount(), 9);
        EXPECT_EQ(count(levels, fromTwo), 1);
        other->exec(QStringLiteral("DROP TABLE main.GN_NOTAS"), {});
        // This text has run twice before on the connection, so it fails here only if the kept
        // statement notices that its table is gone.
        EXPECT_THROW(count(notes), EDatabaseError);
    }
}

// A read whose cursor is still open keeps its statement while the same text runs again
// beneath it and while many other texts take the cache's places.
TEST_F(SqliteBackendTest, AnOpenCursorKeepsItsStatementWhileOthersComeAndGo)
{
    for (int i = 0; i < 5; ++i)
        c->exec(
            QStringLiteral("INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, "
                           "COD_NIVE, COD_GRAE, NOM_GRAE) VALUES ('A', '2020-01-01', 'A', 1, 3, "
                           ":G, 'x')"),
            {{QStringLiteral("G"), FieldType::String, QString::number(i)}});
    for (const bool client : {false, true}) {
        SCOPED_TRACE(client ? "client" : "server");
        // Being optional, the scope starts in the client round alone. It is declared before the
        // cursor, so the cursor is destroyed first and closes while its scope still holds.
        std::optional<ClientStatementScope> scope;
        if (client)
            scope.emplace(*c, QList<int>{1});
        const QString sql = QStringLiteral("SELECT COD_GRAE FROM BE_NIVES WHERE COD_NIVE = :N "
                                           "ORDER BY COD_GRAE");
        const ParamList three{{QStringLiteral("N"), FieldType::Integer, 3}};
        // In chunks of two, the first next() delivers grades 0 and 1 and leaves the cursor open
        // with three rows to come.
        const std::unique_ptr<RowCursor> rows = c->openQuery(sql, three, 2);
        QStringList seen;
        DataPacket chunk;
        ASSERT_TRUE(rows->next(chunk));
        for (qsizetype r = 0; r < chunk.rowCount(); ++r)
            seen << chunk.value(r, 0).toString();
        // Same text, other value: it finds the fixture's row. Binding 2 to the statement the
        // cursor is reading would reset that read and lose its place.
        EXPECT_EQ(c->queryAll(sql, {{QStringLiteral("N"), FieldType::Integer, 2}}).rowCount(), 1);
        // The number is written into the text itself, so each round is a different statement to
        // prepare: "SELECT 0 + :X" with 1 gives 1, and so on.
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ(c->queryAll(QStringLiteral("SELECT %1 + :X").arg(i),
                                  {{QStringLiteral("X"), FieldType::Integer, 1}})
                          .value(0, 0)
                          .toInt(),
                      i + 1);
        while (rows->next(chunk))
            for (qsizetype r = 0; r < chunk.rowCount(); ++r)
                seen << chunk.value(r, 0).toString();
        // Each grade once and in order: nothing was lost, read twice or taken from the inner
        // query, whose row has the grade "-1".
        EXPECT_EQ(seen.join(u','), QStringLiteral("0,1,2,3,4"));
    }
}

TEST_F(SqliteBackendTest, TrailingBlanksCommentsAndSemicolonsAreNotASecondStatement)
{
    ClientStatementScope client(*c);
    // These texts read no table, so a scope without companies is enough for them.
    for (const char* sql : {"SELECT 1;", "SELECT 1 ; ;", "SELECT 1 -- fin", "SELECT 1; /* fin */"})
        EXPECT_NO_THROW(c->queryAll(QString::fromUtf8(sql), {})) << sql;
}

TEST_F(SqliteBackendTest, ClientWritesReachOnlyTheSystemsTables)
{
    {
        // The braces end the client scope before the last statement of the test, which has to run
        // as the server again.
        ClientStatementScope client(*c, {1});
        EXPECT_EQ(
            c->exec(QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = '-1' WHERE COD_EMPR = 1"), {}),
            1);
        EXPECT_THROW(c->exec(QStringLiteral("DELETE FROM orv_user_password"), {}), EDatabaseError);
        EXPECT_THROW(c->exec(QStringLiteral("DROP TABLE GN_LOGBO"), {}), EDatabaseError);
        // The first half writes to the same table as the update accepted above, so the text has to
        // be read to its end to be refused.
        EXPECT_THROW(
            c->exec(QStringLiteral("UPDATE BE_NIVES SET CAS_CONT = 1; DROP TABLE GN_LOGBO"), {}),
            EDatabaseError);
    }
    // The server's own statements are not restricted.
    EXPECT_NO_THROW(c->exec(QStringLiteral("CREATE TABLE orv_scratch (a INTEGER)"), {}));
}

TEST_F(SqliteBackendTest, StatementTimeoutStopsARunawayQuery)
{
    // The recursive query below has no condition that ends it, so without a limit the test would
    // hang there.
    c->setStatementTimeout(50);
    EXPECT_THROW(
        c->queryAll(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                   "FROM n) SELECT COUNT(*) FROM n"),
                    {}),
        EDatabaseError);
    // The connection stays usable, and a later slow commit is not cut short by the old clock.
    c->begin();
    c->exec(QStringLiteral("UPDATE BE_NIVES SET CAS_CONT = 3"), {});
    // The pause of 80 ms is longer than the limit of 50. A clock still running from the UPDATE
    // would interrupt the commit.
    QThread::msleep(80);
    EXPECT_NO_THROW(c->commit());
    EXPECT_EQ(c->queryAll(QStringLiteral("SELECT CAS_CONT FROM BE_NIVES"), {}).value(0, 0),
              QVariant(3));
}

TEST(SqliteBackendOpenTest, UnopenableFileIsADatabaseError)
{
    // SQLite creates a missing file but not a missing folder, so the open fails, and it does so in
    // the constructor, before connect() is called.
    EXPECT_THROW(SqliteBackend(QStringLiteral("/nonexistent-folder/x/y.sqlite")), EDatabaseError);
    EXPECT_THROW(openBackend(QStringLiteral("  ")), EDatabaseError);
}

} // namespace

// A file that is no database, or one whose header survived but not the rest, is refused when
// the server opens it, with the file's name, before any session.
TEST(SqliteBackendOpen, ACorruptFileIsAClearErrorAtStart)
{
    QTemporaryDir dir;
    const QString garbage = dir.filePath(QStringLiteral("basura.sqlite"));
    const QString torn = dir.filePath(QStringLiteral("rota.sqlite"));
    {
        // The files are closed at the end of this block, which writes their buffered bytes out
        // before the server opens them.
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, '\x5a'));
        QFile g(torn);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        // Keeps the 16 bytes with which every SQLite file starts, the closing zero included, hence
        // the explicit length. A check of those bytes alone would accept this file.
        g.write(QByteArray("SQLite format 3\0", 16) + QByteArray(3000, '\x7f'));
    }
    for (const QString& path : {garbage, torn}) {
        try {
            Server::open({.database = path});
            ADD_FAILURE() << "opened " << path.toStdString();
        } catch (const EDatabaseError& e) {
            // Just the start of the message is compared, up to the part that names the file; the
            // test leaves open what may follow.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("El archivo %1 no es una base de "
                                                              "datos SQLite válida")
                                                   .arg(path)))
                << e.message().toStdString();
        }
    }
}
