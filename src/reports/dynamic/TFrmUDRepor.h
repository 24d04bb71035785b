#pragma once

#include "reports/dynamic/PlantillaDinamica.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace orv::data {
class Dataset;
class PClientDataSet;
class PDCOMConnection;
} // namespace orv::data
namespace orv::controls {
class TQsListCodigo;
}

namespace orv::reports {
class TfrxReport;
}

namespace orv::reports::dynamic {

class TTlFrxDBComponents;

/// The dynamic report generator: the user moves fields of the screen's master dataset from
/// "Campos Disponibles" to "Campos Seleccionados", generates the automatic layout over the
/// house template, previews it and saves it under a name in GN_DREPO, from where the tools
/// menu lists and runs it. Created for one use by the master form:
///
///     TFrmUDRepor frm(form);
///     frm.IniciarReporteDinamico(conexion, 1, "QBeNives", "ADMIN", "FrmBeNives",
///                                "Niveles Educativos", false, qryBeNives);
///     frm.CargarCampos(qryBeNives);
///     frm.mostrar();                        // modal
///     if (frm.CreoReporte()) ...            // a report was saved
///
/// or, for a saved report: IniciarReporteDinamico(...) then AbrirReporteDinamico(numero).
class TFrmUDRepor final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmUDRepor(QWidget* parent = nullptr);
    ~TFrmUDRepor() override;

    // ---- Public operations ----
    void IniciarReporteDinamico(data::PDCOMConnection* pDCServidor, qint16 pSmCodiEmpr,
                                const QString& pStNombProg, const QString& pStCodiUsua,
                                const QString& pNombreForma, const QString& pStTituloForma,
                                bool pBoUsuaAudi, data::Dataset* pQr);
    void CargarCampos(data::Dataset* pDataset);
    /// Loads the saved report `pInRmt` of the program and shows it; nothing when it does not
    /// exist or holds no design.
    void AbrirReporteDinamico(int pInRmt);
    void SeleccionarCampo(qint16 pSmItem);
    void DisponerCampo(qint16 pSmItem);
    void FormaQuickDesigner();
    void GuardarReporte();
    int MaximoForma(const QString& pStForma);
    /// Proposes the name and shows the form modally.
    int mostrar();

    bool CreoReporte() const { return gBoCreoReporte; }
    bool generoReporte() const { return gBoGeneroReporte; }
    /// The fields in "Campos Seleccionados", in order.
    QList<CampoReporte> camposSeleccionados() const;

    // ---- Controls (object names as the form names them) ----
    controls::TQsListCodigo* QLCDisp = nullptr;
    controls::TQsListCodigo* QLCSele = nullptr;
    QToolButton* SpbSeleccionar = nullptr;
    QToolButton* SpbSeleccionarTodos = nullptr;
    QToolButton* SpbDisponer = nullptr;
    QToolButton* SpbDisponerTodos = nullptr;
    QLineEdit* EdtNomRepo = nullptr;
    QPushButton* BitBtn5 = nullptr; // "&Generar"
    QPushButton* BitBtnPreview = nullptr;
    QPushButton* BitBtnDiseno = nullptr;
    QPushButton* BitBtnGuardar = nullptr;
    QPushButton* BitBtn2 = nullptr; // "&Salir"

    // ---- Data ----
    data::PClientDataSet* QrDRepo = nullptr;
    data::PClientDataSet* QrTemporal = nullptr;
    data::PClientDataSet* CdsGnEmpre = nullptr;
    reports::TfrxReport* frxRptInicial = nullptr;
    reports::TfrxReport* frxRptDesign = nullptr;
    /// The server of the report queries a design holds.
    TTlFrxDBComponents* TlFrxDBComponents1 = nullptr;

private:
    void construir();
    void moverSeleccionados(controls::TQsListCodigo* desde, controls::TQsListCodigo* hacia);
    void moverTodos(controls::TQsListCodigo* desde, controls::TQsListCodigo* hacia);
    static void moverItem(controls::TQsListCodigo* desde, controls::TQsListCodigo* hacia, int i);
    void generarClick();
    void previewClick();
    void disenoClick();
    void guardarClick();
    void habilitar(bool generado);
    void abrirReportes();
    /// Previews `rpt`; `nombre` (the report's name) is the title of a PDF saved from there.
    void prepararReporte(reports::TfrxReport& rpt, const QString& nombre);
    QVariant valor(const QString& nombre) const;
    // Runs `f` with the master dataset frozen on its first record; puts it back afterwards.
    template <class F> void congelado(F f);

    QString gStCodiUsua, gStNombProg, gStForma, gStTituloForma;
    qint16 gSmCodiEmpr = 0;
    bool gBoUsuaAudi = false;
    bool gBoCreoReporte = false;
    bool gBoGeneroReporte = false;
    data::Dataset* gQrDatos = nullptr;
};

/// The statement of the program's saved reports (parameter FORDREP, compared without case).
QString sentenciaReportes();
/// Opens `cds` (provider, connection and statement already set) on the company row: the company
/// `codigo`, or the default company (EMP_DEFA = 'S') for 0.
void abrirEmpresa(data::PClientDataSet& cds, qint16 codigo);
/// Registers the values and functions of a dynamic report on `rpt`: QryGnEmpre, QryDatos and
/// the value requests gStCodUsua, gStNomProg, gStTitulo and gStDefinicion.
void registrarDatos(reports::TfrxReport& rpt, data::Dataset* empresa, data::Dataset* datos,
                    const QString& usuario, const QString& programa, const QString& titulo);
/// Registers the report queries of the design now in `rpt` (see registrarConsultas), their
/// parameters evaluated with the values of registrarDatos.
void prepararConsultas(reports::TfrxReport& rpt, const QString& usuario, const QString& programa,
                       const QString& titulo);

} // namespace orv::reports::dynamic
