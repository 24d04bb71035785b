#pragma once

#include "host/ModuleLoader.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace orv::testsupport {

class TempPgDatabase;

/// Where a demo database lives.
enum class DemoBackend
{
    Sqlite,
    Postgres
};

/// A demo database for tests that drive the module, made by the application server's demo
/// command (companies, users ADMIN, AUDITOR, CONSULTA, DIRECTOR, levels and grades): a SQLite
/// file, or a fresh database on the PostgreSQL server of ORV_TEST_PG_URI (not available when
/// the variable is unset: the test skips). A temporary folder is the installation root
/// (ORVANE_ROOT) while the object lives, so settings files land there too. Installs the
/// embedded bridge.
///
///     DemoDatabase demo;
///     host::LoadTexts t = demo.loadTexts("ADMIN"); // logs in as the host does
///     TestHost host; host.open(t);
class DemoDatabase final
{
public:
    explicit DemoDatabase(DemoBackend backend = DemoBackend::Sqlite, int rows = 0);
    ~DemoDatabase();

    DemoBackend backend() const { return m_backend; }
    /// False when PostgreSQL was asked for and ORV_TEST_PG_URI is unset.
    bool available() const { return m_available; }
    /// The demo data was loaded.
    bool isValid() const { return m_valid; }
    /// The database text of the load (SQLite path or postgresql:// URI).
    QString path() const { return m_path; }
    QString root() const { return m_dir.path(); }
    /// The demo users' password (random per database).
    QString password() const { return m_password; }

    /// The PostgreSQL database behind the demo, or null on SQLite.
    const TempPgDatabase* postgres() const { return m_pg.get(); }
    /// Runs setup statements straight on the database (not through the server).
    void exec(const QString& sql) const;
    /// The first column of the first row of a query run straight on the database, as text
    /// (for checks of tables the server keeps to itself).
    QString scalar(const QString& sql) const;

    /// The load texts of orvane-host for a demo user: protocol EMBEDDED, this database, the
    /// permission text answered by the host's login, and `filter` as load text 7.
    host::LoadTexts loadTexts(const QString& user, const QString& filter = {}) const;

private:
    DemoBackend m_backend;
    QTemporaryDir m_dir;
    std::unique_ptr<TempPgDatabase> m_pg;
    QString m_path;
    QString m_password;
    QByteArray m_previousRoot;
    bool m_hadRoot = false;
    bool m_available = true;
    bool m_valid = false;
};

} // namespace orv::testsupport
