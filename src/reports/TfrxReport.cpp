/*
 * Connects the report engine to preview and printer: it registers the amount-in-words function for
 * report expressions, then has pages prepared and hands them to a preview window or to the
 * application's printer.
 */
#include "reports/TfrxReport.h"

#include "reports/MontoEscrito.h"
#include "reports/ReportOutput.h"
#include "reports/TfrxPreviewWindow.h"
#include "reports/engine/Expression.h"

namespace orv::reports {

TfrxReport::TfrxReport(QObject* owner) : QObject(owner)
{
    report.registerFunction(
        QStringLiteral("ValorEscrito"), [](const QVariantList& args) -> QVariant {
            if (args.size() != 1)
                throw engine::EExpressionError(
                    QStringLiteral("La función ValorEscrito espera 1 argumento(s)."));
            return ValorEscrito(args[0].toDouble());
        });
}

TfrxPreviewWindow* TfrxReport::ShowReport(QWidget* parent)
{
    // A cancelled preparation raises EAbort here, before any window exists.
    engine::PreparedReport pages = prepararConProgreso(report, parent);
    auto* window = new TfrxPreviewWindow(std::move(pages), pdf, parent);
    // The window deletes itself on closing, so the caller must not delete the returned pointer.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Set before the callback, which can then already reach the window, still hidden, through
    // previewWindow().
    m_preview = window;
    if (m_onPreview)
        m_onPreview(*this);
    window->show();
    return window;
}

TfrxPreviewWindow* TfrxReport::previewWindow() const
{
    return qobject_cast<TfrxPreviewWindow*>(m_preview.data());
}

void TfrxReport::Print(QWidget* parent)
{
    imprimirReporte(report, parent);
}

} // namespace orv::reports
