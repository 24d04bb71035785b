#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace orv::controls {
class TQsListCodigo;
}
namespace orv::data {
class PClientDataSet;
class PDCOMConnection;
} // namespace orv::data

namespace orv::reports::merge {

/// Renames a program's merge definition and changes the paths of its data file and template.
/// Selecting an entry fills the edits; any later change enables "&Actualizar", which asks and
/// then writes the definition (its audit columns stay as they are).
class TFrmEditarWord final : public QDialog
{
    Q_OBJECT
public:
    TFrmEditarWord(data::PDCOMConnection* conexion, QWidget* parent = nullptr);
    ~TFrmEditarWord() override;

    QLabel* Label1 = nullptr; // "Seleccione el Documento a Editar :"
    controls::TQsListCodigo* QLC = nullptr;
    QLineEdit* EdtNomRepo = nullptr; // "Nuevo Nombre Reporte"
    QLabel* LblDireDatos = nullptr;
    QLineEdit* EdtFileDatos = nullptr;
    QToolButton* SpbDireDatos = nullptr;
    QLabel* LblDirePlantilla = nullptr;
    QLineEdit* EdtFilePlantilla = nullptr;
    QToolButton* SpbDirePlantilla = nullptr;
    QPushButton* BitBtnActualizar = nullptr;
    QPushButton* BitBtnCancelar = nullptr;
    data::PClientDataSet* CdsCWord = nullptr;
    /// Set while the form fills its own controls: their changes do not count as edits.
    bool gBoEnabled = false;
    /// A definition was changed (the caller rebuilds the menu).
    bool gBoActualizo = false;

    /// Opens the program's definitions and lists them (numbers as codes).
    void CargarDefiniciones(const QString& programa);
    void QLCClick();
    void BitBtnActualizarClick();

private:
    void cambio();
};

} // namespace orv::reports::merge
