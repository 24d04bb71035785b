// The preview of a group statement (VistaPreviaSQL) and the reasons a company may require for
// deletes and group statements, on both engines.
#include "ServerFixture.h"

#include "appserver/ChangeReasons.h"
#include "appserver/GroupStatements.h"
#include "appserver/Rights.h"
#include "appserver/SqlBackend.h"
#include "appserver/StatementText.h"
#include "transport/DataPacket.h"

#include <QDateTime>

namespace orv::appserver::test {
namespace {

using transport::DataPacket;
using transport::Delta;
using transport::DeltaRow;
using transport::FieldType;
using transport::MethodResult;
using transport::UpdateKind;

// Names no company, so the rows it reaches depend on the user's companies, or on a condition that
// a test appends. COD_GRAE <> '-1' spares the level's own row, and the named parameters are left
// for the server to fill.
const QString kRename = QStringLiteral(
    "Update BE_NIVES set  NOM_GRAE = 'Renombrado', ACT_USUA = :PST_COD_USUA, ACT_HORA = "
    ":PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA WHERE COD_NIVE = 2 AND COD_GRAE <> '-1'");
const QString kDeleteGrades =
    QStringLiteral("DELETE FROM BE_NIVES WHERE COD_NIVE = 2 AND COD_GRAE <> '-1'");

// Lays out the input shared by VistaPreviaSQL and EjecutarSQL: the statement, three null parameter
// values, the log entry (kind, table, text) and the reason. The entry's table is derived from the
// statement itself because an entry that does not match its statement is refused, which would hide
// the outcome a test is after.
QVariantList groupInput(const QString& sql, const QString& kind, const QString& reason = {})
{
    return {sql,
            QVariant(),
            QVariant(),
            QVariant(),
            QVariantList{kind, targetTable(withDeleteFrom(sql)), sql},
            reason};
}

// Shared helpers for both engines. Calls under test go through the server with a session token,
// while checks of stored rows use a direct connection, so a session's rights and companies cannot
// narrow what the checks see.
class GroupPreview : public ServerFixture
{
protected:
    // Works on a copy of the token, so the caller's stays as it was. In the result, args[1]
    // carries the answer and args[2] the error text, which is why the tests print args[2] when a
    // call fails.
    MethodResult call(const QByteArray& token, const char* method, const QVariantList& input)
    {
        QByteArray t = token;
        return server->call(t, QString::fromLatin1(method), {input, QVariant(), QString()});
    }
    // Creates the user and returns the token of a new session. Each letter of rights grants (S) or
    // denies (N) one right by its position; for example, SSSNSSSSS, with N in fourth place, is
    // refused any query. EXPECT rather than ASSERT, since a function that returns a value cannot
    // use ASSERT.
    QByteArray user(const char* code, const char* companies, const char* rights)
    {
        EXPECT_EQ(commandUser(database, QString::fromLatin1(code), "C", 1,
                              QString::fromLatin1(companies), QString::fromLatin1(rights),
                              kDemoPassword),
                  0);
        return login(QString::fromLatin1(code));
    }
    // Every row of level 2 of both companies, as the server's own statement reads them.
    DataPacket levelTwo()
    {
        // The tests index these columns by number: 0 is the company, 2 the grade, 3 the name and 4
        // the stamping user. The fixed ORDER BY lets two snapshots be compared whole. The '-1'
        // rows are included, so the demo data gives 9 rows: five grades and a level row in company
        // 1, two grades and a level row in company 2.
        return openBackend(database)->connect()->queryAll(
            QStringLiteral("SELECT COD_EMPR, COD_NIVE, COD_GRAE, NOM_GRAE, ACT_USUA, ACT_ESTA FROM "
                           "BE_NIVES WHERE COD_NIVE = 2 ORDER BY COD_EMPR, COD_GRAE"),
            {});
    }
    qint64 logEntries()
    {
        return openBackend(database)
            ->connect()
            ->queryAll(QStringLiteral("SELECT COUNT(*) FROM GN_LOGBO"), {})
            .value(0, 0)
            .toLongLong();
    }
    // Pulls one column out of a preview. preview[3] holds the column names and preview[4] the
    // rows, each a pair of value lists: side 0 is before, side 1 after. An unknown name gives
    // index -1, for which value() yields an invalid QVariant instead of failing, so a misspelt
    // column shows up as a mismatch.
    static QVariantList column(const QVariantList& preview, int side, const QString& name)
    {
        const int at = int(preview[3].toList().indexOf(name));
        QVariantList out;
        for (const QVariant& row : preview[4].toList())
            out << row.toList()[side].toList().value(at);
        return out;
    }
};

TEST_P(GroupPreview, UpdatePreviewIsWhatTheRunDoesAndChangesNothing)
{
    // A user of company 1 only, while kRename matches grades of both companies, so the narrowing
    // to the user's companies has something to leave out.
    const QByteArray solo = user("SOLO1", "1", "SSSSSSSSS");
    const DataPacket before = levelTwo();

    const MethodResult p = call(solo, "VistaPreviaSQL", groupInput(kRename, "E"));
    ASSERT_EQ(p.result.toInt(), 0) << p.args[2].toString().toStdString();
    const QVariantList preview = p.args[1].toList();
    EXPECT_EQ(preview[0].toString(), "E");
    EXPECT_EQ(preview[1].toLongLong(), 5) << "the five grades of level 2 of company 1";
    EXPECT_EQ(preview[2].toLongLong(), 2) << "company 2's two grades are left out, unread";
    EXPECT_FALSE(preview[5].toBool()) << "company 1 requires no reason";
    // Checked with ASSERT and apart from the count in preview[1]: the count covers all affected
    // rows, whereas this list can be shorter once the row limit is passed.
    ASSERT_EQ(preview[4].toList().size(), 5);
    EXPECT_EQ(column(preview, 0, "NOM_GRAE"),
              (QVariantList{"Primero", "Segundo", "Tercero", "Cuarto", "Quinto"}));
    EXPECT_EQ(column(preview, 1, "NOM_GRAE"), QVariantList(5, QStringLiteral("Renombrado")));
    // groupInput sent null for the user parameter, so SOLO1 here comes from the session and not
    // from the client.
    EXPECT_EQ(column(preview, 1, "ACT_USUA"), QVariantList(5, QStringLiteral("SOLO1")));
    // The list itself must not show another company's rows; only their number may appear, in
    // preview[2].
    for (const QVariant& empresa : column(preview, 0, "COD_EMPR"))
        EXPECT_EQ(empresa.toInt(), 1);

    EXPECT_EQ(levelTwo(), before) << "the preview is rolled back";
    EXPECT_EQ(logEntries(), 0) << "and leaves no audit entry";

    // Exactly the input that was previewed, so that the rows found afterwards can be held against
    // the preview's after side.
    const MethodResult run = call(solo, "EjecutarSQL", groupInput(kRename, "E"));
    ASSERT_EQ(run.result.toInt(), 0) << run.args[2].toString().toStdString();
    EXPECT_EQ(run.args[1].toLongLong(), 5);
    const DataPacket now = levelTwo();
    QVariantList renamed, stampedBy;
    // Repeats by hand the statement's condition as narrowed to company 1. Both lists run in grade
    // order, which lets the two comparisons below match row by row.
    for (qsizetype i = 0; i < now.rowCount(); ++i)
        if (now.value(i, 0).toInt() == 1 && now.value(i, 2).toString() != u"-1") {
            renamed << now.value(i, 3);
            stampedBy << now.value(i, 4);
        }
    EXPECT_EQ(renamed, column(preview, 1, "NOM_GRAE"));
    EXPECT_EQ(stampedBy, column(preview, 1, "ACT_USUA"));
}

TEST_P(GroupPreview, DeletePreviewListsTheRowsTheRunDeletes)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    const DataPacket before = levelTwo();
    // The company condition is part of the statement here, so company 2's two grades are simply
    // not matched. That is why preview[2] is 0: it counts matched rows outside the user's
    // companies, not rows that the condition itself excludes. It also keeps the run clear of
    // company 2, which requires a reason.
    const QString only1 = kDeleteGrades + QStringLiteral(" AND COD_EMPR = 1");

    const MethodResult p = call(admin, "VistaPreviaSQL", groupInput(only1, "D"));
    ASSERT_EQ(p.result.toInt(), 0) << p.args[2].toString().toStdString();
    const QVariantList preview = p.args[1].toList();
    EXPECT_EQ(preview[0].toString(), "D");
    EXPECT_EQ(preview[1].toLongLong(), 5);
    EXPECT_EQ(preview[2].toLongLong(), 0) << "ADMIN works in both companies";
    EXPECT_EQ(column(preview, 0, "COD_GRAE"), (QVariantList{"01", "02", "03", "04", "05"}));
    for (const QVariant& row : preview[4].toList())
        EXPECT_TRUE(row.toList()[1].toList().isEmpty()) << "a deleted row has no after";
    EXPECT_EQ(levelTwo(), before);

    ASSERT_EQ(call(admin, "EjecutarSQL", groupInput(only1, "D")).result.toInt(), 0);
    // The preview left all nine rows in place, and the run takes out the five it listed.
    EXPECT_EQ(levelTwo().rowCount(), before.rowCount() - 5);
}

TEST_P(GroupPreview, RefusedExactlyAsTheRunWithoutChangingAnything)
{
    const DataPacket before = levelTwo();
    const QString levelsDelete =
        QStringLiteral("DELETE FROM BE_NIVES WHERE COD_NIVE = 2 AND COD_GRAE = '-1'");
    // Each case is a user, a statement with its kind, and the exact refusal text expected.
    // SINGRUPO is refused both kinds, each with its own message, and SINLECTU fails a delete for
    // lack of the query right, since a preview would otherwise show rows that the user may not
    // read.
    const struct
    {
        const char* code;
        const char* rights; // empty: a demo user
        QString sql;
        const char* kind;
        QString refusal;
    } cases[] = {
        {"CONSULTA", "", kRename, "E", "Usuario No Tiene Permiso De Actualización en Grupo"},
        {"SINGRUPO", "SSSSSSNSN", kRename, "E",
         "Usuario No Tiene Permiso De Actualización en Grupo"},
        {"SINGRUPO", "SSSSSSNSN", kDeleteGrades, "D", "Usuario No Tiene Permiso De Borrado"},
        {"SINLECTU", "SSSNSSSSS", kDeleteGrades, "D", "No tiene permiso para consultar registros"},
        {"ADMIN", "", QStringLiteral("DELETE FROM GN_USUAR WHERE 1 = 1"), "D",
         "No se permiten cambios en grupo sobre la tabla GN_USUAR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + ": " + c.sql.toStdString());
        // SINGRUPO and its rights come up twice, so commandUser must also return 0 for a code that
        // already exists.
        const QByteArray token =
            *c.rights ? user(c.code, "1,2", c.rights) : login(QString::fromLatin1(c.code));
        // Both methods must give the same refusal. A reason is sent along so that a missing one
        // cannot be what stops the call.
        for (const char* method : {"VistaPreviaSQL", "EjecutarSQL"}) {
            const MethodResult r = call(token, method, groupInput(c.sql, c.kind, "motivo"));
            EXPECT_EQ(r.result.toInt(), 1) << method;
            EXPECT_EQ(r.args[2].toString(), c.refusal) << method;
        }
    }

    // The levels of their grades: the preview tells of the grades left without their level.
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    // Deletes the '-1' rows while their grades remain. ADMIN has the rights for it, so the refusal
    // comes from the data. The two texts are compared with each other instead of with a literal,
    // which holds the preview to whatever the run says.
    const MethodResult orphan = call(admin, "VistaPreviaSQL", groupInput(levelsDelete, "D", "x"));
    EXPECT_EQ(orphan.result.toInt(), 1);
    EXPECT_EQ(orphan.args[2].toString(),
              call(admin, "EjecutarSQL", groupInput(levelsDelete, "D", "x")).args[2].toString());
    EXPECT_TRUE(orphan.args[2].toString().contains(QStringLiteral("2"))) << "names the level";
    EXPECT_EQ(levelTwo(), before);
    // Covers every refused call above, the EjecutarSQL ones included: none may leave a log entry.
    EXPECT_EQ(logEntries(), 0);
}

TEST_P(GroupPreview, AnswersAtMostTheLimitOfRowsWithTheWholeCount)
{
    {
        // The inner scope closes this connection before the server is asked for anything.
        std::unique_ptr<SqlConnection> c = openBackend(database)->connect();
        // One transaction for all the inserts; without it each row would be committed on its own,
        // which is slow on a file database.
        c->begin();
        // Twenty rows more than the limit, so the count and the list must differ. The grade code
        // is the index padded to five digits, so i = 7 gives M00007 and no key repeats.
        for (int i = 0; i < kPreviewRowLimit + 20; ++i)
            c->exec(QStringLiteral("INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, "
                                   "COD_NIVE, COD_GRAE, NOM_GRAE) VALUES ('ADMIN', :H, 'A', 1, "
                                   "7, :G, 'Masivo')"),
                    {{QStringLiteral("H"), FieldType::DateTime, QDateTime::currentDateTime()},
                     {QStringLiteral("G"), FieldType::String,
                      QStringLiteral("M%1").arg(i, 5, 10, QChar(u'0'))}});
        c->commit();
    }
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    // The name picks out just the rows inserted above, and they belong to company 1, so no reason
    // is involved.
    const QString sql = QStringLiteral("DELETE FROM BE_NIVES WHERE NOM_GRAE = 'Masivo'");
    const MethodResult p = call(admin, "VistaPreviaSQL", groupInput(sql, "D"));
    ASSERT_EQ(p.result.toInt(), 0) << p.args[2].toString().toStdString();
    // The count stays whole, limit plus 20, while the row list stops at the limit. A client can
    // therefore tell that the list was cut.
    EXPECT_EQ(p.args[1].toList()[1].toLongLong(), kPreviewRowLimit + 20);
    EXPECT_EQ(p.args[1].toList()[4].toList().size(), kPreviewRowLimit);
}

// ---- Reasons ----

class Reasons : public GroupPreview
{
protected:
    // Reads one grade through the server and returns its values, or an empty list when the grade
    // does not exist. The tests use it both to fill the old values of a delete and to check
    // whether the row is still there.
    QVariantList readGrade(const QByteArray& token, int company, int level, const QString& code)
    {
        const DataPacket p =
            server->getRecords(token, QStringLiteral("DtsPBeDNive"), QString(),
                               {{QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt, company},
                                {QStringLiteral("PIN_COD_NIVE"), FieldType::Integer, level}});
        for (qsizetype r = 0; r < p.rowCount(); ++r) {
            if (p.value(r, p.indexOf(QStringLiteral("COD_GRAE"))).toString() != code)
                continue;
            QVariantList v;
            // Follows the field order of gradesDelta, not the packet's, because a DeltaRow's
            // values are matched to the delta's fields by position.
            for (const transport::FieldDesc& f : gradesDelta().fields)
                v << p.value(r, p.indexOf(f.name));
            return v;
        }
        return {};
    }
};

TEST_P(Reasons, ADeleteInACompanyThatRequiresOneNeedsAReason)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    // Order matters in this table: the first three cases share grade 01 of level 3 in company 2.
    // The two refused ones must leave it in place for the third, which deletes it. The last case
    // shows that company 1 accepts a delete with no reason.
    const struct
    {
        int company;
        int level;
        const char* grade;
        QString reason;
        bool refused;
    } cases[] = {
        {2, 3, "01", QString(), true},
        {2, 3, "01", QStringLiteral("   "), true},
        {2, 3, "01", QStringLiteral("Grado cerrado por la Secretaría"), false},
        {1, 2, "01", QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1/%2 «%3»").arg(c.company).arg(c.level).arg(c.reason).toStdString());
        const QVariantList row = readGrade(admin, c.company, c.level, QString::fromLatin1(c.grade));
        ASSERT_FALSE(row.isEmpty());
        Delta d = gradesDelta();
        d.reason = c.reason;
        // A delete carries only the old values; the lists for the new ones stay empty.
        d.rows = {DeltaRow{UpdateKind::Delete, row, {}, {}}};
        const transport::ApplyResult r =
            server->applyUpdates(admin, QStringLiteral("DtsPBeDNive"), d, {});
        if (c.refused) {
            ASSERT_EQ(r.errorCount, 1);
            // The company number can be fixed at 2 because both refused cases are in company 2.
            EXPECT_EQ(r.errors[0].message, reasonRefusal(2));
            EXPECT_FALSE(
                readGrade(admin, c.company, c.level, QString::fromLatin1(c.grade)).isEmpty());
        } else {
            EXPECT_EQ(r.errorCount, 0);
            EXPECT_TRUE(
                readGrade(admin, c.company, c.level, QString::fromLatin1(c.grade)).isEmpty());
        }
    }
}

TEST_P(Reasons, AGroupStatementTouchingSuchACompanyNeedsAReason)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    // Level 2 has grades in both companies: company 2 requires a reason.
    MethodResult p = call(admin, "VistaPreviaSQL", groupInput(kRename, "E"));
    ASSERT_EQ(p.result.toInt(), 0) << p.args[2].toString().toStdString();
    EXPECT_TRUE(p.args[1].toList()[5].toBool()) << "the preview tells the client to ask";

    // The preview succeeded without a reason, but the same input is refused when run: asking is
    // left to the client, while the server still enforces the rule.
    MethodResult r = call(admin, "EjecutarSQL", groupInput(kRename, "E"));
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_EQ(r.args[2].toString(), reasonRefusal(2));
    EXPECT_EQ(logEntries(), 0);
    r = call(admin, "EjecutarSQL", groupInput(kDeleteGrades, "D", QStringLiteral(" ")));
    EXPECT_EQ(r.args[2].toString(), reasonRefusal(2)) << "blanks are no reason";

    r = call(admin, "EjecutarSQL",
             groupInput(kRename, "E", QStringLiteral("Nombres unificados por resolución")));
    ASSERT_EQ(r.result.toInt(), 0) << r.args[2].toString().toStdString();
    // The five grades of company 1 and the two of company 2: one reason covers the rows of both
    // companies.
    EXPECT_EQ(r.args[1].toLongLong(), 7);

    // Only company 1's rows: no reason needed.
    r = call(admin, "EjecutarSQL",
             groupInput(kDeleteGrades + QStringLiteral(" AND COD_EMPR = 1"), "D"));
    EXPECT_EQ(r.result.toInt(), 0) << r.args[2].toString().toStdString();
}

TEST_P(Reasons, TheClientAsksWhetherItsCompanyRequiresOne)
{
    QByteArray admin = login(QStringLiteral("ADMIN"));
    // Generic takes one list, made of the method's name followed by its inputs. Wrapping the
    // envelope in a QVariant keeps it a single argument. In the answer, element 0 of args[1] holds
    // the error text and element 1 the value asked for, hence value(1) below.
    const auto ask = [&](const QVariantList& inputs) {
        QVariantList envelope{QStringLiteral("MotivoObligatorio")};
        envelope += inputs;
        return server->call(admin, QStringLiteral("Generic"), {QVariant(envelope), QVariant()});
    };
    // With no input the question is about the session's current company.
    MethodResult r = ask({});
    ASSERT_EQ(r.result.toInt(), 0);
    EXPECT_FALSE(r.args[1].toList().value(1).toBool()) << "the session works in company 1";
    // A company given explicitly is answered without moving the session to it; the move takes the
    // AsignaEmpresa call further down, after which the question with no input gives true as well.
    r = ask({2});
    EXPECT_TRUE(r.args[1].toList().value(1).toBool());
    server->call(admin, QStringLiteral("AsignaEmpresa"), {2});
    EXPECT_TRUE(ask({}).args[1].toList().value(1).toBool());
    // An unknown company is an error rather than a plain "not required", which a client could take
    // as leave to skip the reason.
    r = ask({99});
    EXPECT_EQ(r.result.toInt(), 1) << "not one of the user's companies";
}

TEST_P(Reasons, TheReasonIsKeptWithItsChangeAndFoundByItsText)
{
    const QByteArray admin = login(QStringLiteral("ADMIN"));
    Delta d = gradesDelta();
    // Padded with blanks on purpose: the stored text is expected trimmed.
    d.reason = QStringLiteral("  Grado cerrado por la Secretaría ");
    d.rows = {DeltaRow{UpdateKind::Delete, readGrade(admin, 2, 3, QStringLiteral("01")), {}, {}}};
    ASSERT_EQ(server->applyUpdates(admin, QStringLiteral("DtsPBeDNive"), d, {}).errorCount, 0);
    // Company 1 does not require a reason, yet one that is given must still be stored. The % in it
    // serves the search checks below.
    const MethodResult r = call(admin, "EjecutarSQL",
                                groupInput(kRename + QStringLiteral(" AND COD_EMPR = 1"), "E",
                                           QStringLiteral("Unificación al 50% de nombres")));
    ASSERT_EQ(r.result.toInt(), 0) << r.args[2].toString().toStdString();

    // Ordered by op_id, so row 0 is the single delete and row 1 the group statement, stored with
    // kind G.
    const DataPacket ops = openBackend(database)->connect()->queryAll(
        QStringLiteral("SELECT op_kind, reason FROM orv_change_op ORDER BY op_id"), {});
    ASSERT_EQ(ops.rowCount(), 2);
    EXPECT_EQ(ops.value(0, 1).toString(), "Grado cerrado por la Secretaría");
    EXPECT_EQ(ops.value(1, 0).toString(), "G");
    EXPECT_EQ(ops.value(1, 1).toString(), "Unificación al 50% de nombres");

    const auto search = [&](QByteArray token, const QString& text) {
        return server->call(token, QStringLiteral("Generic"),
                            {QVariant(QVariantList{QStringLiteral("BuscarMotivo"),
                                                   QStringLiteral("BE_NIVES"), text}),
                             QVariant()});
    };
    // Runs the search and flattens each key found to text: company 2, level 3, grade 01 becomes
    // "2/3/01". mid(1) skips element 0, which is the place of the error text.
    const auto keys = [&](const QByteArray& token, const QString& text) {
        const MethodResult m = search(token, text);
        EXPECT_EQ(m.result.toInt(), 0) << m.args[1].toList().value(0).toString().toStdString();
        QStringList out;
        for (const QVariant& k : m.args[1].toList().mid(1)) {
            QStringList parts;
            for (const QVariant& v : k.toList())
                parts << v.toString();
            out << parts.join(u'/');
        }
        return out;
    };
    // Lower-case text finds the capitalised "Secretaría", so the search ignores case.
    EXPECT_EQ(keys(admin, QStringLiteral("secretaría")), QStringList{"2/3/01"});
    // One group operation yields a key for every row it changed, five here.
    EXPECT_EQ(keys(admin, QStringLiteral("50%")),
              (QStringList{"1/2/01", "1/2/02", "1/2/03", "1/2/04", "1/2/05"}));
    // Read as SQL wildcards, this text would match the "50" of the stored reason; an empty answer
    // shows that both characters are escaped.
    EXPECT_EQ(keys(admin, QStringLiteral("5_%")), QStringList()) << "% and _ are plain text";
    EXPECT_EQ(keys(admin, QStringLiteral("resolución")), QStringList());

    // Only the keys of the user's companies, and only for a user who may query.
    EXPECT_EQ(keys(user("SOLO1", "1", "SSSSSSSSS"), QStringLiteral("Secretaría")), QStringList());
    const MethodResult refused = search(user("SINLECTU", "1,2", "SSSNSSSSS"), QStringLiteral("a"));
    EXPECT_EQ(refused.result.toInt(), 1);
    EXPECT_EQ(refused.args[1].toList().value(0).toString(), readRefusal(ReadRight::Query));
}

TEST_P(Reasons, ARevertInACompanyThatRequiresOneNeedsAReason)
{
    QByteArray admin = login(QStringLiteral("ADMIN"));
    const QString only2 = kRename + QStringLiteral(" AND COD_EMPR = 2");
    ASSERT_EQ(call(admin, "EjecutarSQL", groupInput(only2, "E", QStringLiteral("Renombrar")))
                  .result.toInt(),
              0);
    // The rename just made is the latest operation, so the highest op_id is the one to revert.
    const qint64 op = openBackend(database)
                          ->connect()
                          ->queryAll(QStringLiteral("SELECT MAX(op_id) FROM orv_change_op"), {})
                          .value(0, 0)
                          .toLongLong();
    server->call(admin, QStringLiteral("AsignaEmpresa"), {2});
    // Deshacer receives the operation's number and the reason for undoing it, which is separate
    // from the reason given for the original change.
    const auto revert = [&](const QString& reason) {
        return server->call(
            admin, QStringLiteral("Generic"),
            {QVariant(QVariantList{QStringLiteral("Deshacer"), op, reason}), QVariant()});
    };
    MethodResult r = revert(QStringLiteral("  "));
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_EQ(r.args[1].toList().value(0).toString(), reasonRefusal(2));
    // The last row in this order is company 2's grade 02, one of those renamed.
    EXPECT_EQ(levelTwo().value(levelTwo().rowCount() - 1, 3).toString(), "Renombrado")
        << "nothing reverted";

    // The same operation again: the refused attempt must not have marked it as reverted. The name
    // goes back to "Segundo", its value before the rename.
    r = revert(QStringLiteral("Se renombró por error"));
    ASSERT_EQ(r.result.toInt(), 0) << r.args[1].toList().value(0).toString().toStdString();
    EXPECT_EQ(levelTwo().value(levelTwo().rowCount() - 1, 3).toString(), "Segundo");
    // A revert is recorded as a change operation of its own. Its reverts column points at the
    // undone one, and it carries its own reason.
    EXPECT_EQ(openBackend(database)
                  ->connect()
                  ->queryAll(QStringLiteral("SELECT reason FROM orv_change_op WHERE reverts = :O"),
                             {{QStringLiteral("O"), FieldType::LargeInt, op}})
                  .value(0, 0)
                  .toString(),
              "Se renombró por error");
}

// Moving a grade's studies ends in the grade's delete: it needs the reason as a delete does.
TEST_P(Reasons, MovingStudiesAwayFromADeletedGradeNeedsAReasonInSuchACompany)
{
    QByteArray admin = login(QStringLiteral("ADMIN"));
    server->call(admin, QStringLiteral("AsignaEmpresa"), {2});
    // Sends the key of the grade to leave, then the key of the grade that receives its studies,
    // then the reason.
    const auto move = [&](const QString& reason) {
        return server->call(
            admin, QStringLiteral("Generic"),
            {QVariant(QVariantList{QStringLiteral("TrasladarEstudios"), 2, 2, QStringLiteral("01"),
                                   2, 2, QStringLiteral("02"), reason}),
             QVariant()});
    };
    MethodResult r = move(QString());
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_EQ(r.args[1].toList().value(0).toString(), reasonRefusal(2));
    // All of level 2: six rows in company 1 and three in company 2, level rows included.
    EXPECT_EQ(levelTwo().rowCount(), 9) << "nothing deleted";

    r = move(QStringLiteral("Grado fusionado con el segundo"));
    ASSERT_EQ(r.result.toInt(), 0) << r.args[1].toList().value(0).toString().toStdString();
    // Only the grade moved from is gone; the receiving grade and company 1's rows stay.
    EXPECT_EQ(levelTwo().rowCount(), 8);
}

// Each test runs once per engine, with engineName supplying the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, GroupPreview, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);
// Reasons needs its own instantiation, since googletest ties TEST_P cases to the suite they name.
// Deriving from GroupPreview shares the helpers but does not run that suite's tests again.
INSTANTIATE_TEST_SUITE_P(Engines, Reasons, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

} // namespace
} // namespace orv::appserver::test
