/*
 * Writes prepared pages into a PDF, either on a device the caller has opened or into a named file.
 * The file version wraps the device version in a QSaveFile and commits only after it returns true.
 * Each page gets its own paper layout, and one painter serves the whole document, which works
 * because paintPage restores the painter's state and its scale does not build up from page to
 * page.
 */
#include "reports/engine/PdfExport.h"

#include "platform/Exceptions.h"
#include "reports/engine/PageRenderer.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace orv::reports::engine {

namespace {

QPageLayout layoutOf(const PreparedPage& page)
{
    // The prepared size is already turned for landscape; the page layout wants the portrait size
    // and the orientation.
    QSizeF mm(page.size.width() / 3.77953, page.size.height() / 3.77953);
    // A landscape page of 1123 x 794 units is about 297 x 210 mm here and becomes 210 x 297 mm;
    // 3.77953 is the number of units in a millimetre, 96 / 25.4.
    if (page.landscape)
        mm.transpose();
    return QPageLayout(QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

} // namespace

bool exportPdf(const PreparedReport& report, QIODevice& device, const PdfOptions& options)
{
    // One denied right is enough to refuse. The check comes before the writer exists, so nothing
    // has reached the device yet.
    if (!(options.allowPrint && options.allowModify && options.allowCopy && options.allowAnnotate))
        throw orv::Exception(
            QStringLiteral("La exportación a PDF no puede restringir los permisos del documento."));
    QPdfWriter writer(&device);
    writer.setResolution(options.resolution);
    writer.setTitle(options.title);
    writer.setCreator(options.creator);
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
    // Beginning to paint opens the first page, so its layout has to be set before that. A report
    // without pages keeps the writer's default layout.
    if (!report.pages.empty())
        writer.setPageLayout(layoutOf(report.pages.front()));
    // Qt's writer has no subject of its own: it goes into the document's metadata.
    if (!options.subject.isEmpty()) {
        const QString xmp = QStringLiteral(
            "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
            "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
            "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
            "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
            "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>"
            "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>%2</rdf:li></rdf:Alt>"
            "</dc:description></rdf:Description></rdf:RDF></x:xmpmeta>"
            "<?xpacket end='w'?>");
        // The two-argument arg() fills both places in one pass, so a title containing "%2" is not
        // replaced by the subject. Escaping keeps characters such as & and < from breaking the
        // XML.
        writer.setDocumentXmpMetadata(
            xmp.arg(options.title.toHtmlEscaped(), options.subject.toHtmlEscaped()).toUtf8());
    }
    QPainter painter;
    if (!painter.begin(&writer))
        throw orv::EInOutError(QStringLiteral("No se pudo crear el documento PDF."));
    const int count = int(report.pages.size());
    for (int i = 0; i < count; ++i) {
        const PreparedPage& page = report.pages[size_t(i)];
        if (i > 0) {
            // The layout applies to the page that newPage() opens, so it must come first.
            writer.setPageLayout(layoutOf(page));
            writer.newPage();
        }
        paintPage(painter, page, options.resolution);
        // Also asked after the last page: false there still reports the export as stopped.
        if (options.progress && !options.progress(i + 1, count)) {
            painter.end();
            return false;
        }
    }
    painter.end();
    return true;
}

bool exportPdf(const PreparedReport& report, const QString& fileName, const PdfOptions& options)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw orv::EInOutError(QStringLiteral("No se pudo crear el archivo \"%1\": %2")
                                   .arg(fileName, file.errorString()));
    if (!exportPdf(report, file, options)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        throw orv::EInOutError(QStringLiteral("No se pudo escribir el archivo \"%1\": %2")
                                   .arg(fileName, file.errorString()));
    return true;
}

} // namespace orv::reports::engine
