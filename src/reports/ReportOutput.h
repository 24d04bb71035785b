#pragma once

#include "reports/engine/PdfExport.h"
#include "reports/engine/Report.h"

#include <QString>

class QPrinter;
class QWidget;

namespace orv::reports {

class TfrxPreviewWindow;

/// The application's printer: the default printer until the page set-up dialog changes it, for
/// every report of the session.
QPrinter& impresoraAplicacion();

/// Prepares `report`, showing a progress dialog with a "Cancelar" button once it takes longer
/// than a moment. A stopped preparation raises orv::EAbort.
engine::PreparedReport prepararConProgreso(engine::Report& report, QWidget* parent);

/// Draws the pages on `printer` (one sheet per page, in the page's orientation). Raises
/// orv::Exception when the printer cannot print.
void imprimirPaginas(const engine::PreparedReport& pages, QPrinter& printer,
                     const QString& documentName);

/// "Imprimir Reporte": prepares the report and sends it to the application's printer without a
/// dialog.
void imprimirReporte(engine::Report& report, QWidget* parent);

/// "Preparar Página ...": the standard page set-up dialog over the application's printer.
void prepararPagina(QWidget* parent);

} // namespace orv::reports
