/*
 * Turns a prepared report into PDF bytes, delivered either to an open device or to a named file.
 * The file overload wraps the device one, so rendering, cancelling and metadata have a single
 * path. Pages are painted into a memory buffer, the finished bytes get their extra document
 * properties, and only then does the device receive anything. Failures are thrown as exceptions,
 * while a false result means the progress callback stopped the export.
 */
#include "reports/engine/PdfExport.h"

#include "platform/Exceptions.h"
#include "reports/engine/PageRenderer.h"
#include "reports/engine/PdfInfo.h"

#include <QBuffer>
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
    if (page.landscape)
        mm.transpose();
    // ExactMatch keeps a custom size from being snapped to a similar standard one, and zero
    // margins put the painter's origin at the paper's corner, as paintPage expects.
    return QPageLayout(QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

} // namespace

bool exportPdf(const PreparedReport& report, QIODevice& device, const PdfOptions& options)
{
    // Denying even one permission refuses the export before any output exists.
    if (!(options.allowPrint && options.allowModify && options.allowCopy && options.allowAnnotate))
        throw orv::Exception(
            QStringLiteral("La exportación a PDF no puede restringir los permisos del documento."));
    // The document is written to memory first: its information dictionary gets the entries
    // Qt's writer has no setting for once the writer is done with it.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(options.resolution);
    writer.setTitle(options.title);
    writer.setCreator(options.creator);
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
    // The first page starts when the painter begins, so its layout must be set before that. An
    // empty report keeps the writer's default layout.
    if (!report.pages.empty())
        writer.setPageLayout(layoutOf(report.pages.front()));
    // The same properties in the document's metadata, which newer readers prefer.
    if (!options.subject.isEmpty() || !options.author.isEmpty()) {
        // Both values go through one arg() call, so a "%1" inside the text stays literal. Escaping
        // keeps characters such as & and < from breaking the XML.
        auto alt = [](const char* element, const QString& text) {
            return QStringLiteral("<dc:%1><rdf:Alt><rdf:li xml:lang='x-default'>%2</rdf:li>"
                                  "</rdf:Alt></dc:%1>")
                .arg(QLatin1String(element), text.toHtmlEscaped());
        };
        // The title is repeated here because this packet takes the place of the one Qt would
        // generate.
        QString properties = alt("title", options.title);
        if (!options.subject.isEmpty())
            properties += alt("description", options.subject);
        if (!options.author.isEmpty())
            properties += QStringLiteral("<dc:creator><rdf:Seq><rdf:li>%1</rdf:li></rdf:Seq>"
                                         "</dc:creator>")
                              .arg(options.author.toHtmlEscaped());
        const QString xmp = QStringLiteral(
            "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
            "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
            "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
            "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>%1"
            "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>");
        writer.setDocumentXmpMetadata(xmp.arg(properties).toUtf8());
    }
    QPainter painter;
    if (!painter.begin(&writer))
        throw orv::EInOutError(QStringLiteral("No se pudo crear el documento PDF."));
    const int count = int(report.pages.size());
    for (int i = 0; i < count; ++i) {
        const PreparedPage& page = report.pages[size_t(i)];
        // A new layout applies from the next page on, so it is set before newPage(). Page 0 is
        // already open.
        if (i > 0) {
            writer.setPageLayout(layoutOf(page));
            writer.newPage();
        }
        paintPage(painter, page, options.resolution);
        // Called after each painted page, with (1, 3), (2, 3), (3, 3) for three pages. Returning
        // false cancels even after the last one, and the device stays untouched.
        if (options.progress && !options.progress(i + 1, count)) {
            painter.end();
            return false;
        }
    }
    // Ending the painter completes the PDF in the buffer, so the bytes may be taken only
    // afterwards.
    painter.end();
    QByteArray pdf = buffer.buffer();
    buffer.close();
    // Qt's own layout is known; should a later version write another one, the document keeps
    // the properties Qt wrote.
    addDocumentInfo(pdf, {{"Subject", options.subject}, {"Author", options.author}});
    // A short write counts as a failure too.
    if (device.write(pdf) != pdf.size())
        throw orv::EInOutError(
            QStringLiteral("No se pudo escribir el documento PDF: %1").arg(device.errorString()));
    return true;
}

bool exportPdf(const PreparedReport& report, const QString& fileName, const PdfOptions& options)
{
    // QSaveFile writes to a temporary file, so an existing file survives a cancel or an exception
    // and is replaced only by commit().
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
