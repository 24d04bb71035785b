#pragma once

#include "platform/LibraryLoader.h"

#include <QString>
#include <QWidget>

namespace orv::data {
class PDCOMConnection;
class Params;
} // namespace orv::data

namespace orv::exporting {

/// The entry of the suite's e-mail module, in the suite's convention between modules: the
/// application's window, the connection to the application server, then the program code, the
/// user code, the password and the statement of the current view.
using FGenerarCorreoFn = void (*)(WId application, data::PDCOMConnection* connection,
                                  const QString& programa, const QString& usuario,
                                  const QString& clave, const QString& sentencia);

/// The same entry with the values of the statement's parameters (the audit-date filter and the
/// company of the view are parameters, not text): "FGenerarCorreoParametros".
using FGenerarCorreoParametrosFn = void (*)(WId application, data::PDCOMConnection* connection,
                                            const QString& programa, const QString& usuario,
                                            const QString& clave, const QString& sentencia,
                                            const data::Params& parametros);

/// Hands the current view to the e-mail module "QOpCorreo.dll": loads it into `handle` on first
/// use (it stays loaded with the handle), looks up FGenerarCorreo (nothing happens when the
/// module lacks it) and calls it. When the statement has parameters and the module knows
/// FGenerarCorreoParametros, that entry is called with them instead. A module that cannot be
/// loaded raises "No se ha sido posible cargar la librería de Correos: QOpCorreo.dll.".
void PGenerarCorreo(platform::Library& handle, WId application, data::PDCOMConnection* connection,
                    const QString& programa, const QString& usuario, const QString& clave,
                    const QString& sentencia, const data::Params* parametros = nullptr);

} // namespace orv::exporting
