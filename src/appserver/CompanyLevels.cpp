/*
 * Compares the level and grade rows that two companies hold in BE_NIVES and copies a selection of
 * them from one company to the other, as two remote functions. The comparing and the planning work
 * on plain row lists; the handlers check the companies, read the rows and turn the results into
 * variant lists. A copy plans, checks the rights, then writes rows, audit entries and change log
 * in one transaction, while a dry run stops after the rights check. A level is itself a row, with
 * the grade code "-1", and that mark steers sorting, naming and matching throughout.
 */
#include "appserver/CompanyLevels.h"

#include "appserver/AuditTrail.h"
#include "appserver/ChangeLog.h"
#include "appserver/Schema.h"
#include "platform/Exceptions.h"

#include <QDateTime>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace orv::appserver {

using transport::FieldType;

namespace {

const QString kLevelMark = QStringLiteral("-1");

// Levels first in their group: "-1" sorts before the grade codes, whatever they hold.
bool keyLess(int levelA, const QString& gradeA, int levelB, const QString& gradeB)
{
    if (levelA != levelB)
        return levelA < levelB;
    // Plain text order is not enough here: a code that begins with a blank, such as " A", sorts
    // before "-1", and the level would then land among its own grades.
    const bool aLevel = gradeA == kLevelMark;
    const bool bLevel = gradeB == kLevelMark;
    // When both codes are the mark, control falls through to the text comparison, which answers
    // false for equal keys as std::sort requires.
    if (aLevel != bLevel)
        return aLevel;
    return gradeA < gradeB;
}

using RowMap = QMap<std::pair<int, QString>, QString>; // (level, grade) -> name

// Holds one name per (level, grade); if a key came twice, the later row would win. Keys match
// exactly, so "1" and "01" are different grades.
RowMap byKey(const QList<LevelRow>& rows)
{
    RowMap out;
    for (const LevelRow& r : rows)
        out.insert({r.level, r.grade}, r.name);
    return out;
}

// Subject of an error sentence: (3, "-1") gives "El nivel 3" and (3, "02") gives "El grado 02 del
// nivel 3".
QString keyText(int level, const QString& grade)
{
    return grade == kLevelMark ? QStringLiteral("El nivel %1").arg(level)
                               : QStringLiteral("El grado %1 del nivel %2").arg(grade).arg(level);
}

} // namespace

// The first pass takes every source row and looks for its partner in the target; the second adds
// the target rows without one, so each key comes out once. With source (1, "01") "Junior" and
// target (1, "01") "Senior" and (2, "01") "Lead", the result is OtherName for the first key and
// OnlyTarget for the second.
QList<ComparedLevel> compareLevels(const QList<LevelRow>& source, const QList<LevelRow>& target)
{
    const RowMap s = byKey(source);
    const RowMap t = byKey(target);
    QList<ComparedLevel> out;
    for (auto it = s.cbegin(); it != s.cend(); ++it) {
        ComparedLevel c{it.key().first, it.key().second, it.value(), QString(),
                        LevelDifference::OnlySource};
        if (const auto other = t.constFind(it.key()); other != t.cend()) {
            c.targetName = other.value();
            // Level rows count as Same even when their names differ, in step with planLevelsCopy,
            // which leaves a level already in the target untouched. Grade names must match
            // exactly, case and blanks included.
            c.difference = c.grade == kLevelMark || c.sourceName == c.targetName
                               ? LevelDifference::Same
                               : LevelDifference::OtherName;
        }
        out.push_back(c);
    }
    for (auto it = t.cbegin(); it != t.cend(); ++it)
        if (!s.contains(it.key()))
            out.push_back({it.key().first, it.key().second, QString(), it.value(),
                           LevelDifference::OnlyTarget});
    // The second pass appended its rows at the end and the map orders grades as plain text, so the
    // list is sorted again. Keys are unique, which makes the result independent of the sort's
    // stability.
    std::sort(out.begin(), out.end(), [](const ComparedLevel& a, const ComparedLevel& b) {
        return keyLess(a.level, a.grade, b.level, b.grade);
    });
    return out;
}

// Decides the action for each selected key without writing anything. A grade missing in the target
// is Add and one with the same name is Unchanged; with "Junior" in the source and "Senior" in the
// target it is Overwrite if overwriteNames is set, otherwise Conflict. A single selected key that
// the source lacks throws and discards the whole plan.
QList<PlannedCopy> planLevelsCopy(const QList<LevelRow>& source, const QList<LevelRow>& target,
                                  const QList<LevelKey>& selection, bool overwriteNames,
                                  int sourceCompany)
{
    if (selection.isEmpty())
        throw Exception(QStringLiteral("No ha seleccionado niveles ni grados para copiar"));
    const RowMap s = byKey(source);
    const RowMap t = byKey(target);
    QMap<std::pair<int, QString>, PlannedCopy> plan;
    for (const LevelKey& k : selection) {
        const std::pair<int, QString> key{k.level, k.grade};
        // A key selected twice is planned once, so the copy does not try to insert the same row
        // again.
        if (plan.contains(key))
            continue;
        const auto from = s.constFind(key);
        if (from == s.cend())
            throw Exception(QStringLiteral("%1 no existe en la empresa %2")
                                .arg(keyText(key.first, key.second))
                                .arg(sourceCompany));
        PlannedCopy p;
        p.level = key.first;
        p.grade = key.second;
        // A level in use is marked by "-1" in its name too; its name shows from its code.
        p.name = p.grade == kLevelMark ? kLevelMark : from.value();
        if (const auto to = t.constFind(key); to == t.cend()) {
            p.action = CopyAction::Add;
        } else {
            p.targetName = to.value();
            // The level test comes first, so overwriteNames has no effect on a level row.
            if (p.grade == kLevelMark || p.name == p.targetName)
                p.action = CopyAction::Unchanged;
            else
                p.action = overwriteNames ? CopyAction::Overwrite : CopyAction::Conflict;
        }
        plan.insert(key, p);
    }
    // A grade that is written needs its level in the target (the screen lists grades under it).
    for (const PlannedCopy& p : std::as_const(plan)) {
        // Conflict and Unchanged grades write nothing, so they bring no level with them.
        if (p.grade == kLevelMark ||
            (p.action != CopyAction::Add && p.action != CopyAction::Overwrite))
            continue;
        const std::pair<int, QString> level{p.level, kLevelMark};
        // Looking in the plan as well covers a level the user selected and one already brought by
        // an earlier grade. Selecting only (4, "02") and (4, "03") for a target without level 4
        // gives one extra entry, (4, "-1"), flagged broughtByGrade. The source is not asked
        // whether it has that level row.
        if (t.contains(level) || plan.contains(level))
            continue;
        PlannedCopy l;
        l.level = p.level;
        l.grade = kLevelMark;
        l.name = kLevelMark;
        l.broughtByGrade = true;
        plan.insert(level, l);
    }
    // Besides serving the display, this order places each level ahead of its grades, and the copy
    // builds its statements in plan order.
    QList<PlannedCopy> out = plan.values();
    std::sort(out.begin(), out.end(), [](const PlannedCopy& a, const PlannedCopy& b) {
        return keyLess(a.level, a.grade, b.level, b.grade);
    });
    return out;
}

namespace {

// The letter is the last column of each compared row, so callers depend on it. With no default
// label, a compiler that warns on switches can point out an enumerator left without a code.
QString differenceCode(LevelDifference d)
{
    switch (d) {
    case LevelDifference::Same:
        return QStringLiteral("I");
    case LevelDifference::OnlySource:
        return QStringLiteral("O");
    case LevelDifference::OnlyTarget:
        return QStringLiteral("D");
    case LevelDifference::OtherName:
        return QStringLiteral("N");
    }
    return {};
}

// The letter opens each row of the copy's answer. It is not the ACT_ESTA value: an overwrite is
// "S" here but is stored as 'M'.
QString actionCode(CopyAction a)
{
    switch (a) {
    case CopyAction::Add:
        return QStringLiteral("A");
    case CopyAction::Overwrite:
        return QStringLiteral("S");
    case CopyAction::Conflict:
        return QStringLiteral("C");
    case CopyAction::Unchanged:
        return QStringLiteral("E");
    }
    return {};
}

int companyArgument(const QVariantList& inputs, int index, const char* which)
{
    bool ok = false;
    const QVariant v = inputs.value(index);
    // Reading through text treats numbers and strings alike: " 12 " gives 12, while "12.5" and
    // "abc" fail. A missing argument yields a null variant, leaves ok false and is refused below,
    // as are zero and negative codes.
    const int company = v.isNull() ? 0 : v.toString().trimmed().toInt(&ok);
    if (!ok || company <= 0)
        throw Exception(QStringLiteral("La empresa de %1 no es válida").arg(QLatin1String(which)));
    return company;
}

// Both companies given, distinct and linked to the session's user.
std::pair<int, int> linkedCompanies(const RemoteCallContext& context, const QVariantList& inputs)
{
    const int source = companyArgument(inputs, 0, "origen");
    const int target = companyArgument(inputs, 1, "destino");
    if (source == target)
        throw Exception(QStringLiteral("La empresa de origen y la de destino deben ser distintas"));
    // The source is checked too, although it is only read, because companyRows filters by nothing
    // but the company it is given.
    for (int company : {source, target})
        if (!context.companies.contains(company))
            throw Exception(QStringLiteral("El usuario %1 no está vinculado a la empresa %2")
                                .arg(context.user)
                                .arg(company));
    return {source, target};
}

// The server's own read of one company's rows: the session's companies were checked already.
QList<LevelRow> companyRows(SqlConnection& c, int company)
{
    // The column order here fixes the indexes 0, 1 and 2 used below. No ORDER BY is needed, since
    // the callers' functions key the rows by map and sort their results.
    const transport::DataPacket p = c.queryAll(
        QStringLiteral("SELECT COD_NIVE, COD_GRAE, NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = :E"),
        {{QStringLiteral("E"), FieldType::SmallInt, company}});
    QList<LevelRow> rows;
    rows.reserve(p.rowCount());
    for (qsizetype i = 0; i < p.rowCount(); ++i)
        rows.push_back(
            {int(p.value(i, 0).toLongLong()), p.value(i, 1).toString(), p.value(i, 2).toString()});
    return rows;
}

QVariantList compararNivelesEmpresas(RemoteCallContext& context, const QVariantList& inputs)
{
    const auto [source, target] = linkedCompanies(context, inputs);
    QVariantList out;
    for (const ComparedLevel& r : compareLevels(companyRows(context.connection, source),
                                                companyRows(context.connection, target))) {
        // The side without the row answers a null name, which lets the caller tell a missing row
        // from one whose name is empty.
        const bool inSource = r.difference != LevelDifference::OnlyTarget;
        const bool inTarget = r.difference != LevelDifference::OnlySource;
        out.push_back(QVariantList{r.level, r.grade, inSource ? QVariant(r.sourceName) : QVariant(),
                                   inTarget ? QVariant(r.targetName) : QVariant(),
                                   differenceCode(r.difference)});
    }
    return out;
}

// A missing argument gives an empty list, which planLevelsCopy then refuses as an empty selection.
QList<LevelKey> selectionArgument(const QVariant& v)
{
    QList<LevelKey> keys;
    for (const QVariant& item : v.toList()) {
        const QVariantList pair = item.toList();
        bool ok = false;
        const int level = pair.value(0).toString().trimmed().toInt(&ok);
        // Codes are taken as the comparison gave them: a blank is part of a code.
        const QString grade = pair.value(1).toString();
        // The pair ("3", " 01") is accepted as level 3 and grade " 01", blank kept. A grade made
        // of blanks alone is refused, and one bad pair rejects the whole selection.
        if (pair.size() != 2 || !ok || grade.trimmed().isEmpty())
            throw Exception(
                QStringLiteral("La selección debe ser una lista de parejas de nivel y grado"));
        keys.push_back({level, grade});
    }
    return keys;
}

// A row of BE_NIVES in the table's column order.
QVariantList tableRow(const TableDef& table, const QMap<QString, QVariant>& values)
{
    // Values are placed by position, following table.columns; a column with no entry in the map
    // becomes a null variant.
    QVariantList row;
    for (const ColumnDef& c : table.columns)
        row << values.value(c.name);
    return row;
}

// One row the copy wrote: the table's columns before (empty for an insert) and after.
struct CopiedRow
{
    // Being empty is what later marks the row as an insert, both for the audit entry and in the
    // change log call.
    QVariantList before;
    QVariantList after;
};

// Takes source, target, selection, overwrite flag and dry run flag; a missing flag reads as false,
// so a call without the fifth argument does write. Answers the three counts followed by the plan's
// rows as one nested list. Conflicts are counted and reported but do not stop the other rows from
// being copied.
QVariantList copiarNivelesEmpresas(RemoteCallContext& context, const QVariantList& inputs)
{
    const auto [source, target] = linkedCompanies(context, inputs);
    const QList<LevelKey> selection = selectionArgument(inputs.value(2));
    const bool overwrite = inputs.value(3).toBool();
    const bool dryRun = inputs.value(4).toBool();
    SqlConnection& c = context.connection;
    const TableDef& table = *findTable(QStringLiteral("BE_NIVES"));

    // The plan is made inside the transaction that writes it, so that what was read is what is
    // written over; a dry run makes the same plan and rolls back.
    Transaction tx(c);
    const QList<PlannedCopy> plan = planLevelsCopy(companyRows(c, source), companyRows(c, target),
                                                   selection, overwrite, source);
    int added = 0, overwritten = 0, conflicts = 0;
    for (const PlannedCopy& p : plan) {
        added += p.action == CopyAction::Add;
        overwritten += p.action == CopyAction::Overwrite;
        conflicts += p.action == CopyAction::Conflict;
    }
    // The rights are checked before the dry run is told apart, so a simulation fails with the same
    // message as the real copy. Only the rights that this plan needs are asked for, and lacking
    // one refuses the whole copy.
    if (added > 0 && !context.rights.insert)
        throw Exception(QStringLiteral("No tiene permiso para insertar registros"));
    if (overwritten > 0 && !context.rights.edit)
        throw Exception(QStringLiteral("No tiene permiso para modificar registros"));

    if (!dryRun && (added > 0 || overwritten > 0)) {
        // One time for the whole copy, so the rows, their audit entries and the change log
        // operation agree.
        const QDateTime when = QDateTime::currentDateTime();
        const AuditedTable& audited = *findAuditedTable(table.name);
        // Every statement of the copy goes in one batch (one round trip on PostgreSQL): the
        // rows, their audit entries and the change log's operation.
        QList<SqlStatement> batch;
        QList<qsizetype> updates; // the batch's name updates, each of which must find its row
        QList<CopiedRow> copied;
        for (const PlannedCopy& p : plan) {
            if (p.action != CopyAction::Add && p.action != CopyAction::Overwrite)
                continue;
            const bool add = p.action == CopyAction::Add;
            // Mirrors by column name what the statement writes, because the audit and change log
            // rows are built from this map and not read back. A column added to the statements
            // must be added here too.
            QMap<QString, QVariant> values{
                {QStringLiteral("ACT_USUA"), context.user},
                {QStringLiteral("ACT_HORA"), when},
                {QStringLiteral("ACT_ESTA"), add ? QStringLiteral("A") : QStringLiteral("M")},
                {QStringLiteral("COD_EMPR"), target},
                {QStringLiteral("COD_NIVE"), p.level},
                {QStringLiteral("COD_GRAE"), p.grade},
                {QStringLiteral("NOM_GRAE"), p.name}};
            // The order counts: params.mid(2, 3) below picks E, N and G as the key of the row to
            // read.
            const transport::ParamList params{
                {QStringLiteral("U"), FieldType::String, context.user},
                {QStringLiteral("H"), FieldType::DateTime, when},
                {QStringLiteral("E"), FieldType::SmallInt, target},
                {QStringLiteral("N"), FieldType::Integer, p.level},
                {QStringLiteral("G"), FieldType::String, p.grade},
                {QStringLiteral("M"), FieldType::String, p.name}};
            CopiedRow row;
            if (add) {
                batch.push_back({QStringLiteral("INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, "
                                                "ACT_ESTA, COD_EMPR, COD_NIVE, COD_GRAE, "
                                                "NOM_GRAE) VALUES (:U, :H, 'A', :E, :N, :G, :M)"),
                                 params});
            } else {
                // The row as the target has it, for the entry's old values.
                const transport::DataPacket now = c.queryAll(
                    QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA, CAS_CONT FROM BE_NIVES "
                                   "WHERE COD_EMPR = :E AND COD_NIVE = :N AND COD_GRAE = :G"),
                    params.mid(2, 3));
                // Starts from the new values so that the key columns are already right, then puts
                // back the columns the update changes. The read above runs at once, while the
                // update waits in the batch, so it still sees the old row.
                QMap<QString, QVariant> old = values;
                old[QStringLiteral("NOM_GRAE")] = p.targetName;
                if (now.rowCount() == 1) {
                    old[QStringLiteral("ACT_USUA")] = now.value(0, 0);
                    old[QStringLiteral("ACT_HORA")] = now.value(0, 1);
                    old[QStringLiteral("ACT_ESTA")] = now.value(0, 2);
                    old[QStringLiteral("CAS_CONT")] = now.value(0, 3);
                    // The update leaves CAS_CONT alone; without this the row after the copy would
                    // show it as emptied.
                    values[QStringLiteral("CAS_CONT")] = now.value(0, 3);
                }
                row.before = tableRow(table, old);
                // Taken before the push, so it is the index of the update itself. Later statements
                // are only appended, which keeps it valid for reading the batch's outcome.
                updates.push_back(batch.size());
                // Matching on the old name guards the plan: if it was made over "Senior" and the
                // row now says "Lead", no row is found and the check after the batch stops the
                // copy.
                batch.push_back(
                    {QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = :M, ACT_USUA = :U, ACT_HORA = "
                                    ":H, ACT_ESTA = 'M' WHERE COD_EMPR = :E AND COD_NIVE = :N AND "
                                    "COD_GRAE = :G AND NOM_GRAE = :O"),
                     params + transport::ParamList{
                                  {QStringLiteral("O"), FieldType::String, p.targetName}}});
            }
            row.after = tableRow(table, values);
            copied.push_back(row);
        }

        // The audit entries, as an apply of the same rows writes them: the edit of a name with
        // the old and new values, and the full row of each insert. A level's labels are those
        // of the levels dataset, a grade's those of the grades dataset.
        ChangeRecorder log(QString::fromUtf16(change_kind::kCopy), context.user, table.name);
        log.setOrigin(context.addresses, context.machine);
        // The target is the company whose rows change; the source is only read.
        log.setCompany(target);
        for (const CopiedRow& row : std::as_const(copied)) {
            const bool isLevel = columnValue(table, row.after, "COD_GRAE").toString() == kLevelMark;
            const QString provider =
                isLevel ? QStringLiteral("DtsPBeNives") : QStringLiteral("DtsPBeDNive");
            AuditEntry e;
            e.user = context.user;
            e.when = when;
            e.table = table.name;
            e.addresses = context.addresses;
            e.machine = context.machine;
            e.employee = 0.0;
            e.company = target;
            if (row.before.isEmpty()) {
                e.kind = QStringLiteral("I");
                // An insert has no earlier row, so the description is made from the new one.
                e.text = deleteDescription(audited, provider, table, row.after, context.dateFormat);
            } else {
                e.kind = QStringLiteral("E");
                e.text = editDescription(audited, provider, table, row.before, row.after,
                                         context.dateFormat);
            }
            batch.push_back(insertEntryStatement(e));
            // Rows are only gathered here; their statements join the batch once, after the loop.
            log.add(table, row.before, row.after);
        }
        // The whole copy is one operation of the change log, tied to the target company.
        batch += log.statements(dialectOf(c), when);

        const BatchOutcome done = c.execBatch(batch, false);
        // Throwing here, or in the check below, leaves before the commit, so neither the rows nor
        // their audit entries stay.
        if (done.failedAt >= 0)
            throw EDatabaseError(done.error);
        // An update that matches no row is not an SQL error, so the batch can succeed with a name
        // left unchanged; only the affected count reveals it.
        for (qsizetype i : std::as_const(updates))
            if (done.affected.value(i) != 1)
                throw Exception(QStringLiteral("Otro usuario cambió los grados de la empresa %1 "
                                               "durante la copia; simúlela de nuevo")
                                    .arg(target));
        tx.commit();
    }

    // Built from the plan and not from what was written, so a dry run and a real copy answer
    // alike, with Conflict and Unchanged rows included.
    QVariantList rows;
    for (const PlannedCopy& p : plan)
        rows.push_back(QVariantList{actionCode(p.action), p.level, p.grade, p.name, p.targetName,
                                    p.broughtByGrade});
    return {added, overwritten, conflicts, rows};
}

} // namespace

void addCompanyLevelFunctions(RemoteFunctionRegistry& registry)
{
    // Remote callers reach the handlers by these texts, so changing one breaks its callers, while
    // the C++ names can change freely.
    registry.add(QStringLiteral("CompararNivelesEmpresas"), &compararNivelesEmpresas);
    registry.add(QStringLiteral("CopiarNivelesEmpresas"), &copiarNivelesEmpresas);
}

} // namespace orv::appserver
