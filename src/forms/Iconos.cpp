/*
 * Maps a resource name to its compiled-in SVG drawing, or an empty icon without one.
 */
#include "forms/Iconos.h"

#include <QFile>

namespace orv::forms {

QIcon icono(const QString& recurso)
{
    const QString propio =
        QStringLiteral(":/forms/svg/") + recurso.toLower() + QStringLiteral(".svg");
    return QFile::exists(propio) ? QIcon(propio) : QIcon();
}

} // namespace orv::forms
