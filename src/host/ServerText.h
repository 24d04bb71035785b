#pragma once

#include <QString>

namespace orv::host {

/// A server text (a daemon's address, a SQLite path, a PostgreSQL URI or keyword string) with
/// the database password taken out, for what is kept on disk: "postgresql://u:secret@h/db"
/// becomes "postgresql://u@h/db" and "host=h password=secret dbname=d" becomes "host=h
/// dbname=d". The password then comes from the user's ~/.pgpass or the next login.
QString serverWithoutPassword(const QString& server);

/// The same text for the screen, the password shown as "****".
QString serverForDisplay(const QString& server);

} // namespace orv::host
