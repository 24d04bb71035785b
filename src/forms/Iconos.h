#pragma once

#include <QIcon>
#include <QString>

namespace orv::forms {

/// The picture of a master-form resource ("COPIAR", "PEGAR", "QBE", ...): always the project's
/// own drawing of it (":/forms/svg/<name>.svg"), whatever icon theme the desktop has. A desktop
/// theme draws its own ideas under the same names (a dotted square for the mail, a plain page
/// for a spreadsheet) and the clerks know the screen by these pictures. The drawings in res/svg
/// are this project's own, made for it (no icon theme's files are copied).
///
///     button->setIcon(orv::forms::icono("COPIAR"));
QIcon icono(const QString& recurso);

} // namespace orv::forms
