#pragma once

#include "reports/engine/ReportObject.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QTableWidget;
class QTreeWidget;
class QUndoStack;

namespace orv::data {
class Dataset;
}
namespace orv::reports {
class TfrxReport;
}

namespace orv::reports::designer {

class LienzoDiseno;

/// A dataset the designer lists with its fields, by the name the design uses for it.
struct FuenteDisenador
{
    QString nombre;
    data::Dataset* dataset = nullptr;
};

/// The report designer: the page with its bands and objects (LienzoDiseno), the datasets'
/// fields ("Datos"; a double click puts a memo of the field in the selected band), the selected
/// object's properties (edited in place), tools to add bands and texts, delete, undo and redo,
/// and a preview of the design as it stands. Edits the report's design in place; "Cancelar"
/// puts back the design it was opened with.
///
///     TfrxDesigner d(rpt, {{"QryDatos", qry}, {"QryGnEmpre", empresa}}, parent);
///     if (d.disenar()) ...  // the user kept the changes: save rpt.report.saveDesign()
class TfrxDesigner final : public QDialog
{
    Q_OBJECT
public:
    TfrxDesigner(reports::TfrxReport& report, QList<FuenteDisenador> fuentes,
                 QWidget* parent = nullptr);
    ~TfrxDesigner() override;

    /// Shows the designer modally; true when the design was kept ("Guardar").
    bool disenar();

    engine::ReportObject* seleccion() const;
    void seleccionar(engine::ReportObject* objeto);
    /// A memo showing `campo` of `fuente` in the selected band (or in the data band of that
    /// dataset, else the first data band), after the band's last object.
    engine::ReportObject* insertarCampo(const QString& fuente, const QString& campo);
    /// A new band of `clase` ("TfrxMasterData"...) below the last band.
    engine::ReportObject* insertarBanda(const QString& clase);
    /// A new empty memo in the selected band.
    engine::ReportObject* insertarTexto();
    /// A memo calling a script function of "Funciones Orvane" (ValorEscrito) in the selected
    /// band, with the first numeric field of the band's dataset as its argument.
    engine::ReportObject* insertarFuncion(const QString& funcion);
    /// A new picture ("TfrxPictureView") or line ("TfrxLineView") in the selected band.
    engine::ReportObject* insertarVista(const QString& clase);
    /// A new report query (TTlFrxDataSet) on the design's data page, selected so that its
    /// statement can be written in the property panel.
    engine::ReportObject* insertarConsulta();
    void eliminarSeleccion();
    /// Sets a property of the selection as the property panel does (an undo step); raises
    /// orv::Exception for a value that the property cannot take.
    void cambiarPropiedad(const QString& propiedad, const QString& valor);
    void vistaPrevia();
    /// Called with the report before each preview (to register what the design needs).
    void setAntesDeMostrar(std::function<void(reports::TfrxReport&)> f)
    {
        m_antesDeMostrar = std::move(f);
    }

    LienzoDiseno* Lienzo = nullptr;
    QTreeWidget* LstCampos = nullptr;
    QTableWidget* TblPropiedades = nullptr;
    QUndoStack* Pila = nullptr;
    QAction* ActDeshacer = nullptr;
    QAction* ActRehacer = nullptr;
    QAction* ActTexto = nullptr;
    QAction* ActImagen = nullptr;
    QAction* ActLinea = nullptr;
    QAction* ActConsulta = nullptr;
    QAction* ActEliminar = nullptr;
    QAction* ActVistaPrevia = nullptr;
    QAction* ActGuardar = nullptr;
    QAction* ActCancelar = nullptr;

    /// "Cancelar" (also Escape and the close box): asks before dropping changes.
    void reject() override;

private:
    void construir();
    void llenarCampos();
    void mostrarPropiedades();
    engine::ReportObject* pagina() const;
    QString nombreNuevo(const QString& prefijo) const;

    reports::TfrxReport& m_report;
    QList<FuenteDisenador> m_fuentes;
    QByteArray m_original;
    bool m_llenando = false;
    std::function<void(reports::TfrxReport&)> m_antesDeMostrar;
};

} // namespace orv::reports::designer
