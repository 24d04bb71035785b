#include "suite/QOpManRepo.h"

#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "reports/ReportSession.h"
#include "suite/manrepo/TFrmManRepo.h"

extern "C" __attribute__((visibility("default"))) void MostrarPantalla()
{
    using namespace orv;
    const reports::SesionReportes* sesion = reports::sesionReportes();
    if (!sesion || !sesion->conexion)
        throw EInvalidOperation(QStringLiteral(
            "El administrador de reportes se abre desde una pantalla conectada al servidor."));
    QList<suite::manrepo::ReporteGuardado> reportes;
    {
        platform::CursorGuard espera;
        reportes = suite::manrepo::listarReportes(
            sesion->conexion, suite::manrepo::programasVisibles(sesion->conexion));
    }
    suite::manrepo::TFrmManRepo form(*sesion, std::move(reportes),
                                     platform::Application::instance().dialogParent());
    platform::MessageService::execModal(form);
}
