#pragma once

#include <QIcon>
#include <QString>

namespace orv::forms {

/// The picture of a master-form resource ("COPIAR", "PEGAR", "QBE", ...): the icon of the
/// user's desktop theme with the matching freedesktop name ("edit-copy", "edit-paste", ...),
/// else the project's own drawing of it (":/forms/svg/<name>.svg"). A resource without a
/// theme name (the logo, the notes-present mark) always shows the drawing. The drawings in
/// res/svg are this project's own, made for it (no icon theme's files are copied).
///
///     button->setIcon(orv::forms::icono("COPIAR"));
QIcon icono(const QString& recurso);

/// The freedesktop icon name tried for a resource (empty when none is tried).
QString nombreTema(const QString& recurso);

} // namespace orv::forms
