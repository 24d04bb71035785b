/*
 * Turns a report into pages under a progress dialog and paints those pages on one printer object
 * that the whole process shares. imprimirReporte chains both steps, while the preview window
 * prints pages it already holds, on the same printer. A cancelled preparation, a missing printer
 * and a painter that cannot start all leave as exceptions.
 */
#include "reports/ReportOutput.h"

#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "reports/TfrxPreviewWindow.h"
#include "reports/engine/PageRenderer.h"

#include <QElapsedTimer>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>

namespace orv::reports {

QPrinter& impresoraAplicacion()
{
    // Built on the first call and then kept, so settings changed through the returned reference
    // last until the process ends.
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

engine::PreparedReport prepararConProgreso(engine::Report& report, QWidget* parent)
{
    platform::CursorGuard cursor;
    // Minimum and maximum are both 0 because the page count is unknown until the end, which makes
    // the bar a busy indicator.
    QProgressDialog progress(QStringLiteral("Preparando el reporte..."), QStringLiteral("Cancelar"),
                             0, 0, parent);
    progress.setObjectName(QStringLiteral("FrmProgreso"));
    progress.setWindowTitle(platform::Application::instance().title());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // The value set for each page, 0, is also the maximum; with auto reset on, the dialog would
    // take every page as the end of the work.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Runs as pages are done: pending events are handled first so that a click on "Cancelar" is
    // seen, and returning false asks the engine to stop.
    engine::PreparedReport pages = report.prepare([&](int done) {
        progress.setLabelText(QStringLiteral("Preparando el reporte... página %1").arg(done));
        progress.setValue(0);
        platform::Application::processMessages();
        return !progress.wasCanceled();
    });
    if (pages.cancelled)
        throw EAbort();
    return pages;
}

void imprimirPaginas(const engine::PreparedReport& pages, QPrinter& printer,
                     const QString& documentName)
{
    // Comes before the printer check, so a report without pages starts no job and raises nothing
    // even where no printer exists.
    if (pages.pages.empty())
        return;
    // Without any printer Qt falls back to writing a PDF file, which needs a file name.
    const bool sinImpresora =
        printer.outputFormat() == QPrinter::PdfFormat
            ? printer.outputFileName().isEmpty()
            : QPrinterInfo::defaultPrinter().isNull() && printer.printerName().isEmpty();
    if (sinImpresora)
        throw Exception(QStringLiteral("No hay una impresora predeterminada configurada."));
    printer.setDocName(documentName);
    printer.setFullPage(true);
    auto orientar = [&](const engine::PreparedPage& page) {
        // QPageSize wants the portrait size and the orientation turns it: a landscape page of 297
        // x 210 mm is passed as 210 x 297 plus Landscape.
        QSizeF mm(page.size.width() / engine::kUnitsPerMm,
                  page.size.height() / engine::kUnitsPerMm);
        if (page.landscape)
            mm.transpose();
        printer.setPageSize(QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
        printer.setPageOrientation(page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    };
    // begin() opens the first sheet, so that sheet's size and orientation must be set before it.
    orientar(pages.pages.front());
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(QStringLiteral("No se pudo imprimir en la impresora \"%1\".")
                            .arg(printer.printerName()));
    for (size_t i = 0; i < pages.pages.size(); ++i) {
        if (i > 0) {
            // A new layout applies from the next sheet on, hence before newPage().
            orientar(pages.pages[i]);
            printer.newPage();
        }
        engine::paintPage(painter, pages.pages[i], printer.resolution());
    }
    painter.end();
}

void imprimirReporte(engine::Report& report, QWidget* parent)
{
    const engine::PreparedReport pages = prepararConProgreso(report, parent);
    platform::CursorGuard cursor;
    imprimirPaginas(pages, impresoraAplicacion(), report.title());
}

void prepararPagina(QWidget* parent)
{
    QPageSetupDialog dialog(&impresoraAplicacion(), parent);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog"));
    platform::MessageService::execModal(dialog);
}

} // namespace orv::reports
