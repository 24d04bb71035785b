#pragma once

#include "appserver/ResolverStatements.h"
#include "transport/DataPacket.h"

namespace orv::appserver {

/// Refuses a change log of saved definitions (reports, graphs) that would store a design
/// larger than `maxBytes` in one of the table's binary columns: the clients load a saved design
/// whole whenever the tools menu opens it, so one huge design would stall every screen that
/// lists it. Only values that a row writes count: a row that renames a report keeps the design
/// it has. Throws EInvalidOperation naming the column, the size and the limit; nothing of the
/// change log is applied.
///
///     checkDesignSizes(plan.layout, delta, config.maxDesignBytes);
void checkDesignSizes(const DeltaLayout& layout, const transport::Delta& delta, qint64 maxBytes);

} // namespace orv::appserver
