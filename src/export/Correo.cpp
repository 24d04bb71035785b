/*
 * Hands a view's statement and the user's session data to an e-mail library that is loaded at run
 * time and entered through a function looked up by name. The library handle belongs to the caller,
 * so later calls with the same handle skip the loading.
 */
#include "export/Correo.h"

#include "data/Params.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"

namespace orv::exporting {

void PGenerarCorreo(platform::Library& handle, WId application, data::PDCOMConnection* connection,
                    const QString& programa, const QString& usuario, const QString& clave,
                    const QString& sentencia, const data::Params* parametros)
{
    // The module's own screens set their cursors; the normal one comes back on every path.
    platform::CursorGuard busy;
    if (!handle.isLoaded())
        handle = platform::LibraryLoader::load(QStringLiteral("QOpCorreo.dll"));
    if (!handle.isLoaded())
        throw Exception(
            QStringLiteral("No se ha sido posible cargar la librería de Correos: QOpCorreo.dll."));
    // A null or empty parameter set goes straight to the plain entry, as does a module without the
    // entry looked up here.
    if (parametros && parametros->count() > 0) {
        if (auto conParametros =
                handle.resolveAs<FGenerarCorreoParametrosFn>("FGenerarCorreoParametros")) {
            // Released before the call, because the end of the scope comes only after the module
            // returns.
            busy.release();
            conParametros(application, connection, programa, usuario, clave, sentencia,
                          *parametros);
            return;
        }
    }
    auto generar = handle.resolveAs<FGenerarCorreoFn>("FGenerarCorreo");
    if (!generar)
        return;
    busy.release();
    generar(application, connection, programa, usuario, clave, sentencia);
}

} // namespace orv::exporting
