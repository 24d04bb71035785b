#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace orv::data {
class DataSource;
class Dataset;
class PClientDataSet;
class PDCOMConnection;
} // namespace orv::data
namespace orv::controls {
class DBEdit;
class TOrvaneDBgrid;
} // namespace orv::controls
namespace orv::reports {
class TfrxReport;
}

namespace orv::reports::dynamic {

class TTlFrxDBComponents;

/// The dialog in which the user renames saved dynamic reports of the program. The changes are
/// kept in the dialog and sent together on "&Aceptar".
///
///     TFrmEditarDRepo(form).EditarReporteDinamico(conexion, qryBeNives, 1, "QBeNives",
///                                                 "ADMIN", "FrmBeNives", "Niveles Educativos");
class TFrmEditarDRepo final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmEditarDRepo(QWidget* parent = nullptr);
    ~TFrmEditarDRepo() override;

    /// Opens the program's reports and shows the dialog modally; answers its result.
    int EditarReporteDinamico(data::PDCOMConnection* pDCServidor, data::Dataset* pCds,
                              qint16 pSmCodiEmpr, const QString& pStNombProg,
                              const QString& pStCodiUsua, const QString& pNombreForma,
                              const QString& pStTituloForma);
    void aceptarClick();
    void cancelarClick();
    /// "&Diseño": the current row's design in the designer; a changed design is posted to the
    /// row (sent with the other changes on "&Aceptar").
    void disenoClick();

    controls::TOrvaneDBgrid* DBGrid1 = nullptr;
    controls::DBEdit* EdtNomRepo = nullptr;
    QPushButton* BitBtnAceptar = nullptr;
    QPushButton* BitBtnCancelar = nullptr;
    QPushButton* BitBtnDiseno = nullptr;
    data::PClientDataSet* QrDRepo = nullptr;
    data::DataSource* DtsDRepo = nullptr;
    data::PClientDataSet* CdsGnEmpre = nullptr;
    reports::TfrxReport* frxRptDesign = nullptr;
    TTlFrxDBComponents* TlFrxDBComponents1 = nullptr;

protected:
    void reject() override; // Escape and the close box work like "&Cancelar"

private:
    bool pendientes() const;
    void antesDeGrabar();
    void despuesDeMover();

    QString gStCodiUsua, gStNombProg, gStTituloForma;
    bool gBoDisenoVisible = false;
    data::Dataset* gQrDatos = nullptr;
    bool m_cerrando = false;
};

} // namespace orv::reports::dynamic
