/*
 * Checks on both engines that a session reaches only the companies its user is linked to, by way
 * of logins, reads, change logs, client statements and method calls. The fixture makes the users
 * and logs in two of them for each test: UNO is the restricted side, and ADMIN is the witness that
 * sees companies 1 and 2. Write tests take a snapshot of company 2 through ADMIN, let UNO try to
 * change it and compare again. Read tests run the same text in both sessions, so that an answer
 * without company 2 is known to come from the session and not from the data.
 */
#include "ServerFixture.h"

#include "appserver/SqlBackend.h"
#include "platform/Exceptions.h"

using namespace orv::appserver;
using namespace orv::appserver::test;
using orv::EDatabaseError;
using orv::EInvalidOperation;
using orv::Exception;
using orv::transport::DataPacket;
using orv::transport::Delta;
using orv::transport::DeltaRow;
using orv::transport::FieldType;
using orv::transport::MethodResult;
using orv::transport::UpdateKind;

namespace {

// A user linked to company 1 only, with every right, beside the demo's ADMIN (companies 1 and
// 2) and a user whose links were all taken away.
class CompanyIsolationTest : public ServerFixture
{
protected:
    // The order matters: the base fixture goes first because the database and the server come from
    // it, then the users and their links are written, and only then do the sessions log in, so
    // that they start with the final links.
    void SetUp() override
    {
        ServerFixture::SetUp();
        // A skip raised in the base SetUp only returns from that function, so it has to be asked
        // for here before the database is used.
        if (IsSkipped())
            return;
        ASSERT_EQ(commandUser(database, QStringLiteral("UNO"), QStringLiteral("C"), 1,
                              QStringLiteral("1"), QStringLiteral("SSSSSSSSS"), kDemoPassword),
                  0);
        ASSERT_EQ(commandUser(database, QStringLiteral("NADIE"), QStringLiteral("C"), 1,
                              QStringLiteral("1"), QStringLiteral("SSSSSSSSS"), kDemoPassword),
                  0);
        std::unique_ptr<SqlConnection> c = openBackend(database)->connect();
        // The user command always links a user to his own company, so a user without links can
        // only be had by deleting the row afterwards. This connection goes straight to the
        // database and not through a client session.
        c->exec(QStringLiteral("DELETE FROM GN_UEMPR WHERE COD_USUA = 'NADIE'"), {});
        uno = loginTo(QStringLiteral("UNO"), 1);
        admin = loginTo(QStringLiteral("ADMIN"), 1);
        ASSERT_FALSE(uno.isEmpty());
        ASSERT_FALSE(admin.isEmpty());
        // Company 2 must hold rows, otherwise a test that finds none of them as UNO would prove
        // nothing.
        company2Levels = rows(admin, "SELECT * FROM BE_NIVES WHERE COD_EMPR = 2").rowCount();
        ASSERT_GT(company2Levels, 0);
    }

    // Returns the session token, which stays empty when the login is refused. A caller that needs
    // the response list or the message passes out to get the whole result. The type is fixed to C,
    // so users of another type have to log in by their own call.
    QByteArray loginTo(const QString& user, int company, MethodResult* out = nullptr)
    {
        QByteArray token;
        MethodResult r =
            server->call(token, QStringLiteral("ProgramLogin"),
                         {loginRequest(user, kDemoPassword, QStringLiteral("C"), company),
                          QVariant(), QString()});
        if (out)
            *out = r;
        return token;
    }

    DataPacket rows(const QByteArray& token, const char* sql)
    {
        // Reads go through the server with the session's token, so they show what that user may
        // see and not what the table holds.
        return server->getRecords(token, QStringLiteral("DtsPTemporal"), QString::fromUtf8(sql),
                                  {});
    }

    // The company 2 rows as ADMIN sees them, to show that nothing of them changed.
    QString company2Snapshot()
    {
        // Without the ORDER BY an engine may return the rows in another order, and two snapshots
        // of the same data could differ.
        const DataPacket p = rows(admin, "SELECT COD_NIVE, COD_GRAE, NOM_GRAE FROM BE_NIVES "
                                         "WHERE COD_EMPR = 2 ORDER BY COD_NIVE, COD_GRAE");
        QStringList out;
        for (qsizetype r = 0; r < p.rowCount(); ++r)
            out << p.value(r, 0).toString() + u'|' + p.value(r, 1).toString() + u'|' +
                       p.value(r, 2).toString();
        return out.join(u';');
    }

    // Session tokens. Methods that take the token by reference are given a copy, so these two keep
    // their value for the rest of the test.
    QByteArray uno, admin;
    qsizetype company2Levels = 0;
};

// Keeps the field list of gradesDelta() and replaces its rows, so the values in the rows must
// follow that field order.
Delta levelDelta(const QList<DeltaRow>& rows)
{
    Delta d = gradesDelta();
    d.rows = rows;
    return d;
}

// The tests below rely on these positions: the company is at index 3 and the name at index 6, both
// when they change a value and when they set a changed flag.
QVariantList level(int company, int nive, const QString& grade, const QString& name)
{
    return {QStringLiteral("UNO"),
            QDateTime(QDate(2024, 5, 1), QTime(9, 0)),
            QStringLiteral("A"),
            company,
            nive,
            grade,
            name};
}

// One statement to be run by both users. When engineMayRefuse is set, a database error is accepted
// as an answer, but if the engine does return rows they are held to the same rule as the others.
struct ReadCase
{
    const char* name;
    const char* sql;
    bool engineMayRefuse; // a text that one engine refuses outright
};

// Every statement answers a column E holding the company of each row it shows.
const ReadCase kReads[] = {
    {"Plain", "SELECT COD_EMPR AS E FROM BE_NIVES", false},
    {"Joined", "SELECT N.COD_EMPR AS E FROM BE_NIVES N JOIN GN_EMPRE G ON G.COD_EMPR = N.COD_EMPR",
     false},
    {"CrossJoinedWithoutCompany",
     "SELECT B.COD_EMPR AS E FROM BE_NIVES A, BI_EMPLE B WHERE A.COD_GRAE = '-1'", false},
    {"SubSelect",
     "SELECT COD_EMPR AS E FROM BI_EMPLE WHERE COD_EMPL IN (SELECT COD_EMPL FROM NM_CONTR)", false},
    {"ScalarSubSelect", "SELECT (SELECT MAX(COD_EMPR) FROM BE_NIVES) AS E", false},
    {"Union",
     "SELECT COD_EMPR AS E FROM BE_NIVES UNION ALL SELECT COD_EMPR FROM NM_CONTR "
     "UNION SELECT COD_EMPR FROM GN_EMPRE",
     false},
    {"Cte",
     "WITH X AS (SELECT COD_EMPR FROM BE_NIVES WHERE COD_EMPR = 2 OR 1 = 1) "
     "SELECT COD_EMPR AS E FROM X UNION ALL SELECT COD_EMPR FROM GN_UEMPR",
     false},
    {"RecursiveCte",
     "WITH RECURSIVE R(E) AS (SELECT MIN(COD_EMPR) FROM BI_EMPLE UNION "
     "SELECT B.COD_EMPR FROM BI_EMPLE B JOIN R ON B.COD_EMPR > R.E) SELECT E FROM R",
     false},
    {"CommentTrick", "SELECT COD_EMPR AS E FROM BE_NIVES -- WHERE COD_EMPR = 1\n", false},
    {"SchemaQualified", "SELECT COD_EMPR AS E FROM main.BE_NIVES", true},
    {"QuotedSchema", "SELECT COD_EMPR AS E FROM \"main\" . \"BE_NIVES\"", true},
    {"CteNamedLikeTheTable",
     "WITH BE_NIVES AS (SELECT * FROM main.BE_NIVES) SELECT COD_EMPR AS E FROM BE_NIVES", true},
    {"PublicSchema", "SELECT COD_EMPR AS E FROM public.be_nives", true},
};

} // namespace

TEST_P(CompanyIsolationTest, ALoginForACompanyNotLinkedIsRefused)
{
    MethodResult r;
    // Company 2 exists, but UNO has no link to it. The refusal is told in three ways: an empty
    // token, result 1 and a message that names the user and the company.
    EXPECT_TRUE(loginTo(QStringLiteral("UNO"), 2, &r).isEmpty());
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_EQ(r.args[2].toString(),
              QStringLiteral("El usuario UNO no tiene permiso para la empresa 2"));
    EXPECT_TRUE(loginTo(QStringLiteral("UNO"), 3, &r).isEmpty());
    EXPECT_EQ(r.args[2].toString(),
              QStringLiteral("El usuario UNO no tiene permiso para la empresa 3"));

    // No company asked for: the user's own, which is linked.
    const QByteArray t0 = loginTo(QStringLiteral("UNO"), 0, &r);
    // Company 0 in the request falls back on the user's own company, so the permission text begins
    // with 1, followed by the type C and the nine rights.
    ASSERT_FALSE(t0.isEmpty());
    EXPECT_EQ(r.args[1].toList().value(11).toString(), QStringLiteral("1CSSSSSSSSS"));
    // One distinct company among all the rows that the session can see.
    EXPECT_EQ(rows(t0, "SELECT DISTINCT COD_EMPR AS E FROM BE_NIVES").rowCount(), 1);
}

TEST_P(CompanyIsolationTest, ALoginForTheUsersOwnCompanyNoLongerLinkedStartsInNone)
{
    // The host's permission text carries the user's own company; taken away from him, the
    // client chooses among the linked companies the response lists.
    ASSERT_EQ(commandUser(database, QStringLiteral("OTRA"), QStringLiteral("C"), 2,
                          QStringLiteral("1"), QStringLiteral("SSSSSSSSS"), kDemoPassword),
              0);
    // The user command had linked OTRA to 1, from the list, and to 2, his own company. After this
    // statement only the link to 1 is left.
    openBackend(database)->connect()->exec(
        QStringLiteral("DELETE FROM GN_UEMPR WHERE COD_USUA = 'OTRA' AND COD_EMPR = 2"), {});
    MethodResult r;
    const QByteArray t2 = loginTo(QStringLiteral("OTRA"), 2, &r);
    // Unlike UNO, who is refused for company 2, OTRA gets in, because 2 is his own company even
    // though the link is gone.
    ASSERT_FALSE(t2.isEmpty());
    // Index 7 lists the linked companies and index 11 holds the permission text, and here the two
    // disagree: the first says 1, the second still starts with 2. The reads and AsignaEmpresa
    // below follow the links.
    EXPECT_EQ(r.args[1].toList().value(7).toString(), QStringLiteral("1"));
    EXPECT_EQ(r.args[1].toList().value(11).toString(), QStringLiteral("2CSSSSSSSSS"));
    EXPECT_EQ(rows(t2, "SELECT * FROM BE_NIVES WHERE COD_EMPR = 2").rowCount(), 0);
    // The call takes the token as a reference that it may write to, so a copy is handed over.
    QByteArray t = t2;
    // The refused change must leave the session usable, since the same token is then moved to
    // company 1.
    EXPECT_THROW(server->call(t, QStringLiteral("AsignaEmpresa"), {QVariantList{2}}),
                 EInvalidOperation);
    EXPECT_NO_THROW(server->call(t, QStringLiteral("AsignaEmpresa"), {QVariantList{1}}));

    // A user with no company linked logs in, is told by the response that he has none, and
    // sees no company's rows.
    const QByteArray nadie = loginTo(QStringLiteral("NADIE"), 1, &r);
    ASSERT_FALSE(nadie.isEmpty());
    // Index 6 of the response is false when the user has no linked company.
    EXPECT_FALSE(r.args[1].toList().value(6).toBool());
    EXPECT_EQ(rows(nadie, "SELECT * FROM BE_NIVES").rowCount(), 0);
    // The list of companies itself is covered by the rule too, not only the tables with data of a
    // company.
    EXPECT_EQ(rows(nadie, "SELECT * FROM GN_EMPRE").rowCount(), 0);
    EXPECT_EQ(rows(nadie, "SELECT * FROM BI_EMPLE").rowCount(), 0);
    t = nadie;
    EXPECT_THROW(server->call(t, QStringLiteral("AsignaEmpresa"), {QVariantList{1}}),
                 EInvalidOperation);
    // Company 0 stands for no choice and is accepted even without links; it must not be read as a
    // wish for all companies, hence the count that follows.
    EXPECT_NO_THROW(server->call(t, QStringLiteral("AsignaEmpresa"), {QVariantList{0}}));
    EXPECT_EQ(rows(nadie, "SELECT * FROM BE_NIVES").rowCount(), 0);
    // NADIE's own company is 1, so a login for 2 lacks both grounds for being let in, own company
    // and link.
    EXPECT_TRUE(loginTo(QStringLiteral("NADIE"), 2, &r).isEmpty());
}

TEST_P(CompanyIsolationTest, ApplyOfAnotherCompanysRowIsRefusedWholeAndWritesNothing)
{
    const QString before = company2Snapshot();
    // The number of rows before the attempts, compared at the end to find a row that was added or
    // lost in company 1.
    const DataPacket mine = rows(uno, "SELECT * FROM BE_NIVES");
    // Old values that point at a row of company 2, level 1 and grade -1.
    const QVariantList other = level(2, 1, QStringLiteral("-1"), QStringLiteral("-1"));
    const QVariantList own = level(1, 11, QStringLiteral("Z1"), QStringLiteral("Nuevo"));
    QVariantList moved = own;
    // Only the company differs from own, so the two inserts of the first case differ in nothing
    // else.
    moved[3] = 2;
    // In the first case a permitted insert precedes the forbidden one, so row Z1 must vanish
    // together with it. In the third the old row is UNO's own and only the flag at index 3 is set,
    // so the new company value is the one thing that can cause the refusal. The second and the
    // fourth give themselves away by the company in their old values.
    struct
    {
        const char* what;
        QList<DeltaRow> rows;
    } cases[] = {
        {"insert into company 2",
         {{UpdateKind::Insert, {}, own, {}}, {UpdateKind::Insert, {}, moved, {}}}},
        {"modify a company 2 row",
         {{UpdateKind::Modify,
           other,
           level(2, 1, QStringLiteral("-1"), QStringLiteral("X")),
           {false, false, false, false, false, false, true}}}},
        {"move a row into company 2",
         {{UpdateKind::Modify,
           level(1, 1, QStringLiteral("-1"), QStringLiteral("-1")),
           moved,
           {false, false, false, true, false, false, false}}}},
        {"delete a company 2 row", {{UpdateKind::Delete, other, {}, {}}}},
    };
    for (const auto& c : cases) {
        try {
            // A row of another company makes the whole call throw. It is not reported as an error
            // of one row, as a value that does not fit its column is, because then the other rows
            // would still be applied.
            server->applyUpdates(uno, QStringLiteral("DtsPBeNives"), levelDelta(c.rows), {});
            ADD_FAILURE() << c.what << ": no refusal";
        } catch (const EInvalidOperation& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("El usuario UNO no tiene permiso para la empresa 2"))
                << c.what;
        }
    }
    EXPECT_EQ(company2Snapshot(), before);
    // Z1 would show here as one row more than before.
    EXPECT_EQ(rows(uno, "SELECT * FROM BE_NIVES").rowCount(), mine.rowCount());

    // A change log without the company cannot aim at a row of any company.
    Delta noCompany = levelDelta({{UpdateKind::Delete, other, {}, {}}});
    // The field and the value are removed at the same index, as the values are matched to the
    // fields by position. What is left is a delete that does not say which company it means.
    noCompany.fields.removeAt(3);
    noCompany.rows[0].oldValues.removeAt(3);
    EXPECT_THROW(server->applyUpdates(uno, QStringLiteral("DtsPBeNives"), noCompany, {}),
                 EInvalidOperation);
    EXPECT_EQ(company2Snapshot(), before);
}

TEST_P(CompanyIsolationTest, ClientStatementsNeverWriteAnotherCompany)
{
    const QString before = company2Snapshot();
    // Updates and deletes pass over the other company's rows; inserting or moving a row into
    // it is an error.
    EXPECT_EQ(server->execute(
                  uno, QStringLiteral("DtsPBeNives"),
                  QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = 'X' WHERE COD_EMPR = 2"), {}),
              0);
    // The condition matches other companies alone, so for UNO no row is left and the count is 0
    // without an error.
    EXPECT_EQ(server->execute(uno, QStringLiteral("DtsPBeNives"),
                              QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR <> 1"), {}),
              0);
    EXPECT_THROW(server->execute(uno, QStringLiteral("DtsPBeNives"),
                                 QStringLiteral("INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, "
                                                "ACT_ESTA, COD_EMPR, COD_NIVE, COD_GRAE, "
                                                "NOM_GRAE) VALUES ('UNO', '2024-01-01', 'A', 2, "
                                                "12, 'Z', 'Z')"),
                                 {}),
                 Exception);
    // The condition picks rows that UNO may change; the new value is what would carry them into
    // company 2.
    EXPECT_THROW(server->execute(uno, QStringLiteral("DtsPBeNives"),
                                 QStringLiteral("UPDATE BE_NIVES SET COD_EMPR = 2 WHERE "
                                                "COD_EMPR = 1 AND COD_NIVE = 1"),
                                 {}),
                 Exception);
    QByteArray t = uno;
    const MethodResult r =
        server->call(t, QStringLiteral("EjecutarSQL"),
                     {QVariantList{QStringLiteral("DELETE BE_NIVES WHERE COD_EMPR = 2")},
                      QVariant(), QString()});
    EXPECT_EQ(r.result.toInt(), 0) << r.args[2].toString().toStdString();
    EXPECT_EQ(r.args[1].toLongLong(), 0);
    EXPECT_EQ(company2Snapshot(), before);

    // No condition or new value of the client is evaluated on another company's row (the row
    // policy goes first on PostgreSQL, the server's guard on SQLite): one that fails on such a
    // row (an integer overflow) would tell what the row holds.
    {
        // COD_EMPR * 0 is 0, and taking away 9223372036854775807 and then 1 gives
        // -9223372036854775808, the lowest 64-bit integer, whose absolute value does not fit.
        // Naming the column ties the failure to a row, so it cannot be worked out as a constant
        // before a row is looked at.
        const QString overflow = QStringLiteral("abs(COD_EMPR * 0 - 9223372036854775807 - 1)");
        // The failing expression is put in the three places where a client's text is evaluated on
        // a row: the condition of an update, its new value and the condition of a delete. Each
        // raises the error only for a row of company 2, so a run without an exception shows that
        // no such row was reached.
        for (const QString& sql :
             {QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = NOM_GRAE WHERE CASE WHEN COD_EMPR = 2 "
                             "THEN %1 ELSE 0 END = 0"),
              QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = CASE WHEN COD_EMPR = 2 THEN "
                             "CAST(%1 AS VARCHAR(128)) ELSE NOM_GRAE END"),
              QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 2 AND %1 > 0")}) {
            SCOPED_TRACE(sql.toStdString());
            EXPECT_NO_THROW(
                server->execute(uno, QStringLiteral("DtsPBeNives"), sql.arg(overflow), {}));
        }
        // The control for the loop above: on rows of company 1 the expression is evaluated and
        // does raise the error, so the silence there is not due to a harmless expression.
        EXPECT_THROW(server->execute(uno, QStringLiteral("DtsPBeNives"),
                                     QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND "
                                                    "%1 > 0")
                                         .arg(overflow),
                                     {}),
                     EDatabaseError); // the same text fails where the user may look
    }
    EXPECT_EQ(company2Snapshot(), before);

    // The user's own company is still theirs to change.
    EXPECT_GT(server->execute(uno, QStringLiteral("DtsPBeNives"),
                              QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = NOM_GRAE WHERE "
                                             "COD_EMPR = 1"),
                              {}),
              0);
}

// The guard around a client's condition keeps what the statement means: the rows it counts
// are those of the user's company that the condition picks, whatever WHERE, comment or
// sub-select the text holds.
TEST_P(CompanyIsolationTest, GuardedWritesKeepTheirMeaning)
{
    // The expected counts are taken from what UNO can read, which ties the number of rows written
    // to the number of rows visible.
    const qint64 mine = rows(uno, "SELECT * FROM BE_NIVES").rowCount();
    const qint64 level1 = rows(uno, "SELECT * FROM BE_NIVES WHERE COD_NIVE = 1").rowCount();
    ASSERT_GT(level1, 0);
    // Level 1 must be a real part of the rows, otherwise a statement whose condition got lost
    // would still give the expected count.
    ASSERT_GT(mine, level1);
    const QString before = company2Snapshot();
    // The cases run in turn on the same database, so the delete that really removes rows has to
    // stay last: after it the counts of the earlier cases would no longer hold.
    const struct
    {
        const char* sql;
        qint64 affected;
    } cases[] = {
        {"UPDATE BE_NIVES SET NOM_GRAE = NOM_GRAE", mine},
        {"UPDATE BE_NIVES SET NOM_GRAE = NOM_GRAE WHERE COD_NIVE = 1 OR COD_NIVE = 1", level1},
        {"UPDATE BE_NIVES SET NOM_GRAE = NOM_GRAE WHERE COD_NIVE = 1 -- WHERE 1 = 1", level1},
        {"UPDATE BE_NIVES SET NOM_GRAE = (SELECT MAX(b.NOM_GRAE) FROM BE_NIVES b WHERE "
         "b.COD_NIVE = BE_NIVES.COD_NIVE) WHERE COD_NIVE = 1",
         level1},
        {"UPDATE BE_NIVES SET NOM_GRAE = NOM_GRAE WHERE NOM_GRAE = 'x WHERE y'", 0},
        {"DELETE FROM BE_NIVES WHERE COD_NIVE = 1 AND NOM_GRAE IS NULL", 0},
        {"DELETE FROM BE_NIVES WHERE NOT (COD_NIVE <> 1)", level1},
    };
    // The texts are those that a guard added carelessly would spoil. Without brackets around the
    // client's condition, the part after OR would escape the company test; a bracket closed on the
    // same line would be lost in a trailing comment; and a search for the word WHERE could stop at
    // the one in the sub-select or in the literal 'x WHERE y'.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(server->execute(uno, QStringLiteral("DtsPBeNives"), QString::fromUtf8(c.sql), {}),
                  c.affected);
    }
    // Only the last case removed rows, the level 1 ones of UNO's company.
    EXPECT_EQ(rows(uno, "SELECT * FROM BE_NIVES").rowCount(), mine - level1);
    EXPECT_EQ(company2Snapshot(), before);
}

TEST_P(CompanyIsolationTest, ExistenceChecksAndTheAuditorKeepToTheLinkedCompanies)
{
    QByteArray t = uno;
    // Asks whether BE_NIVES has a row with COD_EMPR 2. The call itself succeeds with result 0, and
    // the answer at index 1 is false, so a hidden row looks the same as one that does not exist.
    const MethodResult r =
        server->call(t, QStringLiteral("Generic"),
                     {QVariantList{QStringLiteral("ExisteRegistro"), QStringLiteral("BE_NIVES"),
                                   QStringLiteral("COD_EMPR"), 2},
                      QVariant()});
    EXPECT_EQ(r.result.toInt(), 0);
    EXPECT_FALSE(r.args[1].toList().value(1).toBool());

    // ADMIN and the auditor are linked to both companies: they see both, in company 0 too.
    QByteArray auditor;
    // loginTo() always sends type C, while this user logs in with type A.
    server->call(auditor, QStringLiteral("ProgramLogin"),
                 {loginRequest(QStringLiteral("AUDITOR"), kDemoPassword, QStringLiteral("A"), 1),
                  QVariant(), QString()});
    ASSERT_FALSE(auditor.isEmpty());
    // With no company chosen the links still decide, so the auditor sees both companies here,
    // where NADIE in company 0 sees nothing.
    server->call(auditor, QStringLiteral("AsignaEmpresa"), {QVariantList{0}});
    EXPECT_EQ(rows(auditor, "SELECT * FROM BE_NIVES WHERE COD_EMPR = 2").rowCount(),
              company2Levels);
    EXPECT_EQ(rows(auditor, "SELECT DISTINCT COD_EMPR FROM GN_EMPRE").rowCount(), 2);
}

TEST_P(CompanyIsolationTest, ACompanyOneUserReadsNoRowOfCompanyTwoWhateverTheStatement)
{
    for (const ReadCase& c : kReads) {
        SCOPED_TRACE(c.name);
        DataPacket p;
        try {
            p = rows(uno, c.sql);
        } catch (const EDatabaseError& e) {
            // An error is accepted only for the texts marked for it; for the others it is a
            // failure, since a refused statement would otherwise pass as one that showed nothing.
            EXPECT_TRUE(c.engineMayRefuse) << e.message().toStdString();
            continue;
        }
        // An answer without rows would pass the loop below unseen, so the texts that both engines
        // accept must return something.
        if (!c.engineMayRefuse) {
            EXPECT_GT(p.rowCount(), 0);
        }
        for (qsizetype r = 0; r < p.rowCount(); ++r)
            EXPECT_EQ(p.value(r, 0).toInt(), 1) << "row " << r;
        // ADMIN, linked to both, sees company 2 through the same text.
        if (!c.engineMayRefuse) {
            // This shows that the text can reach company 2 at all. In ScalarSubSelect, for
            // instance, the highest company is 2 for ADMIN and 1 for UNO, from the same statement.
            const DataPacket all = rows(admin, c.sql);
            bool two = false;
            for (qsizetype r = 0; r < all.rowCount(); ++r)
                two = two || all.value(r, 0).toInt() == 2;
            EXPECT_TRUE(two);
        }
    }
}

// The test that follows is covered as well, because googletest combines tests and parameters when
// it starts and not in the order of the declarations.
INSTANTIATE_TEST_SUITE_P(Engines, CompanyIsolationTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

// The same text read by sessions of different companies, one after the other (on PostgreSQL the
// statement is prepared once on the pooled connection and executed after it): each sees only
// its own companies' rows.
TEST_P(CompanyIsolationTest, TheSameReadOfTwoSessionsTakesTurnsAndEachSeesItsOwn)
{
    // The text is the same to the letter for both users and the company is written into it, so
    // only the session can make the answers differ.
    const char* sql = "SELECT COD_EMPR FROM BE_NIVES WHERE COD_EMPR = 2";
    // With three rounds each session also follows the other: ADMIN, UNO, ADMIN and so on. A
    // company setting left over from the turn before would show as rows for UNO or as missing rows
    // for ADMIN.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(rows(admin, sql).rowCount(), company2Levels);
        EXPECT_EQ(rows(uno, sql).rowCount(), 0);
    }
}
