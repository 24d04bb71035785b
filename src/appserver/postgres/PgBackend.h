#pragma once

#include "appserver/SqlBackend.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

namespace orv::appserver {

/// Opens the PostgreSQL backend on a "postgresql://" (or "postgres://") URI. Each connection
/// runs one statement per call with PQexecParams, client texts as the least-privilege role,
/// reading statements read-only as a sub-select. Throws EDatabaseError when the server cannot be
/// reached.
///
///     auto backend = openPostgresBackend("postgresql://orv@127.0.0.1:55432/orvane");
///     auto conn = backend->connect();
///     auto rows = conn->queryAll("SELECT * FROM BE_NIVES WHERE COD_EMPR = :PSM_COD_EMPR", params);
/// `limits` says what client texts may not see or change (PgClientLimits); the role gets them
/// when it is prepared.
struct PgClientLimits;
std::unique_ptr<SqlBackend> openPostgresBackend(const QString& uri, const PgClientLimits& limits);
std::unique_ptr<SqlBackend> openPostgresBackend(const QString& uri);

/// Least privilege. Once the database has its schema, the backend prepares the role `orv_app`
/// (created when missing) with only SELECT, INSERT, UPDATE and DELETE on the system's tables
/// (none on the server's own orv_* tables), and takes EXECUTE on set_config from PUBLIC; the
/// statements a connection runs as a client's text (SqlConnection::setClientStatements) then run
/// as `orv_app`. sealPostgresSchema() prepares it now (tests; the backend does it by itself at
/// the first client statement) and answers whether client statements are restricted to the
/// role; isPostgresRestricted() only answers. Both are false for a non-PostgreSQL backend.
bool sealPostgresSchema(SqlBackend& backend);
bool isPostgresRestricted(const SqlBackend& backend);

} // namespace orv::appserver
