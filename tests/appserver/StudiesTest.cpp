// The employees' studies of the levels and grades: how many use each one, per company, and the
// delete of a used level or grade that moves its studies first, as the server checks them.
#include "ServerFixture.h"

#include "appserver/SqlBackend.h"
#include "appserver/StudiesTable.h"
#include "platform/Exceptions.h"
#include "transport/DataPacket.h"

#include <QMap>

#include <future>
#include <thread>

namespace orv::appserver::test {
namespace {

using transport::ApplyResult;
using transport::DataPacket;
using transport::Delta;
using transport::DeltaRow;
using transport::FieldDesc;
using transport::FieldType;
using transport::MethodResult;
using transport::UpdateKind;

// The demo studies: in company 1 grade S1 of level 7 three times and S2 once; in company 2
// grade 02 of level 2 twice and 01 once.
class StudiesTest : public ServerFixture
{
protected:
    // Each call opens a new connection beside the server's, with no client scope on it, so the
    // tests can prepare and inspect tables that a session may not reach. The backend is a
    // temporary that ends with this line, so the connection has to live on without it.
    std::unique_ptr<SqlConnection> direct() { return openBackend(database)->connect(); }
    // Runs outside any transaction of the test and closes its connection at once, so the server
    // sees the change in its next call.
    void exec(const QString& sql) { direct()->exec(sql, {}); }
    // The first value as text. No row and a null both give an empty text, so a test that has to
    // tell them apart should use count().
    QString scalar(const QString& sql)
    {
        const DataPacket p = direct()->queryAll(sql, {});
        return p.rowCount() > 0 ? p.value(0, 0).toString() : QString();
    }
    // Table and condition go into the text as they are, so pass literals written in the tests.
    qint64 count(const QString& table, const QString& where)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where))
            .toLongLong();
    }

    // Calls the server's generic entry point, in which the first input names the function and the
    // rest are its arguments. The empty second argument is the place where the answer comes back,
    // read below as args.value(1). The call gets a copy of the token, so the caller's stays as it
    // was.
    MethodResult generic(const QByteArray& token, const QVariantList& input)
    {
        QByteArray t = token;
        return server->call(t, QStringLiteral("Generic"), {input, QVariant()});
    }
    // "level/grade=studies" of every row the usage function lists, or its error text.
    QMap<QString, qint64> usage(const QByteArray& token, const QVariant& company = QVariant(),
                                QString* error = nullptr)
    {
        // The company is added just when the caller gives one. Without it the function has to
        // settle on the session's own, which is how the tests read company 1.
        QVariantList input{QStringLiteral("EstudiosPorNivel")};
        if (company.isValid())
            input << company;
        const MethodResult r = generic(token, input);
        const QVariantList v = r.args.value(1).toList();
        // A result of 0 means success. Otherwise the first item of the answer is the error text,
        // and the map stays empty because the loop below does not run.
        if (error)
            *error = r.result.toInt() == 0 ? QString() : v.value(0).toString();
        QMap<QString, qint64> out;
        // After the first item the answer is a flat list in groups of four: level, grade, one item
        // not used here, and the number of studies. Items 1 to 4 holding 7, S1, something and 3
        // become "7/S1" = 3. The condition on i + 3 leaves out a group that is cut short.
        for (qsizetype i = 1; r.result.toInt() == 0 && i + 3 < v.size(); i += 4)
            out.insert(v[i].toString() + QLatin1Char('/') + v[i + 1].toString(),
                       v[i + 3].toLongLong());
        return out;
    }
    // Moves and deletes; answers the error text (empty on success).
    QString move(const QByteArray& token, int company, int level, const QString& grade,
                 int targetCompany, int targetLevel, const QString& targetGrade,
                 QVariantList* result = nullptr, const QString& reason = QString())
    {
        // The grade to delete comes first and the one that receives its studies after it, each as
        // company, level and grade.
        QVariantList input{QStringLiteral("TrasladarEstudios"),
                           company,
                           level,
                           grade,
                           targetCompany,
                           targetLevel,
                           targetGrade};
        // An empty reason is not sent at all, so most tests also cover the shorter form of the
        // call.
        if (!reason.isEmpty())
            input << reason;
        const MethodResult r = generic(token, input);
        const QVariantList v = r.args.value(1).toList();
        // Drops the first item, the place of the error text. After a success two numbers remain:
        // the studies moved and the rows deleted.
        if (result)
            *result = v.mid(1);
        return r.result.toInt() == 0 ? QString() : v.value(0).toString();
    }
    // Where the studies of company 1 are, as "level/grade" texts in order.
    QString studiesOf(int company)
    {
        // Ordered by employee and study number, neither of which a move changes, so the texts from
        // before and after can be compared place by place.
        const DataPacket p = direct()->queryAll(
            QStringLiteral("SELECT COD_NIVE, COD_GRAE FROM BI_ESTUD WHERE COD_EMPR = %1 ORDER BY "
                           "COD_EMPL, NRO_ESTU")
                .arg(company),
            {});
        QStringList out;
        for (qsizetype i = 0; i < p.rowCount(); ++i)
            out << p.value(i, 0).toString() + QLatin1Char('/') + p.value(i, 1).toString();
        return out.join(QLatin1Char(' '));
    }
    bool levelRowExists(int company, int level, const QString& grade)
    {
        return count(QStringLiteral("BE_NIVES"),
                     QStringLiteral("COD_EMPR = %1 AND COD_NIVE = %2 AND COD_GRAE = '%3'")
                         .arg(company)
                         .arg(level)
                         .arg(grade)) == 1;
    }
    // The row of BE_NIVES in gradesDelta()'s order, for a delete through the grades provider.
    QVariantList gradeRow(int company, int level, const QString& grade)
    {
        // The order of these columns is relied on elsewhere: the new code in the recode test is
        // put at index 5, COD_GRAE.
        const DataPacket p = direct()->queryAll(
            QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_NIVE, COD_GRAE, "
                           "NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = %1 AND COD_NIVE = %2 AND "
                           "COD_GRAE = '%3'")
                .arg(company)
                .arg(level)
                .arg(grade),
            {});
        QVariantList v;
        // Stays empty unless exactly one row matched, so a grade that does not exist gives a
        // delete without old values.
        for (int i = 0; i < p.fieldCount() && p.rowCount() == 1; ++i)
            v << p.value(0, i);
        return v;
    }
    // A level ("-1") goes through the levels' provider, a grade through the grades'.
    ApplyResult deleteGrade(const QByteArray& token, int company, int level, const QString& grade)
    {
        // Sends the delete as a client's data set would: one row with its old values, and neither
        // new values nor changed columns, which a delete does not have.
        Delta d = gradesDelta();
        d.rows = {DeltaRow{UpdateKind::Delete, gradeRow(company, level, grade), {}, {}}};
        return server->applyUpdates(
            token, grade == u"-1" ? QStringLiteral("DtsPBeNives") : QStringLiteral("DtsPBeDNive"),
            d, {});
    }
    // Creates a user in the test's database and logs it in. An empty list of companies leaves it
    // with the one in company; tests that need more pass them as "1,2". A failed creation is
    // reported here by the expected 0, before the login that would fail because of it.
    QByteArray userWith(const QString& code, const QString& rights, int company = 1,
                        const QString& companies = QString())
    {
        EXPECT_EQ(commandUser(database, code, QStringLiteral("C"), company, companies, rights,
                              kDemoPassword),
                  0);
        return login(code);
    }

    // Company 1 untouched, in the order studiesOf() gives. The refusal tests compare with it to
    // show that no study moved.
    const QString demoStudies1 = QStringLiteral("7/S1 7/S2 7/S1 7/S1");
};

TEST_P(StudiesTest, CountsEachGradeAndLevelOfTheCompanyOnly)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    // Studies of a company the session is not linked to, on the same level and grade codes.
    exec(QStringLiteral("INSERT INTO BI_ESTUD (COD_EMPR, COD_EMPL, NRO_ESTU, COD_NIVE, COD_GRAE) "
                        "VALUES (3, 3010, 1, 7, 'S1'), (3, 3010, 2, 2, '02')"));
    // A study of level 4 without a grade counts for the level alone.
    exec(QStringLiteral("INSERT INTO BI_ESTUD (COD_EMPR, COD_EMPL, NRO_ESTU, COD_NIVE, COD_GRAE) "
                        "VALUES (1, 1030, 9, 4, '-1')"));
    // No company is passed, so these are the counts of company 1. The rows just added to company 3
    // would make 7/S1 four instead of three if the count were not limited to one company.
    const QMap<QString, qint64> one = usage(admin);
    EXPECT_EQ(one.value(QStringLiteral("7/S1")), 3);
    // The row "-1" stands for the level itself and sums its grades: three studies of S1 and one of
    // S2 make 4.
    EXPECT_EQ(one.value(QStringLiteral("7/S2")), 1);
    EXPECT_EQ(one.value(QStringLiteral("7/-1")), 4);
    EXPECT_EQ(one.value(QStringLiteral("4/-1")), 1);
    // The default of -1 tells a grade that is missing from the list from one that is listed with
    // zero studies.
    EXPECT_EQ(one.value(QStringLiteral("4/10"), -1), 0);
    // Unused rows are listed with no studies; every row of BE_NIVES of the company is there.
    EXPECT_EQ(one.value(QStringLiteral("1/PJ"), -1), 0);
    EXPECT_EQ(one.value(QStringLiteral("2/01"), -1), 0);
    // The same number of entries as rows: none is left out, and a study whose code has no row adds
    // none.
    EXPECT_EQ(one.size(), count(QStringLiteral("BE_NIVES"), QStringLiteral("COD_EMPR = 1")));

    // ADMIN's session has company 2 as well, so it may ask for it by number.
    const QMap<QString, qint64> two = usage(admin, 2);
    EXPECT_EQ(two.value(QStringLiteral("2/02")), 2);
    EXPECT_EQ(two.value(QStringLiteral("2/01")), 1);
    // Again the sum for the level: two studies of grade 02 and one of 01.
    EXPECT_EQ(two.value(QStringLiteral("2/-1")), 3);
    EXPECT_EQ(two.value(QStringLiteral("8/-1"), -1), 0);
    EXPECT_FALSE(two.contains(QStringLiteral("7/S1")));

    // A company outside the session is refused, not counted: for ADMIN company 3, for a user
    // of company 1 alone company 2 as well.
    QString error;
    EXPECT_TRUE(usage(admin, 3, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("El usuario ADMIN no tiene permiso para la empresa 3"));
    // With no list of companies this user is linked to company 1 alone, so company 2, which ADMIN
    // could read, is refused here.
    const QByteArray solo = userWith(QStringLiteral("SOLO"), QStringLiteral("SSSSSSSSS"));
    EXPECT_EQ(usage(solo).value(QStringLiteral("7/S1")), 3);
    EXPECT_TRUE(usage(solo, 2, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST_P(StudiesTest, MovesTheStudiesOfAGradeAndDeletesItInOneLoggedOperation)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    // Kept from before the move, because company 2 must come out of it unchanged.
    const QString studies2 = studiesOf(2);
    QVariantList result;
    ASSERT_EQ(move(admin, 1, 7, QStringLiteral("S1"), 1, 7, QStringLiteral("S2"), &result,
                   QStringLiteral("Semestres unificados")),
              "");
    // Three studies moved and one row of BE_NIVES deleted.
    EXPECT_EQ(result, (QVariantList{qint64(3), qint64(1)}));
    // The second study was in S2 already, and the other three have joined it.
    EXPECT_EQ(studiesOf(1), QStringLiteral("7/S2 7/S2 7/S2 7/S2"));
    EXPECT_EQ(studiesOf(2), studies2);
    EXPECT_FALSE(levelRowExists(1, 7, QStringLiteral("S1")));
    // Three and not four: the study that was in S2 from the start is not marked as modified by the
    // user.
    EXPECT_EQ(count(QStringLiteral("BI_ESTUD"),
                    QStringLiteral("COD_EMPR = 1 AND COD_GRAE = 'S2' AND ACT_USUA = 'ADMIN' AND "
                                   "ACT_ESTA = 'M'")),
              3);
    EXPECT_EQ(usage(admin).value(QStringLiteral("7/S2")), 4);

    // The audit log: an edit of every moved study and the delete of the grade, all of company 1.
    EXPECT_EQ(count(QStringLiteral("GN_LOGBO"),
                    QStringLiteral("LOG_TIPO = 'E' AND LOG_TABL = 'BI_ESTUD' AND COD_EMPR = 1 AND "
                                   "LOG_USUA = 'ADMIN'")),
              3);
    EXPECT_EQ(count(QStringLiteral("GN_LOGBO"),
                    QStringLiteral("LOG_TIPO = 'D' AND LOG_TABL = 'BE_NIVES' AND COD_EMPR = 1")),
              1);
    // Employee 1030 has one of the moved studies. Its entry must give the old and the new grade,
    // so that the log alone tells where the study was.
    const QString edit = scalar(QStringLiteral(
        "SELECT LOG_REGI FROM GN_LOGBO WHERE LOG_TABL = 'BI_ESTUD' AND COD_EMPL = 1030"));
    EXPECT_TRUE(edit.contains(QStringLiteral("Anterior = S1"))) << edit.toStdString();
    EXPECT_TRUE(edit.contains(QStringLiteral("Actual = S2"))) << edit.toStdString();
    const QString deleted =
        scalar(QStringLiteral("SELECT LOG_REGI FROM GN_LOGBO WHERE LOG_TABL = 'BE_NIVES'"));
    EXPECT_TRUE(deleted.contains(QStringLiteral("Código = S1"))) << deleted.toStdString();

    // The change log: one operation with the moved studies and the deleted grade.
    ASSERT_EQ(count(QStringLiteral("orv_change_op"),
                    QStringLiteral("op_kind = 'T' AND cod_usua = 'ADMIN' AND cod_empr = 1 AND "
                                   "reason = 'Semestres unificados'")),
              1);
    // No other operation exists, so the move and the delete were not recorded as two.
    EXPECT_EQ(count(QStringLiteral("orv_change_op"), QStringLiteral("1 = 1")), 1);
    EXPECT_EQ(count(QStringLiteral("orv_change"),
                    QStringLiteral("kind = 'E' AND tabl = 'BI_ESTUD' AND col = 'COD_GRAE' AND "
                                   "old_value = 'S1' AND new_value = 'S2'")),
              3);
    // A deleted row is recorded with its old values and a null in place of the new ones.
    EXPECT_EQ(count(QStringLiteral("orv_change"),
                    QStringLiteral("kind = 'D' AND tabl = 'BE_NIVES' AND col = 'COD_GRAE' AND "
                                   "old_value = 'S1' AND new_value IS NULL")),
              1);
    // The table has a row for each column that changed, so the changed records are counted by
    // their seq: three studies and one grade make 4.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(DISTINCT seq) FROM orv_change")), "4");
}

TEST_P(StudiesTest, MovesTheStudiesOfALevelWithoutGradesAndDeletesIt)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    // Level 9 has just its own "-1" row, which is what makes it a level without grades.
    exec(QStringLiteral("INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_NIVE, "
                        "COD_GRAE, NOM_GRAE) VALUES ('ADMIN', CURRENT_TIMESTAMP, 'A', 1, 9, "
                        "'-1', '-1')"));
    // Two employees with a study that names the level and no grade.
    exec(QStringLiteral("INSERT INTO BI_ESTUD (COD_EMPR, COD_EMPL, NRO_ESTU, COD_NIVE, COD_GRAE) "
                        "VALUES (1, 1010, 7, 9, '-1'), (1, 1020, 7, 9, '-1')"));
    EXPECT_EQ(usage(admin).value(QStringLiteral("9/-1")), 2);
    // Deleted plainly, the level would leave its studies without it.
    const ApplyResult plain = deleteGrade(admin, 1, 9, QStringLiteral("-1"));
    ASSERT_EQ(plain.errorCount, 1);
    // For a level the message names the level alone, as "-1" is not a grade that a user would
    // know.
    EXPECT_TRUE(plain.errors[0].message.contains(QStringLiteral("(el nivel 9 de la empresa 1)")))
        << plain.errors[0].message.toStdString();
    // Its studies may not go to the level itself, and a level with grades keeps its rule.
    EXPECT_EQ(move(admin, 1, 9, QStringLiteral("-1"), 1, 9, QStringLiteral("-1")),
              QStringLiteral("Los estudios deben pasar a un nivel distinto del que se borra"));
    // Level 7 still has S1 and S2. The refusal is about those grades, even though the studies were
    // offered a target.
    EXPECT_EQ(move(admin, 1, 7, QStringLiteral("-1"), 1, 2, QStringLiteral("04")),
              QStringLiteral("El Nivel de Escolaridad tiene Grados Asociados..."));

    // The target may also be a level as such, here the "-1" row of level 4.
    ASSERT_EQ(move(admin, 1, 9, QStringLiteral("-1"), 1, 4, QStringLiteral("-1")), "");
    EXPECT_FALSE(levelRowExists(1, 9, QStringLiteral("-1")));
    // The condition names no company: the two moved studies are the only ones on level 4 without a
    // grade.
    EXPECT_EQ(count(QStringLiteral("BI_ESTUD"), QStringLiteral("COD_NIVE = 4 AND COD_GRAE = '-1'")),
              2);
}

// Every refusal leaves the grade and its studies as they were.
TEST_P(StudiesTest, RefusesMovesTheRightsOrTheTargetDoNotAllow)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    const QByteArray consulta = login(QStringLiteral("CONSULTA"));
    // This user has companies 1 and 2 and gets past the check of the delete right, so that the
    // missing right to edit is what stops the move.
    const QByteArray sinEditar =
        userWith(QStringLiteral("SINEDIT"), QStringLiteral("NSSSSNNNN"), 1, QStringLiteral("1,2"));
    // One attempt to move the studies of grade S1 of level 7. Source level and grade are the same
    // throughout; the user, the companies and the target vary.
    struct Case
    {
        const char* what;
        QByteArray token;
        int company, targetCompany, targetLevel;
        const char* targetGrade;
        QString refusal;
    };
    // Each case is meant to fail on one point, so the exact text shows which check answered. The
    // target in company 2, for example, is a grade that exists there, which leaves the difference
    // of company as the reason.
    const Case cases[] = {
        {"no delete right", consulta, 1, 1, 7, "S2",
         QStringLiteral("No tiene permiso para borrar registros")},
        {"no edit right", sinEditar, 1, 1, 7, "S2",
         QStringLiteral("No tiene permiso para modificar registros")},
        {"target missing", admin, 1, 1, 7, "S9",
         QStringLiteral("No existe el grado S9 del nivel 7 en la empresa 1: no se trasladó ningún "
                        "estudio")},
        {"target of another company", admin, 1, 2, 2, "02",
         QStringLiteral("Los estudios solo pueden pasar a un nivel o grado de la misma empresa")},
        {"company outside the session", admin, 3, 3, 7, "S2",
         QStringLiteral("El usuario ADMIN no tiene permiso para la empresa 3")},
        {"target is the grade itself", admin, 1, 1, 7, "S1",
         QStringLiteral("Los estudios deben pasar a un grado distinto del que se borra")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one database, so a refusal that changed something would also show in the
        // checks of the cases after it.
        EXPECT_EQ(move(c.token, c.company, 7, QStringLiteral("S1"), c.targetCompany, c.targetLevel,
                       QString::fromLatin1(c.targetGrade)),
                  c.refusal);
        EXPECT_TRUE(levelRowExists(1, 7, QStringLiteral("S1")));
        EXPECT_EQ(studiesOf(1), demoStudies1);
    }
    // Checked once, after the last case: no refusal left an entry in the audit log or in the
    // change log, and neither did the logins.
    EXPECT_EQ(count(QStringLiteral("GN_LOGBO"), QStringLiteral("1 = 1")), 0);
    EXPECT_EQ(count(QStringLiteral("orv_change_op"), QStringLiteral("1 = 1")), 0);
}

// The user chose a target that another user deleted since: nothing moves and the grade stays.
TEST_P(StudiesTest, ATargetDeletedMeanwhileRefusesTheWholeMove)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    const QByteArray director = login(QStringLiteral("DIRECTOR"));
    // Zero and not the default of -1: the grade is listed when the user chooses it, and no study
    // uses it.
    EXPECT_EQ(usage(admin).value(QStringLiteral("2/04"), -1), 0);
    // Nothing holds this grade, so another user can delete it plainly, and the target is gone
    // before the move begins.
    ASSERT_EQ(deleteGrade(director, 1, 2, QStringLiteral("04")).errorCount, 0);
    // What matters here is that the move is refused; the wording for a missing target is checked
    // with the other refusals.
    EXPECT_FALSE(move(admin, 1, 7, QStringLiteral("S1"), 1, 2, QStringLiteral("04")).isEmpty());
    EXPECT_TRUE(levelRowExists(1, 7, QStringLiteral("S1")));
    EXPECT_EQ(studiesOf(1), demoStudies1);
}

// On PostgreSQL the target is held from the move's check to its commit: a delete of the target
// that another connection has in flight decides the move, which then changes nothing.
TEST_P(StudiesTest, ATargetDeleteInFlightOnPostgresDecidesTheMove)
{
    if (GetParam() != Engine::Postgres)
        GTEST_SKIP() << "SQLite runs one write transaction at a time";
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    std::unique_ptr<SqlConnection> other = direct();
    // The delete stays uncommitted, which in PostgreSQL keeps the row locked against others who
    // want to lock or change it.
    other->begin();
    other->exec(QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 AND "
                               "COD_GRAE = '04'"),
                {});
    // Runs on its own thread, because the move has to wait for the lock that this thread holds and
    // releases later.
    auto moving = std::async(std::launch::async, [&] {
        return move(admin, 1, 7, QStringLiteral("S1"), 1, 2, QStringLiteral("04"));
    });
    // Keep this an EXPECT. An ASSERT that failed would leave the test with the transaction open:
    // the future's destructor waits for the move, the move waits for the row, and the connection
    // that holds it is destroyed after the future.
    EXPECT_EQ(moving.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the move waits for the target's row";
    // Has to come before moving.get(), which would otherwise wait for a move that cannot go on.
    other->commit();
    // Once released, the move must look at the row again and find it deleted. Going by what it saw
    // before the wait, it would send the studies to a grade that is gone.
    EXPECT_EQ(moving.get(), QStringLiteral("No existe el grado 04 del nivel 2 en la empresa 1: no "
                                           "se trasladó ningún estudio"));
    EXPECT_TRUE(levelRowExists(1, 7, QStringLiteral("S1")));
    EXPECT_EQ(studiesOf(1), demoStudies1);
}

// Whatever way a used level or grade is deleted, the server refuses to leave its studies
// without it; an unused one is deleted as before.
TEST_P(StudiesTest, APlainDeleteOfAUsedGradeIsRefusedOnEveryPath)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    // One text for the three ways in: a data set, the EjecutarSQL call and a statement run through
    // a provider. It gives the number of studies and the grade that holds them.
    const QString refusal = QStringLiteral(
        "No se puede borrar: 3 estudios de empleados quedarían sin su nivel o grado (el grado S1 "
        "del nivel 7 de la empresa 1). Páselos a otro nivel o grado al borrarlo.");

    const ApplyResult applied = deleteGrade(admin, 1, 7, QStringLiteral("S1"));
    ASSERT_EQ(applied.errorCount, 1);
    EXPECT_EQ(applied.errors[0].message, refusal);

    // The unused grade 04 of level 2 goes nowhere either: the statement is refused whole.
    const QString del =
        QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND ((COD_NIVE = 7 AND COD_GRAE "
                       "= 'S1') OR (COD_NIVE = 2 AND COD_GRAE = '04'))");
    QByteArray t = admin;
    // The statement goes in twice: to be run, and in the inner list beside the "D" and the table
    // that describe the operation.
    const MethodResult group = server->call(
        t, QStringLiteral("EjecutarSQL"),
        {QVariantList{del, QVariant(), QVariant(), QVariant(),
                      QVariantList{QStringLiteral("D"), QStringLiteral("BE_NIVES"), del}},
         QVariant(), QString()});
    EXPECT_EQ(group.result.toInt(), 1);
    // In this call the error text comes back in the third argument, while Generic returns it in
    // the second.
    EXPECT_EQ(group.args.value(2).toString(), refusal);

    try {
        // The third way reports by an exception, so a return from the call is itself the failure.
        server->execute(admin, QStringLiteral("DtsPBeDNive"), del, {});
        ADD_FAILURE() << "the statement was not refused";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), refusal);
    }
    EXPECT_TRUE(levelRowExists(1, 7, QStringLiteral("S1")));
    // Grade 04 has no studies and could have gone; that it is still there shows that no part of
    // the statement took effect.
    EXPECT_TRUE(levelRowExists(1, 2, QStringLiteral("04")));

    // A group delete of many grades (read in one pass, not one by one) names the used one.
    QStringList many;
    // Grades M0 to M119 of level 4, none of them with studies.
    for (int i = 0; i < 120; ++i)
        many << QStringLiteral("('ADMIN', CURRENT_TIMESTAMP, 'A', 1, 4, 'M%1', 'Grado %1')").arg(i);
    exec(QStringLiteral("INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_NIVE, "
                        "COD_GRAE, NOM_GRAE) VALUES ") +
         many.join(QStringLiteral(", ")));
    // Matches the many unused grades of level 4 and, through its last condition, S1 of level 7.
    // The check has to find that one among more than a hundred.
    const QString wide = QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_GRAE <> "
                                        "'-1' AND (COD_NIVE = 4 OR COD_GRAE = 'S1')");
    const MethodResult big = server->call(
        t, QStringLiteral("EjecutarSQL"),
        {QVariantList{wide, QVariant(), QVariant(), QVariant(),
                      QVariantList{QStringLiteral("D"), QStringLiteral("BE_NIVES"), wide}},
         QVariant(), QString()});
    EXPECT_EQ(big.result.toInt(), 1);
    EXPECT_EQ(big.args.value(2).toString(), refusal);
    // The 120 rows just added and the 7 that level 4 had before, its own "-1" row included: none
    // was deleted.
    EXPECT_EQ(count(QStringLiteral("BE_NIVES"), QStringLiteral("COD_EMPR = 1 AND COD_NIVE = 4")),
              127);

    // Studies that already pointed nowhere are not this delete's doing.
    exec(QStringLiteral("INSERT INTO BI_ESTUD (COD_EMPR, COD_EMPL, NRO_ESTU, COD_NIVE, COD_GRAE) "
                        "VALUES (1, 1010, 8, 12, 'XX')"));
    // The study of 12/XX, which has no row to point to, is there before and after. The delete of
    // 04 goes through because no study names 2/04.
    EXPECT_EQ(deleteGrade(admin, 1, 2, QStringLiteral("04")).errorCount, 0);
    EXPECT_FALSE(levelRowExists(1, 2, QStringLiteral("04")));
}

// A new code for a used grade would leave its studies naming a grade that is gone, as a delete
// would; an unused grade takes its new code.
TEST_P(StudiesTest, ANewCodeForAUsedGradeIsRefused)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    // Changes the code through the grades' provider, as an edit in a client's data set: the old
    // row, a copy with the new code, and a mark for the one column that differs.
    const auto recode = [&](int level, const QString& from, const QString& to) {
        const QVariantList old = gradeRow(1, level, from);
        QVariantList now = old;
        // Index 5 is COD_GRAE in the order of gradeRow(), and the single true in the marks below
        // is at the same place. The two have to be changed together.
        now[5] = to;
        Delta d = gradesDelta();
        d.rows = {DeltaRow{
            UpdateKind::Modify, old, now, {false, false, false, false, false, true, false}}};
        return server->applyUpdates(admin, QStringLiteral("DtsPBeDNive"), d, {});
    };
    // Unlike the text for a delete, this one does not offer to move the studies.
    const QString refusal = QStringLiteral(
        "No se puede cambiar el código: 3 estudios de empleados quedarían sin su nivel o grado (el "
        "grado S1 del nivel 7 de la empresa 1).");
    const ApplyResult used = recode(7, QStringLiteral("S1"), QStringLiteral("S9"));
    ASSERT_EQ(used.errorCount, 1);
    EXPECT_EQ(used.errors[0].message, refusal);
    try {
        // The same change as a statement, which brings no old and new row with it: the server has
        // to work out which grades lose their code.
        server->execute(admin, QStringLiteral("DtsPBeDNive"),
                        QStringLiteral("UPDATE BE_NIVES SET COD_GRAE = 'S9' WHERE COD_EMPR = 1 AND "
                                       "COD_NIVE = 7 AND COD_GRAE = 'S1'"),
                        {});
        ADD_FAILURE() << "the statement was not refused";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), refusal);
    }
    EXPECT_TRUE(levelRowExists(1, 7, QStringLiteral("S1")));

    // No study uses grade 04 of level 2, so the change leaves none behind.
    EXPECT_EQ(recode(2, QStringLiteral("04"), QStringLiteral("4B")).errorCount, 0);
    EXPECT_TRUE(levelRowExists(1, 2, QStringLiteral("4B")));
    // A new name keeps the key: the studies still find their grade.
    EXPECT_EQ(server->execute(admin, QStringLiteral("DtsPBeDNive"),
                              QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = 'Primer semestre' "
                                             "WHERE COD_EMPR = 1 AND COD_NIVE = 7 AND COD_GRAE = "
                                             "'S1'"),
                              {}),
              1);
}

TEST(StudiesConfig, TakesPlainNamesOnlyAndNamesTheKeyOfABadOne)
{
    // The blanks around the second name are there on purpose: the value is trimmed before it is
    // checked and kept.
    const QMap<QString, QString> good{{QStringLiteral("studies_table"), QStringLiteral("MIS_EST")},
                                      {QStringLiteral("studies_grade"), QStringLiteral(" GRADO ")}};
    // The map answers an empty text for a key it lacks, and the configuration takes that as not
    // set.
    const StudiesTableConfig c = studiesConfig([&](const QString& key) { return good.value(key); });
    EXPECT_EQ(c.table, QStringLiteral("MIS_EST"));
    EXPECT_EQ(c.grade, QStringLiteral("GRADO"));
    EXPECT_EQ(c.level, QStringLiteral("COD_NIVE")) << "an absent key keeps the default";

    struct Bad
    {
        const char* key;
        const char* value;
    };
    // In turn: a second statement, a schema before the name, quotes, a blank inside, a digit at
    // the start, a comment sign and a letter outside ASCII. Names like these cannot be bound as
    // parameters and end up in the SQL text, which is why plain ones are required.
    const Bad bad[] = {{"studies_table", "BI_ESTUD; DROP TABLE GN_USUAR"},
                       {"studies_table", "public.BI_ESTUD"},
                       {"studies_company", "\"COD_EMPR\""},
                       {"studies_employee", "COD EMPL"},
                       {"studies_level", "1NIVEL"},
                       {"studies_grade", "GRADO--"},
                       {"studies_grade", "GRADÓ"}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.value);
        try {
            studiesConfig([&](const QString& key) {
                // The other keys answer empty and keep their defaults, so the error can come from
                // the key under test alone.
                return key == QLatin1String(b.key) ? QString::fromUtf8(b.value) : QString();
            });
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError& e) {
            // The message opens with the key in quotes, so that whoever edits the configuration
            // finds the entry to correct.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("'%1'").arg(b.key)))
                << e.message().toStdString();
        }
    }
    // The limit is 63 characters, the longest name that PostgreSQL keeps whole by default; a
    // longer one would be cut and could then mean another table.
    EXPECT_FALSE(isPlainIdentifier(QString(64, u'A')));
    EXPECT_TRUE(isPlainIdentifier(QString(63, u'A')));
}

// An installation's own table serves as the studies once it and its columns exist; a missing
// one stops the server from opening, with what is missing.
TEST_P(StudiesTest, AnInstallationsOwnTableIsCheckedAtOpenAndThenUsed)
{
    // The fixture's server is closed first, because the configuration is read when a server opens
    // and this test opens several on the same database.
    server.reset();
    const auto openWith = [&](const StudiesTableConfig& studies) {
        ServerConfig config;
        config.database = database;
        config.studies = studies;
        return Server::open(config);
    };
    // The values go by position: table, company, employee, level and grade.
    StudiesTableConfig own{QStringLiteral("HV_ESTUDIOS"), QStringLiteral("EMPRESA"),
                           QStringLiteral("EMPLEADO"), QStringLiteral("NIVEL"),
                           QStringLiteral("GRADO")};
    // Answers the error of a refused open. A server that does open is discarded at once, and the
    // text in brackets then fails the comparison.
    const auto refusal = [&](const StudiesTableConfig& studies) {
        try {
            openWith(studies);
        } catch (const EDatabaseError& e) {
            return e.message();
        }
        return QStringLiteral("(abrió)");
    };
    // The table does not exist yet, and the message also names the setting that asked for it.
    EXPECT_EQ(refusal(own), QStringLiteral("No existe en la base de datos la tabla de estudios "
                                           "HV_ESTUDIOS ('studies_table')"));
    exec(QStringLiteral("CREATE TABLE HV_ESTUDIOS (EMPRESA SMALLINT, EMPLEADO DOUBLE PRECISION, "
                        "NIVEL INTEGER, GRADO VARCHAR(10))"));
    // The table exists now, and one column name differs by a letter: the columns are checked one
    // by one, and the error gives the setting of the wrong one.
    StudiesTableConfig wrongColumn = own;
    wrongColumn.level = QStringLiteral("NIVE");
    EXPECT_EQ(refusal(wrongColumn), QStringLiteral("La tabla de estudios HV_ESTUDIOS no tiene la "
                                                   "columna NIVE ('studies_level')"));
    // The other names keep their defaults. One of the server's own tables is refused as the
    // studies' table.
    StudiesTableConfig serverTable;
    serverTable.table = QStringLiteral("orv_user_password");
    EXPECT_TRUE(refusal(serverTable).startsWith(QStringLiteral("La tabla orv_user_password no")));

    // Two studies of company 1 and one of company 2 on the same level and grade, so that a count
    // or a move that forgets the company shows.
    exec(QStringLiteral("INSERT INTO HV_ESTUDIOS VALUES (1, 1010, 4, '10'), (1, 1020, 4, '10'), "
                        "(2, 2010, 4, '10')"));
    server = openWith(own);
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    const QMap<QString, qint64> counted = usage(admin);
    EXPECT_EQ(counted.value(QStringLiteral("4/10")), 2);
    EXPECT_EQ(counted.value(QStringLiteral("7/S1")), 0) << "BI_ESTUD is not read any more";
    // BI_ESTUD's studies no longer hold a grade back; the installation's table's do.
    EXPECT_EQ(deleteGrade(admin, 1, 7, QStringLiteral("S1")).errorCount, 0);
    // Grade 10 of level 4 had no studies in BI_ESTUD; the two in the installation's table now hold
    // it back.
    EXPECT_EQ(deleteGrade(admin, 1, 4, QStringLiteral("10")).errorCount, 1);
    ASSERT_EQ(move(admin, 1, 4, QStringLiteral("10"), 1, 4, QStringLiteral("11")), "");
    EXPECT_EQ(count(QStringLiteral("HV_ESTUDIOS"), QStringLiteral("GRADO = '11'")), 2);
    // The study of company 2 has the same codes and must stay where it was.
    EXPECT_EQ(count(QStringLiteral("HV_ESTUDIOS"), QStringLiteral("EMPRESA = 2 AND GRADO = '10'")),
              1);
    // One entry for each moved study, under the name of the installation's table, although that
    // table has none of the ACT_ columns.
    EXPECT_EQ(count(QStringLiteral("GN_LOGBO"), QStringLiteral("LOG_TABL = 'HV_ESTUDIOS'")), 2);

    // A table that keeps the grade as a number, with studies of no grade (null): the grade is
    // compared as text, a missing one as the level's own "-1".
    server.reset();
    exec(QStringLiteral("CREATE TABLE HV_NUMERICOS (EMPRESA SMALLINT, EMPLEADO DOUBLE PRECISION, "
                        "NIVEL INTEGER, GRADO INTEGER)"));
    // One study with grade 11 and one with no grade, both of company 1 and level 4.
    exec(QStringLiteral("INSERT INTO HV_NUMERICOS VALUES (1, 1010, 4, 11), (1, 1020, 4, NULL)"));
    own.table = QStringLiteral("HV_NUMERICOS");
    // Opening again is what makes the new table count, and the session below is opened on this
    // server.
    server = openWith(own);
    const QByteArray again = login(QStringLiteral("ADMIN"));
    const QMap<QString, qint64> numeric = usage(again);
    EXPECT_EQ(numeric.value(QStringLiteral("4/11")), 1);
    // The study of grade 11 counts for its level too, and the one with a null grade counts for the
    // level alone: 1 + 1 = 2.
    EXPECT_EQ(numeric.value(QStringLiteral("4/-1")), 2);
    // (Grade 10 went with the move above.)
    ASSERT_EQ(move(again, 1, 4, QStringLiteral("11"), 1, 4, QStringLiteral("-1")), "");
    // The moved study is written with the number -1. The other keeps its null, so just one row
    // matches.
    EXPECT_EQ(count(QStringLiteral("HV_NUMERICOS"), QStringLiteral("GRADO = -1")), 1);
    // The level's count has not changed: the -1 and the null are both read as a study of the level
    // without a grade.
    EXPECT_EQ(usage(again).value(QStringLiteral("4/-1")), 2);
}

// Each test of the fixture runs once on each engine, so the texts and counts above have to hold
// for both. The test of the configuration needs no database and stays outside.
INSTANTIATE_TEST_SUITE_P(Engines, StudiesTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

} // namespace
} // namespace orv::appserver::test
