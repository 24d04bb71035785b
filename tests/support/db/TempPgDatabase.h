#pragma once

#include <QString>

namespace orv::testsupport {

/// A fresh PostgreSQL database on the server named by ORV_TEST_PG_URI, with a random name,
/// dropped (connections and all) when the object goes. available() is false when the variable
/// is unset, so that tests can skip:
///
///     TempPgDatabase db;
///     if (!db.available()) GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
///     auto backend = openPostgresBackend(db.uri());
class TempPgDatabase final
{
public:
    TempPgDatabase();
    ~TempPgDatabase();
    TempPgDatabase(const TempPgDatabase&) = delete;
    TempPgDatabase& operator=(const TempPgDatabase&) = delete;

    bool available() const { return !m_uri.isEmpty(); }
    QString uri() const { return m_uri; }
    QString name() const { return m_name; }
    /// The URI of the server's maintenance database (ORV_TEST_PG_URI itself).
    static QString serverUri();

    /// Runs a statement on this database as the server's own user (setup and checks).
    void exec(const QString& sql) const;
    /// The first column of the first row a query answers on this database (empty: no row).
    QString value(const QString& sql) const;
    /// Ends the sessions of that application name on this database, as an administrator does
    /// with pg_terminate_backend, and waits until they are gone.
    void endSessions(const QString& applicationName) const;

private:
    QString m_uri;
    QString m_name;
};

} // namespace orv::testsupport
