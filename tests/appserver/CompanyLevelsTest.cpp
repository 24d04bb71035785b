// The comparison and the copy of levels and grades between companies: the plan as a pure
// function, and the remote functions on the demo database of both engines, read back with the
// server's own connection.
#include "ServerFixture.h"

#include "appserver/CompanyLevels.h"
#include "appserver/SqlBackend.h"
#include "platform/Exceptions.h"

using namespace orv::appserver;
using namespace orv::appserver::test;
using orv::Exception;
using orv::transport::DataPacket;
using orv::transport::FieldType;
using orv::transport::MethodResult;

namespace {

// Flattens a plan into one string, a word pair for each step: the action's letter, then
// level/grade, with "+" when a selected grade brought the level along. A plan that adds level 1
// for the sake of grade PJ reads "A 1/-1+ A 1/PJ", so one string comparison checks actions, order
// and marks together.
QString describe(const QList<PlannedCopy>& plan)
{
    // Indexed by the integer value of the action, so the letters must stay in the order of its
    // enumerators, and a new action needs its letter here.
    static const char* const kActions[] = {"A", "S", "C", "E"};
    QStringList out;
    for (const PlannedCopy& p : plan)
        out << QStringLiteral("%1 %2/%3%4")
                   .arg(QLatin1String(kActions[int(p.action)]))
                   .arg(p.level)
                   .arg(p.grade, p.broughtByGrade ? QStringLiteral("+") : QString());
    return out.join(u' ');
}

// Company A: levels 1 and 2 with grades; B: level 2 with one grade of another name, one of the
// same name, and level 5 of its own. Grade 9/X of A has lost its level row.
const QList<LevelRow> kSource = {
    {1, "-1", "-1"},      {1, "PJ", "Pre-jardín"}, {2, "-1", "-1"},     {2, "01", "Primero"},
    {2, "02", "Segundo"}, {2, "03", "Tercero"},    {9, "X", "Huérfano"}};
// Set against kSource, key 2/01 differs in name, 2/02 is equal and 2/03 is absent here. The
// comparison, the plan cases and the refusals all read these two lists, so a changed row can alter
// expected strings in several tests.
const QList<LevelRow> kTarget = {{2, "-1", "-1"},
                                 {2, "01", "Primer grado"},
                                 {2, "02", "Segundo"},
                                 {5, "-1", "-1"},
                                 {5, "T1", "Técnico"}};

TEST(CompanyLevelsPlan, ComparisonMarksEveryKindOfDifferenceInKeyOrder)
{
    // Each string reads "level/grade source|target difference", and the side that lacks the key
    // shows an empty name, as in "5/T1 |Técnico 2". Level 5 of the target lands between levels 2
    // and 9 of the source, which shows that the two lists are merged by key and not appended one
    // after the other.
    QStringList got;
    for (const ComparedLevel& c : compareLevels(kSource, kTarget))
        got << QStringLiteral("%1/%2 %3|%4 %5")
                   .arg(c.level)
                   .arg(c.grade, c.sourceName, c.targetName)
                   .arg(int(c.difference));
    // 0 same, 1 only in the source, 2 only in the target, 3 another name.
    EXPECT_EQ(got,
              (QStringList{"1/-1 -1| 1", "1/PJ Pre-jardín| 1", "2/-1 -1|-1 0",
                           "2/01 Primero|Primer grado 3", "2/02 Segundo|Segundo 0",
                           "2/03 Tercero| 1", "5/-1 |-1 2", "5/T1 |Técnico 2", "9/X Huérfano| 1"}));
}

struct PlanCase
{
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores, as GoogleTest requires.
    const char* name;
    QList<LevelKey> selection;
    bool overwrite;
    // The plan in the format of describe(), read as UTF-8.
    const char* expected;
};

class CompanyLevelsPlanCases : public ::testing::TestWithParam<PlanCase>
{};

TEST_P(CompanyLevelsPlanCases, PlansWhatTheCopyDoes)
{
    const PlanCase& c = GetParam();
    // The closing 1 is the number of the source company. It plays no part in the expected plans
    // here; it is the company that the refusal texts name.
    EXPECT_EQ(describe(planLevelsCopy(kSource, kTarget, c.selection, c.overwrite, 1)),
              QString::fromUtf8(c.expected));
}

// Plans come out in key order, whatever the order of the selection: {2/01, 2/-1} gives "E 2/-1 S
// 2/01". A level is brought only when the target lacks it, and it loses its "+" when the selection
// names it too. Grade 9/X has no level row in the source, yet 9/-1 is still planned, since the
// target needs one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompanyLevelsPlanCases,
    ::testing::Values(
        PlanCase{"GradeBringsItsMissingLevel", {{1, "PJ"}}, false, "A 1/-1+ A 1/PJ"},
        PlanCase{"LevelAskedForIsNotBrought", {{1, "PJ"}, {1, "-1"}}, false, "A 1/-1 A 1/PJ"},
        PlanCase{"OrphanGradeOfTheSourceBringsItsLevel", {{9, "X"}}, false, "A 9/-1+ A 9/X"},
        PlanCase{"OtherNameIsAConflict",
                 {{2, "01"}, {2, "02"}, {2, "03"}},
                 false,
                 "C 2/01 E 2/02 A 2/03"},
        PlanCase{"OtherNameOverwrittenWhenAsked", {{2, "01"}, {2, "-1"}}, true, "E 2/-1 S 2/01"},
        PlanCase{"ConflictBringsNoLevel", {{2, "01"}}, false, "C 2/01"},
        PlanCase{"RepeatedKeysCountOnce", {{2, "03"}, {2, "03"}, {2, "03"}}, false, "A 2/03"}),
    [](const ::testing::TestParamInfo<PlanCase>& i) { return std::string(i.param.name); });

// The target must see a level in use whatever the source's level row holds in its name.
TEST(CompanyLevelsPlan, ACopiedLevelIsMarkedAsALevelInUse)
{
    // The target is empty, so both rows are additions, and the level's own name "Nivel antiguo" is
    // the value that must not reach the plan.
    const QList<PlannedCopy> plan = planLevelsCopy({{3, "-1", "Nivel antiguo"}, {3, "01", "Uno"}},
                                                   {}, {{3, "-1"}, {3, "01"}}, false, 1);
    // Fatal on purpose: the next two lines index the plan and must not run on a shorter one.
    ASSERT_EQ(plan.size(), 2);
    EXPECT_EQ(plan[0].name, "-1");
    EXPECT_EQ(plan[1].name, "Uno");
}

TEST(CompanyLevelsPlan, RefusesAnEmptySelectionAndKeysTheSourceLacks)
{
    // Gives the message of the refusal, or an empty string when the plan is accepted, so a missing
    // refusal shows up as a failed comparison with the expected text.
    const auto refusal = [](const QList<LevelKey>& selection) {
        try {
            planLevelsCopy(kSource, kTarget, selection, false, 1);
        } catch (const Exception& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(refusal({}), "No ha seleccionado niveles ni grados para copiar");
    // 1/PJ exists in the source and 5/T1 only in the target. One key that the source lacks refuses
    // the whole selection, without a partial plan for the good key.
    EXPECT_EQ(refusal({{1, "PJ"}, {5, "T1"}}), "El grado T1 del nivel 5 no existe en la empresa 1");
    // Grade "-1" stands for the level itself, so its refusal speaks of a level and not of a grade.
    EXPECT_EQ(refusal({{3, "-1"}}), "El nivel 3 no existe en la empresa 1");
}

// The demo's companies 1 and 2, with users of every kind: ADMIN (every right, both companies),
// CONSULTA (query only, both), UNO (every right, company 1 only) and ALTA (insert but no edit,
// both).
class CompanyLevelsTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        // The base must run first: the lines below use the database it prepares.
        ServerFixture::SetUp();
        // A skip inside the base's SetUp returns only from that function. Without this check the
        // rest of this one would run with no database behind it.
        if (IsSkipped())
            return;
        // The list of companies is just "1", which makes company 2 out of reach for UNO either as
        // source or as target.
        ASSERT_EQ(commandUser(database, QStringLiteral("UNO"), QStringLiteral("C"), 1,
                              QStringLiteral("1"), QStringLiteral("SSSSSSSSS"), kDemoPassword),
                  0);
        // Linked to both companies, so what ALTA is refused comes from the rights string and not
        // from the link.
        ASSERT_EQ(commandUser(database, QStringLiteral("ALTA"), QStringLiteral("C"), 1,
                              QStringLiteral("1,2"), QStringLiteral("NSNSSNNNN"), kDemoPassword),
                  0);
        // A connection apart from the server's, so the tests read what the server has really
        // committed. The backend is a temporary that ends with this statement; the connection has
        // to outlive it.
        own = openBackend(database)->connect();
        admin = login(QStringLiteral("ADMIN"));
        ASSERT_FALSE(admin.isEmpty());
    }

    // Calls the remote method "Generic", whose input list starts with the function's name followed
    // by its arguments. The answer comes back in args[1]: its first element holds the text of a
    // refusal and the data follow. A result of 0 means success and 1 a refusal.
    MethodResult generic(const QByteArray& token, const QVariantList& input)
    {
        // The call takes the token by reference and may write to it, as a login does, so it works
        // on a copy and the caller's token stays as it was.
        QByteArray t = token;
        return server->call(t, QStringLiteral("Generic"), {QVariant(input), QVariant()});
    }

    // The answer of a copy, or the refusal as its text.
    QVariantList copy(const QByteArray& token, int from, int to, const QVariantList& selection,
                      bool overwrite, bool dryRun, QString* refusal = nullptr)
    {
        // The order of the arguments is the function's contract: source, target, selection,
        // overwrite, dry run.
        const MethodResult r = generic(token, {QStringLiteral("CopiarNivelesEmpresas"), from, to,
                                               QVariant(selection), overwrite, dryRun});
        const QVariantList out = r.args.value(1).toList();
        // With a refusal pointer the caller gets the text, empty on success, and judges it.
        // Without one, a refusal fails the test at once and shows its text.
        if (refusal)
            *refusal = r.result.toInt() == 0 ? QString() : out.value(0).toString();
        else
            EXPECT_EQ(r.result.toInt(), 0) << out.value(0).toString().toStdString();
        // Drops the text slot, so callers see the number added, the number overwritten, the number
        // of conflicts and then the list of planned steps.
        return out.mid(1);
    }

    // All rows of one company as "level|grade|name|user|state", joined with ";" in key order, so
    // two snapshots can be compared as plain strings. The user and state stamps are included, so a
    // row rewritten with the same name but other stamps also counts as a change.
    QString snapshot(int company)
    {
        const DataPacket p = own->queryAll(
            QStringLiteral("SELECT COD_NIVE, COD_GRAE, NOM_GRAE, ACT_USUA, ACT_ESTA FROM BE_NIVES "
                           "WHERE COD_EMPR = :E ORDER BY COD_NIVE, COD_GRAE"),
            {{QStringLiteral("E"), FieldType::SmallInt, company}});
        QStringList out;
        for (qsizetype r = 0; r < p.rowCount(); ++r) {
            QStringList cols;
            for (int c = 0; c < p.fieldCount(); ++c)
                cols << p.value(r, c).toString();
            out << cols.join(u'|');
        }
        return out.join(u';');
    }

    // Sorted by the entry's text, not by the time of writing, so tests must not tie a position to
    // a given row. Callers read the columns by number: 0 kind, 1 user, 2 moment, 3 table, 4 text,
    // 5 company.
    DataPacket entries()
    {
        return own->queryAll(QStringLiteral("SELECT LOG_TIPO, LOG_USUA, LOG_FECH, LOG_TABL, "
                                            "LOG_REGI, COD_EMPR FROM GN_LOGBO ORDER BY LOG_REGI"),
                             {});
    }

    // The change log's operations, as "kind|user|company|rows changed".
    QStringList operations()
    {
        // The log keeps a line for each column, and the lines of one changed row share their seq.
        // Counting distinct values therefore gives rows: four inserted rows of several columns
        // each read "C|ADMIN|2|4".
        const DataPacket p = own->queryAll(
            QStringLiteral("SELECT o.op_kind, o.cod_usua, o.cod_empr, (SELECT COUNT(DISTINCT seq) "
                           "FROM orv_change c WHERE c.op_id = o.op_id) FROM orv_change_op o "
                           "ORDER BY o.op_id"),
            {});
        QStringList out;
        for (qsizetype r = 0; r < p.rowCount(); ++r)
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(p.value(r, 0).toString(), p.value(r, 1).toString(),
                            p.value(r, 2).toString(), p.value(r, 3).toString());
        return out;
    }

    // The columns the last operation logged for one row: "kind col old→new".
    QStringList loggedColumns(const char* rowKey)
    {
        // The row key is matched as its exact text, a JSON array of company, level and grade such
        // as ["2","1","JA"]. ACT_HORA is left out because its value changes from run to run.
        const DataPacket p = own->queryAll(
            QStringLiteral("SELECT kind, col, old_value, new_value FROM orv_change WHERE op_id = "
                           "(SELECT MAX(op_id) FROM orv_change_op) AND row_key = :K AND col <> "
                           "'ACT_HORA' ORDER BY col"),
            {{QStringLiteral("K"), FieldType::String, QString::fromLatin1(rowKey)}});
        QStringList out;
        for (qsizetype r = 0; r < p.rowCount(); ++r) {
            // A null prints as "-", so a null old value before the ">" separator looks like an
            // arrow: "I ACT_USUA ->ADMIN" is null to ADMIN. An empty text would print nothing
            // before the ">".
            const auto v = [&](int f) {
                return p.value(r, f).isNull() ? QStringLiteral("-") : p.value(r, f).toString();
            };
            out << QStringLiteral("%1 %2 %3>%4").arg(v(0), v(1), v(2), v(3));
        }
        return out;
    }

    // Writes straight to the table and past the server, so the change leaves no entry and no
    // operation. Tests can set up a conflict with it and still expect empty logs.
    void renameGrade(int company, int level, const char* grade, const char* name)
    {
        own->exec(QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = :M WHERE COD_EMPR = :E AND "
                                 "COD_NIVE = :N AND COD_GRAE = :G"),
                  {{QStringLiteral("M"), FieldType::String, QString::fromUtf8(name)},
                   {QStringLiteral("E"), FieldType::SmallInt, company},
                   {QStringLiteral("N"), FieldType::Integer, level},
                   {QStringLiteral("G"), FieldType::String, QString::fromLatin1(grade)}});
    }

    // One key of a selection (a list of its own inside the selection's list).
    static QVariant key(int level, const char* grade)
    {
        // Returned as one QVariant, which keeps the pair nested as a single element of the
        // selection.
        return QVariantList{level, QString::fromLatin1(grade)};
    }

    std::unique_ptr<SqlConnection> own;
    QByteArray admin;
};

TEST_P(CompanyLevelsTest, ComparesTheDemoCompanies)
{
    // Makes 2/02 the one shared key whose names differ.
    renameGrade(2, 2, "02", "Segundo grado");
    const MethodResult r = generic(admin, {QStringLiteral("CompararNivelesEmpresas"), 1, 2});
    ASSERT_EQ(r.result.toInt(), 0) << r.args.value(1).toList().value(0).toString().toStdString();
    QMap<QString, QString> got; // "level/grade" -> difference and names
    for (const QVariant& v : r.args.value(1).toList().mid(1)) {
        const QVariantList row = v.toList();
        // A row holds level, grade, source name, target name and difference. A null name is
        // spelled out, so a key missing on one side cannot be confused with an empty name.
        got.insert(row[0].toString() + u'/' + row[1].toString(),
                   row[4].toString() + u' ' + (row[2].isNull() ? "null" : row[2].toString()) +
                       u'|' + (row[3].isNull() ? "null" : row[3].toString()));
    }
    // The 3 subtracted are the keys found in both companies, 2/-1, 2/01 and 2/02, which would
    // otherwise be counted twice.
    EXPECT_EQ(got.size(), 4 + 16 + 3 + 6 - 3); // every key of either company, shared ones once
    EXPECT_EQ(got.value("1/-1"), "O -1|null");
    EXPECT_EQ(got.value("1/PJ"), "O Pre-jardín|null");
    EXPECT_EQ(got.value("2/-1"), "I -1|-1");
    EXPECT_EQ(got.value("2/01"), "I Primero|Primero");
    EXPECT_EQ(got.value("2/02"), "N Segundo|Segundo grado");
    EXPECT_EQ(got.value("3/01"), "D null|Grade 1");
    EXPECT_EQ(got.value("8/-1"), "D null|-1");
}

TEST_P(CompanyLevelsTest, CopiesInOneOperationWithItsStampsAndEntries)
{
    // Taken before the copy to prove at the end that the source company is only read.
    const QString before1 = snapshot(1);
    const QVariantList out =
        copy(admin, 1, 2, {key(1, "PJ"), key(1, "JA"), key(2, "01"), key(7, "-1")}, false, false);
    // Four additions: 1/JA, 1/PJ, 7/-1 and level 1, which two grades need but which is added once.
    // The equal row 2/01 enters none of the three counts.
    EXPECT_EQ(out.mid(0, 3), (QVariantList{4, 0, 0}));
    QStringList plan;
    for (const QVariant& v : out.value(3).toList()) {
        const QVariantList p = v.toList();
        plan << p[0].toString() + u' ' + p[1].toString() + u'/' + p[2].toString() +
                    (p[5].toBool() ? "+" : "");
    }
    EXPECT_EQ(plan, (QStringList{"A 1/-1+", "A 1/JA", "A 1/PJ", "E 2/01", "A 7/-1"}));

    const QString after2 = snapshot(2);
    for (const char* row :
         {"1|-1|-1|ADMIN|A", "1|JA|Jardín|ADMIN|A", "1|PJ|Pre-jardín|ADMIN|A", "7|-1|-1|ADMIN|A"})
        EXPECT_TRUE(after2.contains(QString::fromUtf8(row))) << row;
    EXPECT_EQ(snapshot(1), before1);

    // One entry per inserted row, all of one moment, tied to the target company; a level
    // names its columns as the levels dataset does, a grade as the grades dataset.
    const DataPacket e = entries();
    // Fatal, because the loop compares each entry with the first one.
    ASSERT_EQ(e.rowCount(), 4);
    for (qsizetype i = 0; i < e.rowCount(); ++i) {
        EXPECT_EQ(e.value(i, 0).toString(), "I");
        EXPECT_EQ(e.value(i, 1).toString(), "ADMIN");
        // Every entry carries the moment of the first, so the copy must take its time once and not
        // once for each row.
        EXPECT_EQ(e.value(i, 2).toDateTime(), e.value(0, 2).toDateTime());
        EXPECT_EQ(e.value(i, 3).toString(), "BE_NIVES");
        EXPECT_EQ(e.value(i, 5).toInt(), 2);
    }
    QStringList texts;
    for (qsizetype i = 0; i < e.rowCount(); ++i)
        texts << e.value(i, 4).toString();
    // Joined because the entries come sorted by text; each check then asks only that some entry
    // holds the words.
    const QString all = texts.join(u'#');
    EXPECT_TRUE(all.contains(QString::fromUtf8("Nombre = Jardín"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QString::fromUtf8("Cód. Nivel Escolaridad = 7"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QString::fromUtf8("Cód. Empresa = 2"))) << all.toStdString();

    // And one operation of the change log for the whole copy.
    EXPECT_EQ(operations(), QStringList{"C|ADMIN|2|4"});
    // An inserted row logs all its columns with a null old value, the stamps included.
    EXPECT_EQ(loggedColumns(R"(["2","1","JA"])").join(u',').toStdString(),
              "I ACT_ESTA ->A,I ACT_USUA ->ADMIN,I COD_EMPR ->2,I COD_GRAE ->JA,I COD_NIVE ->1,"
              "I NOM_GRAE ->Jardín");
}

TEST_P(CompanyLevelsTest, DryRunAnswersWhatTheRunDoesAndChangesNothing)
{
    renameGrade(2, 2, "02", "Segundo grado");
    // Gives all outcomes at once: 1/TR and 4/06 are new and bring levels 1 and 4, which makes four
    // additions; 2/01 is equal; 2/02 is a conflict or an overwrite, depending on the flag.
    const QVariantList selection{key(1, "TR"), key(2, "01"), key(2, "02"), key(4, "06")};
    const QString before = snapshot(2);
    const qsizetype entriesBefore = entries().rowCount();
    // False comes first and the real run is the very last step, since it changes the rows that
    // both dry runs are compared with.
    for (bool overwrite : {false, true}) {
        const QVariantList dry = copy(admin, 1, 2, selection, overwrite, true);
        EXPECT_EQ(snapshot(2), before);
        EXPECT_EQ(entries().rowCount(), entriesBefore);
        EXPECT_TRUE(operations().isEmpty());
        EXPECT_EQ(dry.mid(0, 3), overwrite ? (QVariantList{4, 1, 0}) : (QVariantList{4, 0, 1}));
        if (overwrite) {
            // The whole answer is compared, the list of steps as well as the counts, so a dry run
            // must plan exactly what the run reports.
            EXPECT_EQ(copy(admin, 1, 2, selection, overwrite, false), dry);
        }
    }
    // Shows that the real run did write, without which the equal answers above would prove little.
    EXPECT_NE(snapshot(2), before);
    // The repeated run finds it all there: nothing to add, nothing written.
    const qsizetype entriesAfter = entries().rowCount();
    EXPECT_EQ(copy(admin, 1, 2, selection, true, false).mid(0, 3), (QVariantList{0, 0, 0}));
    EXPECT_EQ(entries().rowCount(), entriesAfter);
    // Only the first run is logged: a copy with nothing to write must not leave an empty operation
    // behind.
    EXPECT_EQ(operations().size(), 1);
}

TEST_P(CompanyLevelsTest, ConflictIsSkippedUnlessNamesAreOverwritten)
{
    renameGrade(2, 2, "01", "Primer grado");
    const QString before = snapshot(2);
    QVariantList out = copy(admin, 1, 2, {key(2, "01")}, false, false);
    EXPECT_EQ(out.mid(0, 3), (QVariantList{0, 0, 1}));
    // The layout of a step: action, level, grade, source name, target name, and whether a grade
    // brought it.
    EXPECT_EQ(out.value(3).toList().value(0).toList(),
              (QVariantList{"C", 2, "01", "Primero", "Primer grado", false}));
    EXPECT_EQ(snapshot(2), before);
    EXPECT_EQ(entries().rowCount(), 0);

    out = copy(admin, 1, 2, {key(2, "01")}, true, false);
    EXPECT_EQ(out.mid(0, 3), (QVariantList{0, 1, 0}));
    // An overwritten row is stamped M, where an inserted one gets A.
    EXPECT_TRUE(snapshot(2).contains("2|01|Primero|ADMIN|M"));
    const DataPacket e = entries();
    ASSERT_EQ(e.rowCount(), 1);
    // The letters differ by place: this entry and the change log say E for an edit, while in a
    // plan E means equal and an overwrite is S.
    EXPECT_EQ(e.value(0, 0).toString(), "E");
    const QString text = e.value(0, 4).toString();
    EXPECT_TRUE(text.contains("Nombre: Anterior = Primer grado, Actual = Primero"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Código: Anterior = 01, Actual = 01")) << text.toStdString();
    EXPECT_EQ(operations(), QStringList{"C|ADMIN|2|1"});
    const QStringList logged = loggedColumns(R"(["2","2","01"])");
    EXPECT_TRUE(logged.contains("E NOM_GRAE Primer grado>Primero"))
        << logged.join(u',').toStdString();
    // The key column is logged on an edit although it keeps its value, which lets a reader tell
    // the row from the columns alone.
    EXPECT_TRUE(logged.contains("E COD_GRAE 01>01")) << logged.join(u',').toStdString();
}

// Every refusal leaves both companies and the log as they were, in the run and the dry run
// alike, whoever calls and however the call is put.
TEST_P(CompanyLevelsTest, RefusesWhatTheUserMayNotDo)
{
    // Sets up the conflict that the ALTA case and the last check depend on.
    renameGrade(2, 2, "01", "Primer grado");
    struct Case
    {
        const char* user;
        QVariantList input; // after the function's name
        const char* message;
    };
    const QVariantList newGrade{(key(1, "PJ"))};
    const QVariantList conflict{(key(2, "01"))};
    // The order of the checks shows here: company 2 has no 1/PJ, yet UNO copying from 2 to 1 is
    // told about the missing link, so links are checked before keys. The last case sends a pair
    // without its grade.
    const Case cases[] = {
        {"UNO", {1, 2, newGrade, false}, "El usuario UNO no está vinculado a la empresa 2"},
        {"UNO", {2, 1, newGrade, false}, "El usuario UNO no está vinculado a la empresa 2"},
        {"ADMIN", {1, 99, newGrade, false}, "El usuario ADMIN no está vinculado a la empresa 99"},
        {"CONSULTA", {1, 2, newGrade, false}, "No tiene permiso para insertar registros"},
        {"AUDITOR", {1, 2, newGrade, false}, "No tiene permiso para insertar registros"},
        {"ALTA", {1, 2, conflict, true}, "No tiene permiso para modificar registros"},
        {"ADMIN",
         {1, 1, newGrade, false},
         "La empresa de origen y la de destino deben ser distintas"},
        {"ADMIN", {1, QString("dos"), newGrade, false}, "La empresa de destino no es válida"},
        {"ADMIN",
         {1, 2, QVariantList{}, false},
         "No ha seleccionado niveles ni grados para copiar"},
        {"ADMIN",
         {1, 2, QVariantList{(key(3, "01"))}, false},
         "El grado 01 del nivel 3 no existe en la empresa 1"},
        {"ADMIN",
         {1, 2, QVariantList{QVariant(QVariantList{1})}, false},
         "La selección debe ser una lista de parejas de nivel y grado"},
    };
    // Taken after the rename and before any call, so the comparison at the end covers the refused
    // copies alone.
    const QString before1 = snapshot(1), before2 = snapshot(2);
    for (const Case& c : cases) {
        const QString user = QString::fromLatin1(c.user);
        QByteArray token;
        // Logs in by the remote method itself because AUDITOR enters with another program letter
        // than the rest. The call fills the token, which starts empty.
        const MethodResult login =
            server->call(token, QStringLiteral("ProgramLogin"),
                         {loginRequest(user, kDemoPassword, user == u"AUDITOR" ? "A" : "C"),
                          QVariant(), QString()});
        ASSERT_FALSE(token.isEmpty()) << c.user;
        // A dry run writes nothing but must be refused all the same, or it would promise a copy
        // that the run then denies.
        for (bool dryRun : {true, false}) {
            const MethodResult r =
                generic(token, QVariantList{QStringLiteral("CopiarNivelesEmpresas")} + c.input +
                                   QVariantList{dryRun});
            EXPECT_EQ(r.result.toInt(), 1) << c.user << " " << c.message;
            EXPECT_EQ(r.args.value(1).toList().value(0).toString(), QString::fromUtf8(c.message))
                << c.user << (dryRun ? " (simulación)" : "");
        }
        // The comparison keeps to the linked companies too.
        if (QString::fromUtf8(c.message).contains(QStringLiteral("vinculado"))) {
            // Reuses the two company numbers of the case: comparing names also reads both
            // companies, so it needs the same links and gives the same text.
            const MethodResult r =
                generic(token, {QStringLiteral("CompararNivelesEmpresas"), c.input[0], c.input[1]});
            EXPECT_EQ(r.args.value(1).toList().value(0).toString(), QString::fromUtf8(c.message));
        }
    }
    EXPECT_EQ(snapshot(1), before1);
    EXPECT_EQ(snapshot(2), before2);
    EXPECT_EQ(entries().rowCount(), 0);
    EXPECT_TRUE(operations().isEmpty());

    // ALTA may add what is new: only the overwrite needed the edit right.
    QByteArray alta = login(QStringLiteral("ALTA"));
    // 1/PJ and its level make the 2 additions; 2/01 stays a conflict, which needs no edit right
    // because nothing is overwritten.
    EXPECT_EQ(copy(alta, 1, 2, {key(2, "01"), key(1, "PJ")}, false, false).mid(0, 3),
              (QVariantList{2, 0, 1}));
}

// Runs each test of the fixture once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, CompanyLevelsTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
