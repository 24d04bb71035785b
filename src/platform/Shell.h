#pragma once

#include <QString>

namespace orv::platform {

/// Opens a document or an address with the desktop's default program, the counterpart of the
/// shell's "open": "https://...", "mailto:...", "file:///...", or a file path ("c:\Orvane\..."
/// paths are mapped first). Returns false, with a Spanish message in *error when given, when
/// the target is empty, a file does not exist, the desktop names no program for the file's type
/// or the address's scheme (the message then says where the file is), or the desktop cannot
/// open it.
bool openDocument(const QString& target, QString* error = nullptr);

/// Opens a file of this machine with the desktop's default program, and nothing else: the
/// path ("c:\Orvane\..." paths are mapped first) must name an existing regular file, also
/// after following its links, that is not executable (no execute bit) and not a desktop entry
/// (".desktop", which the desktop would run). An address (smb://, http://, file://, ...), a
/// folder or a missing file are refused too. For paths that come from the database, which
/// another user may have written. Returns false, with "Solo se pueden abrir archivos locales
/// existentes: PATH" in *error when given, when it refuses or the desktop cannot open it.
///
///     QString error;
///     if (!openLocalFile(row.path, &error))
///         show(error);
bool openLocalFile(const QString& path, QString* error = nullptr);

/// The refusal of openLocalFile() for that path.
QString notALocalFileText(const QString& path);

} // namespace orv::platform
