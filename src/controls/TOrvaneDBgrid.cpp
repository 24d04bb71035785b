#include "controls/TOrvaneDBgrid.h"

#include "controls/DataSetTableModel.h"
#include "controls/GridLinks.h"
#include "controls/OrvaneGridDelegate.h"
#include "data/DataSource.h"
#include "data/Dataset.h"
#include "data/Field.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/LibraryLoader.h"
#include "platform/Process.h"
#include "platform/Shell.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <utility>

namespace orv::controls {

using data::DataSetState;

namespace {

std::function<int()>& companySource()
{
    static std::function<int()> source;
    return source;
}

QString missingParamsLibrary()
{
    return QStringLiteral("No ha sido posible encontrar la librería de parámetros Orvane "
                          "Mirabel: QOpParams.dll\rVerifique con el administrador del sistema "
                          "por favor.");
}

} // namespace

TOrvaneDBgrid::TOrvaneDBgrid(QWidget* parent)
    : QTableView(parent), m_model(new DataSetTableModel(&m_columns, this)),
      m_delegate(new OrvaneGridDelegate(this)), m_colorFilaA(colors::White),
      m_colorFilaB(colors::InfoBk), m_colorFoco(colors::Highlight)
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Cells are drawn by the delegate, the current cell is always in edit mode and the grid
    // selects cells, not whole rows.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setAlternatingRowColors(false);
    setWordWrap(false);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView* vh = verticalHeader();
    vh->setSectionResizeMode(QHeaderView::Fixed);
    vh->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    vh->setMinimumSectionSize(QFontMetrics(font()).height() + 2);
    vh->setFixedWidth(14);
    vh->setDefaultAlignment(Qt::AlignCenter);
    QHeaderView* hh = horizontalHeader();
    hh->setSectionsMovable(false);
    hh->setHighlightSections(false);
    hh->setMouseTracking(true);
    hh->viewport()->setMouseTracking(true);
    hh->viewport()->installEventFilter(this);

    m_columns.setOnChanged([this](bool layout) {
        if (layout) {
            m_model->rebuildColumns();
        } else {
            applyColumnWidths();
            horizontalHeader()->viewport()->update();
            viewport()->update();
            refreshEditor(); // a column may have become editable or read-only
        }
    });
    m_model->setOnUpdateData([this] { m_delegate->commitCurrent(); });
    // While the rows are rebuilt the view picks a current cell of its own (the first one): that
    // is no move of the user's, so neither the dataset's cursor nor the column follow it.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_resetting = true; });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_resetting = false;
        applyColumnWidths();
    });
    connect(m_model, &DataSetTableModel::currentRowChanged, this, [this] { followDataset(); });
    connect(m_model, &DataSetTableModel::stateChanged, this, [this] {
        data::Dataset* ds = m_model->dataSet();
        const bool inserting = ds && ds->state() == DataSetState::Insert;
        if (inserting && !m_inserting)
            startAtFirstEditableColumn();
        m_inserting = inserting;
        m_delegate->updateEditorState();
        verticalHeader()->viewport()->update();
        refreshEditor();
    });
    // The rows on screen show other record numbers after a scroll: repaint them all so that
    // the alternation follows.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshPaint(); });
}

TOrvaneDBgrid::~TOrvaneDBgrid()
{
    // Nothing a screen installed runs while the grid is taken down, and the dataset's cursor
    // stays where it is.
    m_destroying = true;
    m_onKeyDown = nullptr;
    m_onKeyPress = nullptr;
    m_onMouseMove = nullptr;
    m_onDblClick = nullptr;
    m_columns.setOnChanged({});
    m_model->setDataSource(nullptr);
}

data::DataSource* TOrvaneDBgrid::dataSource() const
{
    return m_model->dataSource();
}

void TOrvaneDBgrid::setDataSource(data::DataSource* source)
{
    m_model->setDataSource(source);
}

GridColumns& TOrvaneDBgrid::columns()
{
    return m_columns;
}

int TOrvaneDBgrid::visibleColumnCount() const
{
    return m_model->visibleColumnCount();
}

GridColumn* TOrvaneDBgrid::visibleColumn(int viewColumn) const
{
    return m_model->visibleColumn(viewColumn);
}

data::Field* TOrvaneDBgrid::columnField(int viewColumn) const
{
    return m_model->fieldAt(viewColumn);
}

data::Field* TOrvaneDBgrid::selectedField() const
{
    return m_model->fieldAt(currentIndex().isValid() ? currentIndex().column() : 0);
}

void TOrvaneDBgrid::setColorFilaA(TColor c)
{
    m_colorFilaA = c;
    refreshPaint();
}

void TOrvaneDBgrid::setColorFilaB(TColor c)
{
    m_colorFilaB = c;
    refreshPaint();
}

void TOrvaneDBgrid::setColorFoco(TColor c)
{
    m_colorFoco = c;
    refreshPaint();
}

void TOrvaneDBgrid::EstablecerColores(bool pBoDefault, QChar pChItem, const QVariant& pColor)
{
    TColor color = 0;
    // A QColor is converted; any other value is read as a number, and one that cannot be converted
    // counts as 0.
    if (pColor.metaType().id() == QMetaType::QColor)
        color = toTColor(pColor.value<QColor>());
    else
        color = TColor(pColor.toLongLong());
    switch (pChItem.unicode()) {
    case 'A':
        m_colorFilaA = color;
        break;
    case 'B':
        m_colorFilaB = color;
        break;
    case 'F':
        m_colorFoco = color;
        break;
    case 'G':
        // pColor plays no part in a reset. The first form leaves the focus colour as it was; the
        // second restores the three colours the constructor sets.
        if (pBoDefault) {
            m_colorFilaA = colors::InfoBk;
            m_colorFilaB = colors::InfoBk;
        } else {
            m_colorFilaA = colors::White;
            m_colorFilaB = colors::InfoBk;
            m_colorFoco = colors::Highlight;
        }
        break;
    default:
        return;
    }
    refreshPaint();
}

void TOrvaneDBgrid::CrearVinculos(const QStringList& campos, const QVariantList& paths)
{
    if (paths.size() - 1 != campos.size() - 1)
        return;
    // The two lists stay parallel: the target of m_campos[i] is m_paths[i]. Entries are added to
    // those of earlier calls, and as openLink stops at the first match, a field's earliest target
    // is the one used.
    m_vincular = true;
    for (int i = 0; i < campos.size(); ++i) {
        m_campos.append(campos.at(i));
        m_paths.append(paths.at(i).toString());
    }
}

void TOrvaneDBgrid::setCompanyNumberSource(std::function<int()> source)
{
    companySource() = std::move(source);
}

void TOrvaneDBgrid::openLink(int viewColumn)
{
    data::Field* f = columnField(viewColumn);
    if (!f || !m_vincular)
        return;
    int i = 0;
    for (; i < m_campos.size(); ++i)
        if (m_campos.at(i).compare(f->fieldName(), Qt::CaseInsensitive) == 0)
            break;
    if (i >= m_campos.size())
        return;
    data::Dataset* ds = m_model->dataSet();
    const QString value = ds && !ds->isEmpty() ? f->displayText() : QString();
    const QString condition = linkCondition(f->fieldName(), f->dataType(), value);
    const QString target = m_paths.at(i);

    if (!target.contains(QLatin1String("HTTP"), Qt::CaseInsensitive)) {
        // A program: started without a shell, the condition reaching it as one argument.
        const platform::CommandLine cl = commandLink(target, condition);
        platform::Process::startDetached(cl.program, cl.arguments);
        return;
    }

    // The record's own company when the dataset has the column (a null one counts as 0), the
    // application's company otherwise.
    int company = companySource() ? companySource()() : 0;
    if (ds) {
        if (data::Field* emp = ds->findField(QStringLiteral("COD_EMPR")))
            company = emp->isNull() ? 0 : int(emp->asInteger());
    }
    const QString address = webLink(target, condition, company, LinkScrambler::fromSettings());

    static platform::Library params;
    if (!params)
        params = platform::LibraryLoader::load(QStringLiteral("QOpParams.dll"));
    auto setParams = params ? params.resolveAs<SetParamsProc>("SetParams") : nullptr;
    if (!setParams) {
        params = platform::Library();
        throw Exception(missingParamsLibrary());
    }
    setParams(QStringLiteral("Orvane by Mirabel V14.0"));
    QString error;
    if (!platform::openDocument(address, &error))
        throw Exception(error);
}

bool TOrvaneDBgrid::dispatchKey(QKeyEvent& event)
{
    bool consumed = false;
    platform::Application::instance().guard([&] {
        // Key-down goes first, and key-press is tried only when that did not consume the key and
        // the event carries text: F5 has none, so it reaches the key-down handler alone.
        if (m_onKeyDown && m_onKeyDown(*this, event))
            consumed = true;
        else if (!event.text().isEmpty() && m_onKeyPress && m_onKeyPress(*this, event))
            consumed = true;
    });
    return consumed;
}

void TOrvaneDBgrid::keyPressEvent(QKeyEvent* event)
{
    // A grid off screen (its panel hidden) changes nothing, whatever holds the focus.
    if (m_destroying || !isVisible())
        return;
    if (dispatchKey(*event))
        return;
    if (event->key() == Qt::Key_Escape) {
        data::Dataset* ds = m_model->dataSet();
        if (ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert)) {
            platform::Application::instance().guard([&] { ds->cancel(); });
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void TOrvaneDBgrid::mouseMoveEvent(QMouseEvent* event)
{
    QTableView::mouseMoveEvent(event);
    if (m_onMouseMove)
        platform::Application::instance().guard([&] { m_onMouseMove(*this, *event); });
}

void TOrvaneDBgrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (m_onDblClick)
        platform::Application::instance().guard([&] { m_onDblClick(*this); });
}

bool TOrvaneDBgrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == horizontalHeader()->viewport() && headerEvent(event))
        return true;
    return QTableView::eventFilter(watched, event);
}

bool TOrvaneDBgrid::headerEvent(QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m_vincular && isVisible())
            titleHover();
        if (m_onMouseMove)
            platform::Application::instance().guard([&] { m_onMouseMove(*this, *me); });
    } else if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        // Just the right button, with no other button held and no modifier key, opens a link;
        // other presses are left to the header.
        if (m_vincular && isVisible() && me->button() == Qt::RightButton &&
            me->buttons() == Qt::RightButton && me->modifiers() == Qt::NoModifier) {
            // Titles cannot be dragged, so the logical index equals the position on screen that
            // openLink expects. A press beyond the last title gives -1.
            const int column = horizontalHeader()->logicalIndexAt(me->position().toPoint());
            if (column >= 0)
                platform::Application::instance().guard([&] { openLink(column); });
        }
    }
    return false; // the header's own handling follows
}

// Restyles all titles, not just the one under the pointer: each becomes bold, the linked ones blue
// and underlined, the others black. The style is stored in the columns, so it stays after the
// pointer has left.
void TOrvaneDBgrid::titleHover()
{
    for (int c = 0; c < m_model->visibleColumnCount(); ++c) {
        GridColumn* col = m_model->visibleColumn(c);
        QFont f = col->titleFont();
        f.setBold(true);
        bool linked = false;
        for (const QString& name : std::as_const(m_campos))
            if (name.compare(col->fieldName(), Qt::CaseInsensitive) == 0)
                linked = true;
        f.setUnderline(linked);
        const TColor color = linked ? colors::Blue : colors::Black;
        // Move events come in quick succession; writing only the titles that differ leaves the
        // columns alone after the first pass.
        if (col->titleFont() != f || col->titleColor() != color) {
            col->setTitleFont(f);
            col->setTitleColor(color);
        }
    }
    horizontalHeader()->viewport()->update();
}

// A positive column width is used as it is. Otherwise the width is estimated from the field's
// display width, held between 4 and 60 characters, or from 10 characters without a field; it is at
// least what the title needs, plus 8 pixels. With characters averaging 7 pixels, a display width
// of 100 counts as 60 and gives 60 * 7 + 8 = 428, unless the title is wider than 420.
void TOrvaneDBgrid::applyColumnWidths()
{
    const QFontMetrics fm(font());
    for (int c = 0; c < m_model->visibleColumnCount(); ++c) {
        const GridColumn* col = m_model->visibleColumn(c);
        int w = col->width();
        if (w <= 0) {
            const data::Field* f = m_model->fieldAt(c);
            const int chars = f ? std::clamp(f->displayWidth(), 4, 60) : 10;
            const QString title =
                m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            w = std::max(chars * fm.averageCharWidth(), fm.horizontalAdvance(title)) + 8;
        }
        if (horizontalHeader()->sectionSize(c) != w)
            horizontalHeader()->resizeSection(c, w);
    }
}

void TOrvaneDBgrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The base class writes the editor of the previous cell into the record first.
    QTableView::currentChanged(current, previous);
    if (m_destroying || m_resetting || !current.isValid())
        return;
    m_column = current.column();
    if (m_syncing)
        return;
    data::Dataset* ds = m_model->dataSet();
    if (!ds)
        return;
    if (current.row() != m_model->currentRow()) {
        const bool moved = platform::Application::instance().guard(
            [&] { ds->moveBy(current.row() - m_model->currentRow()); });
        if (!moved) {
            // The record could not be left (a post was refused): stay on it.
            followDataset();
            return;
        }
    }
    openEditorOnCurrent(true);
}

void TOrvaneDBgrid::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // When the current row goes (a cancelled new row, a deleted record) the view moves its
    // current cell to a neighbour, numbered as before the removal, which afterwards is another
    // record. That is no move of the user's: the dataset's cursor stays where the dataset put
    // it, and the model tells the view so once the row is gone.
    const bool was = std::exchange(m_resetting, true);
    QTableView::rowsAboutToBeRemoved(parent, start, end);
    // The previous value is put back, not false, since a removal may come while the flag is
    // already set.
    m_resetting = was;
}

void TOrvaneDBgrid::followDataset()
{
    const int row = m_model->currentRow();
    refreshPaint();
    verticalHeader()->viewport()->update();
    if (row < 0)
        return;
    // A rebuild of the rows (a reset of the model) leaves no current cell: the cursor stays in
    // the column it was in.
    const int column = currentIndex().isValid() ? currentIndex().column() : m_column;
    // The remembered column may be gone: column 5 with three columns left becomes 2. With no
    // columns it becomes -1, and the invalid index ends the method.
    const QModelIndex target = m_model->index(row, std::min(column, m_model->columnCount() - 1));
    if (!target.isValid())
        return;
    if (currentIndex() != target) {
        // Under this flag currentChanged still notes the column but neither moves the dataset nor
        // opens the editor, which is why the editor is opened below.
        m_syncing = true;
        setCurrentIndex(target);
        m_syncing = false;
    }
    scrollTo(target);
    openEditorOnCurrent();
}

void TOrvaneDBgrid::openEditorOnCurrent(bool byTheUser)
{
    // An editor takes the focus when it opens: one off screen would take the keys the user
    // types into what he sees. A move of the dataset or a change of its state is no move of
    // the user's in the grid: a control elsewhere keeps the focus (and the text he selected in
    // it), and the editor opens when he comes to the grid.
    const QModelIndex current = currentIndex();
    if (!isVisible() || !current.isValid() || state() == QAbstractItemView::EditingState)
        return;
    const QWidget* focus = window()->focusWidget();
    if (!byTheUser && focus && focus != this && !isAncestorOf(focus))
        return;
    if (!(m_model->flags(current) & Qt::ItemIsEditable))
        return;
    edit(current);
}

void TOrvaneDBgrid::refreshEditor()
{
    const QModelIndex current = currentIndex();
    QWidget* editor = m_delegate->currentEditor();
    // Also an editor that the view no longer counts as editing (the rows changed under it, as
    // when a new row is cancelled) goes when its cell is no longer editable.
    if (editor && (state() == QAbstractItemView::EditingState || editor->isVisible()) &&
        (!current.isValid() || !(m_model->flags(current) & Qt::ItemIsEditable))) {
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        return;
    }
    openEditorOnCurrent();
}

void TOrvaneDBgrid::dropEditor()
{
    // Closing without the commit hint writes nothing: what the editor held is dropped.
    if (QWidget* editor = m_delegate->currentEditor();
        editor && state() == QAbstractItemView::EditingState)
        closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TOrvaneDBgrid::startAtFirstEditableColumn()
{
    const int row = m_model->currentRow();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (!(m_model->flags(m_model->index(std::max(row, 0), c)) & Qt::ItemIsEditable))
            continue;
        m_column = c;
        if (row < 0)
            return;
        if (currentIndex().column() != c) {
            // The editor of the column used last holds nothing yet: it goes without writing.
            dropEditor();
            m_syncing = true;
            setCurrentIndex(m_model->index(row, c));
            m_syncing = false;
        }
        // The new record is the user's next typing, wherever the focus was.
        openEditorOnCurrent(true);
        return;
    }
}

void TOrvaneDBgrid::refreshPaint()
{
    viewport()->update();
}

void TOrvaneDBgrid::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    // Automatic widths depend on the grid's font, which may have changed since they were last
    // worked out.
    applyColumnWidths();
    openEditorOnCurrent();
}

void TOrvaneDBgrid::hideEvent(QHideEvent* event)
{
    QTableView::hideEvent(event);
    // Leaving the screen (its panel hidden, not the window minimised) cancels the editor.
    if (!event->spontaneous())
        dropEditor();
}

void TOrvaneDBgrid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    refreshPaint();
}

void TOrvaneDBgrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    refreshPaint(); // the frame of the current cell
    // The focus given back to the grid (after a message box closed its editor) types into the
    // current cell again at once.
    openEditorOnCurrent(true);
}

} // namespace orv::controls
