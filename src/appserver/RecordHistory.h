#pragma once

#include "appserver/AuditTrail.h"
#include "appserver/RowsAsOf.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace orv::appserver {

class RemoteFunctionRegistry;

/// One logged operation as the history shows it.
struct HistoryOperation
{
    qint64 opId = 0;
    QString kind; // orv_change_op.op_kind
    QString user;
    QDateTime time;
    QString reason; // empty: none
    qint64 reverts = 0;
    QString machine;
};

/// One changed column of a history entry: its display name and its values as the audit log
/// writes them (in the column's type, dates in the session's format; empty for null).
struct HistoryChange
{
    QString label;
    QString before;
    QString after;
};

/// One entry of a record's history: what one operation did to the row.
struct HistoryEntry
{
    HistoryOperation operation;
    QChar rowKind; // "I", "E" or "D"
    QList<HistoryChange> changes;

    /// The entry as the remote function answers it: (op_id, time, user, operation text, reason,
    /// machine, ((label, before, after), ...)).
    QVariantList toVariant() const;
};

/// What an operation did to a row in the clerk's words: "Alta", "Modificación", "Borrado" for
/// the records a screen saved; the operation's own name for the others ("Actualización en
/// grupo", "Reversión de la operación 12 (borrado)", ...).
QString operationText(const QString& opKind, QChar rowKind, qint64 reverts);

/// A changed row as a history entry: the columns it changed, named as `provider`'s dataset
/// shows them, in the table's order. The audit columns (the entry's own user and time) and the
/// key columns an edit did not change are left out.
HistoryEntry historyEntry(const HistoryOperation& operation, const LoggedRowChange& row,
                          const TableDef& table, const AuditedTable& audited,
                          const QString& provider, const QString& dateFormat);

/// The remote functions over the change log, checked on the server (the query right, as every
/// function that reads the program's data, and the row's company among the session's):
///  - "HistoriaRegistro": (table, (key values in the key's order)[, provider]) -> the entries of
///    the record's history, newest first (HistoryEntry::toVariant), following the record back
///    through the edits that changed its key; the labels are those of `provider`'s dataset;
///  - "NivelesALaFecha": (company, moment) -> ((column names of BE_NIVES), ((values of a row),
///    ...)): the levels and grades of the company as they stood at that moment, rebuilt from the
///    current rows by undoing every logged change after it, ordered by level and grade.
void addHistoryFunctions(RemoteFunctionRegistry& registry);

/// The number of the first logged operation after `moment` (0: none), read from the newest
/// operations back.
qint64 firstOperationAfter(SqlConnection& c, const QDateTime& moment);

/// The read of the log rows the levels as of a moment undo, newest first, every table's (the
/// ninth column names it): parameters E (company), F (firstOperationAfter()) and M (the
/// moment). The floor of its benchmark.
extern const char* const kChangesAfter;

} // namespace orv::appserver
