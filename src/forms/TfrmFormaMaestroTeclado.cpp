// The master form and the keyboard: where the focus goes back after a dialog.
#include "forms/TfrmFormaMaestro.h"

#include "controls/TOrvaneDBgrid.h"

#include <QScrollArea>

namespace orv::forms {

namespace {

bool puedeTenerFoco(const QWidget* w)
{
    return w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

} // namespace

void TfrmFormaMaestro::recordarFoco()
{
    QWidget* foco = window()->focusWidget();
    m_focoModal = foco && isAncestorOf(foco) ? foco : nullptr;
    m_focoFueraModal = foco && !m_focoModal;
}

QWidget* TfrmFormaMaestro::controlEnPantalla() const
{
    // The record panel's first control that takes the focus, else the grid on screen.
    if (registroVisible() && ScBFrm->widget())
        for (QWidget* w : ScBFrm->widget()->findChildren<QWidget*>())
            if (puedeTenerFoco(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
                return w;
    return puedeTenerFoco(DBGFrm) ? static_cast<QWidget*>(DBGFrm) : nullptr;
}

void TfrmFormaMaestro::devolverFoco()
{
    if (!isVisible())
        return;
    QWidget* actual = window()->focusWidget();
    // Still on a control on screen (the dialog took nothing away), or in the host's own
    // controls, where the user left it: the focus stays.
    if (actual && (isAncestorOf(actual) ? puedeTenerFoco(actual) : m_focoFueraModal))
        return;
    QWidget* destino = m_focoModal;
    // A cell editor closes when it loses the focus: its grid takes it back and opens it again.
    if (destino && !puedeTenerFoco(destino))
        for (QWidget* p = destino->parentWidget(); p && p != this; p = p->parentWidget())
            if (auto* grid = qobject_cast<controls::TOrvaneDBgrid*>(p)) {
                destino = grid;
                break;
            }
    if (!puedeTenerFoco(destino) || !isAncestorOf(destino))
        destino = controlEnPantalla();
    if (destino)
        destino->setFocus(Qt::OtherFocusReason);
}

} // namespace orv::forms
