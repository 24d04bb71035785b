#pragma once

#include "appserver/RemoteFunctions.h"
#include "appserver/Rights.h"
#include "appserver/Schema.h"
#include "appserver/SqlBackend.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace orv::appserver {

/// One column of a row of the change log, with its canonical texts before and after the change
/// (canonicalValue: null for a null value; an inserted row has none before, a deleted one none
/// after).
struct LoggedColumn
{
    QString name;
    transport::FieldType type = transport::FieldType::String;
    QVariant before;
    QVariant after;
};

/// One changed row of a logged operation: "I" inserted, "E" edited (its key columns and the
/// columns it changed), "D" deleted (every column).
struct LoggedRow
{
    int seq = 0;
    QChar kind;
    QString table;
    QVariant company;
    QString rowKey;
    QList<LoggedColumn> columns;

    const LoggedColumn* column(const QString& name) const;
};

/// A logged operation with its rows in their order.
struct LoggedOperation
{
    qint64 id = 0;
    QString kind;
    QString user;
    QDateTime when;
    QVariant company;
    QString table;
    QString reason;
    qint64 reverts = 0;
    QList<LoggedRow> rows;
};

/// What reverting a logged row does to the row as it is now.
enum class InverseKind
{
    Reinsert, // a deleted row comes back
    Restore,  // an edited row gets its old values back
    Remove,   // an inserted row goes
};

/// One column a revert writes (or, for a removed row, takes away): its canonical text now (null
/// when the row is not there) and after the revert (null when the row goes).
struct ColumnChange
{
    QString column;
    transport::FieldType type = transport::FieldType::String;
    QVariant now;
    QVariant then;
};

/// Whether two canonical texts are the same value (null only equals null).
bool sameCanonical(const QVariant& a, const QVariant& b);

/// The revert of one logged row: what it does, the row's key, the columns it changes, and why
/// it is skipped when the row changed since the operation (empty: it applies).
struct InverseStep
{
    int seq = 0;
    InverseKind kind = InverseKind::Restore;
    QString table;
    QVariant company;
    QList<ColumnChange> key; // the key columns in the table's key order (now == then)
    QList<ColumnChange> changes;
    QString conflict;
};

/// The key texts a logged row names, in the table's key order: the key after the change, or
/// before it for a deleted row. Throws EDatabaseError when a key column is missing.
QList<ColumnChange> loggedKey(const TableDef& table, const LoggedRow& row);

/// The revert of a logged row against the row that has its key now (its columns' canonical
/// texts in table order, as canonicalValue gives them; nullopt when no row has the key):
///
///  - an inserted row is removed, an edited row gets its old values back, a deleted row comes
///    back with every logged column;
///  - the row is a conflict, and skipped, when it changed since the operation: an inserted or
///    edited row that is gone or whose logged columns no longer hold the operation's values
///    (for an inserted row, also a column it left null that holds a value now), or a deleted
///    row whose key another row took since.
///
///     const InverseStep s = inverseOf(*findTable("BE_NIVES"), row, currentTexts);
///     if (s.conflict.isEmpty()) ...
InverseStep inverseOf(const TableDef& table, const LoggedRow& row,
                      const std::optional<QVariantList>& current);

/// The refusal of a revert that the session's rights do not allow, or empty: each step that
/// applies needs the right of what it does (insert for a row that comes back, edit for old
/// values, delete for a removed row), and a group operation's revert (`groupKind` "G" or "B",
/// the kind of the operation the revert chain starts from) the group right it needed.
QString revertRightsRefusal(const Rights& rights, const QString& groupKind,
                            const QList<InverseStep>& steps);

/// What a revert would do now, as the preview shows it and the revert applies it.
struct RevertPlan
{
    LoggedOperation operation;
    QList<InverseStep> steps;
    QString refusal;       // why the revert is not allowed (rights, company, table, done already)
    qint64 revertedBy = 0; // the revert that undid the operation already, still in force
};

/// The plan of reverting operation `opId` for the caller, read on its connection (locking the
/// operation and the rows it touches on PostgreSQL when `lock`, in the caller's transaction).
/// Throws EDatabaseError when the operation does not exist or is not the caller's to see.
RevertPlan planRevert(RemoteCallContext& context, qint64 opId, bool lock);

/// The result of a revert: the operation it logged and how many rows it changed and skipped.
struct RevertOutcome
{
    qint64 opId = 0;
    int applied = 0;
    int skipped = 0;
};

/// Reverts operation `opId` in one transaction on the caller's connection: the steps without
/// conflict are applied, the audit log gets the entries of the rows it edits and removes, and
/// the change log a "R" operation that names the reverted one and the reason given. Throws the
/// plan's refusal (EInvalidOperation) when it is not allowed.
RevertOutcome revertOperation(RemoteCallContext& context, qint64 opId, const QString& reason);

/// The revert's remote functions:
///  - "OperacionesRecientes": (user, from, to, limit) -> one array per operation of the session's
///    company, newest first: (op_id, kind, user, time, rows, reason, reverts, reverted by,
///    table). Empty or null filters take every user, every date; the limit defaults to 200;
///  - "VistaPreviaDeshacer": (op_id) -> (op_id, refusal, reverted by, then one array per row:
///    (seq, action "I"/"E"/"D" of the inverse, table, key text, conflict, changes as arrays of
///    (column, now, after)));
///  - "Deshacer": (op_id, reason) -> (the revert's op_id, rows applied, rows skipped).
void addRevertFunctions(RemoteFunctionRegistry& registry);

} // namespace orv::appserver
