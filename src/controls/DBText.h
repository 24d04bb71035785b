#pragma once

#include <QLabel>

#include <memory>

namespace orv::data {
class DataSource;
class Field;
class FieldDataLink;
} // namespace orv::data

namespace orv::controls {

/// A label showing the display text of a field of the current record.
class DBText : public QLabel
{
    Q_OBJECT
public:
    explicit DBText(QWidget* parent = nullptr);
    ~DBText() override;

    data::DataSource* dataSource() const;
    void setDataSource(data::DataSource* source);
    QString dataField() const;
    void setDataField(const QString& name);
    data::Field* field() const;

private:
    void showField();
    std::unique_ptr<data::FieldDataLink> m_link;
};

} // namespace orv::controls
