#pragma once

#include <QByteArray>
#include <QString>

namespace orv::platform {

/// Text written by Windows programs in the West European code page (Windows-1252): Latin-1 with
/// printable characters in 0x80..0x9F (the euro sign, curly quotes, dashes). Files of the suite
/// that are not valid UTF-8 are read this way.
///
///     decodeWindows1252("\x93S\xED\x94") == "“Sí”"
QString decodeWindows1252(const QByteArray& bytes);

} // namespace orv::platform
