#pragma once

#include "controls/GridColumns.h"

#include <QAbstractTableModel>

#include <functional>
#include <memory>
#include <vector>

namespace orv::data {
class DataLink;
class DataSource;
class Dataset;
class Field;
} // namespace orv::data

namespace orv::controls {

/// Qt model over a data source: one row per record of the dataset (in its current order), one
/// column per grid column. Cells are read by position (Dataset::displayTextAt) only when a view
/// asks for them, so a view reads only the rows it shows. The model follows the dataset through
/// a data link: open and close, refresh, inserted and deleted rows, edits of the current record.
/// Writing (setData) goes to the current record through the field, starting an edit when the
/// data source allows automatic editing.
class DataSetTableModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DataSetTableModel(GridColumns* columns, QObject* parent = nullptr);
    ~DataSetTableModel() override;

    data::DataSource* dataSource() const;
    void setDataSource(data::DataSource* source);
    data::Dataset* dataSet() const;

    int visibleColumnCount() const;
    GridColumn* visibleColumn(int column) const;
    data::Field* fieldAt(int column) const;
    /// Row of the dataset's current record, -1 when there is none.
    int currentRow() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// Rebuilds the default columns and resets the view (columns or fields changed).
    void rebuildColumns();
    /// The link through which the model watches the data source.
    data::DataLink* link() const;
    /// Called when the record is about to be posted: the view writes its open editor.
    void setOnUpdateData(std::function<void()> callback) { m_onUpdateData = std::move(callback); }

signals:
    /// The dataset's cursor moved (by navigation or after a reset).
    void currentRowChanged(int row);
    /// The dataset changed state (browse, edit, insert).
    void stateChanged();

private:
    class Link;
    friend class Link;
    void resync(bool wholesale);
    void rowsChangedBy(int delta, int row);
    void currentRecordChanged();
    void writeLookup(data::Field* field, const QString& text);
    GridColumns* m_columns;
    GridColumns m_defaultColumns;
    std::vector<GridColumn*> m_visible;
    std::vector<data::Field*> m_fields;
    std::unique_ptr<Link> m_link;
    int m_rowCount = 0;
    bool m_destroying = false;
    bool m_changingRows = false; // inside a reset, insertion or removal of rows
    struct ChangingRows
    {
        explicit ChangingRows(bool& flag) : m_flag(flag), m_was(flag) { flag = true; }
        ~ChangingRows() { m_flag = m_was; }
        ChangingRows(const ChangingRows&) = delete;
        ChangingRows& operator=(const ChangingRows&) = delete;
        bool& m_flag;
        bool m_was;
    };
    int m_lastCurrent = -1;
    std::function<void()> m_onUpdateData;
};

} // namespace orv::controls
