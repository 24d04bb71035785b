// Reverting a logged operation: the inverse of each row against the row as it is now (pure, on
// rows made in memory), the rights a revert needs, and on both engines the revert of every kind
// of change through the server's remote functions, with its conflicts, its refusals and the
// revert of a revert, BE_NIVES, GN_LOGBO and the change log read back from the database.

#include "ServerFixture.h"

#include "appserver/ChangeLog.h"
#include "appserver/ChangeRevert.h"
#include "appserver/SqlBackend.h"

#include <QDateTime>

#include <thread>
#include <vector>

// Googletest finds PrintTo through the namespace of the argument's type, so this has to stay in
// the global one, where QString lives. Without it a failed comparison would print the string as a
// list of characters.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace orv::appserver::test {
namespace {

using transport::DataPacket;
using transport::Delta;
using transport::DeltaRow;
using transport::FieldType;
using transport::MethodResult;
using transport::UpdateKind;

const TableDef& levels()
{
    // The result is used without a check, so these tests need BE_NIVES to be among the known
    // tables.
    return *findTable(QStringLiteral("BE_NIVES"));
}

// A BE_NIVES row in the table's order (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, CAS_CONT,
// COD_NIVE, COD_GRAE, NOM_GRAE) as canonical texts.
QVariantList texts(const QVariantList& row)
{
    QVariantList out;
    // Goes by the table's columns and not by the row's size; value(i) gives a null past the end,
    // so a short row is filled up with nulls.
    for (int i = 0; i < levels().columns.size(); ++i)
        out << canonicalValue(row.value(i), levels().columns[i].type);
    return out;
}

// CAS_CONT is null on purpose: cases below fill it in to see how a column that the log has no line
// for is treated.
const QVariantList kGrade{QStringLiteral("ADMIN"),
                          QDateTime(QDate(2026, 5, 4), QTime(9, 0)),
                          QStringLiteral("A"),
                          1,
                          QVariant(),
                          2,
                          QStringLiteral("01"),
                          QStringLiteral("Primero")};

// Changes the state to M along with the name, as an edit through the server does, so it differs
// from kGrade in two columns. Two results of this function differ in the name alone.
QVariantList renamed(const QString& name)
{
    QVariantList r = kGrade;
    r[2] = QStringLiteral("M");
    r[7] = name;
    return r;
}

// The change log's row of a change of BE_NIVES, as the recorder keeps it: an edit its key and
// changed columns, an insert or a delete its non-null ones.
LoggedRow logged(const QVariantList& before, const QVariantList& after)
{
    LoggedRow row;
    row.seq = 1;
    // The kind follows from which side is missing: no row before is an insert, no row after is a
    // delete, and both present is an edit.
    row.kind = before.isEmpty() ? u'I' : after.isEmpty() ? u'D' : u'E';
    row.table = levels().name;
    row.company = 1;
    const QVariantList b = before.isEmpty() ? QVariantList() : texts(before);
    const QVariantList a = after.isEmpty() ? QVariantList() : texts(after);
    for (int i = 0; i < levels().columns.size(); ++i) {
        const ColumnDef& c = levels().columns[i];
        // On the missing side the list is empty and value(i) gives a null, so inserts and deletes
        // go through the same loop as edits.
        const QVariant old = b.value(i), now = a.value(i);
        const bool changed = !sameCanonical(old, now);
        // For example, kGrade to renamed("Uno") keeps five columns: the three of the key, ACT_ESTA
        // and NOM_GRAE. An insert of kGrade keeps seven, all but the null CAS_CONT.
        if ((row.kind == u'E' && !changed && !levels().isKey(c.name)) ||
            (row.kind == u'I' && now.isNull()) || (row.kind == u'D' && old.isNull()))
            continue;
        row.columns.push_back({c.name, c.type, old, now});
    }
    return row;
}

// Each case gives the logged change and the row as it stands now, and checks the kind of inverse,
// the reason it can't be applied and the key it would use.
TEST(ChangeRevertInverse, EachKindOfRowAgainstTheRowAsItIsNow)
{
    const struct
    {
        const char* name;
        QVariantList before, after; // the logged change
        // No value means the row no longer exists, which is a conflict for an insert or an edit
        // and the normal state for a delete.
        std::optional<QVariantList> now;
        InverseKind kind;
        const char* conflict; // nullptr: applies
    } cases[] = {
        {"insert, row untouched", {}, kGrade, kGrade, InverseKind::Remove, nullptr},
        {"insert, row gone",
         {},
         kGrade,
         std::nullopt,
         InverseKind::Remove,
         "El registro ya no existe"},
        {"insert, renamed since",
         {},
         kGrade,
         renamed("Otro"),
         InverseKind::Remove,
         "El registro cambió después de la operación (ACT_ESTA, NOM_GRAE)"},
        {"insert, a null column filled since",
         {},
         kGrade,
         [] {
             // Column 4 is CAS_CONT. The logged insert has no line for it because it was null
             // then, so the conflict is found only if a column missing from the log counts as
             // null.
             QVariantList r = kGrade;
             r[4] = 7;
             return r;
         }(),
         InverseKind::Remove,
         "El registro cambió después de la operación (CAS_CONT)"},
        {"edit, row as the edit left it", kGrade, renamed("Uno"), renamed("Uno"),
         InverseKind::Restore, nullptr},
        {"edit, renamed again since", kGrade, renamed("Uno"), renamed("Dos"), InverseKind::Restore,
         "El registro cambió después de la operación (NOM_GRAE)"},
        {"edit, a column it did not change changed since", kGrade, renamed("Uno"),
         [] {
             // The same column filled after an edit is no conflict: the edit didn't log CAS_CONT,
             // so the restore neither compares it nor writes it.
             QVariantList r = renamed("Uno");
             r[4] = 7;
             return r;
         }(),
         InverseKind::Restore, nullptr},
        {"edit, row gone", kGrade, renamed("Uno"), std::nullopt, InverseKind::Restore,
         "El registro ya no existe"},
        {"delete, key free", kGrade, {}, std::nullopt, InverseKind::Reinsert, nullptr},
        {"delete, key taken again",
         kGrade,
         {},
         renamed("Nuevo"),
         InverseKind::Reinsert,
         "Otro registro tiene de nuevo su clave"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The current row is turned into canonical texts like the logged one, so that the two are
        // compared in the same form.
        const std::optional<QVariantList> now =
            c.now ? std::optional<QVariantList>(texts(*c.now)) : std::nullopt;
        const InverseStep s = inverseOf(levels(), logged(c.before, c.after), now);
        // The kind is expected even when there is a conflict, so a step that won't be applied
        // still says what it would have done.
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.conflict, c.conflict ? QString::fromUtf8(c.conflict) : QString());
        // The key is complete for every kind, in the order company, level, grade, whether its
        // values come from the old or the new side of the log.
        ASSERT_EQ(s.key.size(), 3);
        EXPECT_EQ(s.key[0].then.toString(), u"1");
        EXPECT_EQ(s.key[1].then.toString(), u"2");
        EXPECT_EQ(s.key[2].then.toString(), u"01");
    }
}

TEST(ChangeRevertInverse, WritesTheOldValuesOfWhatTheChangeWrote)
{
    // An edit: only the columns it changed go back, to their old values.
    InverseStep s = inverseOf(levels(), logged(kGrade, renamed("Uno")), texts(renamed("Uno")));
    QStringList written;
    for (const ColumnChange& c : s.changes)
        written << QStringLiteral("%1 %2→%3").arg(c.column, c.now.toString(), c.then.toString());
    // The log row has five columns, but the three of the key were unchanged and give no entry;
    // what remains goes from the value now to the value before.
    EXPECT_EQ(written, (QStringList{"ACT_ESTA M→A", "NOM_GRAE Uno→Primero"}));

    // A delete: every non-null column comes back (the key through the step's key).
    s = inverseOf(levels(), logged(kGrade, {}), std::nullopt);
    written.clear();
    for (const ColumnChange& c : s.changes)
        written << QStringLiteral("%1=%2").arg(c.column, c.then.toString());
    // Seven columns of kGrade are not null; three of them are the key, so four are left here.
    // CAS_CONT was null and isn't written.
    EXPECT_EQ(written, (QStringList{"ACT_USUA=ADMIN", "ACT_HORA=2026-05-04T09:00:00.000",
                                    "ACT_ESTA=A", "NOM_GRAE=Primero"}));
}

TEST(ChangeRevertInverse, ARowWithoutItsKeyIsAnError)
{
    LoggedRow row = logged({}, kGrade);
    // Without the grade, company 1 and level 2 would fit every grade of that level, so the inverse
    // must throw and not go on with part of a key.
    row.columns.removeIf([](const LoggedColumn& c) { return c.name == u"COD_GRAE"; });
    EXPECT_THROW(inverseOf(levels(), row, std::nullopt), EDatabaseError);
}

TEST(ChangeRevertRights, EachStepNeedsTheRightOfWhatItDoes)
{
    // A step with an empty conflict is one that will be applied; the rights check needs only the
    // kind and the conflict, so the rest stays at its defaults.
    const auto step = [](InverseKind k, const char* conflict = "") {
        InverseStep s;
        s.kind = k;
        s.conflict = QString::fromUtf8(conflict);
        return s;
    };
    Rights all = effectiveRights(u'C', QStringLiteral("SSSSSSSSS"));
    const struct
    {
        const char* name;
        // One S or N per right, by position. Counting from 0, the cases show edit at 0, insert at
        // 1, delete at 2, group update at 6 and group delete at 8.
        const char* flags;
        // The kind of the logged operation, not of the revert: reverting a group delete asks for
        // the group delete right even though its steps insert rows.
        QString kind;
        QList<InverseStep> steps;
        const char* refusal;
    } cases[] = {
        {"remove without delete",
         "SSNSSSSSS",
         "A",
         {step(InverseKind::Remove)},
         "No tiene permiso para borrar registros"},
        {"a skipped remove needs nothing",
         "SSNSSSSSS",
         "A",
         {step(InverseKind::Remove, "El registro ya no existe"), step(InverseKind::Reinsert)},
         ""},
        {"reinsert without insert",
         "SNSSSSSSS",
         "A",
         {step(InverseKind::Reinsert)},
         "No tiene permiso para insertar registros"},
        {"restore without edit",
         "NSSSSSSSS",
         "A",
         {step(InverseKind::Restore)},
         "No tiene permiso para modificar registros"},
        {"group update without its group right",
         "SSSSSSNSS",
         "G",
         {step(InverseKind::Restore)},
         "Usuario No Tiene Permiso De Actualización en Grupo"},
        {"group delete without its group right",
         "SSSSSSSSN",
         "B",
         {step(InverseKind::Reinsert)},
         "Usuario No Tiene Permiso De Borrado"},
        {"group delete with it", "SSSSSNNNS", "B", {step(InverseKind::Reinsert)}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only steps without a conflict count. In the second case the remove is skipped, so the
        // missing delete right doesn't matter and the reinsert is allowed.
        EXPECT_EQ(revertRightsRefusal(effectiveRights(u'C', QString::fromLatin1(c.flags)), c.kind,
                                      c.steps),
                  QString::fromUtf8(c.refusal));
    }
    // With every right granted and no steps to apply, a group operation is not refused either.
    EXPECT_TRUE(revertRightsRefusal(all, QStringLiteral("G"), {}).isEmpty());
}

// The helpers that change data return the id of the operation they logged, which the tests then
// pass to the server's revert functions.
class ChangeRevert : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        // The base SetUp() may have skipped the test, and a skip there doesn't end this function.
        if (IsSkipped())
            return;
        admin = login(QStringLiteral("ADMIN"));
        ASSERT_FALSE(admin.isEmpty());
    }

    std::unique_ptr<SqlConnection> direct() { return openBackend(database)->connect(); }

    // Every row of BE_NIVES of a company, every column, in key order.
    QList<QVariantList> table(int company = 1)
    {
        // Includes the user, clock and state columns, so two equal tables mean that a revert put
        // those back as well as the names. The fixed order makes the lists comparable.
        const DataPacket p = direct()->queryAll(
            QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, CAS_CONT, COD_NIVE, "
                           "COD_GRAE, NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = :E "
                           "ORDER BY COD_NIVE, COD_GRAE"),
            {{QStringLiteral("E"), FieldType::SmallInt, company}});
        QList<QVariantList> out;
        for (int r = 0; r < p.rowCount(); ++r) {
            QVariantList row;
            for (int f = 0; f < p.fieldCount(); ++f)
                row << p.value(r, f);
            out << row;
        }
        return out;
    }
    QVariantList grade(int level, const QString& code, int company = 1)
    {
        for (const QVariantList& r : table(company))
            if (r[5].toInt() == level && r[6].toString() == code)
                return r;
        // An empty list stands for a grade that isn't there, so callers index the result only for
        // grades they know to exist.
        return {};
    }
    static QVariantList deltaValues(const QVariantList& g)
    {
        // Leaves out CAS_CONT at index 4, which the delta has no field for; the name, at 7 in the
        // table row, ends up at 6.
        return {g[0], g[1], g[2], g[3], g[5], g[6], g[7]};
    }
    qint64 lastOp()
    {
        return direct()
            ->queryAll(QStringLiteral("SELECT COALESCE(MAX(op_id), 0) FROM orv_change_op"), {})
            .value(0, 0)
            .toLongLong();
    }
    int logEntries()
    {
        // Counts the whole table, so tests take the number before and after and look at the
        // difference.
        return direct()
            ->queryAll(QStringLiteral("SELECT COUNT(*) FROM GN_LOGBO"), {})
            .value(0, 0)
            .toInt();
    }
    qint64 apply(const QList<DeltaRow>& rows, QByteArray token = {})
    {
        Delta d = gradesDelta();
        d.rows = rows;
        const transport::ApplyResult r = server->applyUpdates(token.isEmpty() ? admin : token,
                                                              QStringLiteral("DtsPBeDNive"), d, {});
        // Doesn't stop the test on an error: an ASSERT macro can't be used in a function that
        // returns a value.
        EXPECT_EQ(r.errorCount, 0);
        // The highest id is this call's operation as long as nothing else writes to the log in
        // between, which holds for tests that work in one thread.
        return lastOp();
    }
    qint64 group(const QString& sql)
    {
        QByteArray t = admin;
        const QVariantList input{
            sql,
            QVariant(),
            QVariant(),
            QVariant(),
            QVariantList{sql.startsWith(u'D') ? QStringLiteral("D") : QStringLiteral("E"),
                         QStringLiteral("BE_NIVES"), sql},
            QString()};
        const MethodResult r =
            server->call(t, QStringLiteral("EjecutarSQL"), {input, QVariant(), QString()});
        EXPECT_EQ(r.result.toInt(), 0) << r.args.value(2).toString().toStdString();
        return lastOp();
    }
    // A remote function: its outputs on success, or the error text as the only element with
    // `failed` set.
    QVariantList generic(const QByteArray& token, const QVariantList& input, bool* failed = nullptr)
    {
        QByteArray t = token;
        const MethodResult r = server->call(t, QStringLiteral("Generic"), {input, QVariant()});
        const QVariantList out = r.args.value(1).toList();
        // A caller that passes `failed` wants to look at the error itself; without it an error
        // counts as a test failure and shows its text.
        if (failed)
            *failed = r.result.toInt() != 0;
        else
            EXPECT_EQ(r.result.toInt(), 0) << out.value(0).toString().toStdString();
        // The first output is dropped on success, so the indexes used in the tests start at the
        // second one.
        return r.result.toInt() == 0 ? out.mid(1) : out;
    }
    // Gives three values: the id of the new operation, the number of rows put back and the number
    // of rows skipped for a conflict.
    QVariantList revert(qint64 op, const QString& reason = {}, const QByteArray& token = {})
    {
        return generic(token.isEmpty() ? admin : token, {QStringLiteral("Deshacer"), op, reason});
    }
    QString refusalOf(const QByteArray& token, const QVariantList& input)
    {
        bool failed = false;
        // Passing `failed` keeps generic() from reporting the error, and the check below then
        // demands that there was one.
        const QVariantList out = generic(token, input, &failed);
        EXPECT_TRUE(failed);
        return out.value(0).toString();
    }
    // Makes a user with the given companies and rights flags in the test database and returns the
    // token of a session opened as that user.
    QByteArray userWith(const QString& code, const QString& companies, const QString& rights)
    {
        EXPECT_EQ(
            commandUser(database, code, QStringLiteral("C"), 1, companies, rights, kDemoPassword),
            0);
        return login(code);
    }

    QByteArray admin;
};

TEST_P(ChangeRevert, EveryKindOfOperationComesBackExactlyAsItWas)
{
    struct Case
    {
        const char* name;
        std::function<qint64()> change;
        // A -1 means one entry for each row the revert put back, as that number depends on the
        // rows the statement touched.
        int logEntries; // the entries of GN_LOGBO the revert writes
    };
    // The cases share one database and run in order, so each starts from the table the previous
    // revert left. The changes are functions so that they read their old values when they run, not
    // when the list is built.
    const QList<Case> cases{
        {"insert",
         [&] {
             return apply(
                 {testsupport::gradeInsert(1, 2, QStringLiteral("09"), QStringLiteral("Noveno"))});
         },
         1},
        {"edit",
         [&] {
             const QVariantList g = grade(2, QStringLiteral("01"));
             QVariantList after = deltaValues(g);
             after[6] = QStringLiteral("Primero renombrado");
             return apply({{UpdateKind::Modify, deltaValues(g), after, {}}});
         },
         1},
        {"delete",
         [&] {
             return apply(
                 {{UpdateKind::Delete, deltaValues(grade(2, QStringLiteral("02"))), {}, {}}});
         },
         0},
        {"group update",
         [&] {
             return group(QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = 'Grado' WHERE COD_EMPR "
                                         "= 1 AND COD_NIVE = 2 AND COD_GRAE <> '-1'"));
         },
         -1},
        {"group delete",
         [&] {
             return group(
                 QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 4"));
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QVariantList> before = table();
        const qint64 op = c.change();
        // Without this, a change that did nothing would make the comparison after the revert pass
        // for no reason.
        ASSERT_NE(table(), before);
        // Taken after the change, so entries that the change itself wrote to GN_LOGBO aren't
        // counted as the revert's.
        const int entries = logEntries();
        const QVariantList preview = generic(admin, {QStringLiteral("VistaPreviaDeshacer"), op});
        // The preview has three leading values and then one per row, so four is the least for an
        // operation with a row in it.
        ASSERT_GE(preview.size(), 4);
        EXPECT_EQ(preview[1].toString(), QString()); // no refusal

        const QVariantList done = revert(op, QStringLiteral("Cambio equivocado"));
        ASSERT_EQ(done.size(), 3);
        EXPECT_EQ(table(), before);
        // Every previewed row must be put back: a preview of 4 values means 1 row, and none may be
        // skipped.
        EXPECT_EQ(done[1].toInt(), preview.size() - 3);
        EXPECT_EQ(done[2].toInt(), 0);
        const DataPacket r = direct()->queryAll(
            QStringLiteral("SELECT op_kind, reverts, reason, cod_usua, cod_empr FROM "
                           "orv_change_op WHERE op_id = :O"),
            {{QStringLiteral("O"), FieldType::LargeInt, done[0]}});
        ASSERT_EQ(r.rowCount(), 1);
        EXPECT_EQ(r.value(0, 0).toString(), u"R");
        EXPECT_EQ(r.value(0, 1).toLongLong(), op);
        EXPECT_EQ(r.value(0, 2).toString(), u"Cambio equivocado");
        EXPECT_EQ(r.value(0, 3).toString(), u"ADMIN");
        EXPECT_EQ(r.value(0, 4).toInt(), 1);
        // An edit or a delete of a row leaves its entry; a row that comes back leaves none.
        const int expected = c.logEntries >= 0 ? c.logEntries : done[1].toInt();
        EXPECT_EQ(logEntries() - entries, expected);
    }
}

TEST_P(ChangeRevert, ARowChangedSinceIsShownAsAConflictAndKeptAsItIs)
{
    // The update covers all the grades of the level but the one coded -1; the edit below then
    // touches grade 01 alone, so only that row may conflict.
    const qint64 op = group(QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = 'Grado' WHERE "
                                           "COD_EMPR = 1 AND COD_NIVE = 2 AND COD_GRAE <> '-1'"));
    const QVariantList g = grade(2, QStringLiteral("01"));
    QVariantList after = deltaValues(g);
    after[6] = QStringLiteral("Cambiado después");
    apply({{UpdateKind::Modify, deltaValues(g), after, {}}});

    const QVariantList preview = generic(admin, {QStringLiteral("VistaPreviaDeshacer"), op});
    int conflicts = 0;
    for (const QVariant& row : preview.mid(3)) {
        const QVariantList r = row.toList();
        // Within a preview row, index 3 is the key as text and index 4 the conflict, empty if the
        // row can be put back.
        if (r[3].toString() == u"1, 2, 01") {
            // The clock's column too, unless both changes fell in one millisecond.
            const QString why = r[4].toString();
            EXPECT_TRUE(why.startsWith(u"El registro cambió después de la operación (") &&
                        why.contains(u"NOM_GRAE"))
                << why.toStdString();
            ++conflicts;
        } else {
            EXPECT_EQ(r[4].toString(), QString());
        }
    }
    EXPECT_EQ(conflicts, 1);

    const QVariantList done = revert(op);
    EXPECT_EQ(done[2].toInt(), 1);
    // The preview's size less its three leading values and the one row in conflict: the others are
    // put back although one was skipped.
    EXPECT_EQ(done[1].toInt(), preview.size() - 4);
    EXPECT_EQ(grade(2, QStringLiteral("01"))[7].toString(), u"Cambiado después");
    // Grade 02 wasn't touched after the update, so it must have lost the name the update gave it.
    EXPECT_NE(grade(2, QStringLiteral("02"))[7].toString(), u"Grado");
}

TEST_P(ChangeRevert, ARevertIsDoneOnceAndCanItselfBeReverted)
{
    const qint64 op =
        apply({testsupport::gradeInsert(1, 2, QStringLiteral("09"), QStringLiteral("Noveno"))});
    const QList<QVariantList> withGrade = table();
    const qint64 undo = revert(op).value(0).toLongLong();
    ASSERT_GT(undo, op);
    const QList<QVariantList> without = table();

    // The refusal names both operations, and the preview must give the same text as its refusal
    // without failing.
    const QString again =
        QStringLiteral("La operación %1 ya fue deshecha por la operación %2").arg(op).arg(undo);
    EXPECT_EQ(refusalOf(admin, {QStringLiteral("Deshacer"), op, QString()}), again);
    EXPECT_EQ(generic(admin, {QStringLiteral("VistaPreviaDeshacer"), op}).value(1).toString(),
              again);
    EXPECT_EQ(table(), without);

    // The revert of the revert brings the grade back; the first operation can be reverted again.
    const qint64 redo = revert(undo).value(0).toLongLong();
    EXPECT_EQ(table(), withGrade);
    // The second revert undid the first, so the operation no longer counts as reverted and its one
    // row is removed again.
    EXPECT_EQ(revert(op).value(1).toInt(), 1);
    EXPECT_EQ(table(), without);
    // The revert of the revert meets its grade gone again: nothing to do, nothing written.
    const QVariantList nothing = revert(redo);
    // No operation id, no rows put back and one row skipped: when every row conflicts, the revert
    // succeeds without logging an operation.
    EXPECT_EQ(nothing, (QVariantList{qint64(0), 0, 1}));
    EXPECT_EQ(table(), without);
}

TEST_P(ChangeRevert, TwoRevertsOfOneOperationAtOnceUndoItOnce)
{
    const qint64 op = group(QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = 'Grado' WHERE "
                                           "COD_EMPR = 1 AND COD_NIVE = 2 AND COD_GRAE <> '-1'"));
    // Two sessions of the same user, so neither rights nor a shared token can decide which of the
    // calls gets through.
    const QByteArray sessions[] = {admin, login(QStringLiteral("ADMIN"))};
    MethodResult results[2];
    {
        std::vector<std::thread> threads;
        // Each thread writes only its own element of `results`, and they are read after both
        // joins, so no lock is needed.
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([&, i] {
                QByteArray t = sessions[i];
                results[i] = server->call(
                    t, QStringLiteral("Generic"),
                    {QVariantList{QStringLiteral("Deshacer"), op, QString()}, QVariant()});
            });
        for (std::thread& t : threads)
            t.join();
    }
    int done = 0;
    for (const MethodResult& r : results) {
        // Either call may win. The other must be told that the operation was already reverted; any
        // different error fails the test.
        if (r.result.toInt() == 0)
            ++done;
        else
            EXPECT_TRUE(r.args.value(1).toList().value(0).toString().contains(u"ya fue deshecha"))
                << r.args.value(1).toList().value(0).toString().toStdString();
    }
    EXPECT_EQ(done, 1);
    // The log must agree with the answers: one operation only names this one as the one it
    // reverts.
    EXPECT_EQ(direct()
                  ->queryAll(QStringLiteral("SELECT COUNT(*) FROM orv_change_op WHERE reverts = "
                                            ":O"),
                             {{QStringLiteral("O"), FieldType::LargeInt, op}})
                  .value(0, 0)
                  .toInt(),
              1);
    EXPECT_EQ(grade(2, QStringLiteral("01"))[7].toString(), u"Primero");
}

TEST_P(ChangeRevert, TheServerRefusesWhatTheRightsAndCompaniesForbid)
{
    const qint64 insert =
        apply({testsupport::gradeInsert(1, 2, QStringLiteral("09"), QStringLiteral("Noveno"))});
    const qint64 update = group(QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = 'Grado' WHERE "
                                               "COD_EMPR = 1 AND COD_NIVE = 2 AND COD_GRAE = "
                                               "'02'"));
    const QList<QVariantList> before = table();

    // Reverting an insert deletes the row, so this user has every right but the one to delete, the
    // N at index 2.
    const QByteArray noDelete =
        userWith(QStringLiteral("SINBORRA"), QStringLiteral("1"), QStringLiteral("SSNSSSSSS"));
    EXPECT_EQ(refusalOf(noDelete, {QStringLiteral("Deshacer"), insert, QString()}),
              u"No tiene permiso para borrar registros");
    // The preview shows why, the rows still listed.
    const QVariantList preview = generic(noDelete, {QStringLiteral("VistaPreviaDeshacer"), insert});
    EXPECT_EQ(preview.value(1).toString(), u"No tiene permiso para borrar registros");
    // Three leading values and the one inserted row: the refusal is given in the preview without
    // hiding what it is about.
    EXPECT_EQ(preview.size(), 4);

    const QByteArray noGroup =
        userWith(QStringLiteral("SINGRUPO"), QStringLiteral("1"), QStringLiteral("SSSSSSNSS"));
    EXPECT_EQ(refusalOf(noGroup, {QStringLiteral("Deshacer"), update, QString()}),
              u"Usuario No Tiene Permiso De Actualización en Grupo");
    const QByteArray reader = login(QStringLiteral("CONSULTA"));
    EXPECT_EQ(refusalOf(reader, {QStringLiteral("Deshacer"), update, QString()}),
              u"Usuario No Tiene Permiso De Actualización en Grupo");
    // `before` was taken after both changes, so equality means that none of the refused reverts
    // touched a row.
    EXPECT_EQ(table(), before);

    // An operation of a company the user is not linked to: not even its preview.
    const qint64 other =
        apply({testsupport::gradeInsert(2, 2, QStringLiteral("09"), QStringLiteral("Noveno"))});
    const QList<QVariantList> second = table(2);
    for (const char* f : {"VistaPreviaDeshacer", "Deshacer"})
        EXPECT_NE(refusalOf(noDelete, {QString::fromLatin1(f), other, QString()})
                      .indexOf(u"no tiene acceso"),
                  -1)
            << f;
    EXPECT_EQ(table(2), second);
    // An id that isn't in the log gets its own message, not an empty success.
    EXPECT_EQ(refusalOf(admin, {QStringLiteral("Deshacer"), qint64(999999), QString()}),
              u"No existe la operación 999999");
}

TEST_P(ChangeRevert, RecentOperationsOfTheCompanyNewestFirstWithTheirFilters)
{
    // Four operations are made: two in company 1 by different users, one in company 2, and the
    // revert of the first. The lists below must leave out the one of company 2.
    const qint64 first =
        apply({testsupport::gradeInsert(1, 2, QStringLiteral("09"), QStringLiteral("Noveno"))});
    const QByteArray director = login(QStringLiteral("DIRECTOR"));
    const qint64 second = apply(
        {testsupport::gradeInsert(1, 2, QStringLiteral("10"), QStringLiteral("Décimo"))}, director);
    apply({testsupport::gradeInsert(2, 2, QStringLiteral("09"), QStringLiteral("Noveno"))});
    const qint64 undo = revert(first, QStringLiteral("Por error")).value(0).toLongLong();

    // The filters follow the function's name in a fixed order: user, first day, last day and the
    // highest number of operations. An empty or null one sets no limit.
    const auto ids = [&](const QVariantList& filters) {
        QList<qint64> out;
        for (const QVariant& op :
             generic(admin, QVariantList{QStringLiteral("OperacionesRecientes")} + filters))
            out << op.toList().value(0).toLongLong();
        return out;
    };
    EXPECT_EQ(ids({}), (QList<qint64>{undo, second, first}));
    // The user was logged as DIRECTOR and is found in lower case, so the filter ignores case.
    EXPECT_EQ(ids({QStringLiteral("director")}), (QList<qint64>{second}));
    EXPECT_EQ(ids({QString(), QDate::currentDate().addDays(1)}), QList<qint64>{});
    // Both bounds are today and all three operations are still found, so the last day counts in
    // full and not just up to its midnight.
    EXPECT_EQ(ids({QString(), QDate::currentDate(), QDate::currentDate()}).size(), 3);
    EXPECT_EQ(ids({QString(), QVariant(), QVariant(), 2}), (QList<qint64>{undo, second}));

    const QVariantList list = generic(admin, {QStringLiteral("OperacionesRecientes")});
    const QVariantList r = list[0].toList();
    EXPECT_EQ(r[1].toString(), u"R");
    EXPECT_EQ(r[2].toString(), u"ADMIN");
    EXPECT_EQ(r[4].toInt(), 1);
    EXPECT_EQ(r[5].toString(), u"Por error");
    EXPECT_EQ(r[6].toLongLong(), first);
    // Newest first, the original insert is third. Index 7 gives the operation that reverted it,
    // the counterpart of index 6 in the revert's own row.
    EXPECT_EQ(list[2].toList()[7].toLongLong(), undo); // the first names its revert
}

TEST_P(ChangeRevert, ARevertThatWouldLeaveGradesWithoutTheirLevelIsRefusedWhole)
{
    // One operation adds the level's row, coded -1, and grade 01. The next call adds grade 02, so
    // reverting the first would remove the level while 02 still needs it.
    const qint64 level =
        apply({testsupport::gradeInsert(1, 3, QStringLiteral("-1"), QStringLiteral("-1")),
               testsupport::gradeInsert(1, 3, QStringLiteral("01"), QStringLiteral("Uno"))});
    apply({testsupport::gradeInsert(1, 3, QStringLiteral("02"), QStringLiteral("Dos"))});
    const QList<QVariantList> before = table();
    EXPECT_EQ(refusalOf(admin, {QStringLiteral("Deshacer"), level, QString()}),
              QStringLiteral("No se deshizo la operación %1: quedarían grados sin su nivel "
                             "(Nivel 3 de la empresa 1)")
                  .arg(level));
    // Neither of the two rows changed since, yet grade 01 must stay as well: the revert is refused
    // as a whole and not row by row.
    EXPECT_EQ(table(), before);
}

// Runs each TEST_P of this fixture on both engines; the plain TESTs above work on rows in memory
// and run once.
INSTANTIATE_TEST_SUITE_P(Engines, ChangeRevert, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

} // namespace
} // namespace orv::appserver::test
