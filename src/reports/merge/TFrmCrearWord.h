#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace orv::controls {
class TQsListCodigo;
}
namespace orv::data {
class Dataset;
class PClientDataSet;
class PDCOMConnection;
} // namespace orv::data

namespace orv::reports::merge {

/// The definition form of a word-processor mail merge: the user picks fields of the screen's
/// master dataset, names the data file and the template, writes the data file from the rows on
/// screen ("&Generar"), opens the template in the word processor ("&Plantilla") and saves the
/// definition for the tools menu ("&Guardar"). The caller sets the g* fields, opens CdsCWord
/// (AbrirDefiniciones), calls CargarCampos and FormShow, and shows it modally.
class TFrmCrearWord final : public QDialog
{
    Q_OBJECT
public:
    TFrmCrearWord(data::PDCOMConnection* conexion, QWidget* parent = nullptr);
    ~TFrmCrearWord() override;

    controls::TQsListCodigo* QLCDisp = nullptr; // "Campos Disponibles"
    controls::TQsListCodigo* QLCSele = nullptr; // "Campos Seleccionados"
    QToolButton* SpbSeleAlgunos = nullptr;
    QToolButton* SpbSeleTodos = nullptr;
    QToolButton* SpbDispAlgunos = nullptr;
    QToolButton* SpbDispTodos = nullptr;
    QLineEdit* EdtNomRepo = nullptr;
    QLabel* LblDireDatos = nullptr;
    QLineEdit* EdtFileDatos = nullptr;
    QToolButton* SpbDireDatos = nullptr;
    QLabel* LblDirePlantilla = nullptr;
    QLineEdit* EdtFilePlantilla = nullptr;
    QToolButton* SpbDirePlantilla = nullptr;
    QPushButton* BitBtnGenerar = nullptr;
    QPushButton* BitBtnPlantilla = nullptr;
    QPushButton* BitBtnGuardar = nullptr;
    QPushButton* BitBtnSalir = nullptr;
    data::PClientDataSet* CdsCWord = nullptr;
    data::PClientDataSet* CdsTemporal = nullptr;

    qint16 gSmCodiEmpr = 0;
    QString gStCodiUsua;
    QString gStNombProg;
    bool gBoUsuaAudi = false;
    QString gStForma;
    data::Dataset* gQrPrinc = nullptr;
    bool gBoCreoReporte = false;
    bool gBoGeneroReporte = false;
    QString gStDirectorio;

    /// Opens the program's definitions in CdsCWord.
    void AbrirDefiniciones();
    /// Fills "Campos Disponibles" from the master dataset and empties the selection.
    void CargarCampos();
    /// The default folder in both folder labels and the defaults for the next number.
    void FormShow();
    /// The next number proposed for a new definition of the program.
    int MaximoForma(const QString& pStForma);
    /// Writes the data file; false when the user kept an existing file.
    bool GenerarArchivoPlano(const QString& pStArchivo, const QStringList& pStlCodigos,
                             const QStringList& pStlTitulos);
    /// Splits a stored field list into codes and titles of the master dataset's fields.
    void GenerarListas(QStringList& pStlCodigos, QStringList& pStlTitulos,
                       const QString& pStListaCampos) const;
    /// The selected codes, each trimmed, joined by ",".
    QString ListaCamposGenerados() const;
    /// Creates the template when it does not exist and opens it in the word processor.
    void AbrirAplicacionWord(const QString& pStArchivoPlantilla);
    /// Saves the definition (after asking); sets gBoCreoReporte.
    void GuardarReporte();

    void BitBtnGenerarClick();
    void BitBtnPlantillaClick();
    void BitBtnGuardarClick() { GuardarReporte(); }
    void SeleccionarAlgunos();
    void SeleccionarTodos();
    void DisponerAlgunos();
    void DisponerTodos();

    /// folder label + file edit, trimmed.
    QString rutaDatos() const;
    QString rutaPlantilla() const;

private:
    void habilitarGenerados(bool on);
};

} // namespace orv::reports::merge
