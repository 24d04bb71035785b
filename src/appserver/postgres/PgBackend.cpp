#include "appserver/postgres/PgBackend.h"

#include "platform/Exceptions.h"

namespace orv::appserver {

std::unique_ptr<SqlBackend> openPostgresBackend(const QString& uri)
{
    throw EDatabaseError(QStringLiteral("PostgreSQL no disponible todavía"));
}

} // namespace orv::appserver
