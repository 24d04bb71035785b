/*
 * Shows the record buttons in a row and turns a click into a call on the dataset reached through
 * the data link. Dataset notifications arrive through the nested link and end in updateButtons,
 * which works out afresh which buttons are enabled. A click goes the other way: btnClick runs the
 * before-action handler, runAction and the click handler, then refreshes the buttons. The integer
 * value of NavigateBtn indexes the button table, the widget array and the hint list, so these must
 * stay in the same order.
 */
#include "controls/TQNavegador.h"

#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/Dataset.h"
#include "platform/Application.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

namespace orv::controls {

using data::DataSetState;

namespace {

struct ButtonInfo
{
    const char* objectName;
    const char* hint;
    const char* suffix;
};

// Row order must follow the enum: int(NavigateBtn::Post) is 7, so kButtons[7] has to be the
// "nbPost" row.
const ButtonInfo kButtons[NavigateBtnCount] = {
    {"nbFirst", "Primer Registro", "PRIMERO"},
    {"nbPrior", "Anterior", "ANTERIOR"},
    {"nbNext", "Siguiente", "PROXIMO"},
    {"nbLast", "Último Registro", "ULTIMO"},
    {"nbInsert", "Insertar", "INSERTAR"},
    {"nbDelete", "Borrar", "BORRAR"},
    {"nbEdit", "Editar", "EDITAR"},
    {"nbPost", "Aplicar", "APLICAR"},
    {"nbCancel", "Cancelar", "CANCELAR"},
    {"nbRefresh", "Refrescar", "REFRESCAR"},
    {"nbApplyUpdates", "Aplicar Cambios", "APLICAR CAMBIOS"},
    {"nbCancelUpdates", "Cancelar Cambios", "CANCELAR CAMBIOS"},
};

// Pictures exist for the first ten buttons only; the update buttons show their hint's initial.
constexpr int kPictures = 10;

} // namespace

// These events can alter the position flags, the editing state or the number of pending changes,
// so each one recomputes the whole row instead of patching single buttons. The raw back pointer
// stays valid because the navigator owns the link.
class TQNavegador::Link final : public data::DataLink
{
public:
    explicit Link(TQNavegador* nav) : m_nav(nav) {}

protected:
    void activeChanged() override { m_nav->updateButtons(); }
    void dataSetChanged() override { m_nav->updateButtons(); }
    void dataSetScrolled(int) override { m_nav->updateButtons(); }
    void editingChanged() override { m_nav->updateButtons(); }
    void recordChanged(data::Field*) override { m_nav->updateButtons(); }
    void rowInserted(int) override { m_nav->updateButtons(); }
    void rowDeleted(int) override { m_nav->updateButtons(); }

private:
    TQNavegador* m_nav;
};

TQNavegador::TQNavegador(QWidget* parent) : QWidget(parent), m_link(std::make_unique<Link>(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < NavigateBtnCount; ++i) {
        const auto b = NavigateBtn(i);
        auto* btn = new QToolButton(this);
        btn->setObjectName(buttonObjectName(b));
        btn->setAutoRaise(m_flat);
        btn->setFocusPolicy(Qt::NoFocus);
        btn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        btn->setGeometry(24 * i, 0, 24, 18);
        const QString res = resourceName(b);
        if (!res.isEmpty()) {
            // The disabled look comes from the icon's own disabled mode.
            btn->setIcon(QIcon(QStringLiteral(":/controls/%1.png").arg(res)));
            btn->setIconSize(QSize(16, 16));
        }
        // The button's identity is captured by value: the loop variable is gone by the time a
        // click arrives.
        connect(btn, &QToolButton::clicked, this, [this, b] { btnClick(b); });
        layout->addWidget(btn);
        m_buttons[size_t(i)] = btn;
    }
    // Needs m_buttons filled, because it writes to each entry; it also draws the pictures of the
    // two update buttons, which the loop above left without an icon.
    setHints(defaultHints());
    setFixedHeight(28);
    resize(252, 28);
    // With no data source set yet, this leaves the buttons disabled.
    updateButtons();
}

TQNavegador::~TQNavegador()
{
    // Detach while the buttons and the navigator's members still exist, so that a notification
    // caused by detaching finds a whole object in updateButtons.
    m_link->setDataSource(nullptr);
}

QString TQNavegador::buttonObjectName(NavigateBtn b)
{
    return QString::fromLatin1(kButtons[int(b)].objectName);
}

QIcon TQNavegador::letterPicture(const QString& letter)
{
    if (letter.isEmpty())
        return {};
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = QApplication::font();
    f.setBold(true);
    f.setPixelSize(13);
    // The navy of the other pictures with their light halo, readable on a dark palette too.
    const QRect box = QFontMetrics(f).boundingRect(letter);
    QPainterPath path;
    // boundingRect is relative to the text's baseline origin, so its x and y are subtracted to
    // centre the visible box. For a box at (1, -9) of 8 by 9 pixels the origin is x = 4 - 1 = 3
    // and y = 3.5 + 9 = 12.5, which puts the letter between 3.5 and 12.5 vertically.
    path.addText(QPointF((16 - box.width()) / 2.0 - box.x(), (16 - box.height()) / 2.0 - box.y()),
                 f, letter);
    // Stroke first, fill second: the fill covers the inner half of the 2-pixel pen, leaving a halo
    // one pixel wide outside the letter.
    p.strokePath(path, QPen(QColor(255, 255, 255, 0xD0), 2.0));
    p.fillPath(path, QColor(0x1F, 0x3F, 0x8F));
    // Painting must be finished before the pixmap is handed to the icon.
    p.end();
    return QIcon(picture);
}

QString TQNavegador::resourceName(NavigateBtn b)
{
    // The empty name tells the constructor to set no icon here; setHints supplies a drawn letter
    // instead.
    if (int(b) >= kPictures)
        return {};
    return QStringLiteral("dbn_") + QString::fromLatin1(kButtons[int(b)].suffix);
}

QStringList TQNavegador::defaultHints()
{
    QStringList hints;
    for (const ButtonInfo& info : kButtons)
        hints.append(QString::fromUtf8(info.hint));
    return hints;
}

data::DataSource* TQNavegador::dataSource() const
{
    return m_link->dataSource();
}

void TQNavegador::setDataSource(data::DataSource* source)
{
    m_link->setDataSource(source);
    // Refreshes the row directly, so the buttons are right even if the change of source raised no
    // notification.
    updateButtons();
}

void TQNavegador::setVisibleButtons(NavigateButtons buttons)
{
    m_visible = buttons;
    for (int i = 0; i < NavigateBtnCount; ++i)
        m_buttons[size_t(i)]->setVisible(buttons.contains(NavigateBtn(i)));
}

void TQNavegador::setHints(const QStringList& hints)
{
    m_hints = hints;
    for (int i = 0; i < NavigateBtnCount; ++i)
        m_buttons[size_t(i)]->setToolTip(i < hints.size() ? hints.at(i) : QString());
    // The two update buttons have no picture of their own: they show the first letter of their
    // hint, drawn as a picture so that it greys out like the others when disabled.
    for (int i = kPictures; i < NavigateBtnCount; ++i) {
        QToolButton* btn = m_buttons[size_t(i)];
        // With the default hints the letters are "A" and "C"; a missing or empty hint gives an
        // empty letter and therefore a null icon.
        const QString letter =
            i < hints.size() && !hints.at(i).isEmpty() ? hints.at(i).left(1) : QString();
        btn->setText(letter);
        btn->setIcon(letterPicture(letter));
        btn->setIconSize(QSize(16, 16));
    }
}

void TQNavegador::setFlat(bool flat)
{
    m_flat = flat;
    for (QToolButton* b : m_buttons)
        b->setAutoRaise(flat);
}

void TQNavegador::updateButtons()
{
    // An inactive link counts as having no dataset, and the array starts as false, so the buttons
    // are then disabled.
    data::Dataset* ds = m_link->active() ? m_link->dataSet() : nullptr;
    std::array<bool, NavigateBtnCount> on{};
    // A disabled navigator (or parent) greys every button by itself; the states computed here
    // are the ones that show when it is enabled again.
    if (ds) {
        const bool editing =
            ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert;
        const bool canModify = ds->canModify() && !m_link->readOnly();
        const bool up = !ds->bof();
        const bool down = !ds->eof();
        // On the first of several records, with bof set and eof clear, First and Prior go grey
        // while Next and Last stay usable.
        on[int(NavigateBtn::First)] = up;
        on[int(NavigateBtn::Prior)] = up;
        on[int(NavigateBtn::Next)] = down;
        on[int(NavigateBtn::Last)] = down;
        on[int(NavigateBtn::Insert)] = canModify;
        // Both flags set together are read as an empty dataset, which has nothing to delete.
        on[int(NavigateBtn::Delete)] = canModify && !(ds->bof() && ds->eof());
        // Edit on an empty dataset inserts, as the dataset itself does.
        on[int(NavigateBtn::Edit)] = canModify && !editing;
        on[int(NavigateBtn::Post)] = canModify && editing;
        on[int(NavigateBtn::Cancel)] = canModify && editing;
        // Does not depend on canModify: reading the data again is possible on a read-only dataset
        // too.
        on[int(NavigateBtn::Refresh)] = !editing;
        // The cast gives null for other kinds of dataset, which keeps both update buttons
        // disabled.
        const auto* cds = qobject_cast<const data::ClientDataSet*>(ds);
        const bool pending = cds && cds->changeCount() > 0;
        on[int(NavigateBtn::ApplyUpdates)] = canModify && pending;
        on[int(NavigateBtn::CancelUpdates)] = canModify && pending;
    }
    for (int i = 0; i < NavigateBtnCount; ++i)
        m_buttons[size_t(i)]->setEnabled(on[size_t(i)]);
}

void TQNavegador::btnClick(NavigateBtn b)
{
    // One guarded body holds the three steps, so a throw from the before-action handler skips the
    // action and the click handler, and a failed action skips the click handler.
    platform::Application::instance().guard([&] {
        if (m_beforeAction)
            m_beforeAction(*this, b);
        runAction(b);
        if (m_onClick)
            m_onClick(*this, b);
    });
    updateButtons();
}

void TQNavegador::runAction(NavigateBtn b)
{
    // btnClick can be called from code whatever the button's enabled state, so the dataset is
    // checked again here. Without one nothing is done, yet btnClick still runs both handlers.
    data::Dataset* ds = m_link->active() ? m_link->dataSet() : nullptr;
    if (!ds)
        return;
    switch (b) {
    case NavigateBtn::First:
        ds->first();
        break;
    case NavigateBtn::Prior:
        ds->prior();
        break;
    case NavigateBtn::Next:
        ds->next();
        break;
    case NavigateBtn::Last:
        ds->last();
        break;
    case NavigateBtn::Insert:
        ds->insert();
        break;
    case NavigateBtn::Delete:
        // The same question, in the same box, as deleting a record of the master form asks:
        // a clerk deleting a level or one of its grades reads one text.
        if (!m_confirmDelete ||
            platform::MessageService::messageBox(
                QStringLiteral("Eliminar Registro ?"), platform::Application::instance().title(),
                platform::MB_OKCANCEL | platform::MB_ICONQUESTION) == platform::IDOK)
            ds->deleteRecord();
        break;
    case NavigateBtn::Edit:
        ds->edit();
        break;
    case NavigateBtn::Post:
        ds->post();
        break;
    case NavigateBtn::Cancel:
        ds->cancel();
        break;
    case NavigateBtn::Refresh:
        ds->refresh();
        break;
    case NavigateBtn::ApplyUpdates:
        // Other kinds of dataset keep no such change log, so the button does nothing for them.
        if (auto* cds = qobject_cast<data::ClientDataSet*>(ds))
            cds->applyUpdates(-1);
        break;
    case NavigateBtn::CancelUpdates:
        if (auto* cds = qobject_cast<data::ClientDataSet*>(ds))
            cds->cancelUpdates();
        break;
    }
}

} // namespace orv::controls
