#pragma once

#include "reports/engine/PreparedReport.h"

#include <QString>

#include <functional>

class QIODevice;

namespace orv::reports::engine {

/// What a PDF export writes besides the pages.
struct PdfOptions
{
    /// The document's properties, in its information dictionary (what pdfinfo and a viewer's
    /// document properties show) and in its metadata; empty ones are left out.
    QString title;
    QString subject;
    QString author; // the user who printed it
    QString creator = QStringLiteral("Orvane");
    int resolution = 1200; // dots per inch of the PDF's drawing space
    /// What readers may do with the document. Every right granted means an unencrypted file
    /// (a reader applies no restriction); the export refuses to write a file that would claim
    /// restrictions it cannot enforce.
    bool allowPrint = true, allowModify = true, allowCopy = true, allowAnnotate = true;
    /// Called after each page with the pages written; false stops the export (the partial file
    /// is removed).
    std::function<bool(int pagesDone, int pageCount)> progress;
};

/// Writes the pages as a PDF file; the file is written beside its target and moved into place
/// when complete, so a failed or stopped export leaves no half-written file. Raises
/// orv::EInOutError when the file cannot be written. Returns false when stopped.
bool exportPdf(const PreparedReport& report, const QString& fileName, const PdfOptions& options);
/// Writes the pages as a PDF to an open device, in one write once the document is complete
/// (nothing when stopped). Raises orv::EInOutError when the device does not take it.
bool exportPdf(const PreparedReport& report, QIODevice& device, const PdfOptions& options);

} // namespace orv::reports::engine
