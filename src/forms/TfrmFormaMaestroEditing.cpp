// The rights guards on the main dataset and the keyboard conventions of the form and grid.
#include "forms/TfrmFormaMaestro.h"

#include "forms/PedirMotivo.h"

#include "controls/TOrvaneDBgrid.h"
#include "controls/TQNavegador.h"
#include "data/DataSource.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QWhatsThis>

namespace orv::forms {

namespace {
// Only an exact "N" refuses; an empty or different value allows the operation.
bool rehusado(const QString& derecho)
{
    return derecho == QLatin1String("N");
}
} // namespace

// Decides whether typing may start an edit. It runs after opening and on each data change, because
// deleting the last record or inserting the first changes the answer.
void TfrmFormaMaestro::actualizarAutoEdicion()
{
    data::Dataset* ds = mainDataset();
    if (!ds)
        return;
    // Typing starts an edit again, unless the user may not edit at all.
    dtsFrm->setAutoEdit(!rehusado(derechos().edicion));
    // With no record there is nothing to edit, so this overrides the edit right set just above.
    if (ds->active() && ds->isEmpty()) {
        if (QToolButton* b = QNvgdrFrm->button(controls::NavigateBtn::Edit))
            b->setEnabled(false);
        dtsFrm->setAutoEdit(false);
    }
}

// The form does its own work first and then calls the handler kept in m_recordados, so taking over
// the event does not lose it. The delete, edit and insert guards chain the same way.
void TfrmFormaMaestro::AfterOpenMaestro(data::Dataset& dataset)
{
    actualizarAutoEdicion();
    Panel4->setText(QString::number(dataset.recordCount()));
    if (m_recordados->afterOpen)
        m_recordados->afterOpen(dataset);
}

void TfrmFormaMaestro::dtsFrmDataChange(data::Field*)
{
    actualizarAutoEdicion();
    // The count follows the rows shown: a row posted or deleted, and a query that failed and
    // left nothing open.
    if (data::Dataset* ds = mainDataset())
        Panel4->setText(ds->active() ? QString::number(ds->recordCount()) : QStringLiteral("0"));
}

void TfrmFormaMaestro::BeforeDeleteMaestro(data::Dataset& dataset)
{
    if (rehusado(derechos().borrado))
        Abort();
    // The group delete asked once for the whole selection.
    if (!m_borradoEnGrupo &&
        platform::MessageService::messageBox(
            QStringLiteral("Eliminar Registro ?"), platform::Application::instance().title(),
            platform::MB_OKCANCEL | platform::MB_ICONQUESTION) != platform::IDOK)
        Abort();
    if (m_recordados->beforeDelete)
        m_recordados->beforeDelete(dataset);
    // Asked after the screen's own checks, so that a delete it refuses asks nothing.
    if (!m_borradoEnGrupo)
        pedirMotivoDeBorrado(this, dataset, QStringLiteral("del borrado del registro"));
}

void TfrmFormaMaestro::BeforeEditMaestro(data::Dataset& dataset)
{
    if (rehusado(derechos().edicion))
        Abort();
    if (m_recordados->beforeEdit)
        m_recordados->beforeEdit(dataset);
}

void TfrmFormaMaestro::BeforeInsertMaestro(data::Dataset& dataset)
{
    if (rehusado(derechos().insercion))
        Abort();
    if (m_recordados->beforeInsert)
        m_recordados->beforeInsert(dataset);
}

// Stamps ACT_HORA with the server's time, so that workstation clocks do not matter, and then calls
// the dataset's own handler, which can still change the stamp. Only the first entry for a dataset
// counts; one without an entry gets no stamp.
void TfrmFormaMaestro::BeforePostMaestro(data::Dataset& dataset)
{
    for (const BeforePostEntry& e : ListaBeforePost) {
        if (e.dataset != &dataset)
            continue;
        if (data::Field* hora = dataset.findField(QStringLiteral("ACT_HORA")))
            hora->setAsDateTime(DCOMCnction->BuscarFechaServidor());
        if (e.handler)
            e.handler(dataset);
        return;
    }
}

// Turns a typed letter into its capital for fields whose tag is 1. Only a to z are converted;
// accented letters, digits and multi-character text return false and go on unchanged.
bool TfrmFormaMaestro::DBGFrmKeyPress(QKeyEvent* event)
{
    data::Field* f = DBGFrm->selectedField();
    if (!f || f->tag() != 1 || event->text().size() != 1)
        return false;
    const QChar c = event->text().at(0);
    if (c < QLatin1Char('a') || c > QLatin1Char('z'))
        return false;
    // The key goes on as its capital, to whoever was to receive it (the cell editor).
    QWidget* destino = QApplication::focusWidget() ? QApplication::focusWidget() : DBGFrm;
    // Key, modifiers and repeat data are kept and only the text changes. The copy carries "A"
    // instead of "a", so if it passes through here again it fails the range test and is not sent
    // twice.
    QKeyEvent mayuscula(event->type(), event->key(), event->modifiers(), QString(c.toUpper()),
                        event->isAutoRepeat(), ushort(event->count()));
    QCoreApplication::sendEvent(destino, &mayuscula);
    return true;
}

// Returns true when the key would move past the last record and the user may not insert; otherwise
// the grid keeps its normal behaviour.
bool TfrmFormaMaestro::DBGFrmKeyDown(QKeyEvent* event)
{
    if (!rehusado(derechos().insercion))
        return false;
    const bool abajo = event->key() == Qt::Key_Down;
    // Tab leaves the row only from the last visible column: with five columns, that is index 4.
    const bool tabFinal = event->key() == Qt::Key_Tab &&
                          DBGFrm->currentIndex().column() == DBGFrm->visibleColumnCount() - 1;
    if (!abajo && !tabFinal)
        return false;
    data::Dataset* ds = mainDataset();
    if (!ds || !ds->active())
        return false;
    // Look one record ahead with the display frozen: past the last one the grid would append.
    ds->disableControls();
    bool ultimo = false;
    try {
        // If next() reaches another record, prior() goes back to the starting one. On the last
        // record next() just raises eof and the cursor has not moved, so there is nothing to undo.
        ds->next();
        ultimo = ds->eof();
        if (!ultimo)
            ds->prior();
    } catch (...) {
        // Display updates must be restored on the error path too, or the bound controls would stay
        // frozen.
        ds->enableControls();
        throw;
    }
    ds->enableControls();
    return ultimo;
}

// Moves the focus on Tab itself and returns true when the key has been used. Keys other than Tab,
// and focus outside the form, are left alone.
bool TfrmFormaMaestro::FormKeyPress(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab)
        return false;
    QWidget* foco = QApplication::focusWidget();
    if (!foco || !isAncestorOf(foco))
        return false;
    // Inside a grid or list Tab belongs to the cells, so any item view between the focus and the
    // form lets the key through.
    for (QWidget* w = foco; w && w != this; w = w->parentWidget())
        if (qobject_cast<QAbstractItemView*>(w))
            return false;
    // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier; both go backwards.
    const bool atras = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
    focusNextPrevChild(!atras);
    return true;
}

void TfrmFormaMaestro::keyPressEvent(QKeyEvent* event)
{
    if (FormKeyPress(event))
        return;
    TFrmCliAncestro::keyPressEvent(event);
}

// Reaches only the widgets that exist at the time of the call, so one created later needs its own
// installation, as conectarHover() does. Installing the same filter twice does not deliver events
// twice in Qt.
void TfrmFormaMaestro::instalarFiltroTeclas()
{
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

void TfrmFormaMaestro::conectarHover(QWidget* w)
{
    if (w)
        w->installEventFilter(this);
}

// The panel shows the hint of the control under the mouse, and the product line once that
// control is left, hidden, disabled or gone: a control that disappears under the mouse (a
// button the rights remove, a form a dialog covers) gets no leave of its own.
void TfrmFormaMaestro::mostrarHint(QObject* control, bool entra)
{
    auto* w = qobject_cast<QWidget*>(control);
    if (!w)
        return;
    if (entra) {
        if (w->toolTip().isEmpty())
            return;
        if (m_hintDe != w) {
            if (m_hintDe)
                disconnect(m_hintDe, &QObject::destroyed, this, nullptr);
            m_hintDe = w;
            connect(w, &QObject::destroyed, this, [this] {
                m_hintDe = nullptr;
                PD->setText(lineaProducto());
            });
        }
        PD->setText(w->toolTip());
        return;
    }
    if (m_hintDe && m_hintDe != w)
        return; // another control's hint is showing
    if (m_hintDe)
        disconnect(m_hintDe, &QObject::destroyed, this, nullptr);
    m_hintDe = nullptr;
    PD->setText(lineaProducto());
}

bool TfrmFormaMaestro::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // The form sees the keys before its controls, as the toolkit's key preview does.
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == QApplication::focusWidget()) {
            bool consumida = false;
            platform::Application::instance().guard([&] { consumida = FormKeyPress(key); });
            if (consumida)
                return true;
        }
        break;
    }
    case QEvent::Enter:
        if (qobject_cast<QToolButton*>(watched) || watched == ImgOrvane)
            mostrarHint(watched, true);
        break;
    case QEvent::Leave:
        if (qobject_cast<QToolButton*>(watched) || watched == ImgOrvane)
            mostrarHint(watched, false);
        break;
    case QEvent::Hide:
        if (watched == m_hintDe)
            mostrarHint(watched, false);
        break;
    case QEvent::EnabledChange:
        if (watched == m_hintDe && !m_hintDe->isEnabled())
            mostrarHint(watched, false);
        break;
    // In the "what is this" mode a control without its own text explains itself by its hint.
    case QEvent::QueryWhatsThis:
        if (auto* w = qobject_cast<QWidget*>(watched); w && !w->toolTip().isEmpty())
            return true;
        break;
    case QEvent::WhatsThis:
        if (auto* w = qobject_cast<QWidget*>(watched);
            w && w->whatsThis().isEmpty() && !w->toolTip().isEmpty()) {
            QWhatsThis::showText(static_cast<QHelpEvent*>(event)->globalPos(), w->toolTip(), w);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == ImgOrvane && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            platform::Application::instance().guard([this] { ImgOrvaneClick(); });
        break;
    default:
        break;
    }
    return TFrmCliAncestro::eventFilter(watched, event);
}

// Replaces whatever the list held. A main dataset of another type offers no statement to derive
// from, so only the bare keyword is returned.
void TfrmFormaMaestro::GenerarSqlBorrado(QStringList& lines)
{
    lines.clear();
    auto* cds = qobject_cast<data::PClientDataSet*>(mainDataset());
    if (!cds) {
        lines << QStringLiteral(" DELETE ");
        return;
    }
    lines = maestro::generarSqlBorrado(cds->commandText());
}

// An empty result is valid: sentenciaSumatoria() then writes the column without a prefix.
QString TfrmFormaMaestro::AliasTablaPrincipal() const
{
    auto* cds = qobject_cast<data::PClientDataSet*>(mainDataset());
    if (!cds)
        return {};
    return maestro::aliasTablaPrincipal(cds->commandText(), cds->pMainTable());
}

} // namespace orv::forms
