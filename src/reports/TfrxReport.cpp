#include "reports/TfrxReport.h"

#include "reports/MontoEscrito.h"
#include "reports/ReportOutput.h"
#include "reports/TfrxPreviewWindow.h"
#include "reports/engine/Expression.h"

#include <QApplication>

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

namespace {

// While a modal dialog runs, a window owned by anything outside it is blocked and stacked
// beneath it: the preview then belongs to the dialog and is modal over it, so that it shows on
// top and takes the clicks, and the dialog goes on when the preview closes.
QWidget* duenoDeLaVista(QWidget* parent)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || (parent && (parent->window() == modal || modal->isAncestorOf(parent))))
        return parent;
    return modal;
}

} // namespace

TfrxPreviewWindow* TfrxReport::ShowReport(QWidget* parent)
{
    QWidget* dueno = duenoDeLaVista(parent);
    engine::PreparedReport pages = prepararConProgreso(report, dueno);
    auto* window = new TfrxPreviewWindow(std::move(pages), pdf, dueno);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (dueno && dueno->window()->isModal())
        window->setWindowModality(Qt::WindowModal);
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
