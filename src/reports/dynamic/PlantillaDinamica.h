#pragma once

#include "reports/engine/Report.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orv::data {
class Dataset;
}

namespace orv::reports::dynamic {

/// The starting design of every dynamic report: a Letter page (Page1, 10 mm margins) with the
/// company header (PageHeader1), the column-title band reprinted on every page (Header1), an
/// empty data band (MasterData1) and the footer (PageFooter1), and the variables " Globales"
/// and " Reporte". The quick design fills Header1 and MasterData1.
void disenarPlantillaInicial(engine::Report& report);

/// One field offered to or chosen by the user: its display label and its name.
struct CampoReporte
{
    QString etiqueta, nombre;
};

/// The fields of `dataset` a dynamic report may show, in field order: invisible fields and
/// CAS_CONT never; COD_EMPR and the audit columns only to a user who may see audit fields.
QList<CampoReporte> camposDisponibles(const data::Dataset& dataset, bool verAuditoria);

/// Most fields the automatic layout places side by side.
inline constexpr int kMaximoCamposRapidos = 13;

/// The automatic layout over the template already in `report`: one column per field, equal
/// widths across the page's usable width, titles in Header1 and the values of QryDatos in
/// MasterData1; landscape for more than nine fields. Raises orv::Exception with the user's
/// message for more than kMaximoCamposRapidos fields (the design is left as it was).
void disenoRapido(engine::Report& report, const QList<CampoReporte>& campos);

/// The name proposed for a new report: "Reporte Dinámico n", where n starts at `cuantos` + 1
/// and skips the numbers already in use.
QString nombrePropuesto(int cuantos, const QList<int>& usados);

/// Where a dynamic report's design is kept (RUT_DREP): in REP_PLAN.
QString rutaPlantilla();

} // namespace orv::reports::dynamic
