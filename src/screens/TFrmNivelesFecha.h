#pragma once

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;
class QLabel;
class QPushButton;

namespace orv::data {
class ClientDataSet;
class PDCOMConnection;
class PDataSource;
} // namespace orv::data
namespace orv::controls {
class TOrvaneDBgrid;
}

namespace orv::screens {

/// The levels and grades of the current company as they stood at a chosen date and time,
/// rebuilt by the server from its change log (remote function "NivelesALaFecha"). Shows them
/// as the levels screen does, the levels on the left and the grades of the selected level on
/// the right, read-only; the whole list (levels and grades) leaves through the screen's own
/// exports: the field chooser of the spreadsheet and of the desktop database, the tab-separated
/// text file and the XML data packet.
///
///     TFrmNivelesFecha fecha(connection, company, mayExport, form);
///     fecha.consultar(QDateTime::currentDateTime().addDays(-7));
///     MessageService::execModal(fecha);
class TFrmNivelesFecha final : public QDialog
{
    Q_OBJECT
public:
    TFrmNivelesFecha(data::PDCOMConnection* conexion, int empresa, bool exportar,
                     QWidget* parent = nullptr);
    ~TFrmNivelesFecha() override;

    QDateTimeEdit* DtpMomento = nullptr;
    QPushButton* BtnConsultar = nullptr;
    QLabel* LblEstado = nullptr;
    controls::TOrvaneDBgrid* DBGNiveles = nullptr;
    controls::TOrvaneDBgrid* DBGGrados = nullptr;
    QPushButton* BtnExportarExcel = nullptr;
    QPushButton* BtnExportarAccess = nullptr;
    QPushButton* BtnExportarTexto = nullptr;
    QPushButton* BtnExportarXml = nullptr;
    QPushButton* BtnCerrar = nullptr;

    /// Every row as of the moment (levels and grades), what the exports write.
    data::ClientDataSet* CdsNivelesFecha = nullptr;
    /// The levels, and the grades of the selected level, that the grids show.
    data::ClientDataSet* CdsNiveles = nullptr;
    data::ClientDataSet* CdsGrados = nullptr;

    /// Asks the server for the rows as of `momento` and shows them. Errors: the server's
    /// refusal or error text as an Exception; the rows shown before stay.
    void consultar(const QDateTime& momento);

    void exportarExcel();
    void exportarAccess();
    void exportarTexto();
    void exportarXml();

private:
    void seguirNivel();
    void requireRows() const;

    data::PDCOMConnection* m_conexion;
    int m_empresa;
    data::PDataSource* m_dtsNiveles = nullptr;
    data::PDataSource* m_dtsGrados = nullptr;
};

} // namespace orv::screens
