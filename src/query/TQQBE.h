#pragma once

#include "query/TQsDBQbe.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

namespace orv::controls {
class TQsCmbCodigo;
class TQsFecha;
} // namespace orv::controls

namespace orv::query {

class ConsultasGuardadas;

/// The modal query-by-example dialog: one criteria row per searchable field, operators, a date
/// picker, a field search box, sort columns, the saved queries of the owner form, and on the
/// second tab the employee status, contract and biodata filters. The query button creates it
/// for one click and calls FboGn_LlamarQBE; on acceptance the criteria text is built
/// (AsignarSQL) and everything typed goes back into the button's state.
///
///     TQQBE dlg(ownerForm);
///     if (dlg.FboGn_LlamarQBE(dialogo)) qbe.Qquery(dialogo.consulta);
class TQQBE final : public QDialog
{
    Q_OBJECT
public:
    explicit TQQBE(QWidget* owner);
    ~TQQBE() override;

    /// Fills and shows the dialog; true when the user accepted (dialogo is then written back).
    bool FboGn_LlamarQBE(TQbeDialogo& dialogo);

    QString FormatoFechaQBE() const { return FStFormatoFecha; }
    /// The date mask: the text an empty date row shows.
    QString mascaraFecha() const { return FStFormatoSesion; }

    // Saved queries.
    void SetupConsultas();
    void NuevaConsulta();
    void VisualizaConsulta(const QString& pStFileName);
    bool BorraConsulta(const QString& pStFileName);
    void AnteriorConsulta();
    void SiguienteConsulta();
    void BorrarConsultaSeleccionada();
    /// Folder of the saved queries (mapped), for the owner class of this run.
    QString carpetaConsultas() const;

    /// What a picked date does to the current row (the date button's handler after a pick).
    void fechaElegida(const QDate& fecha);
    void LimpiarCriterios();
    void LimpiarFiltrosAdicionales();
    void Ordenar();

    // Components (object names as the system names them).
    QTabWidget* PageControl1 = nullptr;
    QWidget* TbsGeneral = nullptr;
    QWidget* TbsConsultas = nullptr;
    QTableWidget* StringGrid1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    controls::TQsCmbCodigo* QsCmbCodigo1 = nullptr;
    QPushButton* SpdBttnAceptar = nullptr;
    QPushButton* SpdBttnCancelar = nullptr;
    QPushButton* SpdBtnCriterio = nullptr;
    QPushButton* SpdBttnLimpiar = nullptr;
    QPushButton* SpBttnAyuda = nullptr;
    QLabel* PnlOrdenamiento = nullptr;
    QListWidget* ListBoxO = nullptr;
    QGroupBox* RdGrpOrden = nullptr;
    QRadioButton* RdGrpOrdenAsc = nullptr;
    QRadioButton* RdGrpOrdenDesc = nullptr;
    QPushButton* SpbArriba = nullptr;
    QPushButton* SpdBttnBorrado = nullptr;
    QPushButton* SpbAbajo = nullptr;
    QLabel* PnlHistorial = nullptr;
    QListWidget* LstVwConsulta = nullptr;
    QPushButton* SpdBttnAnterior = nullptr;
    QPushButton* SpdBttnSiguiente = nullptr;
    QPushButton* SpdBttnBorraConsulta = nullptr;
    QPushButton* SpdBttnNueva = nullptr;
    controls::TQsFecha* QsFchQBE = nullptr;
    QLabel* ImgOrvane = nullptr;
    QMenu* PppMnExpresiones = nullptr;
    QMenu* FormatoFecha1 = nullptr;
    // Second tab.
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QGroupBox* GBIndi = nullptr;
    QCheckBox* CBIndActiA = nullptr;
    QCheckBox* CBIndActiI = nullptr;
    QCheckBox* CBIndActiP = nullptr;
    QCheckBox* CBIndActiJ = nullptr;
    QCheckBox* CBIndActiB = nullptr;
    QTabWidget* PCFiltros = nullptr;
    QWidget* TSContratos = nullptr;
    QWidget* TbsEmpleado = nullptr;
    QCheckBox* CBAdicContr = nullptr;
    QCheckBox* CBAdicEmple = nullptr;
    QTableWidget* SGAdicContr = nullptr;
    QTableWidget* SGAdicEmple = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QPushButton* SpeedButton2 = nullptr;

    // State of the run.
    QString FStFormatoFecha;
    QString FStFormatoSesion;
    QString FNameOwner;
    qint16 FConsultas = 0;
    bool FBoNmContr = false;
    bool FBoBiEmple = false;
    bool gBoPermiteFiltros = false;
    bool gBoFiltroAdicionalContr = false;
    bool gBoFiltroAdicionalEmple = false;
    QString gStValorIndicador;
    QString gStTabla;
    TQbeFiltrosAdicionales gFiltros;
    bool gRestringir = false;
    bool gPreguntarTodo = true;

    /// The expression cells of StringGrid1, in row order.
    QStringList expresiones() const;
    /// Accepting through an accept button (which disarms the "all records" question when an
    /// extra filter is set).
    void aceptarConBoton();

    void done(int r) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    /// Gives each column of the criteria grid the room its title needs, within the grid.
    void ajustarColumnas();

private:
    void construirGeneral();
    void construirConsultas();
    void construirMenu();
    bool MostrarQBE(TQbeDialogo& dialogo);
    bool cerrarPermitido();
    QTableWidget* GrillaActiva() const;
    void insertarOperador(const QString& codigo);
    void elegirOperadorCombo(int index);
    void dobleClic(QTableWidget* grid, int row, int column);
    void BuscarCampo(const QString& texto);
    void marcarFiltro(QCheckBox* box, QTableWidget* grid);
    void RdGrpOrdenClick();
    void moverOrden(int delta);
    void cargarSeleccion(QListWidgetItem* item);
    void renombrar(QListWidgetItem* item);
    void CargarFiltrosAdicionales();
    void leerFiltrosAdicionales();
    QStringList itemsOrden() const;
    void setExpresion(int row, const QString& texto);
    QString expresion(int row) const;
    void cerrarEditor(QTableWidget* grid);

    std::unique_ptr<ConsultasGuardadas> m_consultas;
    QString m_nombreEnEdicion; // caption of the saved query before an in-place rename
};

/// The dialog entry the query button calls: creates the dialog for `owner`, runs it, frees it.
bool FboGn_LlamarQBEDialogo(QWidget* owner, TQbeDialogo& dialogo);

} // namespace orv::query
