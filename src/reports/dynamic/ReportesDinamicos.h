#pragma once

namespace orv::reports::dynamic {

/// Serves the master form's dynamic reports: "Reportes Dinámicos" and "&Reportes" → "&Insertar"
/// (the generator), "&Eliminar", "E&ditar" and the saved reports of the list. Called once at
/// module start-up, before the first form is created.
void instalarReportesDinamicos();

} // namespace orv::reports::dynamic
