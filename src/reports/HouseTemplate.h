#pragma once

#include "reports/engine/Report.h"

#include <QStringList>

namespace orv::reports {

/// The suite's house layout for a screen's fixed report: a Letter page with 10 mm margins, the
/// page header (company logo, name and NIT from QryGnEmpre, the screen's title lines, page
/// number, date and time), the page footer (program, user, the product and maker lines), the
/// variable categories " Globales" and " Reporte", and the engine settings (empty script, the
/// default printer, the preview's buttons). Returns the page, for the screen to add its bands
/// between the header and the footer.
engine::ReportObject& aplicarPlantilla(engine::Report& report, const QStringList& titulos);

/// The house settings every report of the suite starts from: the engine settings (empty script,
/// the default printer, the preview's buttons), the variables " Globales" (gStCodUsua,
/// gStDateFormat, gStNomProg) and " Reporte" (gSmCodEmpr), and a Letter page with 10 mm
/// margins, which it answers.
engine::ReportObject& ajustesDeCasa(engine::Report& report);

/// Usable width of the house page in engine units (Letter minus both margins).
double anchoUtil();

} // namespace orv::reports
