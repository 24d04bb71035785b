#pragma once

struct sqlite3;

namespace orv::appserver {

/// The settings every connection of the server applies to its SQLite file: WAL journal,
/// synchronous NORMAL, memory-mapped reads, temporary tables in memory and a 16 MiB page cache.
/// The benchmarks' floors apply the same ones, so that they measure the database as the server
/// runs it.
///
/// Returns SQLITE_OK, or the code of the first setting that failed (the connection's error
/// message says why).
int applySqliteConnectionSettings(sqlite3* db);

} // namespace orv::appserver
