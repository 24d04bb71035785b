#include "controls/OrvaneGridDelegate.h"

#include "controls/DataSetTableModel.h"
#include "controls/TOrvaneDBgrid.h"
#include "data/DataSource.h"
#include "data/Dataset.h"
#include "data/Field.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <optional>

namespace orv::controls {

using data::DataSetState;

OrvaneGridDelegate::OrvaneGridDelegate(TOrvaneDBgrid* grid)
    : QStyledItemDelegate(grid), m_grid(grid)
{}

OrvaneGridDelegate::CellColors OrvaneGridDelegate::cellColors(int row, int column) const
{
    const DataSetTableModel* model = m_grid->dataModel();
    const GridColumn* col = model->visibleColumn(column);
    const TColor colColor = col ? col->color() : colors::Window;
    const bool fixed = isFixedColumnColor(colColor);
    CellColors c;
    if (row == model->currentRow()) {
        c.background = fromTColor(fixed ? colColor : m_grid->ColorFoco());
        c.text = fromTColor(fixed ? colors::WindowText : colors::HighlightText);
    } else {
        const int recNo = row + 1;
        const TColor rowColor = (recNo % 2 == 1) ? m_grid->ColorFilaA() : m_grid->ColorFilaB();
        c.background = fromTColor(fixed ? colColor : rowColor);
        c.text = fromTColor(col ? col->fontColor() : colors::WindowText);
    }
    c.text = readableOn(c.background, c.text);
    return c;
}

void OrvaneGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    CellColors c = cellColors(index.row(), index.column());
    GridColumn* col = m_grid->dataModel()->visibleColumn(index.column());
    // The cell's font: the grid's unless the column or the screen's handler gives another.
    std::optional<QFont> ownFont;
    if (col && col->hasFont())
        ownFont = col->font(option.font);
    if (col && m_grid->m_onDrawColumnCell) {
        // The screen's handler sees the cell first; the background stays the grid's, the
        // current row keeps its highlight text.
        TOrvaneDBgrid::CellStyle style;
        style.current = index.row() == m_grid->dataModel()->currentRow();
        style.text = c.text;
        style.font = ownFont.value_or(option.font);
        platform::Application::instance().guard(
            [&] { m_grid->m_onDrawColumnCell(*m_grid, option.rect, index.row(), *col, style); });
        if (ownFont || style.font != option.font)
            ownFont = style.font;
        if (!style.current)
            c.text = style.text;
    }
    painter->save();
    painter->fillRect(option.rect, c.background);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        const QVariant align = index.data(Qt::TextAlignmentRole);
        const int flags = align.isValid() ? align.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter);
        const QRect r = option.rect.adjusted(2, 0, -2, 0);
        painter->setFont(ownFont.value_or(option.font));
        painter->setPen(c.text);
        const QString shown =
            ownFont ? QFontMetrics(*ownFont).elidedText(text, Qt::ElideRight, r.width())
                    : option.fontMetrics.elidedText(text, Qt::ElideRight, r.width());
        painter->drawText(r, flags, shown);
    }
    // The cell the keys go to is framed while the grid has the focus: the current row alone
    // does not show it where a column keeps its own colour.
    if (m_grid->hasFocus() && index == m_grid->currentIndex()) {
        const QColor marco = readableOn(c.background, m_grid->palette().color(QPalette::Highlight));
        painter->setPen(QPen(marco, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
    }
    painter->restore();
}

QWidget* OrvaneGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const
{
    const DataSetTableModel* model = m_grid->dataModel();
    data::Field* f = model->fieldAt(index.column());
    QWidget* editor = nullptr;
    if (f && f->isLookup() && f->lookupDataSet()) {
        auto* combo = new QComboBox(parent);
        combo->addItem(QString());
        data::Dataset* list = f->lookupDataSet();
        if (data::Field* result = list->findField(f->lookupResultField()))
            for (int row = 0; row < list->recordCount(); ++row)
                combo->addItem(list->displayTextAt(row, result));
        connect(combo, &QComboBox::activated, this, [this] { editorTyped(); });
        editor = combo;
    } else {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        if (f && transport::isTextType(f->dataType()) && f->size() > 0)
            edit->setMaxLength(f->size());
        connect(edit, &QLineEdit::textEdited, this, [this] { editorTyped(); });
        editor = edit;
    }
    editor->setObjectName(QStringLiteral("InplaceEditor"));
    m_editor = editor;
    return editor;
}

void OrvaneGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (m_typed && index.row() == m_typed->row && index.column() == m_typed->column) {
        // The edit that the user's typing starts announces a change of the record: the editor
        // (or a new one on the same cell) keeps what was typed instead of the stored value.
        restoreTyped(editor);
        updateEditorState();
        return;
    }
    m_loading = true;
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // While the record is being edited, what the user typed stays (starting the edit
        // itself announces a change of the record).
        data::Dataset* ds = m_grid->dataModel()->dataSet();
        const bool editing =
            ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
        if (edit->text() != text && !(editing && edit->isModified()))
            edit->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const DataSetTableModel* model = m_grid->dataModel();
        data::Field* f = model->fieldAt(index.column());
        const QString shown = f ? f->displayText() : text;
        combo->setCurrentIndex(std::max(0, combo->findText(shown)));
    }
    m_loading = false;
    updateEditorState();
}

void OrvaneGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const
{
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        text = edit->text();
    else if (auto* combo = qobject_cast<QComboBox*>(editor))
        text = combo->currentText();
    else
        return;
    // A conversion error (letters in a number) goes to the application's error handler; the
    // typed text stays in the editor so that the user can correct it.
    platform::Application::instance().guard([&] { model->setData(index, text, Qt::EditRole); });
}

void OrvaneGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

void OrvaneGridDelegate::updateEditorState() const
{
    auto* edit = qobject_cast<QLineEdit*>(m_editor.data());
    QWidget* w = m_editor.data();
    if (!w)
        return;
    const DataSetTableModel* model = m_grid->dataModel();
    data::Dataset* ds = model->dataSet();
    data::DataSource* src = model->dataSource();
    const bool editing =
        ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
    const bool mayEdit = editing || (src && src->autoEdit() && ds && ds->canModify());
    const QModelIndex current = m_grid->currentIndex();
    const bool editable =
        current.isValid() && (model->flags(current) & Qt::ItemIsEditable) == Qt::ItemIsEditable;
    // A list is not disabled for a cell that stopped being editable: taking its focus away
    // would move the grid to the next cell. What it chooses then goes nowhere (editorTyped).
    if (edit)
        edit->setReadOnly(!mayEdit || !editable);
    else
        w->setEnabled(mayEdit);
}

void OrvaneGridDelegate::editorTyped() const
{
    if (m_loading)
        return;
    DataSetTableModel* model = m_grid->dataModel();
    data::Dataset* ds = model->dataSet();
    if (!ds)
        return;
    QWidget* w = m_editor.data();
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid() || !(model->flags(current) & Qt::ItemIsEditable)) {
        // The cell stopped being editable while its editor was open (a new row cancelled
        // under it): the choice shows the record's value again and goes nowhere.
        if (w && current.isValid())
            setEditorData(w, current);
        return;
    }
    if (ds->state() == DataSetState::Browse) {
        TypedInput typed;
        typed.row = current.row();
        typed.column = current.column();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            typed.text = edit->text();
            typed.cursor = edit->cursorPosition();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            typed.text = combo->currentText();
        }
        m_typed = typed;
        bool ok = false;
        platform::Application::instance().guard([&] { ok = model->link()->edit(); });
        QWidget* const typedInto = w;
        w = m_editor.data(); // starting the edit may have given the cell a new editor
        if (ok && w && w != typedInto && m_grid->currentIndex() == current)
            restoreTyped(w); // which opened with its text selected: the typing goes on after it
        m_typed.reset();
        if (!ok) {
            // Editing was refused: show the record's value again.
            if (w)
                setEditorData(w, m_grid->currentIndex());
            return;
        }
    }
    // A value chosen from the list goes into the record at once, so that the record's later
    // announcements show the choice instead of undoing it.
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && current.isValid())
        setModelData(combo, m_grid->model(), current);
}

void OrvaneGridDelegate::restoreTyped(QWidget* editor) const
{
    const bool wasLoading = m_loading;
    m_loading = true;
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        if (edit->text() != m_typed->text) {
            edit->setText(m_typed->text);
            edit->setModified(true);
        }
        edit->deselect();
        edit->setCursorPosition(m_typed->cursor);
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setCurrentIndex(std::max(0, combo->findText(m_typed->text)));
    }
    m_loading = wasLoading;
}

void OrvaneGridDelegate::commitCurrent()
{
    if (QWidget* w = m_editor.data()) {
        const QModelIndex current = m_grid->currentIndex();
        if (current.isValid())
            setModelData(w, m_grid->model(), current);
    }
}

bool OrvaneGridDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // An editor off screen takes no key, even while it holds the focus.
        if (!m_grid->isVisible())
            return true;
        if (m_grid->dispatchKey(*ke))
            return true;
        switch (ke->key()) {
        case Qt::Key_Escape: {
            // Escape drops the record's pending changes, as in the rest of the grid.
            data::Dataset* ds = m_grid->dataModel()->dataSet();
            if (ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert)) {
                platform::Application::instance().guard([&] { ds->cancel(); });
                return true;
            }
            // Browsing, Escape is not the cell's: it goes on to the grid and whatever holds it
            // (a dialog closes on it). The editor stays open.
            ke->ignore();
            QCoreApplication::sendEvent(m_grid, ke);
            return true;
        }
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (qobject_cast<QComboBox*>(watched))
                break;
            // Row movement belongs to the grid, also while the editor has the focus.
            m_grid->baseKeyPress(ke);
            return true;
        default:
            break;
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

} // namespace orv::controls
