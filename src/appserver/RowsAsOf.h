#pragma once

#include "appserver/Schema.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace orv::appserver {

/// One column of a changed row as the change log keeps it: the canonical texts before and
/// after the change, a null QVariant for a null value (and for the side a kind has not: an
/// insert has no old values, a delete no new ones).
struct LoggedValue
{
    QString column;
    transport::FieldType type = transport::FieldType::String;
    QVariant oldText;
    QVariant newText;
};

/// One changed row of a logged operation: "I" inserted, "E" edited, "D" deleted. `rowKey` is the
/// row's key after the change (before it for a delete), as the log writes it.
struct LoggedRowChange
{
    qint64 opId = 0;
    int seq = 0;
    QChar kind;
    QString rowKey;
    QList<LoggedValue> values;

    const LoggedValue* value(const QString& column) const;
};

/// The change log's rows read as (op_id, seq, kind, row_key, col, col_type, old_value,
/// new_value[, tabl]), in that column order, ordered by op_id and seq (either direction):
/// grouped into one LoggedRowChange per changed row, in the order they came. Rows of one changed
/// row must be adjacent. Given a table, the rows of other tables (by the ninth column) are left
/// out.
class LoggedRowReader
{
public:
    explicit LoggedRowReader(QString table = {}) : m_table(std::move(table)) {}

    /// Adds a chunk of rows; a changed row may continue in the next chunk.
    void add(const transport::DataPacket& rows);
    QList<LoggedRowChange> take();

private:
    QString m_table;
    QList<LoggedRowChange> m_rows;
};

/// The rows of a table as canonical texts, in the table's column order (a null QVariant for a
/// null value), by their row key as the change log writes it.
using CanonicalRows = QMap<QString, QVariantList>;

/// The change log's row key of a row of canonical texts: the compact JSON array of the key
/// columns' texts in the table's order.
QString canonicalRowKey(const TableDef& table, const QVariantList& canonicalRow);

/// Takes `rows` (the table as it is now) back to what it was before the given changes, undoing
/// them in the order given, which must be newest first: an insert is removed, a delete is put
/// back with its old values, an edit gets its logged columns' old values back (and its old key
/// when it changed one). A change whose row is not there (the log and the table disagree, or
/// the table was loaded before the log began) changes nothing: what the log cannot tell is left
/// as the table has it.
///
///     CanonicalRows rows = current();
///     undoChanges(*findTable("BE_NIVES"), rows, changesAfter(moment)); // newest first
void undoChanges(const TableDef& table, CanonicalRows& rows,
                 const QList<LoggedRowChange>& newestFirst);

} // namespace orv::appserver
