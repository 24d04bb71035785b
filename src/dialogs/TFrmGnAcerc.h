#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace orv::dialogs {

/// The about box ("Acerca de ORVANE HCM"): the module's title and program code, the client and
/// server versions and dates, the workstation's memory and the free space of its disk.
///
///     TFrmGnAcerc acerca(form);
///     acerca.PGn_Acercade(titulo, "QBeNives", fechaCliente, versionCliente, fechaServidor,
///                         versionServidor);
///     orv::platform::MessageService::execModal(acerca);
class TFrmGnAcerc final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmGnAcerc(QWidget* parent = nullptr);
    ~TFrmGnAcerc() override;

    QString FVersionCliente, FFechaCliente, FVersionServidor, FFechaServidor, FFileName,
        FApplicationName;

    QLabel* LblTitulo = nullptr;
    QLabel* LblArchivo = nullptr;
    QLabel* LblFechaCliente = nullptr;
    QLabel* LblFechaServidor = nullptr;
    QLabel* LblVersionCliente = nullptr;
    QLabel* LblVersionServidor = nullptr;
    QLabel* LblMemoriaSistema = nullptr;
    QLabel* LblMemoriaUsada = nullptr;
    QLabel* LblLibre = nullptr;
    QLabel* LblSistema = nullptr;
    QLabel* LblAviso = nullptr; // the maker's notice, with the current year
    QPushButton* BtnCerrar = nullptr;

    /// Keeps the six texts; the values are put on the labels when the form shows.
    void PGn_Acercade(const QString& pApplicationName, const QString& pFileName,
                      const QString& pFechaCliente, const QString& pVersionCliente,
                      const QString& pFechaServidor, const QString& pVersionServidor);
    /// Fills the labels (the form does it when it shows).
    void mostrarDatos();

    /// The title shown: the text after its last "-", trimmed.
    static QString tituloCorto(const QString& titulo);
    /// Total memory in kilobytes with thousands separators: "8,388,608 KB".
    static QString textoMemoria(quint64 bytes);
    /// Memory in use: "37 %".
    static QString textoCarga(int porcentaje);
    /// Free disk space in megabytes with thousands separators: "12,345 MB libres".
    static QString textoLibre(qint64 bytes);
    /// The maker's notice line for a year.
    static QString avisoFabricante(int anio);

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace orv::dialogs
