/*
 * Turns one row of a client's change log into parameterised SQL, with the values bound apart from
 * the text. layoutDelta() comes first and settles which column and key role each delta field has;
 * the builders then walk that layout alongside the row, using the same field index for both.
 * Parameter names carry that index after a letter, N for a new value, K for a key and O for
 * another old value, so one field can stand in both SET and WHERE without a clash.
 */
#include "appserver/ResolverStatements.h"

#include "platform/Exceptions.h"
#include "transport/Unassigned.h"

namespace orv::appserver {

using transport::DeltaRow;
using transport::FieldDesc;
using transport::FieldType;
using transport::Param;

namespace {

// A list too short for the index and a value marked unassigned both read as an invalid QVariant,
// so callers need not check the row's length.
QVariant valueAt(const QVariantList& values, int i)
{
    if (i >= values.size() || transport::isUnassigned(values[i]))
        return {};
    return values[i];
}

bool isAbsent(const QVariant& v)
{
    return !v.isValid() || v.isNull() || transport::isUnassigned(v);
}

bool isDateKind(FieldType t)
{
    return t == FieldType::Date || t == FieldType::DateTime || t == FieldType::Time;
}

// A null-safe equality with an old value. SQLite keeps dates as text: julianday() compares
// them as instants whatever their text form.
QString match(const ColumnDef& c, const QString& param, const QVariant& value, Dialect dialect,
              transport::ParamList& params)
{
    // In SQL an equality with null is never true, hence IS NULL; it returns before a parameter is
    // pushed that the text would not name.
    if (isAbsent(value))
        return c.name + QStringLiteral(" IS NULL");
    params.push_back(Param{param, c.type, value});
    if (dialect == Dialect::Sqlite && isDateKind(c.type))
        return QStringLiteral("julianday(%1) = julianday(:%2)").arg(c.name, param);
    // The client holds a time stamp to the millisecond (PostgreSQL's microseconds are cut when
    // read): a stamp another program wrote with microseconds must still name its row.
    if (dialect == Dialect::Postgres && c.type == FieldType::DateTime)
        return QStringLiteral("date_trunc('milliseconds', %1) = :%2").arg(c.name, param);
    return QStringLiteral("%1 = :%2").arg(c.name, param);
}

} // namespace

DeltaLayout layoutDelta(const TableDef& table, const QList<FieldDesc>& fields)
{
    DeltaLayout l;
    l.table = &table;
    for (int i = 0; i < fields.size(); ++i) {
        const ColumnDef* c = table.column(fields[i].name);
        // A read-only field keeps its column only when flagged as key, since rows are still found
        // by it. Every index in keyFields therefore has a column, which the builders rely on when
        // they dereference it unchecked.
        l.columns.push_back(fields[i].readOnly && !fields[i].key ? nullptr : c);
        if (c && fields[i].key)
            l.keyFields.push_back(i);
    }
    if (l.keyFields.isEmpty()) {
        for (const QString& k : table.primaryKey) {
            // Only fields that kept a column qualify: a primary key field sent read-only and
            // without the key flag was mapped to null above and counts as missing.
            int found = -1;
            for (int i = 0; i < fields.size(); ++i)
                if (l.columns[i] && l.columns[i]->name.compare(k, Qt::CaseInsensitive) == 0)
                    found = i;
            if (found < 0)
                throw EDatabaseError(
                    QStringLiteral("Faltan los campos clave de la tabla %1 (%2)")
                        .arg(table.name, table.primaryKey.join(QStringLiteral(", "))));
            l.keyFields.push_back(found);
        }
    }
    return l;
}

bool fieldChanged(const DeltaRow& row, int i)
{
    // The flags count only when they cover every new value: with 5 values and 3 flags, even the
    // first three fields are compared by value.
    if (i < row.changed.size() && row.changed.size() >= row.newValues.size())
        return row.changed[i];
    if (i >= row.newValues.size() || transport::isUnassigned(row.newValues[i]))
        return false;
    return valueAt(row.newValues, i) != valueAt(row.oldValues, i);
}

// Built by appending: a post of one row builds one, and formatting it with arg() and joins
// showed in the profile of an apply.
BoundStatement insertStatement(const DeltaLayout& l, const DeltaRow& row)
{
    BoundStatement s;
    QString names, values;
    names.reserve(16 * l.columns.size());
    values.reserve(6 * l.columns.size());
    s.params.reserve(l.columns.size());
    for (int i = 0; i < l.columns.size(); ++i) {
        const ColumnDef* c = l.columns[i];
        const QVariant v = valueAt(row.newValues, i);
        // A skipped field leaves a gap in the numbering: with field 1 null, the text reads (A, C)
        // VALUES (:N0, :N2).
        if (!c || isAbsent(v))
            continue;
        QString p = QLatin1Char('N') + QString::number(i);
        if (!names.isEmpty()) {
            names += QLatin1String(", ");
            values += QLatin1String(", ");
        }
        names += c->name;
        values += QLatin1Char(':') + p;
        s.params.push_back(Param{std::move(p), c->type, v});
    }
    s.sql.reserve(24 + l.table->name.size() + names.size() + values.size());
    s.sql += QLatin1String("INSERT INTO ") + l.table->name + QLatin1String(" (") + names +
             QLatin1String(") VALUES (") + values + QLatin1Char(')');
    return s;
}

BoundStatement updateStatement(const DeltaLayout& l, const DeltaRow& row, Dialect dialect)
{
    BoundStatement s;
    QStringList sets, where;
    for (int i = 0; i < l.columns.size(); ++i) {
        const ColumnDef* c = l.columns[i];
        if (!c || !fieldChanged(row, i))
            continue;
        const QString p = QStringLiteral("N%1").arg(i);
        sets << QStringLiteral("%1 = :%2").arg(c->name, p);
        s.params.push_back(Param{p, c->type, valueAt(row.newValues, i)});
    }
    if (sets.isEmpty())
        return {};
    // The key is matched by its old value even while it changes: field 0 going from 3 to 5 binds
    // N0 = 5 in SET and K0 = 3 here.
    for (int k : l.keyFields)
        where << match(*l.columns[k], QStringLiteral("K%1").arg(k), valueAt(row.oldValues, k),
                       dialect, s.params);
    for (int i = 0; i < l.columns.size(); ++i) {
        const ColumnDef* c = l.columns[i];
        // An unmatched field that changed is still written by SET; only its old value stays out of
        // the condition.
        if (!c || l.keyFields.contains(i) || !fieldChanged(row, i) || l.unmatched.contains(i))
            continue;
        where << match(*c, QStringLiteral("O%1").arg(i), valueAt(row.oldValues, i), dialect,
                       s.params);
    }
    s.sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                .arg(l.table->name, sets.join(QStringLiteral(", ")),
                     where.join(QStringLiteral(" AND ")));
    return s;
}

BoundStatement deleteStatement(const DeltaLayout& l, const DeltaRow& row, Dialect dialect)
{
    BoundStatement s;
    QStringList where;
    for (int k : l.keyFields)
        where << match(*l.columns[k], QStringLiteral("K%1").arg(k), valueAt(row.oldValues, k),
                       dialect, s.params);
    for (int i = 0; i < l.columns.size(); ++i) {
        const ColumnDef* c = l.columns[i];
        // An old value that was not sent has to be skipped: match() would take it for null and ask
        // for IS NULL, and a row holding a value there would not be found.
        if (!c || l.keyFields.contains(i) || l.unmatched.contains(i) || i >= row.oldValues.size() ||
            transport::isUnassigned(row.oldValues[i]))
            continue;
        where << match(*c, QStringLiteral("O%1").arg(i), valueAt(row.oldValues, i), dialect,
                       s.params);
    }
    s.sql = QStringLiteral("DELETE FROM %1 WHERE %2")
                .arg(l.table->name, where.join(QStringLiteral(" AND ")));
    return s;
}

BoundStatement currentRowStatement(const DeltaLayout& l, const QVariantList& values)
{
    BoundStatement s;
    QStringList names, where;
    // Fields without a column take no place in the result: for columns A, null, B, field 2 is
    // result column 1, so a reader must step over the null entries too.
    for (const ColumnDef* c : l.columns)
        if (c)
            names << c->name;
    for (int k : l.keyFields) {
        const QString p = QStringLiteral("K%1").arg(k);
        where << QStringLiteral("%1 = :%2").arg(l.columns[k]->name, p);
        s.params.push_back(Param{p, l.columns[k]->type, valueAt(values, k)});
    }
    s.sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                .arg(names.join(QStringLiteral(", ")), l.table->name,
                     where.join(QStringLiteral(" AND ")));
    return s;
}

} // namespace orv::appserver
