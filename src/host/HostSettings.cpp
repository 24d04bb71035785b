#include "host/HostSettings.h"

#include "platform/IniFile.h"
#include "platform/OrvanePath.h"

namespace orv::host {

namespace {
const QString kSection = QStringLiteral("Host");
const QString kServidor = QStringLiteral("Servidor");

QString serverKey(const QString& protocol)
{
    return kServidor + QLatin1Char('_') + protocol.trimmed().toUpper();
}
} // namespace

QString HostSettings::fileName()
{
    return platform::mapOrvanePath(QStringLiteral("c:\\Orvane\\Version\\textos.ini"));
}

QString HostSettings::serverFor(const QString& p) const
{
    const QString key = p.trimmed().toUpper();
    if (key == protocol.trimmed().toUpper())
        return server;
    for (const auto& [proto, s] : m_servers)
        if (proto == key)
            return s;
    return {};
}

void HostSettings::remember(const QString& p, const QString& s)
{
    const QString key = p.trimmed().toUpper();
    if (key.isEmpty())
        return;
    for (auto& [proto, value] : m_servers) {
        if (proto == key) {
            value = s;
            return;
        }
    }
    m_servers.append({key, s});
}

void HostSettings::setProtocol(const QString& p)
{
    remember(protocol, server);
    const QString key = p.trimmed().toUpper();
    QString next;
    for (const auto& [proto, value] : m_servers)
        if (proto == key)
            next = value;
    protocol = p;
    server = next;
}

HostSettings HostSettings::load()
{
    const platform::IniFile ini(fileName());
    HostSettings s;
    s.user = ini.readString(kSection, QStringLiteral("Usuario"));
    s.protocol = ini.readString(kSection, QStringLiteral("Protocolo"), s.protocol);
    for (const QString& key : ini.readSection(kSection)) {
        if (key.startsWith(kServidor + QLatin1Char('_'), Qt::CaseInsensitive))
            s.remember(key.mid(kServidor.size() + 1), ini.readString(kSection, key));
    }
    // Files written before the servers were kept per protocol hold one "Servidor", that of
    // the protocol used last.
    s.server = ini.valueExists(kSection, serverKey(s.protocol))
                   ? ini.readString(kSection, serverKey(s.protocol))
                   : ini.readString(kSection, kServidor);
    return s;
}

void HostSettings::save() const
{
    platform::IniFile ini(fileName());
    ini.writeString(kSection, QStringLiteral("Usuario"), user);
    ini.writeString(kSection, QStringLiteral("Protocolo"), protocol);
    ini.writeString(kSection, kServidor, server);
    for (const auto& [proto, value] : m_servers)
        if (proto != protocol.trimmed().toUpper())
            ini.writeString(kSection, serverKey(proto), value);
    ini.writeString(kSection, serverKey(protocol), server);
}

} // namespace orv::host
