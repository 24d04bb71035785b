#pragma once

#include "controls/GridColumns.h"

#include <QAbstractTableModel>

#include <memory>

namespace orv::data {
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
    const GridColumn* visibleColumn(int column) const;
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

signals:
    /// The dataset's cursor moved (by navigation or after a reset).
    void currentRowChanged(int row);
    /// The dataset changed state (browse, edit, insert).
    void stateChanged();

private:
    class Link;
    friend class Link;
    GridColumns* m_columns;
    GridColumns m_defaultColumns;
    std::unique_ptr<Link> m_link;
    int m_rowCount = 0;
};

} // namespace orv::controls
