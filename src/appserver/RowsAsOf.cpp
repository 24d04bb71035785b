/*
 * Rebuilds earlier states of a table from its change log. The reader folds log rows, one per
 * column, into one change per table row, and undoChanges then walks those changes backwards over a
 * map of the current rows. The two meet through the row key text, so canonicalRowKey must produce
 * exactly what the log holds or a change will not find its row. The reader keeps arrival order, so
 * its output suits undoChanges only when the log was read newest first.
 */
#include "appserver/RowsAsOf.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace orv::appserver {

const LoggedValue* LoggedRowChange::value(const QString& column) const
{
    for (const LoggedValue& v : values)
        if (v.column.compare(column, Qt::CaseInsensitive) == 0)
            return &v;
    return nullptr;
}

void LoggedRowReader::add(const transport::DataPacket& rows)
{
    const bool filtered = !m_table.isEmpty() && rows.fieldCount() > 8;
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        if (filtered && rows.value(r, 8).toString().compare(m_table, Qt::CaseInsensitive) != 0)
            continue;
        const qint64 op = rows.value(r, 0).toLongLong();
        const int seq = rows.value(r, 1).toInt();
        // Only the last change is compared, which lets a row continue across chunks as long as
        // take() is not called in between. Rows (7,1), (7,1), (7,2) give two changes, the first
        // with two values.
        if (m_rows.isEmpty() || m_rows.back().opId != op || m_rows.back().seq != seq) {
            LoggedRowChange change;
            change.opId = op;
            change.seq = seq;
            const QString kind = rows.value(r, 2).toString();
            change.kind = kind.isEmpty() ? QChar() : kind[0];
            change.rowKey = rows.value(r, 3).toString();
            m_rows.push_back(std::move(change));
        }
        const QVariant oldText = rows.value(r, 6);
        const QVariant newText = rows.value(r, 7);
        // Null stays distinct from empty text, because a row key writes them differently.
        m_rows.back().values.push_back(
            {rows.value(r, 4).toString(), transport::FieldType(rows.value(r, 5).toInt()),
             oldText.isNull() ? QVariant() : QVariant(oldText.toString()),
             newText.isNull() ? QVariant() : QVariant(newText.toString())});
    }
}

QList<LoggedRowChange> LoggedRowReader::take()
{
    return std::exchange(m_rows, {});
}

QString canonicalRowKey(const TableDef& table, const QVariantList& canonicalRow)
{
    QJsonArray key;
    for (int i = 0; i < table.columns.size(); ++i)
        if (table.isKey(table.columns[i].name)) {
            // A null or absent value becomes JSON null and the rest stay strings: company 1, level
            // 5, grade -1 gives ["1","5","-1"].
            const QVariant& v = canonicalRow.value(i);
            key.append(v.isNull() ? QJsonValue() : QJsonValue(v.toString()));
        }
    return QString::fromUtf8(QJsonDocument(key).toJson(QJsonDocument::Compact));
}

namespace {

// The position of each logged column in the table's order (-1: a column the table no longer
// has, whose value nothing can show). The log names a handful of columns hundreds of thousands
// of times: each name is looked up once.
class ColumnIndex
{
public:
    explicit ColumnIndex(const TableDef& table) : m_table(table) {}
    int operator()(const QString& column)
    {
        const auto it = m_known.constFind(column);
        if (it != m_known.constEnd())
            return it.value();
        int found = -1;
        for (int i = 0; i < m_table.columns.size() && found < 0; ++i)
            if (m_table.columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
                found = i;
        // Misses are remembered too, as -1.
        m_known.insert(column, found);
        return found;
    }

private:
    const TableDef& m_table;
    QHash<QString, int> m_known;
};

} // namespace

void undoChanges(const TableDef& table, CanonicalRows& rows,
                 const QList<LoggedRowChange>& newestFirst)
{
    const qsizetype width = table.columns.size();
    ColumnIndex columnIndex(table);
    for (const LoggedRowChange& change : newestFirst) {
        if (change.kind == u'I') {
            rows.remove(change.rowKey);
        } else if (change.kind == u'D') {
            // Starts with every column null, so a column the log did not record stays null.
            QVariantList row(width);
            for (const LoggedValue& v : change.values)
                if (const int i = columnIndex(v.column); i >= 0)
                    row[i] = v.oldText;
            rows.insert(change.rowKey, row);
        } else if (change.kind == u'E') {
            const auto it = rows.find(change.rowKey);
            if (it == rows.end())
                continue;
            // Each row must be as wide as the table, since columns are written by index.
            QVariantList row = it.value();
            for (const LoggedValue& v : change.values)
                if (const int i = columnIndex(v.column); i >= 0)
                    row[i] = v.oldText;
            // An edit that changed the key leaves the row under its old key.
            rows.erase(it);
            // If an edit turned grade 2 into 3, the row is found under 3 and stored under 2, where
            // the next older change looks for it.
            rows.insert(canonicalRowKey(table, row), row);
        }
    }
}

} // namespace orv::appserver
