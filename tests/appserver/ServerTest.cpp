/*
 * Runs a Server against SQLite and PostgreSQL and checks its logins, reads, change logs, group
 * statements, remote functions and stored apply results. The usual path is that login() yields a
 * session token, the token goes into call, getRecords, applyUpdates or execute, and the outcome is
 * checked in the answer and again by reading the table. Where state must be set or seen outside
 * the server, a test opens its own connection to the same database. Grade rows travel as
 * seven-value lists in the field order of gradesDelta(), so a row that was read can be sent back
 * as the old values of a change. Expected counts and names rest on the starting data.
 */
#include "ServerFixture.h"

#include "appserver/SqlBackend.h"
#include "platform/Exceptions.h"

#include <QThread>

#include <atomic>
#include <thread>

using namespace orv::appserver;
using namespace orv::appserver::test;
using orv::EDatabaseError;
using orv::EInvalidOperation;
using orv::transport::ApplyResult;
using orv::transport::DataPacket;
using orv::transport::Delta;
using orv::transport::DeltaRow;
using orv::transport::FieldDesc;
using orv::transport::FieldType;
using orv::transport::MethodResult;
using orv::transport::ParamList;
using orv::transport::UpdateKind;

namespace {

// Parameters for the grades provider, which selects by them and not by the statement text. With
// the starting data, gradesOf(1, 2) answers five grades and gradesOf(1, 12) none.
ParamList gradesOf(int company, int level)
{
    return {{QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt, company},
            {QStringLiteral("PIN_COD_NIVE"), FieldType::Integer, level}};
}

// Builds a row by position: 0 to 2 are the audit columns, 3 the company, 4 the level, 5 the code
// and 6 the name. The tests index rows by these numbers, so the order must stay that of
// gradesDelta().fields. The fixed stamp makes two calls with the same arguments equal.
QVariantList grade(int company, int level, const QString& code, const QString& name)
{
    return {QStringLiteral("ADMIN"),
            QDateTime(QDate(2024, 5, 1), QTime(9, 0)),
            QStringLiteral("A"),
            company,
            level,
            code,
            name};
}

// An insert has no old values to match and no changed-column flags, so both lists stay empty.
DeltaRow insertRow(const QVariantList& values)
{
    return {UpdateKind::Insert, {}, values, {}};
}

// Keeps the complete old row, because the server finds the row by its old values and reports a
// conflict when they no longer match. The flags run parallel to the columns; only index 6, the
// name, is marked, so a new column needs a flag here too.
DeltaRow modifyName(const QVariantList& old, const QString& name)
{
    QVariantList now = old;
    now[6] = name;
    return {UpdateKind::Modify, old, now, {false, false, false, false, false, false, true}};
}

// Carries only the old row. A stale copy makes the delete a conflict, just as it does for a
// modify.
DeltaRow deleteRow(const QVariantList& old)
{
    return {UpdateKind::Delete, old, {}, {}};
}

class ServerTest : public ServerFixture
{
protected:
    // Fetches all grades of the level through the provider and picks the one with the code. The
    // answer is an empty list when there is no such grade, which callers use as the test for
    // absence; indexing with [6] is therefore only valid where the row is known to exist.
    QVariantList readGrade(const QByteArray& token, int company, int level, const QString& code)
    {
        const DataPacket p = server->getRecords(token, QStringLiteral("DtsPBeDNive"), QString(),
                                                gradesOf(company, level));
        const int col = p.indexOf(QStringLiteral("COD_GRAE"));
        for (qsizetype r = 0; r < p.rowCount(); ++r) {
            if (p.value(r, col).toString() != code)
                continue;
            QVariantList v;
            // Columns are looked up by name and put in change-log order, so the result can serve
            // directly as the old values of modifyName or deleteRow, whatever order the packet
            // has.
            for (const FieldDesc& f : gradesDelta().fields)
                v << p.value(r, p.indexOf(f.name));
            return v;
        }
        return {};
    }

    // Counts through the ad-hoc provider, so the condition passes the same statement checks and
    // date handling as a client's query. The text is appended to the statement as it stands and
    // must be a complete SQL condition.
    qint64 count(const QByteArray& token, const QString& where)
    {
        return server
            ->getRecords(token, QStringLiteral("DtsPTemporal"),
                         QStringLiteral("SELECT COUNT(*) FROM BE_NIVES WHERE ") + where, {})
            .value(0, 0)
            .toLongLong();
    }
};

// A good login answers 0, leaves the message in args[2] empty and puts a list of 16 values in
// args[1]. Clients read that list by position, so inserting a value in the middle would shift all
// that follow.
TEST_P(ServerTest, LoginResponseForEachUserType)
{
    // The permission text is two characters followed by nine S or N flags. CONSULTA and AUDITOR
    // have the same flags, NNNSSNNNN, and differ only in the second character, so that character
    // must come from the user as well.
    const struct
    {
        const char* user;
        const char* permission;
    } cases[] = {{"ADMIN", "1CSSSSSSSSS"},
                 {"CONSULTA", "1CNNNSSNNNN"},
                 {"DIRECTOR", "1DSSSSSSSSS"},
                 {"AUDITOR", "1ANNNSSNNNN"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        MethodResult r;
        const QByteArray token = login(QString::fromLatin1(c.user), &r);
        EXPECT_EQ(r.result.toInt(), 0);
        // The size is asserted, not just expected, because the lines below index the list and an
        // index past its end is not allowed.
        ASSERT_EQ(r.args.size(), 3);
        EXPECT_EQ(r.args[2].toString(), QString());
        EXPECT_GE(token.size(), 32); // at least 128 random bits, hex
        const QVariantList resp = r.args[1].toList();
        ASSERT_EQ(resp.size(), 16);
        // The one value in the list whose expectation depends on the engine the test is running
        // on.
        EXPECT_EQ(resp[0].toString(),
                  GetParam() == Engine::Sqlite ? QStringLiteral("SQLITE") : QStringLiteral("PG"));
        EXPECT_FALSE(resp[1].toString().isEmpty());
        EXPECT_EQ(resp[3].toString(), QString());
        EXPECT_FALSE(resp[4].toBool());
        // Accepts either an invalid variant or a valid one that is null; only a real value fails.
        EXPECT_FALSE(resp[5].isValid() && !resp[5].isNull());
        EXPECT_TRUE(resp[6].toBool());
        // Company codes and the quoted names in the next value are parallel lists: code 1 goes
        // with the first name and code 2 with the second.
        EXPECT_EQ(resp[7].toString(), QStringLiteral("1,2"));
        EXPECT_EQ(resp[8].toString(),
                  QStringLiteral("\"ORVANE DEMO S.A.\",\"ORVANE INDUSTRIAL LTDA.\""));
        EXPECT_EQ(resp[9].toString(), QStringLiteral("14.0.1"));
        EXPECT_FALSE(resp[10].toString().isEmpty());
        EXPECT_EQ(resp[11].toString(), QString::fromLatin1(c.permission));
        EXPECT_EQ(resp[12].toInt(), 0);
        EXPECT_EQ(resp[13].toString(), QStringLiteral("dd/mm/yyyy"));
        EXPECT_EQ(resp[14].toInt(), 1);
        EXPECT_FALSE(resp[15].toBool());
    }
}

// The three cases are a wrong password, an unknown user with a password that is right for others,
// and no password. All must give the same result and text, so the answer does not tell whether the
// user exists.
TEST_P(ServerTest, WrongPasswordAndUnknownUserGetTheSameRefusal)
{
    for (const auto& [user, password] :
         {std::pair{QStringLiteral("ADMIN"), QStringLiteral("otra clave")},
          std::pair{QStringLiteral("NADIE"), kDemoPassword},
          std::pair{QStringLiteral("ADMIN"), QString()}}) {
        QByteArray token;
        const MethodResult r = server->call(token, QStringLiteral("ProgramLogin"),
                                            {loginRequest(user, password), QVariant(), QString()});
        EXPECT_EQ(r.result.toInt(), 1) << user.toStdString();
        EXPECT_EQ(r.args[2].toString(), QStringLiteral("Usuario o clave inválidos"));
        // call() takes the token by reference and a login fills it in, so an empty token
        // afterwards shows that no session was started.
        EXPECT_TRUE(token.isEmpty());
    }
    // The user code is not case-sensitive.
    EXPECT_FALSE(login(QStringLiteral("admin")).isEmpty());
}

// No user has a code with a control character: such a login is refused in its own words before
// the database or the failed-login counts hear of it, and so is such a user for the command.
TEST_P(ServerTest, AUserCodeWithAControlCharacterIsRefusedBeforeTheDatabase)
{
    // The refusal has its own text, different from the one for a wrong password. Comparing it
    // exactly is what shows that these codes were stopped by the character check and not by a
    // failed lookup.
    const QString refusal = QStringLiteral("El código de usuario no puede contener caracteres de "
                                           "control");
    // The login is given a peer address so that failures could be counted against it; the last
    // login below uses the same one.
    const QString peer = QStringLiteral("10.0.0.9");
    // The characters stand at the start, in the middle and at the end, so trimming the code would
    // not be enough. U+200B is a zero-width space, which Unicode classes as a format character and
    // not as a control character, yet it must be refused in the same way.
    const QString codes[] = {QStringLiteral("AD") + QChar(0) + QStringLiteral("MIN"),
                             QStringLiteral("ADMIN") + QChar(0),
                             QStringLiteral("ADMIN\n"),
                             QStringLiteral("\tADMIN"),
                             QStringLiteral("AD\x1bMIN"),
                             QStringLiteral("ADMIN\x7f"),
                             QStringLiteral("AD") + QChar(0x200B) + QStringLiteral("MIN")};
    // More attempts than an address may fail before it waits.
    for (int round = 0; round < 2; ++round)
        for (const QString& code : codes) {
            QByteArray token;
            const MethodResult r =
                server->call(token, QStringLiteral("ProgramLogin"),
                             {loginRequest(code, kDemoPassword), QVariant(), QString()}, peer);
            EXPECT_EQ(r.result.toInt(), 1) << code.toStdString();
            EXPECT_EQ(r.args[2].toString(), refusal) << code.toStdString();
            EXPECT_TRUE(token.isEmpty());
        }
    // Nothing was counted against the address: the right user logs in from it at once.
    QByteArray token;
    const MethodResult ok = server->call(
        token, QStringLiteral("ProgramLogin"),
        {loginRequest(QStringLiteral("ADMIN"), kDemoPassword), QVariant(), QString()}, peer);
    EXPECT_EQ(ok.result.toInt(), 0) << ok.args.value(2).toString().toStdString();

    // Counts the users on a connection of its own, opened anew for each call, so the number comes
    // from the table and not from anything the server holds.
    const auto users = [&] {
        return openBackend(database)
            ->connect()
            ->queryAll(QStringLiteral("SELECT COUNT(*) FROM GN_USUAR"), {})
            .value(0, 0)
            .toLongLong();
    };
    const qint64 before = users();
    // The command answers 1 for a refusal. The count is compared afterwards as well, since a
    // nonzero answer alone would not show that no user was written.
    for (const QString& code : codes)
        EXPECT_EQ(commandUser(database, code, QStringLiteral("C"), 1, QStringLiteral("1"),
                              QStringLiteral("SSSSSSSSS"), kDemoPassword),
                  1)
            << code.toStdString();
    EXPECT_EQ(users(), before);
}

// A blocked user is not treated like a wrong password: the result is 0 and the response list is
// filled in, with the flag in position 4 and a text in position 3. A client must therefore look at
// the flag or the token, not only at the result.
TEST_P(ServerTest, BlockedUserIsRefusedWithoutASession)
{
    auto c = openBackend(database)->connect();
    // Set directly in the table, so the login has to read the flag from the database.
    c->exec(QStringLiteral("UPDATE GN_USUAR SET BLO_USUA = 'S' WHERE COD_USUA = 'CONSULTA'"), {});
    MethodResult r;
    const QByteArray token = login(QStringLiteral("CONSULTA"), &r);
    EXPECT_EQ(r.result.toInt(), 0);
    const QVariantList resp = r.args[1].toList();
    EXPECT_TRUE(resp[4].toBool());
    EXPECT_FALSE(resp[3].toString().isEmpty());
    EXPECT_TRUE(token.isEmpty());
}

TEST_P(ServerTest, EveryCallButLoginAndSetAppserverNeedsASession)
{
    // One token is empty and the other has the form of a real one, 32 hex digits, but was never
    // issued.
    for (const QByteArray& bad : {QByteArray(), QByteArray("00ff00ff00ff00ff00ff00ff00ff00ff")}) {
        QByteArray token = bad;
        EXPECT_NO_THROW(server->call(token, QStringLiteral("Set_Appserver"),
                                     {QStringLiteral("EMBEDDED"), database}));
        for (const char* method : {"AsignaEmpresa", "BuscarFechaServidor", "ActualizarSalidas",
                                   "Generic", "EjecutarSQL"}) {
            // Caught by hand instead of with EXPECT_THROW because the message matters: other
            // failures also raise EInvalidOperation, for example an unknown method. All the
            // methods get the same argument list, so the session has to be checked before the
            // arguments are looked at.
            try {
                server->call(token, QString::fromLatin1(method), {QVariantList{1}});
                ADD_FAILURE() << method << " ran without a session";
            } catch (const EInvalidOperation& e) {
                EXPECT_EQ(e.message(), QStringLiteral("Sesión no válida"));
            }
        }
        EXPECT_THROW(server->getRecords(bad, QStringLiteral("DtsPBeNives"),
                                        QStringLiteral("SELECT * FROM BE_NIVES"), {}),
                     EInvalidOperation);
        EXPECT_THROW(server->applyUpdates(bad, QStringLiteral("DtsPBeNives"), gradesDelta(), {}),
                     EInvalidOperation);
        EXPECT_THROW(server->execute(bad, QStringLiteral("DtsPBeNives"),
                                     QStringLiteral("DELETE FROM BE_NIVES"), {}),
                     EInvalidOperation);
    }
    // An ended session is no session.
    const QByteArray token = login(QStringLiteral("ADMIN"));
    // The read must work before the session ends; otherwise the refusal after endSession() would
    // prove nothing.
    EXPECT_NO_THROW(server->getRecords(token, QStringLiteral("DtsPBeNives"),
                                       QStringLiteral("SELECT * FROM BE_NIVES"), {}));
    server->endSession(token);
    EXPECT_THROW(server->getRecords(token, QStringLiteral("DtsPBeNives"),
                                    QStringLiteral("SELECT * FROM BE_NIVES"), {}),
                 EInvalidOperation);
}

TEST_P(ServerTest, GradesProviderAnswersTheGradesOfOneLevelWithoutTheLevelRow)
{
    const QByteArray token = login(QStringLiteral("CONSULTA"));
    // Whatever text the client sends, the provider runs its own statement.
    const DataPacket p =
        server->getRecords(token, QStringLiteral("DtsPBeDNive"),
                           QStringLiteral("SELECT * FROM BE_NIVES"), gradesOf(1, 2));
    const int code = p.indexOf(QStringLiteral("COD_GRAE"));
    QStringList codes;
    for (qsizetype r = 0; r < p.rowCount(); ++r)
        codes << p.value(r, code).toString();
    // Compares order as well as content. The level's own row, which has the code -1, must not
    // appear.
    EXPECT_EQ(codes, (QStringList{"01", "02", "03", "04", "05"}));
    EXPECT_EQ(server->getRecords(token, QStringLiteral("DtsPBeDNive"), QString(), gradesOf(2, 2))
                  .rowCount(),
              2);
    // A level without grades gives an empty packet, not an error.
    EXPECT_EQ(server->getRecords(token, QStringLiteral("DtsPBeDNive"), QString(), gradesOf(1, 12))
                  .rowCount(),
              0);
    // The level rows themselves come from the levels provider.
    EXPECT_EQ(server
                  ->getRecords(token, QStringLiteral("DtsPBeNives"),
                               QStringLiteral("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1') "
                                              "AND COD_EMPR = :E"),
                               {{QStringLiteral("E"), FieldType::SmallInt, 1}})
                  .rowCount(),
              4);
}

// The ad-hoc provider runs the client's own text, so it has to judge the statement itself. ADMIN
// is used on purpose: the refusals cannot be explained by missing rights.
TEST_P(ServerTest, ReadingProvidersRefuseWritesAndStackedStatements)
{
    const QByteArray token = login(QStringLiteral("ADMIN"));
    const qint64 before = count(token, QStringLiteral("1 = 1"));
    // The last case is a plain SELECT and is refused because of its table, so a check that only
    // tells reads from writes would not pass.
    for (const char* sql :
         {"SELECT 1; DELETE FROM BE_NIVES", "DELETE FROM BE_NIVES",
          "UPDATE BE_NIVES SET NOM_GRAE = 'x'", "SELECT * FROM orv_user_password"}) {
        EXPECT_THROW(
            server->getRecords(token, QStringLiteral("DtsPTemporal"), QString::fromLatin1(sql), {}),
            EDatabaseError)
            << sql;
    }
    // An exception alone would not show that nothing ran. In the stacked case the DELETE comes
    // second, so a late failure could still have emptied the table.
    EXPECT_EQ(count(token, QStringLiteral("1 = 1")), before);
    // The statement is valid here; the unknown provider name is what fails.
    EXPECT_THROW(
        server->getRecords(token, QStringLiteral("DtsNoExiste"), QStringLiteral("SELECT 1"), {}),
        EDatabaseError);
}

TEST_P(ServerTest, DateLiteralsInTheSessionFormatCompareAsDates)
{
    // The session format is the dd/mm/yyyy that the login response reports.
    const QByteArray token = login(QStringLiteral("ADMIN"));
    const qint64 all = count(token, QStringLiteral("COD_EMPR = 1"));
    // Without this the next comparison could hold as 0 == 0 and show nothing.
    ASSERT_GT(all, 0);
    EXPECT_EQ(count(token, QStringLiteral("COD_EMPR = 1 AND ACT_HORA >= '01/01/2000'")), all);
    EXPECT_EQ(count(token, QStringLiteral("COD_EMPR = 1 AND ACT_HORA < '01/01/2000'")), 0);
    // 14 cannot be a month, so the literal matches only when it is read day first. 01/01/2000
    // above reads the same either way.
    const DataPacket born = server->getRecords(
        token, QStringLiteral("DtsPTemporal"),
        QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE WHERE FEC_NACI = '14/03/1985'"), {});
    EXPECT_EQ(born.rowCount(), 1);
}

// One grade goes through its whole life: inserted, renamed and deleted, with a read between the
// steps.
TEST_P(ServerTest, AppliesInsertsModifiesAndDeletesWithTheProgramRights)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    Delta d = gradesDelta();
    d.rows = {insertRow(grade(1, 7, QStringLiteral("S3"), QStringLiteral("Semestre 3")))};
    ApplyResult r = server->applyUpdates(admin, QStringLiteral("DtsPBeDNive"), d, {});
    EXPECT_EQ(r.errorCount, 0);
    // The next change starts from the row as the table holds it, not from the values that were
    // sent, since the server may have put its own values in the audit columns.
    const QVariantList s3 = readGrade(admin, 1, 7, QStringLiteral("S3"));
    ASSERT_FALSE(s3.isEmpty());
    EXPECT_EQ(s3[6].toString(), QStringLiteral("Semestre 3"));

    d.rows = {modifyName(s3, QStringLiteral("Tercer semestre"))};
    r = server->applyUpdates(admin, QStringLiteral("DtsPBeDNive"), d, {});
    EXPECT_EQ(r.errorCount, 0);
    // Read again because the rename changed the row. Deleting with the older copy s3 would be a
    // conflict.
    const QVariantList renamed = readGrade(admin, 1, 7, QStringLiteral("S3"));
    EXPECT_EQ(renamed[6].toString(), QStringLiteral("Tercer semestre"));

    d.rows = {deleteRow(renamed)};
    r = server->applyUpdates(admin, QStringLiteral("DtsPBeDNive"), d, {});
    EXPECT_EQ(r.errorCount, 0);
    EXPECT_TRUE(readGrade(admin, 1, 7, QStringLiteral("S3")).isEmpty());
}

// A stamp written by another program with microseconds still names its row: the client holds
// it to the millisecond, and the old-value check compares at that precision.
TEST_P(ServerTest, AStampWrittenWithMicrosecondsStillMatchesItsRow)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    // The stamp ends in .678912 while the client's copy can only hold .678. It is written past the
    // server, on a separate connection, and before the row is read.
    openBackend(database)->connect()->exec(
        QStringLiteral("UPDATE BE_NIVES SET ACT_HORA = '2026-01-02 03:04:05.678912' WHERE "
                       "COD_EMPR = 1 AND COD_NIVE = 2 AND COD_GRAE = '01'"),
        {});
    Delta d = gradesDelta();
    const QVariantList before = readGrade(admin, 1, 2, QStringLiteral("01"));
    ASSERT_FALSE(before.isEmpty());
    d.rows = {modifyName(before, QStringLiteral("Primero bis"))};
    ApplyResult r = server->applyUpdates(admin, QStringLiteral("DtsPBeDNive"), d, {});
    // errors is empty when all went well, so the message is only taken from it when there is one.
    EXPECT_EQ(r.errorCount, 0) << (r.errors.isEmpty() ? std::string()
                                                      : r.errors[0].message.toStdString());
    EXPECT_EQ(readGrade(admin, 1, 2, QStringLiteral("01")).value(6).toString(), "Primero bis");

    // The stamp is written again so that the delete also meets a row with microseconds; the modify
    // above may have replaced it.
    openBackend(database)->connect()->exec(
        QStringLiteral("UPDATE BE_NIVES SET ACT_HORA = '2026-01-02 03:04:05.678912' WHERE "
                       "COD_EMPR = 1 AND COD_NIVE = 2 AND COD_GRAE = '01'"),
        {});
    d.rows = {deleteRow(readGrade(admin, 1, 2, QStringLiteral("01")))};
    r = server->applyUpdates(admin, QStringLiteral("DtsPBeDNive"), d, {});
    EXPECT_EQ(r.errorCount, 0);
    EXPECT_TRUE(readGrade(admin, 1, 2, QStringLiteral("01")).isEmpty());
}

TEST_P(ServerTest, ApplyWithoutTheRightIsRefusedRowByRow)
{
    // ADMIN reads the rows and CONSULTA sends the changes, so the old values are right and only
    // the rights can be the reason for the refusals.
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    const QByteArray consulta = login(QStringLiteral("CONSULTA"));
    const QVariantList first = readGrade(admin, 1, 2, QStringLiteral("01"));
    const QVariantList second = readGrade(admin, 1, 2, QStringLiteral("02"));
    Delta d = gradesDelta();
    // One change of each kind in a single change log. Missing rights are reported for each row in
    // the result, not as an exception for the call.
    d.rows = {insertRow(grade(1, 2, QStringLiteral("06"), QStringLiteral("Sexto"))),
              modifyName(first, QStringLiteral("Otro nombre")), deleteRow(second)};
    const ApplyResult r = server->applyUpdates(consulta, QStringLiteral("DtsPBeDNive"), d, {});
    ASSERT_EQ(r.errorCount, 3);
    EXPECT_EQ(r.errors[0].message, QStringLiteral("No tiene permiso para insertar registros"));
    EXPECT_EQ(r.errors[1].message, QStringLiteral("No tiene permiso para modificar registros"));
    EXPECT_EQ(r.errors[2].message, QStringLiteral("No tiene permiso para borrar registros"));
    // The row number is the zero-based position in the change log: the delete is the third change,
    // so 2.
    EXPECT_EQ(r.errors[2].row, 2);
    EXPECT_TRUE(readGrade(admin, 1, 2, QStringLiteral("06")).isEmpty());
    // The complete row is compared, audit columns included, so even a new stamp on it would be
    // noticed.
    EXPECT_EQ(readGrade(admin, 1, 2, QStringLiteral("01")), first);
    EXPECT_FALSE(readGrade(admin, 1, 2, QStringLiteral("02")).isEmpty());
    // execute() of a DELETE needs the delete right as well.
    EXPECT_THROW(server->execute(consulta, QStringLiteral("DtsPBeNives"),
                                 QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 2"), {}),
                 EInvalidOperation);
    // execute() answers the number of rows affected. Level 3 of company 2 has two grades, and the
    // condition leaves the level's own row in place.
    EXPECT_EQ(server->execute(admin, QStringLiteral("DtsPBeNives"),
                              QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 2 AND "
                                             "COD_NIVE = 3 AND COD_GRAE <> '-1'"),
                              {}),
              2);
    // The delete right is not enough: the table must also belong to the provider. The SELECT that
    // follows fails with the other exception type, EDatabaseError, so callers can tell the two
    // refusals apart.
    EXPECT_THROW(server->execute(admin, QStringLiteral("DtsPBeNives"),
                                 QStringLiteral("DELETE FROM GN_USUAR"), {}),
                 EInvalidOperation);
    EXPECT_THROW(
        server->execute(admin, QStringLiteral("DtsPBeNives"), QStringLiteral("SELECT 1"), {}),
        EDatabaseError);
}

TEST_P(ServerTest, AChangeMadeByAnotherUserIsAReconcileErrorWithTheCurrentRow)
{
    const QByteArray mine = login(QStringLiteral("ADMIN"));
    const QByteArray theirs = login(QStringLiteral("DIRECTOR"));
    // Both rows are read before the other session writes. Moving these reads below that apply
    // would make the copies current and remove the conflict.
    const QVariantList stale = readGrade(mine, 1, 4, QStringLiteral("06"));
    const QVariantList other = readGrade(mine, 1, 4, QStringLiteral("07"));
    ASSERT_FALSE(stale.isEmpty());

    Delta d = gradesDelta();
    d.rows = {modifyName(stale, QStringLiteral("Sexto B"))};
    // Asserted because the rest of the test needs this change to be in the table.
    ASSERT_EQ(server->applyUpdates(theirs, QStringLiteral("DtsPBeDNive"), d, {}).errorCount, 0);

    // My modify and delete of the same row were read before the change: both conflict, the
    // unrelated row in the same change log is still applied.
    d.rows = {modifyName(stale, QStringLiteral("Sexto A")), deleteRow(stale),
              modifyName(other, QStringLiteral("Séptimo A"))};
    const ApplyResult r = server->applyUpdates(mine, QStringLiteral("DtsPBeDNive"), d, {});
    ASSERT_EQ(r.errorCount, 2);
    // The conflicting changes are the first two of three, so the error index and the row number
    // are both i. The third change is applied and has no error.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(r.errors[i].row, i);
        EXPECT_EQ(r.errors[i].message,
                  QStringLiteral("Registro no encontrado o modificado por otro usuario"));
        // On a conflict the error carries all seven columns as they are now, in the order of the
        // change log's fields, with the other user's name in position 6.
        ASSERT_EQ(r.errors[i].currentValues.size(), 7);
        EXPECT_EQ(r.errors[i].currentValues[6].toString(), QStringLiteral("Sexto B"));
    }
    EXPECT_EQ(readGrade(mine, 1, 4, QStringLiteral("06"))[6].toString(), QStringLiteral("Sexto B"));
    EXPECT_EQ(readGrade(mine, 1, 4, QStringLiteral("07"))[6].toString(),
              QStringLiteral("Séptimo A"));

    // A row deleted meanwhile: conflict with no current row.
    d.rows = {deleteRow(readGrade(mine, 1, 4, QStringLiteral("08")))};
    ASSERT_EQ(server->applyUpdates(theirs, QStringLiteral("DtsPBeDNive"), d, {}).errorCount, 0);
    const ApplyResult gone = server->applyUpdates(mine, QStringLiteral("DtsPBeDNive"), d, {});
    ASSERT_EQ(gone.errorCount, 1);
    EXPECT_TRUE(gone.errors[0].currentValues.isEmpty());
}

TEST_P(ServerTest, ARowTheDatabaseRefusesCarriesItsMessageAndTheOthersApply)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    Delta d = gradesDelta();
    // Company 1, level 2 already has code 01, so the first insert breaks the key and the second is
    // good. On PostgreSQL a failed statement aborts its transaction unless it is isolated, for
    // example by a savepoint, so the second row also checks that the failure is contained.
    d.rows = {insertRow(grade(1, 2, QStringLiteral("01"), QStringLiteral("Duplicado"))),
              insertRow(grade(1, 2, QStringLiteral("06"), QStringLiteral("Sexto")))};
    const ApplyResult r = server->applyUpdates(admin, QStringLiteral("DtsPBeDNive"), d, {});
    ASSERT_EQ(r.errorCount, 1);
    EXPECT_EQ(r.errors[0].row, 0);
    // Only checked for being present, because the text comes from the database and differs between
    // engines.
    EXPECT_FALSE(r.errors[0].message.isEmpty());
    // For a refused insert the current values are those of the row already holding the key, so the
    // name is the stored one and not Duplicado.
    EXPECT_EQ(r.errors[0].currentValues[6].toString(), QStringLiteral("Primero"));
    EXPECT_FALSE(readGrade(admin, 1, 2, QStringLiteral("06")).isEmpty());
}

TEST_P(ServerTest, ARepeatedIdempotencyKeyReplaysTheStoredResult)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    Delta d = gradesDelta();
    // One good insert and one duplicate, so the stored answer holds an error and the replay has
    // something to reproduce.
    d.rows = {insertRow(grade(1, 2, QStringLiteral("06"), QStringLiteral("Sexto"))),
              insertRow(grade(1, 2, QStringLiteral("01"), QStringLiteral("Duplicado")))};
    const QByteArray key("3f1c6a7e-0d52-4b8e-9a51-1f7b2c9d0e11");
    const ApplyResult first = server->applyUpdates(admin, QStringLiteral("DtsPBeDNive"), d, key);
    EXPECT_FALSE(first.replayed);
    ASSERT_EQ(first.errorCount, 1);
    const qint64 rows = count(admin, QStringLiteral("COD_EMPR = 1"));

    // Applied afresh, the first row would now be a duplicate too and errorCount would be 2.
    // Getting 1 again, with replayed set and the row count unchanged, shows that nothing was run.
    const ApplyResult again = server->applyUpdates(admin, QStringLiteral("DtsPBeDNive"), d, key);
    EXPECT_TRUE(again.replayed);
    ASSERT_EQ(again.errorCount, 1); // the stored answer, not a duplicate of row 0
    EXPECT_EQ(again.errors[0].row, first.errors[0].row);
    EXPECT_EQ(again.errors[0].message, first.errors[0].message);
    EXPECT_EQ(again.errors[0].currentValues, first.errors[0].currentValues);
    EXPECT_EQ(count(admin, QStringLiteral("COD_EMPR = 1")), rows);

    // A new key applies again; another user cannot use mine.
    d.rows = {insertRow(grade(1, 2, QStringLiteral("07"), QStringLiteral("Séptimo")))};
    EXPECT_FALSE(server->applyUpdates(admin, QStringLiteral("DtsPBeDNive"), d, "k2").replayed);
    // The key belongs to the user who first used it: the same key from another user is an
    // exception, neither a replay nor a new apply.
    EXPECT_THROW(server->applyUpdates(login(QStringLiteral("DIRECTOR")),
                                      QStringLiteral("DtsPBeDNive"), d, key),
                 EInvalidOperation);
}

// Keys are bytes: keys that differ only in bytes that are no UTF-8 text, or a text key and the
// bytes of its stored form, are different applies; each replays its own result.
TEST_P(ServerTest, IdempotencyKeysAreTheirBytes)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    // 100 equal bytes, whose partner below differs only in the last one. Keys that were cut short,
    // or decoded with a replacement character for bad bytes, would become the same.
    const QByteArray longKey(100, '\xfe');
    // In the first pair the leading bytes 0x80 and 0x81 are not valid UTF-8 on their own. In the
    // next two pairs one key is the four characters of an escape and the other is the single byte
    // that the escape would denote, so storing keys as unmarked escaped text would mix them up.
    const std::vector<std::pair<QByteArray, QByteArray>> pairs = {
        {QByteArray("\x80\x01\xc3", 3), QByteArray("\x81\x01\xc3", 3)},
        {QByteArray("\\x41"), QByteArray("A")},
        {QByteArray("\\x80"), QByteArray("\x80", 1)},
        {longKey, longKey.left(99) + '\xfd'},
    };
    int n = 0;
    for (const auto& [a, b] : pairs) {
        Delta d = gradesDelta();
        QList<QString> codes;
        for (const QByteArray& key : {a, b}) {
            // n runs on across the pairs, giving K1 to K8. No insert can hit an existing code, so
            // a missing row can only mean that its key was taken for an earlier one.
            const QString code = QStringLiteral("K%1").arg(++n);
            codes << code;
            d.rows = {insertRow(grade(2, 5, code, QStringLiteral("Clave")))};
            const ApplyResult r =
                server->applyUpdates(admin, QStringLiteral("DtsPBeDNive"), d, key);
            EXPECT_FALSE(r.replayed) << key.toHex().constData();
            EXPECT_FALSE(readGrade(admin, 2, 5, code).isEmpty()) << key.toHex().constData();
        }
        // A retry of the first key, with its own change log, applies nothing.
        d.rows = {insertRow(grade(2, 5, codes[0], QStringLiteral("Clave")))};
        EXPECT_TRUE(server->applyUpdates(admin, QStringLiteral("DtsPBeDNive"), d, a).replayed);
    }
    // Four pairs with two applied keys each make 8 rows. The level is empty at the start, and the
    // retries add nothing.
    EXPECT_EQ(count(admin, QStringLiteral("COD_EMPR = 2 AND COD_NIVE = 5")),
              2 * qint64(pairs.size()));
}

// The stored result is the one the apply answered, also when rows missed their match or were
// refused by the rights: the replay carries the same errors and changes nothing.
TEST_P(ServerTest, AReplayAnswersTheConflictsOfTheApply)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    const QByteArray director = login(QStringLiteral("DIRECTOR"));
    const QVariantList stale = readGrade(admin, 1, 4, QStringLiteral("06"));
    ASSERT_FALSE(stale.isEmpty());
    Delta d = gradesDelta();
    // The other user's rename is what makes the copy in stale out of date.
    d.rows = {modifyName(stale, QStringLiteral("Sexto B"))};
    ASSERT_EQ(server->applyUpdates(director, QStringLiteral("DtsPBeDNive"), d, {}).errorCount, 0);

    // The conflict sits between an insert and a modify that both go through, so its row number is
    // 1 and the stored answer describes a partly applied change log.
    d.rows = {insertRow(grade(1, 4, QStringLiteral("20"), QStringLiteral("Vigésimo"))),
              modifyName(stale, QStringLiteral("Sexto A")),
              modifyName(readGrade(admin, 1, 4, QStringLiteral("07")), QStringLiteral("Siete"))};
    const QByteArray key("conflicto-1");
    const ApplyResult first = server->applyUpdates(admin, QStringLiteral("DtsPBeDNive"), d, key);
    ASSERT_EQ(first.errorCount, 1);
    EXPECT_EQ(first.errors[0].row, 1);
    EXPECT_EQ(first.errors[0].currentValues.value(6).toString(), QStringLiteral("Sexto B"));
    EXPECT_EQ(readGrade(admin, 1, 4, QStringLiteral("07")).value(6).toString(),
              QStringLiteral("Siete"));

    // Put the row back as the stale copy has it: a fresh apply would now go through.
    d.rows = {modifyName(readGrade(admin, 1, 4, QStringLiteral("06")), stale[6].toString())};
    ASSERT_EQ(server->applyUpdates(director, QStringLiteral("DtsPBeDNive"), d, {}).errorCount, 0);
    const qint64 rows = count(admin, QStringLiteral("COD_EMPR = 1"));
    // The insert of code 20 is already in the table, so a real second run would report row 0 as a
    // duplicate. The replay must report only row 1, as the first answer did.
    d.rows = {insertRow(grade(1, 4, QStringLiteral("20"), QStringLiteral("Vigésimo"))),
              modifyName(stale, QStringLiteral("Sexto A")),
              modifyName(readGrade(admin, 1, 4, QStringLiteral("07")), QStringLiteral("Siete"))};
    const ApplyResult again = server->applyUpdates(admin, QStringLiteral("DtsPBeDNive"), d, key);
    EXPECT_TRUE(again.replayed);
    ASSERT_EQ(again.errorCount, 1);
    EXPECT_EQ(again.errors[0].row, 1);
    // The table no longer holds Sexto B, so these values can only come from the stored result.
    EXPECT_EQ(again.errors[0].currentValues, first.errors[0].currentValues);
    // The row's data as the stale copy has it (its audit columns are the last change's).
    EXPECT_EQ(readGrade(admin, 1, 4, QStringLiteral("06")).mid(3), stale.mid(3));
    EXPECT_EQ(count(admin, QStringLiteral("COD_EMPR = 1")), rows);

    // Rows the rights refuse are part of the stored answer too.
    const QByteArray consulta = login(QStringLiteral("CONSULTA"));
    d.rows = {insertRow(grade(1, 4, QStringLiteral("21"), QStringLiteral("Otro")))};
    const ApplyResult refused =
        server->applyUpdates(consulta, QStringLiteral("DtsPBeDNive"), d, "consulta-1");
    const ApplyResult replay =
        server->applyUpdates(consulta, QStringLiteral("DtsPBeDNive"), d, "consulta-1");
    EXPECT_TRUE(replay.replayed);
    ASSERT_EQ(replay.errorCount, 1);
    // value(0) is used for the first answer because its error count was not asserted; an empty
    // list then gives a failed comparison and not an index past the end.
    EXPECT_EQ(replay.errors[0].message, refused.errors.value(0).message);
}

// Calls with the same key at the same moment (a retry while the first is still running): one
// applies, the others answer its result.
TEST_P(ServerTest, TheSameKeyAtOnceAppliesOnce)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    constexpr int kCalls = 4;
    // Shared by the threads, hence atomic. The lambdas capture them by reference, which holds
    // because all threads are joined before the function ends.
    std::atomic<int> ready{0}, applied{0}, failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kCalls; ++i) {
        threads.emplace_back([&] {
            Delta d = gradesDelta();
            d.rows = {insertRow(grade(2, 5, QStringLiteral("UNA"), QStringLiteral("Una vez")))};
            // A simple start line: each thread reports in and spins until all four are there, so
            // that the calls overlap. Without it the first call could finish before the last
            // thread starts, and the test would only cover a later retry.
            ++ready;
            while (ready < kCalls)
                std::this_thread::yield();
            try {
                const ApplyResult r =
                    server->applyUpdates(admin, QStringLiteral("DtsPBeDNive"), d, "a-la-vez");
                // If two calls really applied, the second insert would be a duplicate and come
                // back with an error, which is counted here.
                if (r.errorCount != 0)
                    ++failures;
                if (!r.replayed)
                    ++applied;
            } catch (...) {
                ++failures;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(applied.load(), 1);
    EXPECT_EQ(count(admin, QStringLiteral("COD_EMPR = 2 AND COD_GRAE = 'UNA'")), 1);
}

// A stored apply result under `key`, `age` seconds old.
static void storeApplyResult(SqlConnection& c, const QString& key, qint64 age)
{
    // Written straight into the log table because an apply through the server would get the
    // present time. The tests that use it read only the key back, so the result column does not
    // matter to them.
    c.exec(
        QStringLiteral("INSERT INTO orv_apply_log (apply_key, cod_usua, result, act_hora) "
                       "VALUES (:K, 'ADMIN', '', :T)"),
        {{QStringLiteral("K"), FieldType::String, key},
         {QStringLiteral("T"), FieldType::DateTime, QDateTime::currentDateTime().addSecs(-age)}});
}

TEST_P(ServerTest, OpeningTheServerForgetsOnlyOldStoredApplies)
{
    auto c = openBackend(database)->connect();
    // 30 * 86400 seconds is 30 days and 3600 is one hour, so the default keeping time must lie
    // between the two.
    storeApplyResult(*c, QStringLiteral("viejo"), 30 * 86400);
    storeApplyResult(*c, QStringLiteral("reciente"), 3600);
    ServerConfig config;
    config.database = database;
    // The returned server is not kept, so the old entry must be gone by the end of this statement;
    // a later periodic run cannot help.
    Server::open(config);
    const DataPacket left = c->queryAll(QStringLiteral("SELECT apply_key FROM orv_apply_log"), {});
    ASSERT_EQ(left.rowCount(), 1);
    EXPECT_EQ(left.value(0, 0).toString(), QStringLiteral("reciente"));
}

// A daemon runs for months: the old results go while it runs too, not only when it starts.
TEST_P(ServerTest, ARunningServerForgetsOldStoredAppliesNowAndThen)
{
    ServerConfig config;
    config.database = database;
    // One hour lies between the ages used below, 2 * 3600 seconds and 60 seconds. The short
    // interval lets the removal happen while the test waits.
    config.applyLogKeep = std::chrono::hours(1);
    config.applyLogPruneEvery = std::chrono::milliseconds(50);
    // Opened before the entries are written, so the clean-up at opening cannot be what removes
    // them. The result is kept in a variable so that the server goes on running during the wait.
    const auto running = Server::open(config);
    auto c = openBackend(database)->connect();
    storeApplyResult(*c, QStringLiteral("viejo"), 2 * 3600);
    storeApplyResult(*c, QStringLiteral("reciente"), 60);
    const auto keys = [&] {
        QStringList out;
        const DataPacket p = c->queryAll(
            QStringLiteral("SELECT apply_key FROM orv_apply_log ORDER BY apply_key"), {});
        for (qsizetype i = 0; i < p.rowCount(); ++i)
            out << p.value(i, 0).toString();
        return out;
    };
    // The wait ends as soon as the old key is gone and gives up after ten seconds; in that case
    // the comparison below fails and the test does not hang. steady_clock is used because changes
    // to the system time do not move it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (keys().contains(QStringLiteral("viejo")) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Compares the complete list, so losing the recent entry fails as much as keeping the old one.
    EXPECT_EQ(keys(), QStringList{QStringLiteral("reciente")});
}

TEST_P(ServerTest, ProvidersWriteOnlyTheirTables)
{
    const QByteArray consulta = login(QStringLiteral("CONSULTA"));
    Delta wrong = gradesDelta();
    // A table that does not fit the provider makes the whole call throw. That differs from missing
    // rights, which come back as row errors, so CONSULTA can be used here without confusing the
    // two.
    wrong.tableName = QStringLiteral("GN_USUAR");
    EXPECT_THROW(server->applyUpdates(consulta, QStringLiteral("DtsPBeNives"), wrong, {}),
                 EInvalidOperation);
    EXPECT_THROW(server->applyUpdates(consulta, QStringLiteral("DtsPGnEmpre"), gradesDelta(), {}),
                 EInvalidOperation);

    // The audit log takes the entries a workstation writes before its changes from any
    // session, through the ad-hoc provider, and stores none of them: the server writes its own.
    Delta log;
    log.tableName = QStringLiteral("GN_LOGBO");
    log.fields = {{QStringLiteral("LOG_TIPO"), FieldType::String, 1},
                  {QStringLiteral("LOG_USUA"), FieldType::String, 8},
                  {QStringLiteral("LOG_FECH"), FieldType::DateTime},
                  {QStringLiteral("LOG_TABL"), FieldType::String, 30},
                  {QStringLiteral("LOG_REGI"), FieldType::Memo}};
    const QVariantList entry{QStringLiteral("D"), QStringLiteral("CONSULTA"),
                             QDateTime::currentDateTime(), QStringLiteral("BE_NIVES"),
                             QStringLiteral(" DELETE \r\nBE_NIVES WHERE 1=0\r\n")};
    // CONSULTA may not insert grades, yet this insert must come back without an error, because a
    // workstation sends such entries whoever is logged in.
    log.rows = {insertRow(entry)};
    EXPECT_EQ(server->applyUpdates(consulta, QStringLiteral("DtsPTemporal"), log, {}).errorCount,
              0);
    // Only inserts are accepted for this table; a delete of the same entry throws.
    log.rows = {deleteRow(entry)};
    EXPECT_THROW(server->applyUpdates(consulta, QStringLiteral("DtsPTemporal"), log, {}),
                 EInvalidOperation);
    std::unique_ptr<SqlConnection> c = openBackend(database)->connect();
    // The insert was answered with no error, so only a look at the table shows that the entry was
    // dropped.
    EXPECT_EQ(c->queryAll(QStringLiteral("SELECT * FROM GN_LOGBO"), {}).rowCount(), 0);
}

TEST_P(ServerTest, EjecutarSqlRunsGroupStatementsWithTheGroupRights)
{
    const QByteArray director = login(QStringLiteral("DIRECTOR"));
    const QByteArray consulta = login(QStringLiteral("CONSULTA"));
    // Neither SQLite nor PostgreSQL accepts DELETE without FROM, so the server has to put the
    // statement into a form the engine knows. The leading blank and the line breaks belong to what
    // it must be able to read.
    const QString del = QStringLiteral(
        " DELETE \r\nBE_NIVES WHERE COD_EMPR = 2 AND COD_NIVE = 8 AND COD_GRAE <> '-1'\r\n");

    // call() takes a token it can change, so the constant one is copied first.
    QByteArray t = consulta;
    MethodResult r =
        server->call(t, QStringLiteral("EjecutarSQL"), {QVariantList{del}, QVariant(), QString()});
    // A missing right is reported as result 1 with a text in args[2]; nothing is thrown, unlike in
    // execute().
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_EQ(r.args[2].toString(), QStringLiteral("Usuario No Tiene Permiso De Borrado"));

    // Company 2 wants the reason of its group changes.
    const QString reason = QStringLiteral("Depuración de grados");
    t = director;
    // The list is positional: the statement first, the three bound values in 1 to 3 and the reason
    // in 5. A delete binds nothing, but the empty places must stay so that the reason keeps its
    // position.
    r = server->call(t, QStringLiteral("EjecutarSQL"),
                     {QVariantList{del, QVariant(), QVariant(), QVariant(), QVariant(), reason},
                      QVariant(), QString()});
    EXPECT_EQ(r.result.toInt(), 0) << r.args[2].toString().toStdString();
    // args[1] is the number of rows affected: two grades. The one row left in the level is its own
    // row, which the condition excludes.
    EXPECT_EQ(r.args[1].toLongLong(), 2);
    EXPECT_EQ(count(director, QStringLiteral("COD_EMPR = 2 AND COD_NIVE = 8")), 1);

    // The update stamps the session's user whatever the caller sends.
    const QString upd = QStringLiteral(
        "Update BE_NIVES set  NOM_GRAE = 'X', ACT_USUA = :PST_COD_USUA, ACT_HORA = :PDT_ACT_HORA, "
        "ACT_ESTA = :PST_ACT_ESTA WHERE (COD_GRAE <> '-1') AND COD_EMPR = 2 AND COD_NIVE = 2");
    const QDateTime when(QDate(2024, 6, 1), QTime(12, 0));
    // The caller names OTRO as the user, but the rows must end up with DIRECTOR, the session's
    // user. The state M is taken from the caller as sent.
    r = server->call(
        t, QStringLiteral("EjecutarSQL"),
        {QVariantList{upd, QStringLiteral("OTRO"), when, QStringLiteral("M"), QVariant(), reason},
         QVariant(), QString()});
    EXPECT_EQ(r.result.toInt(), 0) << r.args[2].toString().toStdString();
    EXPECT_EQ(count(director, QStringLiteral("COD_EMPR = 2 AND COD_NIVE = 2 AND NOM_GRAE = 'X' "
                                             "AND ACT_USUA = 'DIRECTOR' AND ACT_ESTA = 'M'")),
              2);

    // Not a group statement, or not on the program's tables, or a failing one: result 1.
    for (const QString& bad :
         {QStringLiteral("SELECT * FROM BE_NIVES"), QStringLiteral("DELETE FROM GN_LOGBO"),
          QStringLiteral("DELETE BE_NIVES WHERE NO_EXISTE = 1"),
          QStringLiteral("DELETE BE_NIVES WHERE 1 = 1; DELETE FROM GN_USUAR")}) {
        r = server->call(t, QStringLiteral("EjecutarSQL"),
                         {QVariantList{bad}, QVariant(), QString()});
        EXPECT_EQ(r.result.toInt(), 1) << bad.toStdString();
        EXPECT_FALSE(r.args[2].toString().isEmpty());
    }
    // The last case starts with a delete of all rows, so rows still being there shows that its
    // first half did not run either.
    EXPECT_GT(count(director, QStringLiteral("1 = 1")), 0);
}

TEST_P(ServerTest, GenericCallsTheRegisteredRemoteFunctions)
{
    QByteArray t = login(QStringLiteral("CONSULTA"));
    // Puts the function name and its arguments into the one list that Generic expects, with an
    // empty second place for the answer.
    const auto generic = [&](const QVariantList& in) {
        return server->call(t, QStringLiteral("Generic"), {in, QVariant()});
    };
    MethodResult r = generic({QStringLiteral("FechaServidor")});
    EXPECT_EQ(r.result.toInt(), 0);
    QVariantList out = r.args[1].toList();
    // A successful call answers two values, an empty error text and then the result. A failed one
    // answers the text alone, as the cases at the end check.
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].toString(), QString());
    // Allows a minute in either direction, since the two times are taken at different moments.
    EXPECT_LT(qAbs(out[1].toDateTime().secsTo(QDateTime::currentDateTime())), 60);

    r = generic({QStringLiteral("ExisteRegistro"), QStringLiteral("BE_NIVES"),
                 QStringLiteral("COD_EMPR"), 1, QStringLiteral("COD_NIVE"), 2});
    EXPECT_EQ(r.result.toInt(), 0);
    EXPECT_TRUE(r.args[1].toList().value(1).toBool());
    // The column and value pairs may also come as one nested list. Level 12 does not exist, so the
    // answer is false while the call itself succeeds.
    r = generic({QStringLiteral("ExisteRegistro"), QStringLiteral("BE_NIVES"),
                 QVariantList{QStringLiteral("COD_EMPR"), 1, QStringLiteral("COD_NIVE"), 12}});
    EXPECT_FALSE(r.args[1].toList().value(1).toBool());

    // In turn: a column name that carries a condition, a table that is not open to this function,
    // an unknown function and an empty list. None may throw; each has to come back as result 1
    // with a text.
    for (const QVariantList& bad :
         {QVariantList{QStringLiteral("ExisteRegistro"), QStringLiteral("BE_NIVES"),
                       QStringLiteral("1=1 OR COD_EMPR"), 1},
          QVariantList{QStringLiteral("ExisteRegistro"), QStringLiteral("orv_user_password"),
                       QStringLiteral("cod_usua"), QStringLiteral("ADMIN")},
          QVariantList{QStringLiteral("NoExiste")}, QVariantList{}}) {
        r = generic(bad);
        EXPECT_EQ(r.result.toInt(), 1);
        out = r.args[1].toList();
        ASSERT_EQ(out.size(), 1);
        EXPECT_FALSE(out[0].toString().isEmpty());
    }
}

TEST_P(ServerTest, CompanyAndExitMethods)
{
    QByteArray t = login(QStringLiteral("CONSULTA"));
    // Company 2 is in the user's company list and 0 is accepted as well, while the unlisted 99
    // throws.
    EXPECT_NO_THROW(server->call(t, QStringLiteral("AsignaEmpresa"), {QVariantList{2}}));
    EXPECT_NO_THROW(server->call(t, QStringLiteral("AsignaEmpresa"), {QVariantList{0}}));
    EXPECT_THROW(server->call(t, QStringLiteral("AsignaEmpresa"), {QVariantList{99}}),
                 EInvalidOperation);
    const MethodResult now = server->call(t, QStringLiteral("BuscarFechaServidor"), {});
    EXPECT_EQ(now.result.typeId(), QMetaType::QDateTime);

    // Only the program name is sent; the user in the stored row has to come from the session.
    server->call(t, QStringLiteral("ActualizarSalidas"), {QStringLiteral("QBeNives")});
    auto c = openBackend(database)->connect();
    const DataPacket exits =
        c->queryAll(QStringLiteral("SELECT cod_usua, cod_prog FROM orv_program_exit"), {});
    ASSERT_EQ(exits.rowCount(), 1);
    EXPECT_EQ(exits.value(0, 0).toString(), QStringLiteral("CONSULTA"));
    EXPECT_EQ(exits.value(0, 1).toString(), QStringLiteral("QBeNives"));
    EXPECT_THROW(server->call(t, QStringLiteral("NoExiste"), {}), EInvalidOperation);
}

TEST_P(ServerTest, SessionsWorkFromSeveralThreadsAtOnce)
{
    // Four sessions for two users, so two sessions of the same user are at work together as well.
    QList<QByteArray> tokens;
    for (const char* u : {"ADMIN", "DIRECTOR", "ADMIN", "DIRECTOR"})
        tokens << login(QString::fromLatin1(u));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < tokens.size(); ++i) {
        // i is captured by value because the loop goes on changing it while the thread runs; the
        // rest is shared by reference until the joins.
        threads.emplace_back([&, i] {
            try {
                for (int n = 0; n < 20; ++n) {
                    Delta d = gradesDelta();
                    // Thread and round make both the code and the key unique, such as T2-13 with
                    // k-2-13. No insert is a duplicate and no key repeats, so any error comes from
                    // running at the same time.
                    d.rows = {insertRow(grade(2, 5, QStringLiteral("T%1-%2").arg(i).arg(n),
                                              QStringLiteral("Hilo")))};
                    if (server
                            ->applyUpdates(tokens[i], QStringLiteral("DtsPBeDNive"), d,
                                           QStringLiteral("k-%1-%2").arg(i).arg(n).toLatin1())
                            .errorCount != 0)
                        ++failures;
                    // A read follows each write, so reads and writes of the same level overlap
                    // between the threads.
                    server->getRecords(tokens[i], QStringLiteral("DtsPBeDNive"), QString(),
                                       gradesOf(2, 5));
                }
            } catch (...) {
                ++failures;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // Four threads with 20 inserts each into a level that starts empty make 80 rows.
    EXPECT_EQ(count(tokens[0], QStringLiteral("COD_EMPR = 2 AND COD_NIVE = 5")), 80);
}

// Runs the tests of the suite once for each engine. GoogleTest expands this when it is
// initialised, so the test defined below is included although it comes later in the source.
INSTANTIATE_TEST_SUITE_P(Engines, ServerTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

} // namespace

// A saved grade keeps its level and company, whatever a client sends: only a new row chooses
// them (the screen offers no such change; a forged change log is refused on the server).
TEST_P(ServerTest, ASavedGradeDoesNotMoveToAnotherLevelOrCompany)
{
    const QByteArray token = login(QStringLiteral("ADMIN"));
    ASSERT_EQ(server
                  ->applyUpdates(token, QStringLiteral("DtsPBeDNive"),
                                 orv::testsupport::newGradeDelta(1, 1, QStringLiteral("MV"),
                                                                 QStringLiteral("Movible")),
                                 {})
                  .errorCount,
              0);
    // The row as it was sent, used both as the old values and as the base of the forged ones.
    const QVariantList saved =
        orv::testsupport::gradeInsert(1, 1, QStringLiteral("MV"), QStringLiteral("Movible"))
            .newValues;
    // Column 4 is the level and column 3 the company. Each turn tries to move the grade from 1 to
    // 2 in just one of them.
    for (const auto& [column, value] : {std::pair{4, QVariant(2)}, std::pair{3, QVariant(2)}}) {
        SCOPED_TRACE(column);
        orv::transport::Delta move = gradesDelta();
        QVariantList moved = saved;
        moved[column] = value;
        // Only the column being moved is flagged, so the change is a well-formed modify and the
        // refusal is due to that column alone.
        QList<bool> changed(moved.size(), false);
        changed[column] = true;
        move.rows.push_back({orv::transport::UpdateKind::Modify, saved, moved, changed});
        const ApplyResult r = server->applyUpdates(token, QStringLiteral("DtsPBeDNive"), move, {});
        ASSERT_EQ(r.errorCount, 1);
        // Only the beginning is compared, as the text is expected to go on differently for the two
        // columns. It also differs from the conflict message, so a mere mismatch of old values
        // would not pass.
        EXPECT_TRUE(r.errors[0].message.startsWith(u"Un registro guardado no cambia de "))
            << r.errors[0].message.toStdString();
    }
    // Searches by code alone, without company or level, so the grade would be found wherever it
    // had been moved to, and a second copy would show up in the row count.
    const DataPacket still = server->getRecords(
        token, QStringLiteral("DtsPTemporal"),
        QStringLiteral("SELECT COD_EMPR, COD_NIVE FROM BE_NIVES WHERE COD_GRAE = 'MV'"), {});
    ASSERT_EQ(still.rowCount(), 1);
    EXPECT_EQ(still.value(0, 0).toInt(), 1);
    EXPECT_EQ(still.value(0, 1).toInt(), 1);
}
