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
/// `companyTables` names the tables whose rows a client's text sees only for the session's
/// companies (SqlConnection::setVisibleCompanies): each gets a row-level security policy for
/// orv_app when the role is prepared. `secretColumns` (table, its secret columns) are columns
/// orv_app may not read: it may only read the other columns of such a table, and not write it.
using SecretColumns = QList<QPair<QString, QStringList>>;
std::unique_ptr<SqlBackend> openPostgresBackend(const QString& uri,
                                                const QStringList& companyTables = {},
                                                const SecretColumns& secretColumns = {});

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
