/*
 * Overwrites the audit values of a change log on a copy, so the caller's log stays untouched. The
 * audit fields are first located or appended, then each inserted or modified row gets its values
 * at those positions, and the positions travel back with the log.
 */
#include "appserver/AuditStamps.h"

namespace orv::appserver {

using transport::Delta;
using transport::FieldDesc;
using transport::FieldType;
using transport::UpdateKind;

namespace {

// The field of that name, added at the end when the log has none.
int fieldOf(Delta& d, const QString& name, FieldType type, int size)
{
    for (int i = 0; i < d.fields.size(); ++i)
        if (d.fields[i].name.trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            d.fields[i].readOnly = false;
            return i;
        }
    FieldDesc f;
    f.name = name;
    f.type = type;
    f.size = size;
    // Appending keeps the positions of the existing fields, which the rows' value lists are
    // indexed by.
    d.fields.push_back(f);
    return int(d.fields.size()) - 1;
}

void put(QVariantList& values, int i, const QVariant& v)
{
    // Pads with nulls up to the position: writing at 10 in a list of 8 grows it to 11.
    while (values.size() <= i)
        values.push_back(QVariant());
    values[i] = v;
}

} // namespace

StampedDelta withServerStamps(const Delta& delta, const TableDef& table, const QString& user,
                              const QDateTime& now)
{
    StampedDelta out{delta, {}};
    if (!table.hasAuditColumns())
        return out;
    Delta& d = out.delta;
    const ColumnDef* who = table.column(QStringLiteral("ACT_USUA"));
    const ColumnDef* when = table.column(QStringLiteral("ACT_HORA"));
    const ColumnDef* mark = table.column(QStringLiteral("ACT_ESTA"));
    // The three pointers are used unchecked, so hasAuditColumns() must guarantee all three
    // columns. The order here must match that of the values below.
    const int fields[] = {fieldOf(d, who->name, who->type, who->size),
                          fieldOf(d, when->name, when->type, 0),
                          fieldOf(d, mark->name, mark->type, mark->size)};
    out.stampFields = {fields[0], fields[1], fields[2]};
    for (qsizetype r = 0; r < d.rows.size(); ++r) {
        transport::DeltaRow& row = d.rows[r];
        if (row.kind == UpdateKind::Delete)
            continue;
        const QVariant values[] = {
            user, now, row.kind == UpdateKind::Insert ? QStringLiteral("A") : QStringLiteral("M")};
        // Whether the client marked its changed fields (otherwise they are told by values).
        const bool flagged =
            row.changed.size() >= delta.rows[r].newValues.size() && !row.changed.isEmpty();
        for (int k = 0; k < 3; ++k) {
            const int i = fields[k];
            if (row.kind == UpdateKind::Modify)
                put(row.oldValues, i, row.oldValues.value(i));
            put(row.newValues, i, values[k]);
        }
        // The flag was computed before the values grew: 8 marks for 8 values count as marked, and
        // are widened here to cover the appended fields.
        if (row.kind == UpdateKind::Modify && flagged) {
            while (row.changed.size() < row.newValues.size())
                row.changed.push_back(false);
            for (const int i : fields)
                row.changed[i] = true;
        }
    }
    return out;
}

} // namespace orv::appserver
