#pragma once

#include "reports/engine/Report.h"

namespace orv::reports {

/// The design of the educational levels report on the house template: per level (master band
/// over QryBeNives, a new group per COD_NIVE) the framed level line and the "GRADOS DE
/// ESCOLARIDAD ASOCIADOS" caption, then its grades (detail band over QryBeDnive) on alternately
/// highlighted lines.
void disenarReporteNiveles(engine::Report& report);

/// The PDF settings of the levels report's export.
struct OpcionesPdf
{
    static QString titulo() { return QStringLiteral("Niveles de Escolaridad"); }
    static QString asunto()
    {
        return QStringLiteral("Beneficio Educacional - Niveles de Escolaridad");
    }
};

} // namespace orv::reports
