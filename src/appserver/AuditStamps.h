#pragma once

#include "transport/DataPacket.h"

#include <QDateTime>
#include <QString>

namespace orv::appserver {

/// A change log as the server writes it: every new entry of the audit log (`GN_LOGBO`) is
/// signed with the session's user (`LOG_USUA`) and the server's time (`LOG_FECH`), whatever the
/// client put there, and the two fields are added to the log when the client left them out.
/// Any other change log comes back as it is.
///
///     const Delta signed = withServerStamps(delta, session.user, QDateTime::currentDateTime());
transport::Delta withServerStamps(const transport::Delta& delta, const QString& user,
                                  const QDateTime& now);

} // namespace orv::appserver
