#pragma once

#include <QPlainTextEdit>

#include <memory>

namespace orv::data {
class DataSource;
class Field;
class FieldDataLink;
} // namespace orv::data

namespace orv::controls {

/// A multi-line text edit bound to a text or memo field, with the edit rules of DBEdit
/// (automatic edit on typing, written before a post and on leaving, Escape restores).
class DBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);
    ~DBMemo() override;

    data::DataSource* dataSource() const;
    void setDataSource(data::DataSource* source);
    QString dataField() const;
    void setDataField(const QString& name);
    data::Field* field() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showField();
    std::unique_ptr<data::FieldDataLink> m_link;
    bool m_showing = false;
};

} // namespace orv::controls
