/*
 * Fills a MailSettings from the "CORREO" section of an ini file; timeoutSeconds is not read and
 * keeps its default.
 */
#include "mail/MailSettings.h"

#include "platform/IniFile.h"
#include "platform/OrvanePath.h"

namespace orv::mail {

MailSettings readMailSettings(const QString& iniFile)
{
    const platform::IniFile ini(iniFile);
    const QString seccion = QStringLiteral("CORREO");
    // Blanks and case are ignored, so " s " counts as yes; anything other than "S" is no.
    auto si = [&](const char* clave) {
        return ini.readString(seccion, QString::fromLatin1(clave), QStringLiteral("N"))
                   .trimmed()
                   .toUpper() == QLatin1String("S");
    };
    MailSettings s;
    s.host = ini.readString(seccion, QStringLiteral("SERVIDOR"), QString()).trimmed();
    s.port = ini.readInteger(seccion, QStringLiteral("PORT"), 0);
    s.implicitTls = si("USEASSL");
    s.startTls = si("USETLS");
    // Inverted: a missing key leaves the login switched on.
    s.authenticate = !si("USEAEXCHANGE");
    const QString ca = ini.readString(seccion, QStringLiteral("CAFILE"), QString()).trimmed();
    s.caFile = ca.isEmpty() ? QString() : platform::mapOrvanePath(ca);
    return s;
}

} // namespace orv::mail
