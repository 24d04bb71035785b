#pragma once

#include "appserver/Schema.h"
#include "appserver/SqlBackend.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>

#include <utility>

namespace orv::appserver {

/// The display names of a table's columns as one dataset of the screens shows them.
struct AuditLabels
{
    QString provider; // the provider of that dataset
    QList<std::pair<QString, QString>> columns;
};

/// A table whose changes the server logs itself: every update and delete an apply makes leaves
/// its "E" or "D" entry in GN_LOGBO, written in the same transaction as the change, from the
/// row as the server had it. The entry names the columns as the dataset the change came through
/// shows them (the first labels for any other provider; a column without a label by its name).
/// Which tables are audited is this list alone:
///
///     if (const AuditedTable* a = findAuditedTable(QStringLiteral("BE_NIVES")))
///         text = deleteDescription(*a, QStringLiteral("DtsPBeDNive"), *table, row, format);
struct AuditedTable
{
    QString table;
    QList<AuditLabels> labels;

    QString label(const QString& provider, const QString& column) const;
};

const QList<AuditedTable>& auditedTables();
const AuditedTable* findAuditedTable(const QString& table);

/// A value as an entry's description writes it: numbers plainly, dates and times in the
/// session's date format (the toolkit's notation, "dd/mm/yyyy") with the time unless it is
/// midnight, nothing for null.
QString auditValueText(const QVariant& value, transport::FieldType type, const QString& dateFormat);

/// The description of a deleted row: "display name = value" for every column of the table, in
/// the table's order. `row` holds the table's columns in that order.
QString deleteDescription(const AuditedTable& audited, const QString& provider,
                          const TableDef& table, const QVariantList& row,
                          const QString& dateFormat);

/// The description of an edited row: "display name: Anterior = old, Actual = new" for every
/// column whose value changed and for every key column, in the table's order.
QString editDescription(const AuditedTable& audited, const QString& provider, const TableDef& table,
                        const QVariantList& before, const QVariantList& after,
                        const QString& dateFormat);

/// One entry of GN_LOGBO as the server writes it.
struct AuditEntry
{
    QString kind; // "D" or "E"
    QString user;
    QDateTime when;
    QString table;
    QString text;
    QString addresses; // the client's address, or this machine's in process
    QString machine;   // the computer name the client's login reported (empty: none)
    QVariant employee; // COD_EMPL of the row, 0 when it has none; null in a general entry
    QVariant company;  // COD_EMPR of the row (null when the entry is tied to no company)
};

/// The INSERT of an entry.
SqlStatement insertEntryStatement(const AuditEntry& entry);

/// The value of a column of a row laid out in the table's column order (null when absent).
QVariant columnValue(const TableDef& table, const QVariantList& row, const char* column);

} // namespace orv::appserver
