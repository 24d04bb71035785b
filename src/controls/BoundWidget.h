#pragma once

#include "controls/FieldBinding.h"

namespace orv::controls {

/// A Qt widget with a FieldBinding and its dataSource / dataField properties: the base of the
/// simple data-aware controls, which add only how they show and change their value.
///
///     class DBText : public BoundWidget<QLabel>
///     {
///         Q_OBJECT
///     public:
///         explicit DBText(QWidget* parent = nullptr) : BoundWidget(parent) {}
///     private:
///         void showField() override { setText(field() ? field()->displayText() : QString()); }
///     };
template <class Widget> class BoundWidget : public Widget
{
public:
    explicit BoundWidget(QWidget* parent) : Widget(parent) {}

    data::DataSource* dataSource() const { return m_binding.dataSource(); }
    void setDataSource(data::DataSource* source) { m_binding.setDataSource(source); }
    QString dataField() const { return m_binding.fieldName(); }
    void setDataField(const QString& name) { m_binding.setFieldName(name); }
    data::Field* field() const { return m_binding.field(); }

protected:
    /// Puts the field's value (or nothing, without a field) into the widget.
    virtual void showField() = 0;

    FieldBinding m_binding{[this] { showField(); }};
};

} // namespace orv::controls
