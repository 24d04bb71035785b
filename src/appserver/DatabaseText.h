#pragma once

#include <QString>

namespace orv::appserver {

/// A database text as it may be printed or logged: the password of a URI
/// ("postgresql://user:PASSWORD@host/db", or a "password=" parameter of its query) replaced by
/// asterisks; anything else (a SQLite path) unchanged.
///
///     printableDatabase("postgresql://orv:s3cr3t@db:5432/orvane")
///         == "postgresql://orv:****@db:5432/orvane"
QString printableDatabase(const QString& database);

} // namespace orv::appserver
