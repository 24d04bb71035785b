#pragma once

#include "host/KeyedTexts.h"

#include <QString>

namespace orv::host {

/// The host's remembered login settings, in the workstation's settings file
/// "c:\Orvane\Version\textos.ini", section [Host]: the last user and protocol, and the last
/// server of each protocol (a daemon's address means nothing to the embedded mode and a
/// database file nothing to DCOM). The password is never stored.
///
///     HostSettings s = HostSettings::load();
///     s.setProtocol("DCOM"); // s.server is now the server last used with DCOM
struct HostSettings
{
    QString user;
    QString protocol = QStringLiteral("EMBEDDED");
    QString server; // the server of `protocol`

    /// The server remembered for a protocol ("" when none).
    QString serverFor(const QString& protocol) const;
    /// Keeps the current server under the current protocol, then switches to `protocol` and
    /// its remembered server.
    void setProtocol(const QString& protocol);

    static HostSettings load();
    void save() const;
    static QString fileName();

private:
    KeyedTexts m_servers; // protocol -> its last server (the current one is in `server`)
};

} // namespace orv::host
