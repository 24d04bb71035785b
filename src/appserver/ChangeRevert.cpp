/*
 * Undoes a logged operation by working out, for each row it changed, the inverse step from the
 * logged texts and the row as it stands now. planRevert() reads the operation, checks that the
 * caller may touch it and gathers the steps with their conflicts; the preview answers that plan,
 * while revertOperation() builds it afresh under locks and carries it out in one transaction.
 * Steps in conflict are skipped and the rest applied. The result is logged as an operation that
 * names the one it reverts, so a revert can itself be reverted.
 */
#include "appserver/ChangeRevert.h"

#include "appserver/AuditTrail.h"
#include "appserver/ChangeLog.h"
#include "appserver/ChangeReasons.h"
#include "appserver/DataRules.h"
#include "appserver/Providers.h"
#include "platform/Exceptions.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace orv::appserver {

using transport::DataPacket;
using transport::FieldType;
using transport::ParamList;

// Null when the log did not keep the column, as for an unchanged column of an edit. The pointer
// leads into `columns` and lasts only while that list is left alone.
const LoggedColumn* LoggedRow::column(const QString& name) const
{
    for (const LoggedColumn& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

namespace {

const QString kGone = QStringLiteral("El registro ya no existe");

int columnIndex(const TableDef& table, const QString& name)
{
    for (int i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The tables whose rows a revert may change: those the program's providers write under its
// rights, as group operations may. The audit log, the notes and the saved definitions follow
// rules of their own that a revert would step around.
bool isRevertibleTable(const QString& table)
{
    // One provider writing the table under the program's rights is enough, even if another writes
    // it under a different policy.
    for (const ProviderDef& p : providers())
        if (const ProviderTable* w = p.writeRule(table))
            if (w->policy == WritePolicy::ProgramRights)
                return true;
    return false;
}

QStringList revertibleTables()
{
    QStringList out;
    for (const TableDef& t : schemaTables())
        if (isRevertibleTable(t.name))
            out << t.name;
    return out;
}

bool isPostgres(SqlConnection& c)
{
    return dialectOf(c) == Dialect::Postgres;
}

} // namespace

bool sameCanonical(const QVariant& a, const QVariant& b)
{
    // Null equals null but differs from an empty text, the same rule ChangeRecorder::add() uses to
    // decide that a column changed.
    return a.isNull() == b.isNull() && (a.isNull() || a.toString() == b.toString());
}

QList<ColumnChange> loggedKey(const TableDef& table, const LoggedRow& row)
{
    QList<ColumnChange> key;
    // The key is looked up where the operation left it: a deleted row has just its old values,
    // while an inserted or edited one is found by its new ones.
    for (const QString& name : table.primaryKey) {
        const LoggedColumn* c = row.column(name);
        const QVariant text = !c ? QVariant() : row.kind == u'D' ? c->before : c->after;
        // Without a value for each key column the row cannot be singled out, as a comparison with
        // NULL matches nothing, so the whole plan fails here.
        if (text.isNull())
            throw EDatabaseError(
                QStringLiteral("El registro %1 de la operación no indica su clave (%2)")
                    .arg(row.seq)
                    .arg(name));
        key.push_back({table.columns.value(columnIndex(table, name)).name, c->type, text, text});
    }
    return key;
}

InverseStep inverseOf(const TableDef& table, const LoggedRow& row,
                      const std::optional<QVariantList>& current)
{
    // Works from its arguments alone, without the database. `current` must hold canonical texts in
    // the table's column order, as canonicalTexts() makes them, because they are compared directly
    // with the logged ones.
    InverseStep s;
    s.seq = row.seq;
    s.table = table.name;
    s.company = row.company;
    s.key = loggedKey(table, row);

    // The columns whose values now are not the ones the operation left: the logged ones, and
    // for an inserted row the others too (the log leaves out the columns it inserted null).
    const auto changedSince = [&] {
        QStringList names;
        for (int i = 0; i < table.columns.size(); ++i) {
            const LoggedColumn* c = row.column(table.columns[i].name);
            if (!c && row.kind != u'I')
                continue;
            // Reads `current`, so the row must exist before this is called. For example, an insert
            // that left a column null logged nothing for it; if the column now holds "x", it is
            // compared with null and reported as changed.
            if (!sameCanonical(current->value(i), c ? c->after : QVariant()))
                names << table.columns[i].name;
        }
        return names;
    };
    const auto conflictOf = [&](const QStringList& names) {
        return names.isEmpty() ? QString()
                               : QStringLiteral("El registro cambió después de la operación (%1)")
                                     .arg(names.join(QStringLiteral(", ")));
    };

    switch (row.kind.unicode()) {
    case u'I':
        s.kind = InverseKind::Remove;
        if (!current) {
            s.conflict = kGone;
            break;
        }
        s.conflict = conflictOf(changedSince());
        // These changes show a preview what would be lost; applyStep() deletes by the key and does
        // not read them.
        for (int i = 0; i < table.columns.size(); ++i)
            if (!table.isKey(table.columns[i].name))
                s.changes.push_back(
                    {table.columns[i].name, table.columns[i].type, current->value(i), QVariant()});
        break;
    case u'E':
        s.kind = InverseKind::Restore;
        s.conflict = current ? conflictOf(changedSince()) : kGone;
        for (const LoggedColumn& c : row.columns) {
            const int i = columnIndex(table, c.name);
            // Left out are columns the table no longer has, key columns, and those whose logged
            // values are equal.
            if (i < 0 || table.isKey(table.columns[i].name) || sameCanonical(c.before, c.after))
                continue;
            // When the row is gone, the value the operation left stands in for the current one, so
            // a preview still has something to show beside the conflict.
            s.changes.push_back(
                {table.columns[i].name, c.type, current ? current->value(i) : c.after, c.before});
        }
        break;
    case u'D':
        s.kind = InverseKind::Reinsert;
        if (current)
            s.conflict = QStringLiteral("Otro registro tiene de nuevo su clave");
        // The delete logged no columns that were null, so they get no change here and stay out of
        // the INSERT.
        for (const ColumnDef& col : table.columns) {
            const LoggedColumn* c = row.column(col.name);
            if (c && !table.isKey(col.name))
                s.changes.push_back({col.name, c->type, QVariant(), c->before});
        }
        break;
    // A blank kind read from the log arrives as a null QChar and ends here too.
    default:
        throw EDatabaseError(
            QStringLiteral("Clase de cambio desconocida en la operación: %1").arg(row.kind));
    }
    return s;
}

QString revertRightsRefusal(const Rights& rights, const QString& groupKind,
                            const QList<InverseStep>& steps)
{
    // A group change needs the general group right besides the ordinary one. `groupKind` is the
    // kind at the start of the revert chain, so reverting the revert of a group update is held to
    // the same rights.
    if (groupKind == u"G" && (!rights.edit || !rights.groupUpdateGeneral))
        return QStringLiteral("Usuario No Tiene Permiso De Actualización en Grupo");
    if (groupKind == u"B" && (!rights.remove || !rights.groupDeleteGeneral))
        return QStringLiteral("Usuario No Tiene Permiso De Borrado");
    for (const InverseStep& s : steps) {
        // A step in conflict will not be carried out, so it asks for no right.
        if (!s.conflict.isEmpty())
            continue;
        switch (s.kind) {
        // The right needed is that of the inverse action: bringing back a deleted row is an
        // insert, and undoing an insert is a delete.
        case InverseKind::Reinsert:
            if (!rights.insert)
                return QStringLiteral("No tiene permiso para insertar registros");
            break;
        case InverseKind::Restore:
            if (!rights.edit)
                return QStringLiteral("No tiene permiso para modificar registros");
            break;
        case InverseKind::Remove:
            if (!rights.remove)
                return QStringLiteral("No tiene permiso para borrar registros");
            break;
        }
    }
    return {};
}

namespace {

// The condition and parameters that pick a row by its key texts.
QString keyCondition(const QList<ColumnChange>& key, ParamList& params)
{
    QStringList where;
    for (int i = 0; i < key.size(); ++i) {
        const QString name = QStringLiteral("K%1").arg(i);
        where << QStringLiteral("%1 = :%2").arg(key[i].column, name);
        // Values are bound in the column's type rather than as text. The K names keep clear of the
        // V names of applyStep(), whose UPDATE puts both in one parameter list. A key of two
        // columns A and B gives "A = :K0 AND B = :K1".
        params.push_back({name, key[i].type, valueFromCanonical(key[i].then, key[i].type)});
    }
    return where.join(QStringLiteral(" AND "));
}

// The row that has the key now, every column in the table's order; nullopt when none has it.
// Locked until the transaction ends when `lock` (PostgreSQL; SQLite's writer holds the whole
// database already).
std::optional<QVariantList> rowOfKey(SqlConnection& c, const TableDef& t,
                                     const QList<ColumnChange>& key, bool lock)
{
    // Naming the columns fixes their order, so position i of the answer is position i of
    // table.columns for the callers.
    QStringList names;
    for (const ColumnDef& col : t.columns)
        names << col.name;
    ParamList params;
    // keyCondition() also fills `params` while the text is being built, so this must come before
    // the query.
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                      .arg(names.join(QStringLiteral(", ")), t.name, keyCondition(key, params));
    if (lock && isPostgres(c))
        sql += QStringLiteral(" FOR UPDATE");
    const DataPacket p = c.queryAll(sql, params);
    if (p.rowCount() == 0)
        return std::nullopt;
    QVariantList row;
    for (int i = 0; i < t.columns.size(); ++i)
        row << p.value(0, i);
    return row;
}

// Brings a row read from the database into the log's form; without it a date or a decimal could
// differ from its logged text merely by its representation.
QVariantList canonicalTexts(const TableDef& t, const QVariantList& row)
{
    QVariantList out;
    for (int i = 0; i < t.columns.size(); ++i)
        out << canonicalValue(row.value(i), t.columns[i].type);
    return out;
}

LoggedOperation readOperation(SqlConnection& c, qint64 opId, bool lock)
{
    const ParamList id{{QStringLiteral("O"), FieldType::LargeInt, opId}};
    QString sql =
        QStringLiteral("SELECT op_id, op_kind, cod_usua, op_time, cod_empr, tabl, reason, reverts "
                       "FROM orv_change_op WHERE op_id = :O");
    // On PostgreSQL, locking the operation's own row makes a second revert of it wait until this
    // transaction ends.
    if (lock && isPostgres(c))
        sql += QStringLiteral(" FOR UPDATE");
    const DataPacket head = c.queryAll(sql, id);
    if (head.rowCount() == 0)
        throw EDatabaseError(QStringLiteral("No existe la operación %1").arg(opId));
    LoggedOperation op;
    op.id = head.value(0, 0).toLongLong();
    op.kind = head.value(0, 1).toString().trimmed();
    op.user = head.value(0, 2).toString().trimmed();
    op.when = head.value(0, 3).toDateTime();
    op.company = head.value(0, 4);
    op.table = head.value(0, 5).toString().trimmed();
    op.reason = head.value(0, 6).toString();
    // NULL becomes 0, which stands for an operation that reverts none.
    op.reverts = head.value(0, 7).toLongLong();

    const DataPacket rows = c.queryAll(
        QStringLiteral("SELECT seq, kind, tabl, cod_empr, row_key, col, col_type, old_value, "
                       "new_value FROM orv_change WHERE op_id = :O ORDER BY seq"),
        id);
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        const int seq = rows.value(r, 0).toInt();
        // The log has one record per column, and the ORDER BY keeps those of a row together, so a
        // new seq starts a new row: records with seq 1, 1, 2 give two rows of two and one columns.
        if (op.rows.isEmpty() || op.rows.last().seq != seq) {
            LoggedRow row;
            row.seq = seq;
            const QString kind = rows.value(r, 1).toString().trimmed();
            row.kind = kind.isEmpty() ? QChar() : kind[0];
            row.table = rows.value(r, 2).toString().trimmed();
            row.company = rows.value(r, 3);
            row.rowKey = rows.value(r, 4).toString();
            op.rows.push_back(row);
        }
        // The type was stored as the number of its FieldType value, so renumbering that
        // enumeration would make old operations unreadable.
        op.rows.last().columns.push_back({rows.value(r, 5).toString().trimmed(),
                                          FieldType(rows.value(r, 6).toInt()), rows.value(r, 7),
                                          rows.value(r, 8)});
    }
    return op;
}

// The revert in force of an operation: one that names it and has not been reverted itself.
qint64 revertInForce(SqlConnection& c, qint64 opId)
{
    // Say operation 11 reverted 10 and 12 reverted 11: 11 is no longer in force, so this answers 0
    // for 10 and it may be reverted again.
    const DataPacket p = c.queryAll(
        QStringLiteral("SELECT r.op_id FROM orv_change_op r WHERE r.reverts = :O AND NOT EXISTS "
                       "(SELECT 1 FROM orv_change_op x WHERE x.reverts = r.op_id) "
                       "ORDER BY r.op_id DESC"),
        {{QStringLiteral("O"), FieldType::LargeInt, opId}});
    return p.rowCount() > 0 ? p.value(0, 0).toLongLong() : 0;
}

// The kind of the operation a chain of reverts starts from: a revert of a group update is a
// group change too, and so is the revert of that revert.
QString originKind(SqlConnection& c, const LoggedOperation& op)
{
    // If 6 reverts the group update 5 and 7 reverts 6, starting from 7 leads through 6 to 5 and
    // answers "G". `seen` ends the walk should the links form a loop, and a missing operation ends
    // it with the last kind found.
    QString kind = op.kind;
    qint64 next = op.reverts;
    QSet<qint64> seen{op.id};
    while (kind == u"R" && next != 0 && !seen.contains(next)) {
        seen.insert(next);
        const DataPacket p = c.queryAll(
            QStringLiteral("SELECT op_kind, reverts FROM orv_change_op WHERE op_id = :O"),
            {{QStringLiteral("O"), FieldType::LargeInt, next}});
        if (p.rowCount() == 0)
            break;
        kind = p.value(0, 0).toString().trimmed();
        next = p.value(0, 1).toLongLong();
    }
    return kind;
}

bool inCompanies(const QVariant& company, const QList<int>& companies)
{
    // A null company ties the row to none, so it passes; anything else must be among the
    // session's.
    return company.isNull() || companies.contains(company.toInt());
}

QVariant fromText(const ColumnChange& c)
{
    return valueFromCanonical(c.then, c.type);
}

} // namespace

RevertPlan planRevert(RemoteCallContext& context, qint64 opId, bool lock)
{
    SqlConnection& c = context.connection;
    RevertPlan plan;
    // Throws when the operation does not exist, so the steps below can rely on it.
    plan.operation = readOperation(c, opId, lock);
    const LoggedOperation& op = plan.operation;
    // What another company's rows held is not the caller's to read, not even in a preview.
    bool ours = inCompanies(op.company, context.companies);
    for (const LoggedRow& row : op.rows)
        ours = ours && inCompanies(row.company, context.companies);
    // Checked before any current row is read, and thrown rather than put in `refusal`, because a
    // refused plan still carries its steps and values to the preview.
    if (!ours)
        throw EDatabaseError(
            QStringLiteral("La operación %1 es de una empresa a la que el usuario %2 no tiene "
                           "acceso")
                .arg(opId)
                .arg(context.user));
    for (const LoggedRow& row : op.rows)
        if (!isRevertibleTable(row.table))
            throw EInvalidOperation(
                QStringLiteral("No se pueden deshacer los cambios de la tabla %1").arg(row.table));

    for (const LoggedRow& row : op.rows) {
        const TableDef* t = findTable(row.table);
        if (!t)
            throw EInvalidOperation(
                QStringLiteral("No se pueden deshacer los cambios de la tabla %1").arg(row.table));
        const QList<ColumnChange> key = loggedKey(*t, row);
        // With `lock`, the values that the conflicts are judged by cannot be changed by others
        // before the steps are applied.
        const std::optional<QVariantList> now = rowOfKey(c, *t, key, lock);
        // A row that is missing is passed on as nullopt, which is a conflict for undoing an insert
        // or an edit but the expected state for undoing a delete.
        plan.steps.push_back(inverseOf(
            *t, row, now ? std::optional<QVariantList>(canonicalTexts(*t, *now)) : std::nullopt));
    }

    plan.revertedBy = revertInForce(c, opId);
    // These refusals are kept in the plan, so a preview can show them along with the steps;
    // revertOperation() turns them into an exception. The first that applies wins.
    if (plan.revertedBy != 0)
        plan.refusal = QStringLiteral("La operación %1 ya fue deshecha por la operación %2")
                           .arg(opId)
                           .arg(plan.revertedBy);
    else if (op.rows.isEmpty())
        plan.refusal = QStringLiteral("La operación %1 no cambió ningún registro").arg(opId);
    else
        plan.refusal = revertRightsRefusal(context.rights, originKind(c, op), plan.steps);
    return plan;
}

namespace {

// Applies one step and answers the row before and after it, in the table's order (empty for
// a row that was not there, or is gone); false when the row was not where the plan saw it.
bool applyStep(SqlConnection& c, const TableDef& t, const InverseStep& s, QVariantList& before,
               QVariantList& after)
{
    ParamList params;
    // The key's parameters go in first and the UPDATE appends its own to the same list; the INSERT
    // uses a separate list, since it has no condition.
    const QString where = keyCondition(s.key, params);
    switch (s.kind) {
    case InverseKind::Remove: {
        // Read again although the plan saw it, because an earlier step of the same revert may have
        // changed or removed the row; the full row is also what the logs need as its previous
        // state.
        const std::optional<QVariantList> now = rowOfKey(c, t, s.key, true);
        if (!now)
            return false;
        before = *now;
        // Any count other than one row is reported as not applied, so the caller counts the step
        // as skipped and logs nothing for it.
        return c.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(t.name, where), params) == 1;
    }
    case InverseKind::Restore: {
        const std::optional<QVariantList> now = rowOfKey(c, t, s.key, true);
        if (!now)
            return false;
        before = *now;
        // Starts as a copy, so the columns the step does not touch are equal in both images and
        // the recorder sees no change in them.
        after = *now;
        QStringList set;
        for (int i = 0; i < s.changes.size(); ++i) {
            const ColumnChange& ch = s.changes[i];
            const QString name = QStringLiteral("V%1").arg(i);
            set << QStringLiteral("%1 = :%2").arg(ch.column, name);
            params.push_back({name, ch.type, fromText(ch)});
            after[columnIndex(t, ch.column)] = transport::coerceValue(fromText(ch), ch.type);
        }
        // An UPDATE with an empty SET is not valid SQL. The step counts as applied, and the
        // recorder then drops the row because its two images are equal.
        if (set.isEmpty())
            return true;
        return c.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                          .arg(t.name, set.join(QStringLiteral(", ")), where),
                      params) == 1;
    }
    case InverseKind::Reinsert: {
        // The key may have been taken since the plan was made, for instance by an earlier step;
        // the INSERT would then break the primary key.
        if (rowOfKey(c, t, s.key, true))
            return false;
        // Begins with a null for each column, so those the log did not hold remain null in the
        // image that is logged.
        after = QVariantList(t.columns.size());
        QStringList names, values;
        ParamList insert;
        for (const QList<ColumnChange>* part : {&s.key, &s.changes})
            for (const ColumnChange& ch : *part) {
                // Numbered by the parameters added so far, which runs on across both lists: two
                // key columns and one change give V0, V1 and V2.
                const QString name = QStringLiteral("V%1").arg(insert.size());
                names << ch.column;
                values << QLatin1Char(':') + name;
                insert.push_back({name, ch.type, fromText(ch)});
                after[columnIndex(t, ch.column)] = transport::coerceValue(fromText(ch), ch.type);
            }
        c.exec(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(t.name, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
            insert);
        return true;
    }
    }
    return false;
}

// The audit log's entry of a step: an edit or a delete, as the server writes them for an apply
// (a row that comes back is an insert, which the log does not keep).
void writeAuditEntry(SqlConnection& c, RemoteCallContext& context, const TableDef& t,
                     const InverseStep& s, const QVariantList& before, const QVariantList& after,
                     const QDateTime& when)
{
    const AuditedTable* audited = findAuditedTable(t.name);
    // A table may be revertible without being audited; its revert then appears only in the
    // structured log.
    if (!audited || s.kind == InverseKind::Reinsert)
        return;
    AuditEntry e;
    e.user = context.user;
    e.when = when;
    e.table = t.name;
    e.addresses = context.addresses;
    e.machine = context.machine;
    // Company and employee come from the row before the step, which exists for both kinds that
    // reach this point.
    e.company = columnValue(t, before, "COD_EMPR");
    const QVariant employee = columnValue(t, before, "COD_EMPL");
    e.employee = employee.isNull() ? 0.0 : employee.toDouble();
    if (s.kind == InverseKind::Remove) {
        e.kind = QStringLiteral("D");
        // The log does not say which dataset the change came through, so an empty provider is
        // passed and the table's first labels name the columns.
        e.text = deleteDescription(*audited, QString(), t, before, context.dateFormat);
    } else {
        e.kind = QStringLiteral("E");
        e.text = editDescription(*audited, QString(), t, before, after, context.dateFormat);
    }
    const SqlStatement insert = insertEntryStatement(e);
    c.exec(insert.sql, insert.params);
}

// The groups of the rule's table without their head, in the companies the plan touches.
QList<LinkedRows> orphansOf(SqlConnection& c, const RevertPlan& plan, const QList<int>& companies)
{
    QList<LinkedRows> out;
    // A set, so that a table touched by many steps is examined once and its orphaned groups are
    // not listed twice.
    QSet<QString> tables;
    for (const InverseStep& s : plan.steps)
        tables.insert(s.table);
    for (const QString& table : tables)
        if (const ParentRowRule* rule = findParentRowRule(table))
            out += orphanedRows(c, *rule, companies);
    return out;
}

} // namespace

RevertOutcome revertOperation(RemoteCallContext& context, qint64 opId, const QString& reason)
{
    SqlConnection& c = context.connection;
    // Opened before planning, so that the locks taken by planRevert() last until the commit.
    Transaction transaction(c);
    // A plan from an earlier preview is not reused: rows may have changed since, and conflicts are
    // judged anew on the locked ones.
    const RevertPlan plan = planRevert(context, opId, true);
    if (!plan.refusal.isEmpty())
        throw EInvalidOperation(plan.refusal);
    // A company that requires the reason of its changes requires it of their revert too.
    QList<QVariant> companies{plan.operation.company};
    // The steps' companies are added because an operation over several companies has none of its
    // own; nulls and repeats are ignored by the check.
    for (const InverseStep& s : plan.steps)
        companies << s.company;
    requireReason(c, companies, reason);

    // Taken before the first step, so that rows already lacking their head are not blamed on this
    // revert.
    const QList<LinkedRows> orphansBefore = orphansOf(c, plan, context.companies);
    // One moment for the whole revert, so its operation row and its text entries carry the same
    // time.
    const QDateTime when = QDateTime::currentDateTime();
    ChangeRecorder recorder(QString::fromUtf16(change_kind::kRevert), context.user,
                            plan.operation.table);
    recorder.setReverts(opId);
    if (!reason.trimmed().isEmpty())
        recorder.setReason(reason.trimmed());
    recorder.setOrigin(context.addresses, context.machine);

    RevertOutcome out;
    for (const InverseStep& s : plan.steps) {
        // A conflict does not stop the others: with three steps and one in conflict, two are
        // applied and one is reported as skipped.
        if (!s.conflict.isEmpty()) {
            ++out.skipped;
            continue;
        }
        const TableDef& t = *findTable(s.table);
        QVariantList before, after;
        if (!applyStep(c, t, s, before, after)) {
            ++out.skipped;
            continue;
        }
        // Reached only for a step that took effect, so both logs describe what really changed.
        recorder.add(t, before, after);
        writeAuditEntry(c, context, t, s, before, after, when);
        ++out.applied;
    }

    // A revert may not leave rows without the row they belong to (grades without their level,
    // when grades were added to a level whose insert is reverted), as a delete may not.
    QList<LinkedRows> orphaned = orphansOf(c, plan, context.companies);
    // What remains after removing the earlier groups was orphaned by the steps above.
    for (const LinkedRows& was : orphansBefore)
        orphaned.removeAll(was);
    if (!orphaned.isEmpty()) {
        // The check covers all the tables together, so the first step whose table has a rule
        // supplies the wording, and the throw ends the loop there.
        for (const InverseStep& s : plan.steps)
            if (const ParentRowRule* rule = findParentRowRule(s.table)) {
                QStringList named;
                // With a link of several columns, the first value is shown as the company and the
                // last as the head: the values (1, A2) and the word "Nivel" read "Nivel A2 de la
                // empresa 1".
                for (const LinkedRows& g : orphaned)
                    named << (rule->link.size() > 1
                                  ? QStringLiteral("%1 %2 de la empresa %3")
                                        .arg(rule->headWord,
                                             g.value(rule->link.size() - 1).toString(),
                                             g.value(0).toString())
                                  : QStringLiteral("%1 %2").arg(rule->headWord,
                                                                g.value(0).toString()));
                // Thrown before the log is written and before the commit, so the steps already run
                // are not committed.
                throw EDatabaseError(
                    QStringLiteral("No se deshizo la operación %1: quedarían grados sin su %2 (%3)")
                        .arg(opId)
                        .arg(rule->headWord.toLower(), named.join(QStringLiteral(", "))));
            }
    }

    // Written after the last step and inside the same transaction. The number is 0 when nothing
    // was recorded, for example when each step was skipped.
    out.opId = recorder.write(c, when);
    transaction.commit();
    return out;
}

namespace {

// The letter is that of the action the revert will take, not of the logged one: a deleted row to
// be brought back shows "I".
QString actionLetter(InverseKind k)
{
    switch (k) {
    case InverseKind::Reinsert:
        return QStringLiteral("I");
    case InverseKind::Restore:
        return QStringLiteral("E");
    case InverseKind::Remove:
        return QStringLiteral("D");
    }
    return {};
}

qint64 requireOpId(const QVariantList& inputs, const QString& function)
{
    bool ok = false;
    // A missing input gives an invalid QVariant, which fails the conversion and is refused like
    // text or a number below 1.
    const qint64 id = inputs.value(0).toLongLong(&ok);
    if (!ok || id <= 0)
        throw EDatabaseError(QStringLiteral("%1: falta el número de la operación").arg(function));
    return id;
}

QVariantList operacionesRecientes(RemoteCallContext& context, const QVariantList& inputs)
{
    const QString user = inputs.value(0).toString().trimmed();
    const QDateTime from = inputs.value(1).toDateTime();
    QDateTime to = inputs.value(2).toDateTime();
    // A day given without its time takes the whole day.
    if (to.isValid() && to.time() == QTime(0, 0))
        to = to.addDays(1);
    // A missing, zero or negative limit means 200, and a larger request is cut to 5000: 0 gives
    // 200 and 9000 gives 5000.
    int limit = inputs.value(3).toInt();
    if (limit <= 0)
        limit = 200;
    limit = std::min(limit, 5000);

    ParamList params{{QStringLiteral("E"), FieldType::SmallInt, context.company}};
    QStringList tables;
    // These names come from the server's schema, not from the inputs, so they can be written as
    // literals.
    for (const QString& t : revertibleTables())
        tables << QStringLiteral("'%1'").arg(t);
    // An operation over several companies has a null cod_empr, so it is listed when one of its
    // rows belongs to the session's company. COUNT(DISTINCT seq) counts changed rows, where a
    // plain count would give columns.
    QString sql =
        QStringLiteral("SELECT o.op_id, o.op_kind, o.cod_usua, o.op_time, "
                       "(SELECT COUNT(DISTINCT c.seq) FROM orv_change c WHERE c.op_id = o.op_id), "
                       "o.reason, o.reverts, o.tabl FROM orv_change_op o WHERE (o.cod_empr = :E "
                       "OR (o.cod_empr IS NULL AND EXISTS (SELECT 1 FROM orv_change c WHERE "
                       "c.op_id = o.op_id AND c.cod_empr = :E))) AND (o.tabl IS NULL OR o.tabl IN "
                       "(%1))")
            .arg(tables.join(u','));
    if (!user.isEmpty()) {
        sql += QStringLiteral(" AND UPPER(o.cod_usua) = UPPER(:U)");
        params.push_back({QStringLiteral("U"), FieldType::String, user});
    }
    if (from.isValid()) {
        sql += QStringLiteral(" AND o.op_time >= :D1");
        params.push_back({QStringLiteral("D1"), FieldType::DateTime, from});
    }
    if (to.isValid()) {
        // Strictly below, to go with the day added above: a bare 2026-03-01 becomes "before
        // 2026-03-02 00:00" and takes in the whole of the 1st.
        sql += QStringLiteral(" AND o.op_time < :D2");
        params.push_back({QStringLiteral("D2"), FieldType::DateTime, to});
    }
    // Numbers grow with time, so the limit keeps the newest operations.
    sql += QStringLiteral(" ORDER BY o.op_id DESC LIMIT %1").arg(limit);
    const DataPacket p = context.connection.queryAll(sql, params);

    // The last revert of each listed operation, in one pass over the operations (the log keeps
    // no index on what a revert names).
    QHash<qint64, qint64> revertedBy;
    // With nothing listed the IN () would be empty, so the second query is left out.
    if (p.rowCount() > 0) {
        QStringList ids;
        for (qsizetype r = 0; r < p.rowCount(); ++r)
            ids << QString::number(p.value(r, 0).toLongLong());
        // This is the latest revert even if it was itself reverted later, unlike revertInForce(),
        // which decides whether another revert is refused.
        const DataPacket reverts = context.connection.queryAll(
            QStringLiteral("SELECT reverts, MAX(op_id) FROM orv_change_op WHERE reverts IN (%1) "
                           "GROUP BY reverts")
                .arg(ids.join(u',')),
            {});
        for (qsizetype r = 0; r < reverts.rowCount(); ++r)
            revertedBy.insert(reverts.value(r, 0).toLongLong(), reverts.value(r, 1).toLongLong());
    }
    QVariantList out;
    for (qsizetype r = 0; r < p.rowCount(); ++r) {
        const qint64 id = p.value(r, 0).toLongLong();
        const QVariant reverts = p.value(r, 6);
        // Clients read these by position: number, kind, user, time, changed rows, reason, the
        // operation it reverts, the one that reverted it, and table. The outer QVariant keeps each
        // operation a nested list.
        out << QVariant(QVariantList{
            id, p.value(r, 1).toString().trimmed(), p.value(r, 2).toString().trimmed(),
            p.value(r, 3).toDateTime(), p.value(r, 4).toLongLong(), p.value(r, 5),
            reverts.isNull() ? QVariant() : QVariant(reverts.toLongLong()),
            revertedBy.contains(id) ? QVariant(revertedBy.value(id)) : QVariant(), p.value(r, 7)});
    }
    return out;
}

QVariantList vistaPreviaDeshacer(RemoteCallContext& context, const QVariantList& inputs)
{
    // Planned without locks, since a preview changes nothing; what it shows may be out of date by
    // the time the revert is asked for.
    const RevertPlan plan =
        planRevert(context, requireOpId(inputs, QStringLiteral("VistaPreviaDeshacer")), false);
    // Three fixed values come first and then one list per step, so a client reads the steps from
    // position 3. They are listed even when the refusal is not empty.
    QVariantList out{plan.operation.id, plan.refusal,
                     plan.revertedBy ? QVariant(plan.revertedBy) : QVariant()};
    for (const InverseStep& s : plan.steps) {
        QStringList key;
        for (const ColumnChange& k : s.key)
            key << k.then.toString();
        QVariantList changes;
        // Each change is the column, its value now and the value the revert would leave, the last
        // two as canonical texts.
        for (const ColumnChange& ch : s.changes)
            changes << QVariant(QVariantList{ch.column, ch.now, ch.then});
        out << QVariant(QVariantList{s.seq, actionLetter(s.kind), s.table,
                                     key.join(QStringLiteral(", ")), s.conflict, changes});
    }
    return out;
}

QVariantList deshacer(RemoteCallContext& context, const QVariantList& inputs)
{
    // A missing reason arrives as an empty text, which is accepted unless one of the companies
    // involved requires one.
    const RevertOutcome r = revertOperation(
        context, requireOpId(inputs, QStringLiteral("Deshacer")), inputs.value(1).toString());
    return {r.opId, r.applied, r.skipped};
}

} // namespace

void addRevertFunctions(RemoteFunctionRegistry& registry)
{
    registry.add(QStringLiteral("OperacionesRecientes"), &operacionesRecientes);
    registry.add(QStringLiteral("VistaPreviaDeshacer"), &vistaPreviaDeshacer);
    registry.add(QStringLiteral("Deshacer"), &deshacer);
}

} // namespace orv::appserver
