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

} // namespace orv::platform
