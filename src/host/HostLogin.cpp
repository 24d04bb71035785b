#include "host/HostLogin.h"

#include "platform/Exceptions.h"
#include "platform/HostInfo.h"
#include "transport/AppServerApi.h"

#include <QUuid>

namespace orv::host {

HostSession hostLogin(const QString& protocol, const QString& server, const QString& user,
                      const QString& password)
{
    if (user.trimmed().isEmpty())
        throw Exception(QStringLiteral("Escriba el código del usuario."));
    HostSession s;
    s.protocol = protocol;
    s.server = server;
    s.user = user;
    s.sessionValue = QUuid::createUuid().toString(QUuid::WithoutBraces);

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
