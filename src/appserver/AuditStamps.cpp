/*
 * Overwrites the user and time in the inserted rows of a GN_LOGBO change log, working on a copy.
 * fieldOf settles the positions of both columns first, then put writes each row at those
 * positions, so no row is touched until the field list is final.
 */
#include "appserver/AuditStamps.h"

namespace orv::appserver {

using transport::Delta;
using transport::FieldDesc;
using transport::FieldType;
using transport::UpdateKind;

namespace {

// The field of that name, added at the end when the log has none.
int fieldOf(Delta& d, const char* name, FieldType type, int size)
{
    for (int i = 0; i < d.fields.size(); ++i)
        if (d.fields[i].name.trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            d.fields[i].readOnly = false;
            return i;
        }
    FieldDesc f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.size = size;
    d.fields.push_back(f);
    return int(d.fields.size()) - 1;
}

void put(QVariantList& values, int i, const QVariant& v)
{
    // Rows are shorter than the field list when fieldOf has just appended a column, so the gap is
    // filled with invalid variants: a row of 3 values written at index 4 grows to 5.
    while (values.size() <= i)
        values.push_back(QVariant());
    values[i] = v;
}

} // namespace

Delta withServerStamps(const Delta& delta, const QString& user, const QDateTime& now)
{
    if (delta.tableName.trimmed().compare(QLatin1String("GN_LOGBO"), Qt::CaseInsensitive) != 0)
        return delta;
    Delta d = delta;
    const int who = fieldOf(d, "LOG_USUA", FieldType::String, 8);
    const int when = fieldOf(d, "LOG_FECH", FieldType::DateTime, 0);
    for (transport::DeltaRow& row : d.rows) {
        if (row.kind != UpdateKind::Insert)
            continue;
        put(row.newValues, who, user);
        put(row.newValues, when, now);
    }
    return d;
}

} // namespace orv::appserver
