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

/// Least privilege. On a database that has its schema, opening the backend creates (when
/// missing) the role `orv_app` with only SELECT, INSERT, UPDATE and DELETE on the tables, takes
/// EXECUTE on set_config from PUBLIC, and every connection then acts as `orv_app` and accepts only
/// data statements. A database without schema yet is served with the connection's own user
/// until it is sealed: call sealPostgresSchema() after migrating it. Answers whether the
/// backend's connections are restricted now (false for a non-PostgreSQL backend).
bool sealPostgresSchema(SqlBackend& backend);
bool isPostgresRestricted(const SqlBackend& backend);

/// Schema changes (the init and demo commands): backends opened while this is on run every
/// statement with the connection's own user and are not sealed. Off by default.
void allowPostgresSchemaChanges(bool allow);

} // namespace orv::appserver
