#pragma once

#include <QCheckBox>

#include <memory>

namespace orv::data {
class DataSource;
class Field;
class FieldDataLink;
} // namespace orv::data

namespace orv::controls {

/// A check box bound to a field: checked when the field holds valueChecked ("S" by default),
/// unchecked for valueUnchecked ("N"), grey (partially checked) for anything else. Boolean
/// fields are read and written as booleans. Toggling starts editing the record.
class DBCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit DBCheckBox(QWidget* parent = nullptr);
    ~DBCheckBox() override;

    data::DataSource* dataSource() const;
    void setDataSource(data::DataSource* source);
    QString dataField() const;
    void setDataField(const QString& name);
    data::Field* field() const;

    QString valueChecked() const { return m_valueChecked; }
    void setValueChecked(const QString& v);
    QString valueUnchecked() const { return m_valueUnchecked; }
    void setValueUnchecked(const QString& v);

protected:
    void nextCheckState() override;

private:
    void showField();
    std::unique_ptr<data::FieldDataLink> m_link;
    QString m_valueChecked = QStringLiteral("S");
    QString m_valueUnchecked = QStringLiteral("N");
};

} // namespace orv::controls
