// The master form and the keyboard: the record commands' keys, which navigator they act on,
// and where the focus goes back after a dialog.
#include "forms/TfrmFormaMaestro.h"

#include "controls/TOrvaneDBgrid.h"
#include "controls/TQNavegador.h"
#include "platform/Application.h"
#include "query/TQsDBQbe.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QToolButton>

namespace orv::forms {

namespace {

bool puedeTenerFoco(const QWidget* w)
{
    return w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

} // namespace

namespace {

struct Atajo
{
    const char* nombre;
    controls::NavigateBtn boton;
    QList<QKeySequence> teclas;
    const char* texto; // as the hints name the keys
};

const QList<Atajo>& atajos()
{
    static const QList<Atajo> lista = {
        {"AccInsertar", controls::NavigateBtn::Insert, {QKeySequence(Qt::Key_Insert)}, "Ins"},
        {"AccAplicar",
         controls::NavigateBtn::Post,
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)},
         "Ctrl+Intro"},
        {"AccCancelar", controls::NavigateBtn::Cancel, {QKeySequence(Qt::Key_Escape)}, "Esc"},
    };
    return lista;
}

QString conTecla(const QString& hint, const QString& tecla)
{
    const QString marca = QStringLiteral(" (") + tecla + QLatin1Char(')');
    return hint.endsWith(marca) ? hint : hint + marca;
}

/// An open list or menu of the screen keeps its keys (Esc closes it, Enter chooses): the
/// screen's keys would otherwise be tried first, since a pop-up belongs to the screen too.
class ListasAbiertas final : public QObject
{
public:
    explicit ListasAbiertas(QWidget* pantalla) : QObject(pantalla), m_pantalla(pantalla)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
            return false;
        const QWidget* ventana = static_cast<QWidget*>(watched)->window();
        if (ventana->windowType() != Qt::Popup || !ventana->isVisible())
            return false;
        // A pop-up is a window of its own: its owner is found through the parents.
        for (const QWidget* w = ventana->parentWidget(); w; w = w->parentWidget())
            if (w == m_pantalla) {
                event->accept(); // the key goes to the pop-up as an ordinary key
                break;
            }
        return false;
    }

private:
    QWidget* m_pantalla;
};

} // namespace

void TfrmFormaMaestro::construirAtajos()
{
    new ListasAbiertas(this);
    // Keys of the whole screen, so that they work from any of its controls and from nowhere else
    // in the host.
    for (const Atajo& a : atajos()) {
        auto* accion = new QAction(this);
        accion->setObjectName(QString::fromLatin1(a.nombre));
        accion->setShortcuts(a.teclas);
        accion->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(accion);
        const controls::NavigateBtn boton = a.boton;
        connect(accion, &QAction::triggered, this, [this, boton] { pulsarNavegador(boton); });
    }
    QBE1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    QBE1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(QBE1);
}

void TfrmFormaMaestro::mostrarAtajos()
{
    // The keys in the hints of the buttons they press; the screen's own navigators exist now.
    for (auto* nav : findChildren<controls::TQNavegador*>())
        for (const Atajo& a : atajos())
            if (QToolButton* b = nav->button(a.boton))
                b->setToolTip(conTecla(b->toolTip(), QString::fromLatin1(a.texto)));
    DBQbe1->setToolTip(conTecla(DBQbe1->toolTip(), QStringLiteral("Ctrl+F")));
}

controls::TQNavegador* TfrmFormaMaestro::navegadorEnfocado() const
{
    // A grid with a navigator of its own (a screen's detail grid) is that navigator's; every
    // other control of the screen shows the main record.
    for (QWidget* w = window()->focusWidget(); w && w != this; w = w->parentWidget())
        if (auto* grid = qobject_cast<controls::TOrvaneDBgrid*>(w)) {
            for (auto* nav : findChildren<controls::TQNavegador*>())
                if (nav->dataSource() && nav->dataSource() == grid->dataSource())
                    return nav;
            break;
        }
    return QNvgdrFrm;
}

void TfrmFormaMaestro::pulsarNavegador(controls::NavigateBtn boton)
{
    controls::TQNavegador* nav = navegadorEnfocado();
    QToolButton* b = nav ? nav->button(boton) : nullptr;
    // What the mouse could not press (hidden by the rights, disabled by the state or with its
    // panel) the key does not press either.
    if (!b || !b->isVisibleTo(nav) || !b->isEnabled() || !nav->isVisible())
        return;
    nav->btnClick(boton);
}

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
