#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace orv::data {
class DataSource;
class PClientDataSet;
class PDCOMConnection;
} // namespace orv::data
namespace orv::controls {
class TOrvaneDBgrid;
}

namespace orv::reports::dynamic {

/// The dialog in which the user marks saved dynamic reports of the program and deletes them.
///
///     bool elimino = false;
///     TFrmEliminarDRepo(form).EliminarReporteDinamico(conexion, 1, "QBeNives", "ADMIN", clave,
///                                                     "FrmBeNives", "Niveles Educativos",
///                                                     elimino);
class TFrmEliminarDRepo final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmEliminarDRepo(QWidget* parent = nullptr);
    ~TFrmEliminarDRepo() override;

    /// Shows the program's reports modally; `pBoEliminoReporte` tells whether one was deleted.
    void EliminarReporteDinamico(data::PDCOMConnection* pDCServidor, qint16 pSmCodiEmpr,
                                 const QString& pStNombProg, const QString& pStCodiUsua,
                                 const QString& pStPassWord, const QString& pNombreForma,
                                 const QString& pStTituloForma, bool& pBoEliminoReporte);
    /// "&Aceptar": asks, then deletes the marked rows (each sent to the server at once).
    void aceptarClick();

    controls::TOrvaneDBgrid* DBGrid1 = nullptr;
    QPushButton* BitBtnAceptar = nullptr;
    QPushButton* BitBtnCancelar = nullptr;
    data::PClientDataSet* QrDRepo = nullptr;
    data::DataSource* DtsDRepo = nullptr;

private:
    QString gStForma, gStTituloForma, gStNombProg;
    qint16 gSmCodiEmpr = 0;
    bool gBoEliminoReporte = false;
};

} // namespace orv::reports::dynamic
