#pragma once

#include "appserver/Schema.h"
#include "appserver/SqlBackend.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace orv::appserver {

/// The structured change log: beside the text entries of GN_LOGBO, every change the server makes
/// to an audited table is kept as one operation (`orv_change_op`: who, when, what kind, the
/// company, the user's reason, the operation it reverts) and one row per column of each changed
/// row (`orv_change`: field, type, old and new value), so that a record's history can be listed,
/// the table rebuilt as it stood at a moment and an operation reverted. Both tables are the
/// server's own: a client's statement never reads or writes them.
///
/// The kinds of operation.
namespace change_kind {
inline constexpr char16_t kApply[] = u"A";       // an apply of records
inline constexpr char16_t kGroupUpdate[] = u"G"; // a group update
inline constexpr char16_t kGroupDelete[] = u"B"; // a group delete
inline constexpr char16_t kStatement[] = u"S";   // a client's writing statement
inline constexpr char16_t kRevert[] = u"R";      // the inverse of another operation
inline constexpr char16_t kCopy[] = u"C";        // levels copied between companies
inline constexpr char16_t kImport[] = u"I";      // levels imported from a file
inline constexpr char16_t kMove[] = u"T";        // studies moved and a level deleted
} // namespace change_kind

/// A value as the log keeps it: dates and times in ISO 8601 ("2026-03-01",
/// "2026-03-01T08:30:00.000", "08:30:00.000"), integers and decimals plainly (the shortest text
/// that reads back the same double), booleans "1" / "0", bytes in base64, texts as they are; a
/// null value (or an unassigned one) is a null QVariant, stored as NULL.
QVariant canonicalValue(const QVariant& value, transport::FieldType type);

/// The value back from its canonical text, in the type the column has (null for null).
QVariant valueFromCanonical(const QVariant& text, transport::FieldType type);

/// The key of a row as the log names it: a compact JSON array of the canonical texts of the
/// table's key columns, in the table's column order (null for a null key value). `row` holds the
/// table's columns in its order.
QString rowKeyText(const TableDef& table, const QVariantList& row);

/// Collects the rows an operation changes, to be written with its operation row at the end of
/// the operation's transaction, on the same connection. The operation's number is taken when it
/// is written, after the changed rows are locked, so that two operations on the same row are
/// numbered in the order they committed.
///
///     ChangeRecorder log(change_kind::kApply, user, QStringLiteral("BE_NIVES"));
///     log.add(*table, before, after);
///     for (const SqlStatement& s : log.statements(dialect, QDateTime::currentDateTime()))
///         c.exec(s.sql, s.params);
class ChangeRecorder
{
public:
    ChangeRecorder(QString kind, QString user, QString table);

    void setReason(const QString& reason);
    void setReverts(qint64 opId);
    void setOrigin(const QString& address, const QString& machine);
    /// The operation's company: by default the company of its rows when they all have one and the
    /// same, null otherwise.
    void setCompany(const QVariant& company);

    /// A changed row: `before` and `after` hold the table's columns in its order; `before` is
    /// empty for an inserted row, `after` for a deleted one. An edit that changed no column is not
    /// kept.
    void add(const TableDef& table, const QVariantList& before, const QVariantList& after);

    bool isEmpty() const { return m_rows.isEmpty(); }
    int rowCount() const { return m_rows.size(); }

    /// The INSERTs of the operation and of its rows (none when no row was added). The rows name
    /// the operation through the number its own INSERT took, so the statements can go to the
    /// database in one batch.
    QList<SqlStatement> statements(Dialect dialect, const QDateTime& when) const;

    /// Writes the statements on `c` and answers the operation's number (0 when nothing was
    /// added).
    qint64 write(SqlConnection& c, const QDateTime& when) const;

private:
    struct Row
    {
        QString kind; // "I", "E" or "D"
        QString table;
        QVariant company;
        QString key;
        struct Column
        {
            QString name;
            transport::FieldType type;
            QVariant before, after; // canonical texts
        };
        QList<Column> columns;
    };

    QString m_kind, m_user, m_table, m_reason, m_address, m_machine;
    QVariant m_company;
    bool m_companySet = false;
    qint64 m_reverts = 0;
    QList<Row> m_rows;
};

/// The number of the last operation written on this connection in its transaction.
qint64 lastOperation(SqlConnection& c);

} // namespace orv::appserver
