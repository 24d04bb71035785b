#pragma once

#include "host/ModuleLoader.h"

#include <QString>
#include <QTemporaryDir>

namespace orv::testsupport {

/// A demo database for tests that drive the module: a SQLite file made by the application
/// server's demo command (companies, users ADMIN, AUDITOR, CONSULTA, DIRECTOR, levels and
/// grades) in a temporary folder that is also the installation root (ORVANE_ROOT) while the
/// object lives, so settings files land there too. Installs the embedded bridge.
///
///     DemoDatabase demo;
///     host::LoadTexts t = demo.loadTexts("ADMIN"); // logs in as the host does
///     TestHost host; host.open(t);
class DemoDatabase final
{
public:
    explicit DemoDatabase(int rows = 0);
    ~DemoDatabase();

    bool isValid() const { return m_valid; }
    QString path() const { return m_path; }
    QString root() const { return m_dir.path(); }
    /// The demo users' password (random per database).
    QString password() const { return m_password; }

    /// The load texts of orvane-host for a demo user: protocol EMBEDDED, this database, the
    /// permission text answered by the host's login, and `filter` as load text 7.
    host::LoadTexts loadTexts(const QString& user, const QString& filter = {}) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_password;
    QByteArray m_previousRoot;
    bool m_hadRoot = false;
    bool m_valid = false;
};

} // namespace orv::testsupport
