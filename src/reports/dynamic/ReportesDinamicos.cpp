/*
 * Connects the master form to the dynamic-report dialogs by filling one DefinicionesUsuario with
 * four lambdas and handing it to TfrmFormaMaestro. Each call builds a fresh dialog with the
 * calling form as parent, feeds it the company, program and user of the session, and destroys it
 * on return. TFrmUDRepor serves both inserting and opening a report, and in both cases iniciar()
 * has to run first.
 */
#include "reports/dynamic/ReportesDinamicos.h"

#include "forms/TfrmFormaMaestro.h"
#include "notes/TQNotas.h"
#include "platform/CursorGuard.h"
#include "query/TQsDBQbe.h"
#include "reports/dynamic/TFrmEditarDRepo.h"
#include "reports/dynamic/TFrmEliminarDRepo.h"
#include "reports/dynamic/TFrmUDRepor.h"
#include "session/TParamSesion.h"

namespace orv::reports::dynamic {

using forms::TfrmFormaMaestro;

namespace {

QString tituloForma(const TfrmFormaMaestro& f)
{
    return f.NotasOrvane ? f.NotasOrvane->TituloForma() : f.TituloForma;
}

QString nombreForma(const TfrmFormaMaestro& f)
{
    return f.NotasOrvane ? f.NotasOrvane->Forma() : f.objectName();
}

// DBQbe1 may be absent or hold no dataset; in either case the main dataset of the form takes its
// place.
data::Dataset* datosQbe(const TfrmFormaMaestro& f)
{
    return f.DBQbe1 && f.DBQbe1->Dataset() ? f.DBQbe1->Dataset() : f.mainDataset();
}

void iniciar(TFrmUDRepor& frm, TfrmFormaMaestro& f)
{
    const auto& s = session::session();
    frm.IniciarReporteDinamico(f.DCOMCnction, s.gSmCodEmpr, s.gStNomProg, s.gStCodUsua,
                               nombreForma(f), tituloForma(f), s.gBoAuditor, datosQbe(f));
}

} // namespace

void instalarReportesDinamicos()
{
    TfrmFormaMaestro::DefinicionesUsuario d;
    d.insertar = [](TfrmFormaMaestro& f) {
        TFrmUDRepor frm(&f);
        // Comes before CargarCampos(), which picks the fields by the audit flag stored here, and
        // before mostrar(), which needs the connection.
        iniciar(frm, f);
        frm.CargarCampos(datosQbe(f));
        frm.mostrar();
        // mostrar() is modal, so this is read once the user has closed the dialog.
        return frm.CreoReporte();
    };
    d.abrir = [](TfrmFormaMaestro& f, int numero) {
        platform::CursorGuard espera;
        TFrmUDRepor frm(&f);
        iniciar(frm, f);
        frm.AbrirReporteDinamico(numero);
    };
    d.eliminar = [](TfrmFormaMaestro& f) {
        const auto& s = session::session();
        bool elimino = false;
        TFrmEliminarDRepo(&f).EliminarReporteDinamico(f.DCOMCnction, s.gSmCodEmpr, s.gStNomProg,
                                                      s.gStCodUsua, s.gStClave, nombreForma(f),
                                                      tituloForma(f), elimino);
        return elimino;
    };
    d.editar = [](TfrmFormaMaestro& f) {
        const auto& s = session::session();
        TFrmEditarDRepo(&f).EditarReporteDinamico(f.DCOMCnction, f.mainDataset(), s.gSmCodEmpr,
                                                  s.gStNomProg, s.gStCodUsua, f.objectName(),
                                                  tituloForma(f));
        return true;
    };
    TfrmFormaMaestro::setReportesDinamicos(std::move(d));
}

} // namespace orv::reports::dynamic
