// Group statements on the server: the company restriction, the count asked before running, and
// the general entry stored in the statement's own transaction.
#include "ServerFixture.h"

#include "appserver/GroupStatements.h"
#include "appserver/SqlBackend.h"
#include "platform/Exceptions.h"
#include "transport/DataPacket.h"

#include <QDateTime>

namespace orv::appserver::test {
namespace {

using transport::MethodResult;

// The split decides where the company restriction is attached, so a WHERE taken from a literal or
// a subquery would put the restriction in the wrong place.
TEST(SplitCondition, FindsTheOuterWhereOnly)
{
    struct Caso
    {
        const char* sql;
        const char* head;
        const char* condition;
    };
    // The cases cover a WHERE inside a string, one inside parentheses, a doubled quote, and a
    // column name that merely ends in those letters. They also fix the trimming: blanks at the end
    // of the head and a closing semicolon are dropped, and a statement with no WHERE gives an
    // empty condition.
    const Caso casos[] = {
        {"DELETE FROM BE_NIVES WHERE COD_EMPR = 1", "DELETE FROM BE_NIVES", "COD_EMPR = 1"},
        {"Update BE_NIVES set  NOM_GRAE = 'a WHERE b' WHERE (COD_NIVE IN (SELECT X FROM T WHERE "
         "Y = 1))",
         "Update BE_NIVES set  NOM_GRAE = 'a WHERE b'",
         "(COD_NIVE IN (SELECT X FROM T WHERE Y = 1))"},
        {"UPDATE BE_NIVES SET NOM_GRAE = 'it''s' ", "UPDATE BE_NIVES SET NOM_GRAE = 'it''s'", ""},
        {"DELETE FROM BE_NIVES where NOWHERE = 1;", "DELETE FROM BE_NIVES", "NOWHERE = 1"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.sql);
        QString head;
        // The condition is the return value and the head comes back through the argument, so this
        // call has to precede the check of head.
        EXPECT_EQ(splitCondition(QString::fromUtf8(c.sql), head), QString::fromUtf8(c.condition));
        EXPECT_EQ(head, QString::fromUtf8(c.head));
    }
    // Text is appended after the condition later on. A trailing "--" would comment that text out,
    // and a second statement would run outside it, so both are refused, as is a block comment.
    for (const char* bad : {"DELETE FROM BE_NIVES WHERE 1 = 1; DELETE FROM GN_USUAR",
                            "DELETE FROM BE_NIVES WHERE COD_EMPR = 1 -- OR 1 = 1",
                            "DELETE FROM BE_NIVES WHERE COD_EMPR = 1 /* x */"}) {
        QString head;
        EXPECT_THROW(splitCondition(QString::fromUtf8(bad), head), EInvalidOperation) << bad;
    }
}

TEST(PlanGroupStatement, NarrowsToTheUsersCompaniesAndChecksTheEntry)
{
    const QString del = QStringLiteral(" DELETE \r\nBE_NIVES WHERE COD_EMPR = 1\r\n");
    // The delete is written without FROM and with line breaks. The entry repeats it character for
    // character, since its text is checked against the statement.
    const GroupStatement g =
        planGroupStatement(del, {QStringLiteral("D"), QStringLiteral("BE_NIVES"), del});
    // The client's condition goes in parentheses before the restriction is added. AND binds
    // tighter than OR, so without them "a OR b AND restriction" would let every row matching a
    // through, whatever its company.
    EXPECT_EQ(g.statement, "DELETE FROM \r\nBE_NIVES WHERE (COD_EMPR = 1) AND COD_EMPR IN (SELECT "
                           "COD_EMPR FROM GN_UEMPR WHERE COD_USUA = :PST_ORV_USUA_GRUPO)");
    // Built with the same condition as the statement, so the number the user confirms covers the
    // same rows the run will reach.
    EXPECT_EQ(g.countStatement, "SELECT COUNT(*) FROM BE_NIVES WHERE (COD_EMPR = 1) AND COD_EMPR "
                                "IN (SELECT COD_EMPR FROM GN_UEMPR WHERE COD_USUA = "
                                ":PST_ORV_USUA_GRUPO)");
    EXPECT_EQ(g.logKind, "D");
    EXPECT_EQ(g.logText, del) << "the entry keeps the statement as the form wrote it";

    const QString upd = QStringLiteral("Update BE_NIVES set  NOM_GRAE = 'X'");
    // With no condition to join, the restriction becomes the whole WHERE. The empty entry is
    // accepted, so a statement may be planned without anything to log.
    EXPECT_TRUE(planGroupStatement(upd, {}).statement.endsWith(
        " WHERE COD_EMPR IN (SELECT COD_EMPR FROM GN_UEMPR WHERE COD_USUA = :PST_ORV_USUA_GRUPO)"));

    // An entry that does not describe the statement, or a change of company, is refused.
    const QList<std::pair<QString, QVariantList>> rehusados = {
        {del, {QStringLiteral("E"), QStringLiteral("BE_NIVES"), del}},
        {del, {QStringLiteral("D"), QStringLiteral("GN_EMPRE"), del}},
        {del, {QStringLiteral("D"), QStringLiteral("BE_NIVES"), QStringLiteral("otra cosa")}},
        {QStringLiteral("Update BE_NIVES set cod_empr = 3 WHERE COD_EMPR = 1"), {}},
        {QStringLiteral("INSERT INTO BE_NIVES (COD_EMPR) VALUES (1)"), {}},
    };
    // In turn: the wrong kind, the wrong table, a different text, an assignment to the company
    // column in lower case, and an INSERT, which is not a group statement.
    for (const auto& [sql, entry] : rehusados)
        EXPECT_THROW(planGroupStatement(sql, entry), EInvalidOperation) << sql.toStdString();
}

// The columns a statement writes, as the server reads them to keep keys, markers and audit
// columns out of a client's statements.
TEST(WrittenColumns, AssignmentsAndInsertListsWhateverTheirSpelling)
{
    // Names are expected in upper case, without quotes or table prefix, so that callers can
    // compare them directly with column names. Commas and equals signs inside a string or a
    // subquery must not start a new assignment: the second case holds several of them and still
    // yields just two columns.
    const struct
    {
        const char* sql;
        QStringList columns;
    } casos[] = {
        {"Update BE_NIVES set  COD_NIVE = 5,  NOM_GRAE = 'X', ACT_USUA = :PST_COD_USUA",
         {"COD_NIVE", "NOM_GRAE", "ACT_USUA"}},
        {"update be_nives SET nom_grae = 'a, b = c', B.cod_grae=(SELECT MAX(x) FROM t WHERE "
         "y = 1, z = 2)",
         {"NOM_GRAE", "COD_GRAE"}},
        {"UPDATE BE_NIVES SET \"COD_GRAE\" = '-1'", {"COD_GRAE"}},
        {"UPDATE BE_NIVES SETTINGS = 1", {}},
        {"DELETE FROM BE_NIVES", {}},
    };
    // "SETTINGS = 1" yields nothing, so SET counts only as a whole word.
    for (const auto& c : casos)
        EXPECT_EQ(assignedColumns(QString::fromLatin1(c.sql)), c.columns) << c.sql;
    // An INSERT without a column list writes every column, reported as "*". A caller that looks
    // for a protected column therefore has to treat "*" as containing it. An UPDATE gives an empty
    // list here.
    const struct
    {
        const char* sql;
        QStringList columns;
    } inserts[] = {
        {"INSERT INTO BE_NIVES (ACT_USUA, cod_empr) VALUES ('A', 1)", {"ACT_USUA", "COD_EMPR"}},
        {"  insert or replace into \"BE_NIVES\"(\"act_hora\") SELECT 1", {"ACT_HORA"}},
        {"INSERT INTO BE_NIVES VALUES ('A', 1)", {"*"}},
        {"INSERT INTO BE_NIVES SELECT * FROM BE_NIVES", {"*"}},
        {"UPDATE BE_NIVES SET ACT_USUA = 'A'", {}},
    };
    for (const auto& c : inserts)
        EXPECT_EQ(insertedColumns(QString::fromLatin1(c.sql)), c.columns) << c.sql;
}

// Unlike a direct look at the database, the row counts in this suite go through the server, so the
// token passed must belong to a user who may read the table.
class GroupStatementServer : public ServerFixture
{
protected:
    MethodResult call(const QByteArray& token, const char* method, const QVariantList& input)
    {
        QByteArray t = token;
        return server->call(t, QString::fromLatin1(method), {input, QVariant(), QString()});
    }
    // Counts rows with a query sent as text through the DtsPTemporal provider. The two-argument
    // form of arg() replaces both places in one pass, so a "%1" inside where would not be
    // substituted again.
    qint64 rows(const QByteArray& token, const QString& table, const QString& where)
    {
        const transport::DataPacket p = server->getRecords(
            token, QStringLiteral("DtsPTemporal"),
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), {});
        return p.value(0, 0).toLongLong();
    }
    // Creates a user of company 1 only, with every right granted, so that whatever this user
    // cannot reach is held back by the company and not by a missing right.
    QByteArray soloEmpresaUno()
    {
        EXPECT_EQ(commandUser(database, "SOLO1", "C", 1, "1", "SSSSSSSSS", kDemoPassword), 0);
        return login(QStringLiteral("SOLO1"));
    }
};

TEST_P(GroupStatementServer, CountsAndChangesOnlyTheUsersCompanies)
{
    const QByteArray solo = soloEmpresaUno();
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    const QByteArray auditor = login(QStringLiteral("AUDITOR")); // the log's one reader
    // Names no company, and keeps the form's leading blank and line breaks to follow them into the
    // log.
    const QString del =
        QStringLiteral(" DELETE \r\nBE_NIVES WHERE COD_NIVE = 2 AND COD_GRAE <> '-1'\r\n");
    const QVariantList entry{QStringLiteral("D"), QStringLiteral("BE_NIVES"), del};

    MethodResult r = call(solo, "ContarSQL", {del.trimmed()});
    ASSERT_EQ(r.result.toInt(), 0) << r.args[2].toString().toStdString();
    EXPECT_EQ(r.args[1].toLongLong(), 5) << "company 1 has five grades of level 2, company 2 two";
    EXPECT_EQ(rows(auditor, "GN_LOGBO", "1 = 1"), 0) << "counting writes nothing";

    // The statement goes trimmed while the entry keeps the original blanks. The pair must still be
    // accepted as matching, and the log must hold the untrimmed text, as checked against LOG_REGI
    // below.
    r = call(solo, "EjecutarSQL", {del.trimmed(), QVariant(), QVariant(), QVariant(), entry});
    ASSERT_EQ(r.result.toInt(), 0) << r.args[2].toString().toStdString();
    EXPECT_EQ(r.args[1].toLongLong(), 5);
    EXPECT_EQ(rows(admin, "BE_NIVES", "COD_NIVE = 2 AND COD_GRAE <> '-1' AND COD_EMPR = 1"), 0);
    // Company 2's two grades satisfy the statement's own condition, so only the added restriction
    // keeps them.
    EXPECT_EQ(rows(admin, "BE_NIVES", "COD_NIVE = 2 AND COD_GRAE <> '-1' AND COD_EMPR = 2"), 2);

    const transport::DataPacket log = server->getRecords(
        auditor, QStringLiteral("DtsPTemporal"),
        QStringLiteral("SELECT LOG_TIPO, LOG_USUA, LOG_TABL, LOG_REGI, LOG_FECH FROM GN_LOGBO"),
        {});
    ASSERT_EQ(log.rowCount(), 1);
    EXPECT_EQ(log.value(0, 0).toString(), "D");
    EXPECT_EQ(log.value(0, 1).toString(), "SOLO1");
    EXPECT_EQ(log.value(0, 2).toString(), "BE_NIVES");
    EXPECT_EQ(log.value(0, 3).toString(), del);
    // The log time is set during the run, so it is compared with the current time within a minute
    // instead of exactly.
    EXPECT_LT(qAbs(log.value(0, 4).toDateTime().secsTo(QDateTime::currentDateTime())), 60);

    // The count asks for the same rights as the statement.
    const QByteArray consulta = login(QStringLiteral("CONSULTA"));
    // CONSULTA may read but not delete. Counting for a delete must give the same refusal as the
    // delete, although it would change nothing.
    r = call(consulta, "ContarSQL", {del.trimmed()});
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_EQ(r.args[2].toString(), "Usuario No Tiene Permiso De Borrado");
}

TEST_P(GroupStatementServer, FailureLeavesTheTableAndTheLogAsTheyWere)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    const QByteArray auditor = login(QStringLiteral("AUDITOR"));
    // Reads the names afresh at each call, in a fixed order, so that lists taken before and after
    // a failure can be compared directly.
    const auto nombres = [&] {
        const transport::DataPacket p = server->getRecords(
            admin, QStringLiteral("DtsPTemporal"),
            QStringLiteral("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 "
                           "ORDER BY COD_GRAE"),
            {});
        QStringList l;
        for (qsizetype i = 0; i < p.rowCount(); ++i)
            l << p.value(i, 0).toString();
        return l;
    };
    const QStringList antes = nombres();
    const QString upd = QStringLiteral(
        "Update BE_NIVES set  NOM_GRAE = 'X', ACT_USUA = :PST_COD_USUA, ACT_HORA = :PDT_ACT_HORA, "
        "ACT_ESTA = :PST_ACT_ESTA WHERE COD_EMPR = 1 AND COD_NIVE = 2");
    const QVariantList entry{QStringLiteral("E"), QStringLiteral("BE_NIVES"), upd};
    // Here the user, time and state values are filled in by the caller, where the other calls send
    // nulls in their places.
    const QVariantList input{upd, QStringLiteral("ADMIN"), QDateTime::currentDateTime(),
                             QStringLiteral("M"), entry};

    // The statement itself fails halfway: a key repeated on the second row.
    const QString repetida = QStringLiteral(
        "Update BE_NIVES set  COD_GRAE = 'ZZ', ACT_USUA = :PST_COD_USUA, ACT_HORA = "
        ":PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA WHERE COD_EMPR = 1 AND COD_NIVE = 2");
    MethodResult r =
        call(admin, "EjecutarSQL",
             {repetida, QVariant(), QVariant(), QVariant(),
              QVariantList{QStringLiteral("E"), QStringLiteral("BE_NIVES"), repetida}});
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_EQ(nombres(), antes);
    // The failed statement must not leave an entry either, as the log would then report a change
    // that never happened.
    EXPECT_EQ(rows(auditor, "GN_LOGBO", "1 = 1"), 0);

    // The statement runs, then its entry cannot be stored: the statement is undone. (SQLite
    // shadows the log with a view of the same name on every connection.)
    openBackend(database)->connect()->exec(GetParam() == Engine::Sqlite
                                               ? QStringLiteral("DROP TABLE main.GN_LOGBO")
                                               : QStringLiteral("DROP TABLE GN_LOGBO"),
                                           {});
    r = call(admin, "EjecutarSQL", input);
    EXPECT_EQ(r.result.toInt(), 1);
    // Only the presence of a message is checked. The log can no longer be counted, as its table is
    // gone, so the unchanged names are what show the rollback.
    EXPECT_FALSE(r.args[2].toString().isEmpty());
    EXPECT_EQ(nombres(), antes);
}

// The rollback and the company restriction depend on the database, so these tests run on both
// engines; the plain tests above only handle text and need none.
INSTANTIATE_TEST_SUITE_P(Engines, GroupStatementServer,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
} // namespace orv::appserver::test
