#pragma once

#include "data/DataSource.h"

#include <functional>

class QKeyEvent;

namespace orv::controls {

/// The binding of one data-aware control to a field of a data source. It owns the field data
/// link, shows the field again whenever the record, the dataset or the binding changes, and runs
/// the steps every bound control shares: start editing the record when the user changes the
/// control (automatic edit), write the control's value into the record before a post or when
/// the user leaves it, and drop the control's change on Escape. Errors are shown to the user.
/// Destroyed, the link leaves its data source without showing anything: the control is going.
///
///     FieldBinding m_binding{[this] { showField(); }};
///     m_binding.setOnUpdateData([this] { m_binding.field()->setText(text()); });
///     ...
///     if (isTextEditKey(*event) && !m_binding.editForKey(*event))
///         return; // the record cannot be edited: the key changes nothing
class FieldBinding final
{
public:
    /// `show` puts the field's value (or nothing, without a field) into the control.
    explicit FieldBinding(std::function<void()> show);

    data::DataSource* dataSource() const { return m_link.dataSource(); }
    void setDataSource(data::DataSource* source);
    QString fieldName() const { return m_link.fieldName(); }
    void setFieldName(const QString& name);
    data::Field* field() const { return m_link.field(); }
    data::FieldDataLink& link() { return m_link; }
    const data::FieldDataLink& link() const { return m_link; }

    /// Runs when the dataset starts or stops editing (the control's own read-only state).
    void setOnEditingChange(std::function<void()> c) { m_link.setOnEditingChange(std::move(c)); }
    /// Writes the control's value into field() (before a post, on leaving).
    void setOnUpdateData(std::function<void()> c) { m_link.setOnUpdateData(std::move(c)); }

    /// Puts the record into edit state (automatic edit); false without a field or when the
    /// record cannot be edited.
    bool edit();
    /// For a key that changes the control's value: edit() and mark the control modified. When
    /// the record cannot be edited the key is accepted, so that it goes no further, and the
    /// answer is false.
    bool editForKey(QKeyEvent& event);
    /// Edits the record and hands the field to `assign`, then shows the field again (also when
    /// the field cannot be modified, which leaves it as it was). Nothing without a field.
    void write(const std::function<void(data::Field&)>& assign);
    /// Writes the control's pending change into the record; false when the field refused it.
    bool updateRecord();
    /// Drops the control's change and shows the field's value again.
    void reset() { m_link.reset(); }

private:
    data::FieldDataLink m_link;
    std::function<void()> m_show;
};

/// A key that types a printable character (neither Ctrl nor Alt held).
bool isPrintableKey(const QKeyEvent& event);
/// A key that changes an edit's text: a printable character, Backspace, Delete, paste or cut.
bool isTextEditKey(const QKeyEvent& event);

} // namespace orv::controls
