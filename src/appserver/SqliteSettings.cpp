#include "appserver/SqliteSettings.h"

#include <sqlite3.h>

namespace orv::appserver {

int applySqliteConnectionSettings(sqlite3* db)
{
    // A negative cache_size counts KiB instead of pages: 16384 KiB make the 16 MiB.
    static constexpr const char* kSettings[] = {
        "PRAGMA journal_mode=WAL",    "PRAGMA synchronous=NORMAL",
        "PRAGMA mmap_size=268435456", "PRAGMA temp_store=MEMORY",
        "PRAGMA cache_size=-16384", // 16 MiB of pages per connection
    };
    for (const char* sql : kSettings) {
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace orv::appserver
