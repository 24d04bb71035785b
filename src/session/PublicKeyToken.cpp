/*
 * Reads PublicKeyToken from the "Servidor" section of the settings file on each call, falling back
 * to the built-in default when the value is missing or empty.
 */
#include "session/SessionTexts.h"

#include "platform/IniFile.h"
#include "platform/OrvanePath.h"

namespace orv::session {

QString bridgePublicKeyToken()
{
    const platform::IniFile ini(
        platform::mapOrvanePath(QStringLiteral("c:\\Orvane\\Version\\textos.ini")));
    const QString token =
        ini.readString(QStringLiteral("Servidor"), QStringLiteral("PublicKeyToken"), QString());
    return token.isEmpty() ? QString::fromLatin1(kDefaultPublicKeyToken) : token;
}

} // namespace orv::session
