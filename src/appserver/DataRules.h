#pragma once

#include "appserver/Schema.h"
#include "appserver/SqlBackend.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orv::appserver {

/// A table whose rows come in groups headed by one row: the head is the row whose
/// `markerColumn` holds `markerValue`, the others belong to the head with the same `link`
/// values. In BE_NIVES a level in use is the row whose COD_GRAE and NOM_GRAE are "-1", and its
/// grades are the other rows of its company and level. A group statement may not leave a row
/// without its head, nor change the columns that mark a head (`fixedOnParent`, besides the
/// key, which no group update changes).
///
///     if (const ParentRowRule* r = findParentRowRule(g.table)) ...
struct ParentRowRule
{
    QString table;
    QString markerColumn;
    QString markerValue;
    QStringList link;
    QStringList fixedOnParent;
    QString orphanRefusal;    // the refusal of a delete that leaves rows without their head
    QString headWord;         // how the refusals name a head ("Nivel")
    QString fixedOnParentWhy; // what the refusal of a change of a head's marker says

    /// The condition that picks the heads, on the table's unqualified columns.
    QString parentCondition() const;
    /// The refusal of a delete that leaves the rows of these groups without their head.
    QString orphanMessage(const QList<QList<QVariant>>& groups) const;
    /// The refusal of one row's delete that would leave its group without its head.
    QString headMessage(const QList<QVariant>& group) const;
    QString fixedOnParentMessage(const QStringList& columns) const;
};

/// The rule of a table, or nullptr.
const ParentRowRule* findParentRowRule(const QString& table);

/// The link values of a group (in the order of ParentRowRule::link).
using LinkedRows = QList<QVariant>;

/// The groups of the companies given whose rows have no head now, in link order. The server's
/// own statement.
QList<LinkedRows> orphanedRows(SqlConnection& c, const ParentRowRule& rule,
                               const QList<int>& companies);

/// After `row` (the table's columns in their order) was deleted: the refusal when it was a head
/// whose group still has rows and no head now; empty otherwise. The server's own statement.
QString refusalAfterDelete(SqlConnection& c, const ParentRowRule& rule, const TableDef& table,
                           const QVariantList& row);

/// The columns of `assigned` that mark a head.
QStringList fixedColumnsAmong(const ParentRowRule& rule, const QStringList& assigned);

} // namespace orv::appserver
