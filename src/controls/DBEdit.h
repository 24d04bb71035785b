#pragma once

#include <QLineEdit>

#include <memory>

namespace orv::data {
class DataSource;
class Field;
class FieldDataLink;
} // namespace orv::data

namespace orv::controls {

/// A line edit bound to a field: shows the field's text (its display text while the dataset is
/// not editing), starts editing the record when the user types (automatic edit), writes the
/// text into the field before a post and when the user leaves the edit, and restores the field's
/// value on Escape. The maximum length follows the field's size; the edit is read-only while
/// the field cannot be modified. A character the field does not accept is refused with a beep.
///
///     DBEdit edt;
///     edt.setObjectName("EdtNomGrae");
///     edt.setDataSource(&dts);
///     edt.setDataField("NOM_GRAE");
class DBEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);
    ~DBEdit() override;

    data::DataSource* dataSource() const;
    void setDataSource(data::DataSource* source);
    QString dataField() const;
    void setDataField(const QString& name);
    data::Field* field() const;
    /// Read-only by choice of the screen (the link never edits).
    bool isReadOnlyBinding() const;
    void setReadOnlyBinding(bool v);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showField();
    void updateReadOnly();
    std::unique_ptr<data::FieldDataLink> m_link;
    bool m_focused = false;
    bool m_showing = false;
};

} // namespace orv::controls
