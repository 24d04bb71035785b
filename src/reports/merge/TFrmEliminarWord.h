#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace orv::controls {
class TQsListCodigo;
}

namespace orv::reports::merge {

/// The list of a program's merge definitions to delete (names as items, numbers as codes).
/// "&Aceptar" (or a double click) asks for confirmation and closes with OK; the answer is in
/// gBoEliminoPlantilla. The caller deletes the selected definitions and their files.
class TFrmEliminarWord final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmEliminarWord(QWidget* parent = nullptr);
    ~TFrmEliminarWord() override;

    QLabel* Label1 = nullptr; // "Seleccione los documentos a Eliminar :"
    controls::TQsListCodigo* QLC = nullptr;
    QPushButton* BitBtnAceptar = nullptr;
    QPushButton* BitBtnCancelar = nullptr;
    bool gBoEliminoPlantilla = false;

    /// The numbers of the selected entries, from the top.
    QList<int> seleccionados() const;

    void BitBtnAceptarClick();
    void BitBtnCancelarClick();
};

} // namespace orv::reports::merge
