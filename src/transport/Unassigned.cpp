/*
 * Makes the unassigned marker and recognises it by exact meta type, without any conversion.
 */
#include "transport/Unassigned.h"

namespace orv::transport {

QVariant unassigned()
{
    return QVariant::fromValue(Unassigned{});
}

bool isUnassigned(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<Unassigned>();
}

} // namespace orv::transport
