#pragma once

#include <QString>

namespace orv::appserver {

// The administration commands of the server executable. Each answers the process exit code
// (0 done, 1 failed) and prints its errors in Spanish on standard error.

/// Creates or migrates the schema of a database (SQLite path, "sqlite:PATH" or
/// "postgresql://...").
int commandInit(const QString& database);

/// Fills a database with demo data: companies 1 and 2 (and 99 for large data), the users
/// ADMIN, AUDITOR, CONSULTA and DIRECTOR with `password`, levels with grades, employees and
/// contracts; with `rows` > 0 also that many grades of company 99 spread over the twelve
/// levels. Rows already there are kept.
int commandDemo(const QString& database, int rows, const QString& password);

/// Creates or updates a user: type "C", "D" or "A", own company, the companies it may work in
/// (comma-separated codes, its own company always included), its nine rights flags for every
/// program (empty: query and print only) and its password (never empty).
int commandUser(const QString& database, const QString& code, const QString& type, int company,
                const QString& companies, const QString& rights, const QString& password);

} // namespace orv::appserver
