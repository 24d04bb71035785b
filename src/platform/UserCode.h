#pragma once

#include <QString>

namespace orv::platform {

/// Whether a user code holds a control character (NUL, tab, a line break, DEL, ...). No user
/// is named so, and such a code would reach the server's lookups and logs as it is: every login
/// of this client refuses it before sending anything.
inline bool hasControlCharacter(const QString& code)
{
    for (const QChar c : code)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

/// The refusal of such a code.
inline const QString kUserCodeControlText =
    QStringLiteral("El código del usuario no puede contener caracteres de control.");

} // namespace orv::platform
