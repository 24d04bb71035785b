#pragma once

// Pieces the three merge forms share: the banner, the folder rows, the field lists and the
// definitions dataset.

#include <QString>

#include <memory>

class QGridLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace orv::controls {
class TQsListCodigo;
}
namespace orv::data {
class PClientDataSet;
class PDCOMConnection;
} // namespace orv::data

namespace orv::reports::merge {

/// Longest stored texts of GN_CWORD.
inline constexpr int kLargoNombre = 50;
inline constexpr int kLargoRuta = 150;
inline constexpr int kLargoCampos = 255;

/// The white banner at the top of a merge form: a bold title and a subtitle.
QWidget* banner(QWidget* parent, const QString& titulo, const QString& subtitulo);

/// One file row of a merge form: caption, folder label (`<prefijo>` as "LblDire" + name), folder
/// button ("SpbDire" + name) and file-name edit ("EdtFile" + name), placed in `fila` of the grid
/// (columns 0 to 3).
struct FilaArchivo
{
    QLabel* carpeta = nullptr;
    QToolButton* boton = nullptr;
    QLineEdit* archivo = nullptr;
};
FilaArchivo filaArchivo(QWidget* parent, QGridLayout* grid, int fila, const QString& titulo,
                        const QString& nombre, const QString& hint);

/// The rows of a definition in a merge form: its name ("EdtNomRepo", at most kLargoNombre
/// characters) in row 0, then the data file ("Datos") and the template ("Plantilla") in rows 1
/// and 2, each with its caption.
struct FilasDefinicion
{
    QLineEdit* nombre = nullptr;
    FilaArchivo datos;
    FilaArchivo plantilla;
};
FilasDefinicion filasDefinicion(QWidget* parent, QGridLayout* grid, const QString& tituloNombre,
                                const QString& tituloDatos, const QString& tituloPlantilla);

/// A folder-selection dialog (objectName "DlgCarpeta") starting at the label's folder; the
/// chosen folder, with a trailing '/', replaces the label's text. Returns whether it changed.
bool elegirCarpeta(QWidget* parent, QLabel* carpeta);

/// Moves the item at `index` and its code to the end of the other list.
void moverCampo(controls::TQsListCodigo* from, int index, controls::TQsListCodigo* to);
/// Moves the selected items, walking from the top, or all of them. Moving back to the available
/// list (`devolviendo`), the employee name fields and the "&" codes leave the selection without
/// returning to the available list: they are not fields of the dataset.
void moverCampos(controls::TQsListCodigo* from, controls::TQsListCodigo* to, bool todos,
                 bool devolviendo);

/// The program's definitions: "SELECT * FROM GN_CWORD WHERE FOR_CWOR = :FORCWOR" on
/// "DtsPCWord", every post and delete applied at once, in number order. Not opened.
void prepararDefiniciones(data::PClientDataSet& ds, data::PDCOMConnection* conexion);
/// Opens (or reopens) the definitions of the program.
void abrirDefiniciones(data::PClientDataSet& ds, const QString& programa);
/// Locates the definition with that number; false when there is none.
bool ubicarDefinicion(data::PClientDataSet& ds, int numero);

/// "Orvane - " + the application title: the caption of the merge forms.
QString tituloFormas();

} // namespace orv::reports::merge
