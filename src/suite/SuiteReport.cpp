/*
 * Carries one report from its data to its output. The constructor ties the engine to the company
 * dataset and to the table of values; the caller then loads a design, opens the company row and
 * fills the values before asking for an output. Preview and PDF each prepare the pages afresh, so
 * a value changed between two of them shows in the second. Printing hands the engine's report over
 * without keeping any pages here.
 */
#include "suite/SuiteReport.h"

#include "platform/CursorGuard.h"
#include "platform/FileDialogs.h"
#include "platform/MessageService.h"
#include "reports/ReportOutput.h"
#include "reports/TfrxPreviewWindow.h"
#include "reports/engine/PdfExport.h"

#include <QFileDialog>

namespace orv::suite {

SuiteReport::SuiteReport(data::PDCOMConnection* conexion)
{
    QryGnEmpre.setObjectName(QStringLiteral("QryGnEmpre"));
    QryGnEmpre.setRemoteServer(conexion);
    rpt.report.registerDataset(QStringLiteral("QryGnEmpre"), &QryGnEmpre);
    // The lookup runs when the engine asks, so values may be filled in after construction. A name
    // that is not in the table answers with an invalid QVariant.
    rpt.report.setOnGetValue([this](const QString& name) { return valores.value(name); });
}

void SuiteReport::abrirEmpresa(int empresa)
{
    QryGnEmpre.close();
    // The default-company query below takes no parameter, so one left from an earlier call with a
    // number has to go first.
    QryGnEmpre.params().clear();
    if (empresa != 0) {
        QryGnEmpre.setProviderName(QStringLiteral("DtsPGnEmpre"));
        QryGnEmpre.setCommandText(
            QStringLiteral(" SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR "
                           " FROM GN_EMPRE  WHERE COD_EMPR = :PSM_COD_EMPR "));
        QryGnEmpre.params()
            .add(QStringLiteral("PSM_COD_EMPR"), transport::FieldType::SmallInt)
            .setValue(empresa);
    } else {
        QryGnEmpre.setProviderName(QStringLiteral("DtsPTemporal"));
        QryGnEmpre.setCommandText(
            QStringLiteral(" SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR "
                           " FROM GN_EMPRE  WHERE (EMP_DEFA='S')"));
    }
    QryGnEmpre.open();
}

void SuiteReport::vistaPrevia(QWidget* parent)
{
    reports::engine::PreparedReport pages = reports::prepararConProgreso(rpt.report, parent);
    reports::TfrxPreviewWindow window(std::move(pages), rpt.pdf, parent);
    window.setWindowTitle(rpt.pdf.title.isEmpty() ? QStringLiteral("Vista Previa") : rpt.pdf.title);
    platform::MessageService::execModal(window);
}

void SuiteReport::imprimir(QWidget* parent)
{
    reports::imprimirReporte(rpt.report, parent);
}

bool SuiteReport::exportarPdf(const QString& archivo, QWidget* parent)
{
    const reports::engine::PreparedReport pages = reports::prepararConProgreso(rpt.report, parent);
    // The guard lasts until the function returns, so it covers the writing of the file but not the
    // preparation before it.
    platform::CursorGuard espera;
    return reports::engine::exportPdf(pages, archivo, rpt.pdf);
}

QString SuiteReport::exportarPdfConDialogo(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Exportar a PDF"));
    dialog.setObjectName(QStringLiteral("DlgExportarPdf"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Archivos PDF (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    platform::prepararDialogoArchivos(dialog, QStringLiteral("pdf"));
    QString nombre = rpt.pdf.title.isEmpty() ? QStringLiteral("reporte") : rpt.pdf.title;
    // These characters would be read as folder or drive separators in a file name: "Ventas 01/02:
    // Norte" is offered as "Ventas 01_02_ Norte.pdf".
    for (QChar& c : nombre)
        if (c == u'/' || c == u'\\' || c == u':')
            c = u'_';
    dialog.selectFile(nombre + QStringLiteral(".pdf"));
    if (platform::MessageService::execModal(dialog) != QDialog::Accepted ||
        dialog.selectedFiles().isEmpty())
        return {};
    const QString archivo = dialog.selectedFiles().constFirst();
    // The folder is remembered before the export runs, so it is kept even when the export is
    // stopped.
    platform::recordarCarpeta(QStringLiteral("pdf"), archivo);
    // An empty result therefore means either a cancelled dialog or a stopped export.
    return exportarPdf(archivo, parent) ? archivo : QString();
}

} // namespace orv::suite
