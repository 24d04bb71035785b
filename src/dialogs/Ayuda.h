#pragma once

#include <QString>

namespace orv::dialogs {

/// Where the program's help documents are, and what to show when a program has none.
///
///     const QString carpeta = ayuda::carpetaAyuda(); // from help.ini, "AYUDAS"/"ServidorWeb"
///     const QString destino = ayuda::destinoDocumento(carpeta, "QBeNives.pdf");
///     if (destino.isEmpty()) ayuda::escribirPaginaError(titulo);
///     else orv::platform::openDocument(destino);
namespace ayuda {

/// The help folder as the settings give it: "AYUDAS"/"ServidorWeb" of "c:\Orvane\Version\help.ini"
/// followed by "\Ayudas"; "C:\Orvane\Ayuda" when the key is missing (or reads "ERROR").
QString carpetaAyuda();

/// The document `archivo` of the help folder `carpeta`, as a target for the desktop's default
/// program: a web address ("http://servidor/orvane" gives ".../Ayudas/archivo"), a network
/// folder ("\\servidor\orvane" gives "smb://servidor/orvane/Ayudas/archivo"), or a local path
/// ("c:\Orvane\..." mapped below the installation's root). Empty when `archivo` is empty or
/// tries to leave the folder (an absolute path, a ".." part): the name comes from the
/// program's row on the server and may only pick a document inside the help folder.
QString destinoDocumento(const QString& carpeta, const QString& archivo);

/// What the user is told when the program has no help document, or it cannot be opened (the
/// heading of the page below).
inline const QString kSinDocumento =
    QStringLiteral("No fue posible localizar el archivo de ayuda seleccionado");

/// The path of the page written when a program has no help document:
/// "c:\orvane\kdblocal\errayuda.html", mapped.
QString rutaPaginaError();

/// The page's HTML: its title is `titulo`, its heading says that the help document could not
/// be found.
QString paginaError(const QString& titulo);

/// Writes the page to rutaPaginaError() (atomically; its folder is created). Raises
/// EInOutError when it cannot be written.
void escribirPaginaError(const QString& titulo);

} // namespace ayuda

} // namespace orv::dialogs
