#pragma once

#include <QPointer>
#include <QString>

namespace orv::data {
class Dataset;
class PDCOMConnection;
} // namespace orv::data

namespace orv::reports {

/// What a screen lends the suite's report libraries that are called without arguments (the
/// report manager): its connection, the dataset its reports print, and the session values their
/// designs ask for. The screen registers it for the length of the call, through the scope below,
/// and the library reads it back:
///
///     {
///         SesionReportesScope scope({DCOMCnction, mainDataset(), "QBeNives", "ADMIN", 1, ...});
///         mostrarPantalla();
///     }
///     // in the library:
///     const SesionReportes* s = sesionReportes(); // null outside such a call
struct SesionReportes
{
    data::PDCOMConnection* conexion = nullptr;
    QPointer<data::Dataset> datos; // the screen's master dataset: the reports' QryDatos
    QString programa;              // program code (GN_DREPO.FOR_DREP of the screen's reports)
    QString usuario;
    int empresa = 0; // current company; 0: the default company
    QString titulo;  // the screen's title
    QString formatoFecha;
};

/// The session registered now, or null.
const SesionReportes* sesionReportes();

/// Registers a session for its lifetime; the one registered before it comes back afterwards.
class SesionReportesScope final
{
public:
    explicit SesionReportesScope(SesionReportes sesion);
    ~SesionReportesScope();
    SesionReportesScope(const SesionReportesScope&) = delete;
    SesionReportesScope& operator=(const SesionReportesScope&) = delete;

private:
    SesionReportes m_sesion;
    const SesionReportes* m_anterior;
};

} // namespace orv::reports
