#pragma once

#include <QString>

namespace orv::reports::merge {

/// Writes an empty word-processing document (Office Open XML, .docx) at the path: one empty
/// paragraph on a Letter page (215.9 x 279.4 mm) with margins of 30 mm left and right and
/// 25 mm top and bottom, the page the merge's main document starts from. The package appears
/// whole or not at all. Throws EInOutError ("No fue posible crear la plantilla ...") when it
/// cannot be written; an existing file is never replaced.
void crearPlantillaVacia(const QString& ruta);

} // namespace orv::reports::merge
