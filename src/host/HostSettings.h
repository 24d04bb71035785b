#pragma once

#include <QString>

namespace orv::host {

/// The host's remembered login settings, in the workstation's settings file
/// "c:\Orvane\Version\textos.ini", section [Host]: the last user, protocol and server. The
/// password is never stored.
struct HostSettings
{
    QString user;
    QString protocol = QStringLiteral("EMBEDDED");
    QString server;

    static HostSettings load();
    void save() const;
    static QString fileName();
};

} // namespace orv::host
