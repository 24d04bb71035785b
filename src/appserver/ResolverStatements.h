#pragma once

#include "appserver/Schema.h"
#include "transport/DataPacket.h"

namespace orv::appserver {

/// A statement with its parameters, ready for SqlConnection::exec or query.
struct BoundStatement
{
    QString sql;
    transport::ParamList params;
};

/// How the fields of a change log map onto the columns of its table. Fields that are not
/// columns of the table (lookups, calculated fields) or that are marked read-only are left out
/// of every statement; names are taken from the schema, never from the client's text.
struct DeltaLayout
{
    const TableDef* table = nullptr;
    QList<const ColumnDef*> columns; // per delta field: its column, or nullptr
    QList<int> keyFields;            // delta fields that identify a row
    // Fields the server writes itself (the audit columns): never part of a row's match, since
    // the client's copy of them is its own guess (a row it inserted holds the server's stamps,
    // not the ones it sent).
    QList<int> unmatched;
};

/// Maps a change log's fields onto a table. The key is the fields flagged as key, or the
/// table's primary key when none is flagged. Throws EDatabaseError when the key cannot be
/// formed from the fields sent.
DeltaLayout layoutDelta(const TableDef& table, const QList<transport::FieldDesc>& fields);

/// Whether field `i` of a modified row changed (its flag, or its values when no flags came).
bool fieldChanged(const transport::DeltaRow& row, int i);

/// INSERT of the row's new values (null values are left to the column defaults).
BoundStatement insertStatement(const DeltaLayout& layout, const transport::DeltaRow& row);

/// UPDATE of the changed fields, matched by the old key and by the old values of the changed
/// fields (but the unmatched ones): a row that another user changed meanwhile matches nothing.
/// Empty when nothing changed.
BoundStatement updateStatement(const DeltaLayout& layout, const transport::DeltaRow& row,
                               Dialect dialect);

/// DELETE matched by the old key and the old values of every other field that was read (but
/// the unmatched ones).
BoundStatement deleteStatement(const DeltaLayout& layout, const transport::DeltaRow& row,
                               Dialect dialect);

/// SELECT of the row as it is now on the server, by the key values of `values` (old values for
/// a modify or delete, new values for an insert); its columns line up with the delta fields
/// that map to columns.
BoundStatement currentRowStatement(const DeltaLayout& layout, const QVariantList& values);

} // namespace orv::appserver
