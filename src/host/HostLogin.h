#pragma once

#include <QString>
#include <QVariantList>

namespace orv::host {

/// What the host's login gives the modules it loads.
struct HostSession
{
    QString protocol;
    QString server;
    QString user;
    QString permisos;     // the user's permission text (company, type letter, rights)
    QString sessionValue; // opaque value for load text 2
};

/// Checks a user's login against the application server before any module is loaded: a
/// ProgramLogin for the menu program "QOpMenu" on a connection of its own. A refused login
/// (wrong user or password) raises orv::Exception "Error al iniciar sesión: " + the server's
/// text; a server that cannot be reached raises its transport error. The password is only
/// passed to the server.
///
///     HostSession s = hostLogin("EMBEDDED", "/data/demo.sqlite", "ADMIN", password);
///     texts.permisos = s.permisos;
HostSession hostLogin(const QString& protocol, const QString& server, const QString& user,
                      const QString& password);

/// The program code the host logs in with.
inline constexpr const char* kHostProgram = "QOpMenu";

} // namespace orv::host
