#pragma once

#include "appserver/Schema.h"
#include "transport/DataPacket.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace orv::appserver {

/// A change log with the audit columns as the server writes them, and the fields that hold
/// them: an update or delete never matches their old value (the client's copy of them is its
/// own guess; the key and the other columns still find the row as the client read it).
struct StampedDelta
{
    transport::Delta delta;
    QList<int> stampFields;
};

/// Stamps every applied row of a table with audit columns (`ACT_USUA`, `ACT_HORA`,
/// `ACT_ESTA`) from the session and the server's clock, whatever the client put there: "A"
/// on an insert, "M" on an update; a delete changes nothing. The columns are added to the log
/// when the client left them out. A log of any other table comes back as it is.
///
///     const StampedDelta s = withServerStamps(delta, *findTable("BE_NIVES"), session.user, now);
StampedDelta withServerStamps(const transport::Delta& delta, const TableDef& table,
                              const QString& user, const QDateTime& now);

} // namespace orv::appserver
