#include "controls/TDBCmbCodigoBox.h"

#include "data/Field.h"
#include "platform/Exceptions.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>

namespace orv::controls {

namespace {

/// Paints and measures the items of the list through the box's owner-draw events when it has
/// them, the ordinary way otherwise.
class OwnerDrawDelegate final : public QStyledItemDelegate
{
public:
    explicit OwnerDrawDelegate(TDBCmbCodigoBox* box) : QStyledItemDelegate(box), m_box(box) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const TDBCmbCodigoBox::DrawItemEvent draw = m_box->onDrawItem();
        if (!draw) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->save();
        draw(*m_box, index.row(), *painter, option.rect, option.state);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (const TDBCmbCodigoBox::MeasureItemEvent measure = m_box->onMeasureItem()) {
            int height = size.height();
            measure(*m_box, index.row(), height);
            size.setHeight(height);
        }
        return size;
    }

private:
    TDBCmbCodigoBox* m_box;
};

} // namespace

TDBCmbCodigoBox::TDBCmbCodigoBox(QWidget* parent) : BoundWidget(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    m_binding.setOnEditingChange([this] { editingChange(); });
    m_binding.setOnUpdateData([this] {
        if (data::Field* f = field())
            f->setText(currentCodigo());
    });
    connect(this, &QComboBox::activated, this, [this](int index) { userChose(index); });
    // Items added, removed or cleared show the field's value again (and keep a sorted box in
    // order).
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this] { itemsChanged(); });
    connect(model(), &QAbstractItemModel::rowsRemoved, this, [this] { itemsChanged(); });
    connect(model(), &QAbstractItemModel::modelReset, this, [this] { itemsChanged(); });
    view()->setItemDelegate(new OwnerDrawDelegate(this));
    setStyle(Style::DropDown);
    showField();
}

bool TDBCmbCodigoBox::inReplicatedGrid() const
{
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (w->property(kReplicatedGridProperty).toBool())
            return true;
    return false;
}

void TDBCmbCodigoBox::setReadOnly(bool v)
{
    m_binding.link().setReadOnly(v);
    editingChange();
}

void TDBCmbCodigoBox::setStyle(Style style)
{
    if (style == Style::Simple && inReplicatedGrid())
        throw EDatabaseError(QStringLiteral("Valor no asignado"));
    m_style = style;
    setEditable(style != Style::DropDownList);
    if (QLineEdit* le = lineEdit(); le && le != m_watchedEdit) {
        m_watchedEdit = le;
        connect(le, &QLineEdit::textEdited, this, [this] { userTyped(); });
        // Typing goes to the text part, not to the box: its keys pass through handleKey too.
        le->installEventFilter(this);
    }
    editingChange();
    showField();
}

void TDBCmbCodigoBox::setCodigos(const QStringList& codigos)
{
    m_codigos = codigos;
    showField();
}

void TDBCmbCodigoBox::setItems(const QStringList& items)
{
    m_showing = true;
    clear();
    addItems(items);
    m_showing = false;
    showField();
}

QString TDBCmbCodigoBox::currentCodigo() const
{
    const int i = shownIndex();
    if (i >= m_codigos.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
    return i < 0 ? QString() : m_codigos.at(i);
}

int TDBCmbCodigoBox::shownIndex() const
{
    const int i = currentIndex();
    // With an editable text part the item counts only while its text is what the box shows.
    if (i < 0 || (isEditable() && currentText() != itemText(i)))
        return -1;
    return i;
}

void TDBCmbCodigoBox::setSorted(bool sorted)
{
    m_sorted = sorted;
    if (sorted)
        sortItems();
}

void TDBCmbCodigoBox::sortItems()
{
    // Only the items are sorted: Codigos keeps its order, as the toolkit's sorted box does (a
    // sorted box whose codes matter must be filled in order).
    m_showing = true;
    model()->sort(0);
    m_showing = false;
}

void TDBCmbCodigoBox::itemsChanged()
{
    if (m_showing || m_itemsChanging)
        return;
    m_itemsChanging = true;
    if (m_sorted)
        sortItems();
    showField();
    m_itemsChanging = false;
}

void TDBCmbCodigoBox::showField()
{
    editingChange();
    showValue(field() ? field()->text() : QString());
}

void TDBCmbCodigoBox::showValue(const QString& code)
{
    const int index = code.isEmpty() ? -1 : int(m_codigos.indexOf(code));
    const int shown = shownIndex();
    const QString shownCode =
        shown >= 0 && shown < m_codigos.size() ? m_codigos.at(shown) : QString();
    if (index == currentIndex() && shownCode == code && (index >= 0 || currentText().isEmpty()))
        return;
    const bool suspend = m_style != Style::Simple;
    if (suspend)
        setUpdatesEnabled(false);
    m_showing = true;
    setCurrentIndex(index);
    if (index < 0 && isEditable())
        setEditText(QString());
    m_showing = false;
    if (suspend)
        setUpdatesEnabled(true);
}

void TDBCmbCodigoBox::editingChange()
{
    // The text part only takes typing while the record is being edited.
    if (QLineEdit* le = lineEdit())
        le->setReadOnly(!m_binding.link().editing() && m_binding.link().active() && field());
}

void TDBCmbCodigoBox::userChose(int index)
{
    if (m_showing || !field())
        return;
    if (!m_binding.edit()) {
        // The record cannot change: show its value again and open the list once more, so that
        // the choice visibly did not take.
        showField();
        QMetaObject::invokeMethod(
            this, [this] { QComboBox::showPopup(); }, Qt::QueuedConnection);
        return;
    }
    setCurrentIndex(index);
    m_binding.link().modified();
}

void TDBCmbCodigoBox::userTyped()
{
    if (m_showing || !field())
        return;
    const QString typed = currentText();
    if (!m_binding.edit()) {
        showField();
        return;
    }
    // The typed text selects the item of that text, when there is one.
    const int index = findText(typed, Qt::MatchFixedString);
    m_showing = true;
    if (index >= 0 && index != currentIndex())
        setCurrentIndex(index);
    if (currentText() != typed)
        setEditText(typed);
    m_showing = false;
    m_binding.link().modified();
}

bool TDBCmbCodigoBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent*>(event));
    return QComboBox::eventFilter(watched, event);
}

bool TDBCmbCodigoBox::handleKey(QKeyEvent* event)
{
    if (!field())
        return false;
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        m_binding.reset();
        if (QLineEdit* le = lineEdit())
            le->selectAll();
        event->accept();
        return true;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // When the record cannot be edited the arrows do nothing.
        return !m_binding.editForKey(*event);
    }
    if (isPrintableKey(*event) && !field()->isValidChar(event->text().at(0))) {
        QApplication::beep();
        event->accept();
        return true;
    }
    // Delete is left to the text part, which takes it only once the record edits.
    const bool editKey = isTextEditKey(*event) && key != Qt::Key_Delete;
    if (editKey && !m_binding.edit()) {
        event->accept();
        return true;
    }
    return false;
}

void TDBCmbCodigoBox::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event))
        QComboBox::keyPressEvent(event);
}

void TDBCmbCodigoBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    if (!m_binding.updateRecord()) {
        // The value could not be written: stay here so that the user can correct it.
        setFocus();
        if (QLineEdit* le = lineEdit())
            le->selectAll();
    }
}

void TDBCmbCodigoBox::showPopup()
{
    if (field() && !m_binding.link().editing() && !m_binding.edit()) {
        // Not editable: the list opens, but choosing from it changes nothing (userChose).
    }
    QComboBox::showPopup();
}

void TDBCmbCodigoBox::wheelEvent(QWheelEvent* event)
{
    if (field() && !m_binding.edit())
        return;
    QComboBox::wheelEvent(event);
    if (field())
        m_binding.link().modified();
}

} // namespace orv::controls
