#include "host/HostLogin.h"

#include "platform/Exceptions.h"
#include "platform/HostInfo.h"
#include "platform/UserCode.h"
#include "transport/AppServerApi.h"

#include <QFileInfo>
#include <QUuid>

namespace orv::host {

namespace {

// An in-process server opens a SQLite file and makes it when it is missing: right for the
// installer and the daemon's first start, wrong for a login, where a mistyped server (or a
// daemon's address left under EMBEDDED) would leave a new empty database wherever the program
// was started and then refuse the user as unknown. The login only opens what exists.
void requireExistingDatabase(const QString& protocol, const QString& server)
{
    if (protocol.trimmed().compare(QLatin1String("EMBEDDED"), Qt::CaseInsensitive) != 0)
        return;
    const QString d = server.trimmed();
    if (d.isEmpty() || d.startsWith(QLatin1String("postgres"), Qt::CaseInsensitive))
        return;
    const QString path = d.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) ? d.mid(7) : d;
    if (!QFileInfo(path).isFile())
        throw Exception(QStringLiteral("No existe la base de datos \"%1\".").arg(path));
}

} // namespace

HostSession hostLogin(const QString& protocol, const QString& server, const QString& user,
                      const QString& password)
{
    if (platform::hasControlCharacter(user))
        throw Exception(platform::kUserCodeControlText);
    if (user.trimmed().isEmpty())
        throw Exception(QStringLiteral("Escriba el código del usuario."));
    HostSession s;
    s.protocol = protocol;
    s.server = server;
    s.user = user;
    s.sessionValue = QUuid::createUuid().toString(QUuid::WithoutBraces);

    requireExistingDatabase(protocol, server);
    std::unique_ptr<transport::AppServerApi> api = transport::connect(protocol, server);
    // Type and company are not known before the login: the server answers them in the
    // permission text.
    const QVariantList request = {s.sessionValue,
                                  user,
                                  password,
                                  QString(),
                                  0,
                                  QString::fromLatin1(kHostProgram),
                                  platform::HostInfo::firstLocalIPv4(),
                                  protocol};
    const transport::MethodResult r =
        api->call(QStringLiteral("ProgramLogin"), {request, QVariant(), QString()});
    const QString error = r.args.size() > 2 ? r.args[2].toString() : QString();
    if (r.result.toInt() == 1)
        throw Exception(QStringLiteral("Error al iniciar sesión: ") + error);
    const QVariantList response = r.args.size() > 1 ? r.args[1].toList() : QVariantList();
    if (response.size() > 4 && response[4].toBool())
        throw Exception(QStringLiteral("Orvane\r") + response.value(3).toString());
    s.permisos = response.value(11).toString();
    if (s.permisos.isEmpty())
        throw Exception(
            QStringLiteral("El servidor no devolvió los permisos del usuario %1.").arg(user));
    return s;
}

} // namespace orv::host
