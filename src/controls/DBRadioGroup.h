#pragma once

#include "controls/BoundWidget.h"

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QGridLayout;

namespace orv::controls {

/// A group of radio buttons bound to a field: item i stands for value i (Values, or the item's
/// own text when no values are given). The button whose value equals the field's text is
/// checked; none when the value is not among them. Choosing a button starts editing the record
/// and writes its value.
///
///     DBRadioGroup grp;               // the audit panel's operation
///     grp.setItems({"Adicionó", "Modificó", "Temporal"});
///     grp.setValues({"A", "M", "T"});
///     grp.setColumns(3);
///     grp.setDataSource(&dtsFrm);
///     grp.setDataField("ACT_ESTA");
class DBRadioGroup : public BoundWidget<QGroupBox>
{
    Q_OBJECT
public:
    explicit DBRadioGroup(QWidget* parent = nullptr);

    QStringList items() const { return m_items; }
    void setItems(const QStringList& items);
    QStringList values() const { return m_values; }
    void setValues(const QStringList& values);
    int columns() const { return m_columns; }
    void setColumns(int columns);
    bool readOnly() const { return m_binding.link().readOnly(); }
    void setReadOnly(bool v) { m_binding.link().setReadOnly(v); }

    /// The checked item, -1 when none.
    int itemIndex() const;
    /// The value of the checked item; empty when none.
    QString value() const;

private:
    void rebuild();
    void showField() override;
    void chosen(int index);
    QString valueOf(int index) const;
    QStringList m_items;
    QStringList m_values;
    int m_columns = 1;
    bool m_showing = false;
    QButtonGroup* m_group;
    QGridLayout* m_layout;
};

} // namespace orv::controls
