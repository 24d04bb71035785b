#pragma once

// The word-processor mail merge as the master form's tools offer it. The tool button
// "Combinación con Word" and "Combinacion con &Word" -> "&Insertar" call crearCombinacion();
// the saved merges listed under that menu call ejecutarCombinacion() with their number;
// "&Eliminar" and "E&ditar" call eliminarCombinaciones() and editarCombinaciones(). The
// functions that return true changed the saved merges: the caller rebuilds its list of them
// (listarCombinaciones()). Errors escape as exceptions with the system's texts, for the
// application's error handler; the session values come from session::session().

#include <QList>
#include <QString>

class QWidget;

namespace orv::data {
class Dataset;
class PDCOMConnection;
} // namespace orv::data

namespace orv::reports::merge {

/// What the merge needs of the screen that starts it.
struct ContextoCombinacion
{
    QWidget* owner = nullptr;                  // the dialogs' parent
    data::PDCOMConnection* conexion = nullptr; // the screen's application-server connection
    data::Dataset* maestro = nullptr;          // the master dataset (the rows on screen)
    QString forma;                             // the master form's component name
};

/// One saved merge of a program, as the tools menu lists it.
struct CombinacionGuardada
{
    int numero = 0;
    QString nombre;
};

/// The program's saved merges, by number.
QList<CombinacionGuardada> listarCombinaciones(data::PDCOMConnection* conexion,
                                               const QString& programa);

/// Shows the definition form; true when a definition was saved.
bool crearCombinacion(const ContextoCombinacion& ctx);
/// Regenerates the data file of saved merge `numero` from the master dataset's rows and opens
/// its template; nothing happens when the program has no merge with that number.
void ejecutarCombinacion(const ContextoCombinacion& ctx, int numero);
/// Lets the user pick merges to delete, with their template and data files; true when any
/// was deleted.
bool eliminarCombinaciones(const ContextoCombinacion& ctx);
/// Lets the user rename merges and move their files; true when any was changed.
bool editarCombinaciones(const ContextoCombinacion& ctx);

} // namespace orv::reports::merge
