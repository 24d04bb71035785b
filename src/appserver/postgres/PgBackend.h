#pragma once

#include "appserver/SqlBackend.h"

#include <QString>

#include <memory>

namespace orv::appserver {

/// Opens the PostgreSQL backend on a "postgresql://" (or "postgres://") URI. Each connection
/// runs one statement per call with PQexecParams, client statements as the least-privilege role
/// when the database has it, reading statements inside BEGIN READ ONLY. Throws EDatabaseError
/// when the server cannot be reached.
///
///     auto backend = openPostgresBackend("postgresql://orv@127.0.0.1:55432/orvane");
///     auto conn = backend->connect();
///     auto rows = conn->queryAll("SELECT * FROM BE_NIVES WHERE COD_EMPR = :PSM_COD_EMPR", params);
std::unique_ptr<SqlBackend> openPostgresBackend(const QString& uri);

} // namespace orv::appserver
