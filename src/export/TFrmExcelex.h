#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QToolButton;

namespace orv::data {
class Dataset;
}
namespace orv::controls {
class TQsListCodigo;
}

namespace orv::exporting {

class TQAccessExport;
class TvxExcelExport;

/// The field chooser of the spreadsheet and desktop-database exports: the fields of the
/// dataset the user may export on the left ("Datos Disponibles"), the chosen ones in their
/// order on the right ("Datos Seleccionados"). On "&Aceptar" the chosen fields go to the
/// export component, which writes the file.
///
///     TFrmExcelex chooser(form);
///     chooser.PStGn_CamposExp(form->mainDataset(), session().gStTipoUsua);
///
/// Users of type "C" and "D" never see the audit columns ACT_USUA, ACT_HORA and ACT_ESTA;
/// binary fields are never offered.
class TFrmExcelex final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmExcelex(QWidget* parent = nullptr);
    ~TFrmExcelex() override;

    QLabel* LblTitulo = nullptr;    // "Selección de Datos"
    QLabel* LblSubtitulo = nullptr; // "Exportar"
    controls::TQsListCodigo* LstCdgDatos = nullptr;
    controls::TQsListCodigo* LstCdgSeleccion = nullptr;
    QToolButton* SpdBttnAsociaUno = nullptr;
    QToolButton* SpdBttnAsociaTodo = nullptr;
    QToolButton* SpdBttnDisponerUno = nullptr;
    QToolButton* SpdBttnDisponerTodo = nullptr;
    QPushButton* BitBtnAceptar = nullptr;
    QPushButton* BitBtnCerrar = nullptr;
    TvxExcelExport* vxExcelExport1 = nullptr;
    TQAccessExport* QAccessExport1 = nullptr;
    QString FUsuario;

    /// The spreadsheet export of the dataset's chosen fields.
    void PStGn_CamposExp(data::Dataset* FDataset, const QString& pStTipoUsuario);
    /// The desktop-database export of the dataset's chosen data fields.
    void AccessExport(data::Dataset* FDataset, const QString& pStTipoUsuario);

    /// Fills "Datos Disponibles": every visible, allowed, non-binary field in field order
    /// (only data fields when `soloDatos`); labels as items, field names as codes.
    void llenarDisponibles(const data::Dataset& dataset, bool soloDatos);
    /// Whether the user type may see the field (audit columns are hidden from "C" and "D").
    static bool campoPermitido(const QString& fieldName, const QString& tipoUsuario);
    /// The codes of "Datos Seleccionados", in list order.
    QStringList camposSeleccionados() const;

    void SpdBttnAsociaUnoClick();
    void SpdBttnAsociaTodoClick();
    void SpdBttnDisponerUnoClick();
    void SpdBttnDisponerTodoClick();

private:
    static void moverSeleccionados(controls::TQsListCodigo* from, controls::TQsListCodigo* to);
    static void moverTodos(controls::TQsListCodigo* from, controls::TQsListCodigo* to);
    static void mover(controls::TQsListCodigo* from, int index, controls::TQsListCodigo* to);
    bool elegir(data::Dataset* dataset, const QString& caption, bool soloDatos);
};

} // namespace orv::exporting
