/*
 * Logs a demo user in without the module, by way of the shared session record. The record is
 * filled first, the login request is built from it, and the connected object is handed to the
 * caller only when ProgramLogin() answers 0.
 */
#include "support/host/DemoSession.h"

#include "data/PDCOMConnection.h"
#include "session/SessionTexts.h"
#include "session/TParamSesion.h"
#include "support/host/DemoDatabase.h"

namespace orv::testsupport {

std::unique_ptr<data::PDCOMConnection> loginDemoSession(const DemoDatabase& demo, QString& error,
                                                        const QString& user,
                                                        const QString& permissionText)
{
    auto& s = session::session();
    // The record is shared by the whole process, so values from an earlier login are dropped
    // first.
    s.clear();
    s.gStProtocolo = QStringLiteral("EMBEDDED");
    s.gStServidor = demo.path();
    s.gStCodUsua = user;
    s.gStClave = demo.password();
    s.gStPermisos = permissionText;
    s.gStNomProg = QStringLiteral("QBeNives");
    // Takes only the record, so gStPermisos must already be set.
    session::applyPermissionText(s);
    auto conexion = std::make_unique<data::PDCOMConnection>();
    conexion->setObjectName(QStringLiteral("DCOMCnction"));
    conexion->setServerName(data::PDCOMConnection::kBridgeProgId);
    conexion->setConnected(true);
    conexion->Set_Appserver(QStringLiteral("EMBEDDED"), demo.path());
    QVariantList respuesta;
    if (conexion->ProgramLogin(session::buildLoginRequest(s), respuesta, error) != 0)
        return nullptr;
    return conexion;
}

} // namespace orv::testsupport
