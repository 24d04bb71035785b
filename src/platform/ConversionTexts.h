#pragma once

#include <QString>

namespace orv::platform {

/// The messages of a text that does not convert to the type of its field or value, in the
/// clerk's words, with the text as typed between apostrophes.
inline QString invalidIntegerText(const QString& text)
{
    return QStringLiteral("'%1' no es un número entero válido").arg(text);
}
inline QString invalidNumberText(const QString& text)
{
    return QStringLiteral("'%1' no es un número válido").arg(text);
}
inline QString invalidDateText(const QString& text)
{
    return QStringLiteral("'%1' no es una fecha válida").arg(text);
}
inline QString invalidDateTimeText(const QString& text)
{
    return QStringLiteral("'%1' no es una fecha y hora válida").arg(text);
}
inline QString invalidTimeText(const QString& text)
{
    return QStringLiteral("'%1' no es una hora válida").arg(text);
}
inline QString invalidBooleanText(const QString& text)
{
    return QStringLiteral("'%1' no es un valor lógico válido (Sí o No)").arg(text);
}

inline QString invalidTextText(const QString& text)
{
    return QStringLiteral("'%1' no se puede guardar como texto").arg(text);
}

} // namespace orv::platform
