/*
 * Keeps the host's user, protocol and one server text per protocol between runs, in an ini file.
 * The public server field is the live text of the current protocol, while m_servers holds those of
 * the others; setProtocol swaps between the two, and load and save translate them to keys.
 */
#include "host/HostSettings.h"

#include "host/ServerText.h"
#include "platform/IniFile.h"
#include "platform/OrvanePath.h"

namespace orv::host {

namespace {
const QString kSection = QStringLiteral("Host");
const QString kServidor = QStringLiteral("Servidor");

QString serverKey(const QString& protocol)
{
    return kServidor + QLatin1Char('_') + KeyedTexts::key(protocol);
}
} // namespace

QString HostSettings::fileName()
{
    return platform::mapOrvanePath(QStringLiteral("c:\\Orvane\\Version\\textos.ini"));
}

// The current protocol is answered from the live field, since the stored copy may be older.
QString HostSettings::serverFor(const QString& p) const
{
    return KeyedTexts::key(p) == KeyedTexts::key(protocol) ? server : m_servers.value(p);
}

// The old server must be stored before protocol changes, or it would be filed under the new one.
void HostSettings::setProtocol(const QString& p)
{
    m_servers.set(protocol, server);
    protocol = p;
    server = m_servers.value(p);
}

HostSettings HostSettings::load()
{
    const platform::IniFile ini(fileName());
    HostSettings s;
    s.user = ini.readString(kSection, QStringLiteral("Usuario"));
    s.protocol = ini.readString(kSection, QStringLiteral("Protocolo"), s.protocol);
    // The prefix and its underscore are cut off: "Servidor_DCOM" gives "DCOM".
    for (const QString& key : ini.readSection(kSection)) {
        if (key.startsWith(kServidor + QLatin1Char('_'), Qt::CaseInsensitive))
            s.m_servers.set(key.mid(kServidor.size() + 1), ini.readString(kSection, key));
    }
    // Files written before the servers were kept per protocol hold one "Servidor", that of
    // the protocol used last.
    s.server = ini.valueExists(kSection, serverKey(s.protocol))
                   ? ini.readString(kSection, serverKey(s.protocol))
                   : ini.readString(kSection, kServidor);
    return s;
}

// A database password written into a server text is a secret: the file keeps the server
// without it.
void HostSettings::save() const
{
    platform::IniFile ini(fileName());
    ini.writeString(kSection, QStringLiteral("Usuario"), user);
    ini.writeString(kSection, QStringLiteral("Protocolo"), protocol);
    ini.writeString(kSection, kServidor, serverWithoutPassword(server));
    // The current protocol is skipped because its stored text may be outdated; the last line
    // writes the live one.
    for (const auto& [proto, value] : m_servers.entries())
        if (proto != KeyedTexts::key(protocol))
            ini.writeString(kSection, serverKey(proto), serverWithoutPassword(value));
    ini.writeString(kSection, serverKey(protocol), serverWithoutPassword(server));
}

} // namespace orv::host
