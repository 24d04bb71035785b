#include "host/HostSettings.h"

#include "platform/IniFile.h"
#include "platform/OrvanePath.h"

namespace orv::host {

namespace {
const QString kSection = QStringLiteral("Host");
}

QString HostSettings::fileName()
{
    return platform::mapOrvanePath(QStringLiteral("c:\\Orvane\\Version\\textos.ini"));
}

HostSettings HostSettings::load()
{
    const platform::IniFile ini(fileName());
    HostSettings s;
    s.user = ini.readString(kSection, QStringLiteral("Usuario"));
    s.protocol = ini.readString(kSection, QStringLiteral("Protocolo"), s.protocol);
    s.server = ini.readString(kSection, QStringLiteral("Servidor"));
    return s;
}

void HostSettings::save() const
{
    platform::IniFile ini(fileName());
    ini.writeString(kSection, QStringLiteral("Usuario"), user);
    ini.writeString(kSection, QStringLiteral("Protocolo"), protocol);
    ini.writeString(kSection, QStringLiteral("Servidor"), server);
}

} // namespace orv::host
