/*
 * Presents an open dataset to a Qt view as a flat table: rows are its records, columns the visible
 * grid columns matched to fields by name. A data link turns the dataset's notifications into model
 * resets, one-row inserts and removals, or repaints. The row count is cached and changes only
 * inside Qt's begin/end pairs, so it can lag behind the dataset until the next notification
 * arrives. Edits go the other way through setData(), which writes to the current record alone and
 * first has the link start an edit.
 */
#include "controls/DataSetTableModel.h"

#include "data/DataSource.h"
#include "data/Dataset.h"
#include "data/Field.h"

#include <QFont>

namespace orv::controls {

using data::DataEvent;
using data::DataSetState;

// Opening, closing or a new layout rebuilds the columns. Scrolling and state changes only resync,
// which resets the model just when the row count differs.
class DataSetTableModel::Link final : public data::DataLink
{
public:
    explicit Link(DataSetTableModel* model) : m_model(model) {}

protected:
    void activeChanged() override { m_model->rebuildColumns(); }
    void dataSetChanged() override { m_model->resync(true); }
    void layoutChanged() override { m_model->rebuildColumns(); }
    void recordChanged(data::Field*) override { m_model->currentRecordChanged(); }
    void dataSetScrolled(int) override { m_model->resync(false); }
    void editingChanged() override
    {
        m_model->resync(false);
        emit m_model->stateChanged();
    }
    void rowInserted(int row) override { m_model->rowsChangedBy(+1, row); }
    void rowDeleted(int row) override { m_model->rowsChangedBy(-1, row); }
    void updateData() override
    {
        // The model keeps no unwritten text of its own, since setData() puts it straight into the
        // field; the callback, when set, is all that runs here.
        if (m_model->m_onUpdateData)
            m_model->m_onUpdateData();
    }

private:
    DataSetTableModel* m_model;
};

DataSetTableModel::DataSetTableModel(GridColumns* columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(columns), m_link(std::make_unique<Link>(this))
{}

DataSetTableModel::~DataSetTableModel()
{
    // Raised before the link is detached, so that a notification sent by the detaching returns at
    // once from rebuildColumns() and resync() instead of resetting a half-destroyed model.
    m_destroying = true;
    m_link->setDataSource(nullptr);
}

data::DataSource* DataSetTableModel::dataSource() const
{
    return m_link->dataSource();
}

void DataSetTableModel::setDataSource(data::DataSource* source)
{
    m_link->setDataSource(source);
    rebuildColumns();
}

// Null for a closed dataset as well as for none, so one null test covers both. Code that needs a
// closed dataset's fields asks the link directly.
data::Dataset* DataSetTableModel::dataSet() const
{
    return m_link->active() ? m_link->dataSet() : nullptr;
}

int DataSetTableModel::visibleColumnCount() const
{
    return int(m_visible.size());
}

GridColumn* DataSetTableModel::visibleColumn(int column) const
{
    return column >= 0 && column < int(m_visible.size()) ? m_visible[size_t(column)] : nullptr;
}

// Runs parallel to visibleColumn(): the same position in both lists is the same column. Null means
// out of range (an invalid index has column -1) or a column whose name matches no field.
data::Field* DataSetTableModel::fieldAt(int column) const
{
    return column >= 0 && column < int(m_fields.size()) ? m_fields[size_t(column)] : nullptr;
}

int DataSetTableModel::currentRow() const
{
    data::Dataset* ds = dataSet();
    if (!ds || m_rowCount == 0)
        return -1;
    const int row = ds->currentRow();
    // The dataset may already stand on a row the model has not announced: with 5 rows known and
    // the dataset on row 5, the result is -1 until the insert is processed.
    return row < m_rowCount ? row : -1;
}

data::DataLink* DataSetTableModel::link() const
{
    return m_link.get();
}

void DataSetTableModel::rebuildColumns()
{
    if (m_destroying)
        return;
    // Set before the reset begins, because the view may hand over an open editor during it and
    // setData() tests this flag.
    const ChangingRows changing(m_changingRows);
    beginResetModel();
    m_visible.clear();
    m_fields.clear();
    m_defaultColumns.clear();
    data::Dataset* ds = m_link->dataSet();
    const bool active = m_link->active();
    // Without configured columns, each visible field of the open dataset gets a default one.
    if (m_columns->count() == 0 && ds && active) {
        for (data::Field* f : ds->fields())
            if (f->visible())
                m_defaultColumns.add(f->fieldName());
    }
    GridColumns& cols = m_columns->count() > 0 ? *m_columns : m_defaultColumns;
    for (int i = 0; i < cols.count(); ++i) {
        GridColumn& c = cols.at(i);
        if (!c.visible())
            continue;
        // Bare pointers into the chosen column list: after a column is removed from it, the model
        // must be rebuilt before they are used again.
        m_visible.push_back(&c);
        m_fields.push_back(ds && active ? ds->findField(c.fieldName()) : nullptr);
    }
    m_rowCount = active && ds ? ds->rowCount() : 0;
    endResetModel();
    m_lastCurrent = currentRow();
    emit currentRowChanged(m_lastCurrent);
}

void DataSetTableModel::resync(bool wholesale)
{
    if (m_destroying)
        return;
    data::Dataset* ds = dataSet();
    const int count = ds ? ds->rowCount() : 0;
    // An unchanged count without the wholesale flag keeps the view's rows: moving from row 3 to
    // row 7 repaints just those two and their indicators.
    if (wholesale || count != m_rowCount) {
        const ChangingRows changing(m_changingRows);
        beginResetModel();
        m_rowCount = count;
        endResetModel();
    } else {
        // The rows stay; only the rows that were and are current change their look (colours,
        // indicator, pending values).
        const int now = currentRow();
        for (int row : {m_lastCurrent, now})
            if (row >= 0 && row < m_rowCount && columnCount() > 0) {
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
                emit headerDataChanged(Qt::Vertical, row, row);
            }
    }
    m_lastCurrent = currentRow();
    emit currentRowChanged(m_lastCurrent);
}

void DataSetTableModel::rowsChangedBy(int delta, int row)
{
    data::Dataset* ds = dataSet();
    const int count = ds ? ds->rowCount() : 0;
    // One-row signals are valid only if the dataset differs from the cached count by exactly this
    // row. With 5 rows cached, an insert needs a count of 6 and a row from 0 to 5, a removal a
    // count of 4 and a row from 0 to 4. Anything else falls back to a full reset.
    if (count != m_rowCount + delta || row < 0 || row > m_rowCount - (delta < 0 ? 1 : 0)) {
        resync(true);
        return;
    }
    const ChangingRows changing(m_changingRows);
    if (delta > 0) {
        beginInsertRows({}, row, row);
        // Qt expects the old count up to the begin call and the new one by the end call, hence the
        // assignment between them.
        m_rowCount = count;
        endInsertRows();
    } else {
        beginRemoveRows({}, row, row);
        m_rowCount = count;
        endRemoveRows();
    }
    m_lastCurrent = currentRow();
    emit currentRowChanged(m_lastCurrent);
}

void DataSetTableModel::currentRecordChanged()
{
    data::Dataset* ds = dataSet();
    // A repaint would address the wrong rows if the count has moved, so that case becomes a reset.
    if (ds && ds->rowCount() != m_rowCount) {
        resync(true);
        return;
    }
    const int row = currentRow();
    if (row >= 0 && columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int DataSetTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int DataSetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant DataSetTableModel::data(const QModelIndex& index, int role) const
{
    data::Field* f = fieldAt(index.column());
    data::Dataset* ds = dataSet();
    if (!f || !ds || index.row() >= m_rowCount)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        // The record being edited shows its pending values.
        if (ds->state() != DataSetState::Browse && index.row() == currentRow())
            return f->displayText();
        return ds->displayTextAt(index.row(), f);
    }
    case Qt::EditRole:
        // The same text setData() compares against, so an editor closed unchanged starts no edit.
        if (index.row() == currentRow())
            return f->text();
        return ds->valueAt(index.row(), f);
    case Qt::TextAlignmentRole:
        if (transport::isIntegerType(f->dataType()) || transport::isFloatType(f->dataType()))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

bool DataSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole)
        return false;
    data::Field* f = fieldAt(index.column());
    data::Dataset* ds = dataSet();
    // While the rows change (a cancelled insert going away, a reopen) the view hands over the
    // editor of a row that is no longer the record it was opened on: that text belongs nowhere.
    if (!f || !ds || m_changingRows || index.row() != currentRow())
        return false;
    // A column that is not editable now (a key column outside a new row) takes nothing, even
    // from an editor opened while it was.
    if (!(flags(index) & Qt::ItemIsEditable))
        return false;
    const QString text = value.toString();
    auto editing = [ds] {
        return ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert;
    };
    // The comparison counts only before editing starts; within a running edit the text is written
    // even if equal.
    if (!editing() && text == f->text())
        return false; // nothing typed: do not start an edit
    // Nothing is written into a dataset that is not editing, whatever the link believes.
    if (!m_link->edit() || !editing())
        return false;
    if (f->isLookup()) {
        writeLookup(f, text);
    } else {
        f->setText(text);
    }
    return true;
}

void DataSetTableModel::writeLookup(data::Field* f, const QString& text)
{
    // A lookup column is edited by choosing a value of the lookup dataset: its key goes into
    // the key field of this dataset.
    data::Dataset* list = f->lookupDataSet();
    data::Dataset* ds = dataSet();
    if (!list || !ds)
        return;
    if (text.isEmpty()) {
        ds->fieldByName(f->keyFields())->clear();
        return;
    }
    // The lookup run backwards: finds the list record whose result field equals the text and
    // returns its key. Without a match the key field keeps its value.
    const QVariant key = list->lookup(f->lookupResultField(), text, f->lookupKeyFields());
    if (!key.isNull())
        ds->fieldByName(f->keyFields())->setValue(key);
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role != Qt::DisplayRole)
            return {};
        // With no current row (-1) no section matches, so no indicator is shown.
        if (section != currentRow())
            return QString();
        data::Dataset* ds = dataSet();
        switch (ds ? ds->state() : DataSetState::Inactive) {
        case DataSetState::Edit:
            return QStringLiteral("I");
        case DataSetState::Insert:
            return QStringLiteral("*");
        default:
            return QStringLiteral("\u25B6");
        }
    }
    const GridColumn* c = visibleColumn(section);
    if (!c)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        // The title falls back in steps: the column's own title, the field's label, then the
        // column's field name.
        if (!c->title().isEmpty())
            return c->title();
        data::Field* f = fieldAt(section);
        // A closed dataset keeps its declared fields: the title stays the field's label rather
        // than turning into the column name while no rows are shown (after a failed query).
        if (!f && m_link->dataSet())
            f = m_link->dataSet()->findField(c->fieldName());
        return f ? f->displayLabel() : c->fieldName();
    }
    case Qt::FontRole:
        return c->titleFont();
    case Qt::ForegroundRole:
        return fromTColor(c->titleColor());
    default:
        return {};
    }
}

// The row plays no part here, so cells outside the current record can report themselves editable
// too; setData() is what restricts writing to the current row. It also asks these flags again when
// a value is committed.
Qt::ItemFlags DataSetTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn* c = visibleColumn(index.column());
    data::Field* f = fieldAt(index.column());
    data::Dataset* ds = dataSet();
    if (!c || !f || !ds || c->readOnly() || m_link->readOnly() || !ds->canModify())
        return fl;
    bool writable = f->canModify();
    // For a lookup column the key field decides, since that is the field writeLookup() changes;
    // the lookup field's own canModify() is overridden.
    if (f->isLookup()) {
        data::Field* key = ds->findField(f->keyFields());
        writable = key && key->canModify() && f->lookupDataSet();
    }
    if (writable)
        fl |= Qt::ItemIsEditable;
    return fl;
}

} // namespace orv::controls
