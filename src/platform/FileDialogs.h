#pragma once

#include <QString>

class QFileDialog;

namespace orv::platform {

/// Prepares one of the system's file dialogs before it is shown: the toolkit's own dialog (the
/// same on every desktop), wholly in Spanish (the toolkit's texts come from its translations;
/// the "Tipo" and "Última modificación" columns, which the toolkit writes in English whatever
/// its translations, are written here), opening in the folder this user last chose a file of
/// the same kind in (`clase`: "pdf", "xlsx", "adjunto", ...), else in the user's documents.
/// After the dialog is accepted, recordarCarpeta keeps the folder of the chosen file.
///
///     QFileDialog dialog(parent, "Exportar a PDF");
///     platform::prepararDialogoArchivos(dialog, "pdf");
///     if (MessageService::execModal(dialog) == QDialog::Accepted)
///         platform::recordarCarpeta("pdf", dialog.selectedFiles().value(0));
void prepararDialogoArchivos(QFileDialog& dialog, const QString& clase);

/// The folder last kept for `clase` when it still exists; empty otherwise.
QString ultimaCarpeta(const QString& clase);
/// Keeps the folder of `ruta` (a file, or a folder itself) for `clase`. A file or folder that is
/// not under an existing folder is not kept. Never raises: the memory is a convenience.
void recordarCarpeta(const QString& clase, const QString& ruta);
/// Where the folders are kept: $XDG_CONFIG_HOME/orvane/carpetas.ini (by default
/// ~/.config/orvane/carpetas.ini), section "Carpetas", one key per kind.
QString archivoCarpetas();

} // namespace orv::platform
