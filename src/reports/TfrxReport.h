#pragma once

#include "reports/engine/PdfExport.h"
#include "reports/engine/Report.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace orv::reports {

class TfrxPreviewWindow;

/// A report component of a data module: the engine's report with its PDF export settings and
/// its preview event, findable among the module's children by its object name.
///
///     auto* rpt = new TfrxReport(dataModule);
///     rpt->setObjectName("frxRptBeNives");
///     disenarReporteNiveles(rpt->report);
///     rpt->ShowReport(form); // preview
class TfrxReport final : public QObject
{
    Q_OBJECT
public:
    /// The report knows the suite's standard script functions (ValorEscrito).
    explicit TfrxReport(QObject* owner = nullptr);

    engine::Report report;
    engine::PdfOptions pdf;

    /// Raised when the preview window has been created, before it shows.
    using PreviewEvent = std::function<void(TfrxReport& sender)>;
    PreviewEvent OnPreview() const { return m_onPreview; }
    void setOnPreview(PreviewEvent e) { m_onPreview = std::move(e); }
    /// The open preview window, if any.
    TfrxPreviewWindow* previewWindow() const;

    /// Prepares the report and shows it in the preview window. While a modal dialog runs (the
    /// dynamic report generator, the designer), the window belongs to that dialog and is modal
    /// over it, whatever `parent` says: a window outside the dialog could take no click.
    TfrxPreviewWindow* ShowReport(QWidget* parent);
    /// Prepares the report and prints it on the application's printer without a dialog.
    void Print(QWidget* parent);

private:
    PreviewEvent m_onPreview;
    QPointer<QObject> m_preview; // the window, while it is open
};

} // namespace orv::reports
