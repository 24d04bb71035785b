/*
 * Shows a field's value as one checked radio button and writes the value of a clicked one. The
 * button group's ids are the item indexes, which ties the buttons, m_items and m_values together.
 * Changing items or columns rebuilds the buttons, while changing values only looks for the match
 * again.
 */
#include "controls/DBRadioGroup.h"

#include "data/Field.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace orv::controls {

DBRadioGroup::DBRadioGroup(QWidget* parent)
    : BoundWidget(parent), m_group(new QButtonGroup(this)), m_layout(new QGridLayout(this))
{
    m_layout->setContentsMargins(6, 2, 6, 2);
    m_layout->setVerticalSpacing(0);
    // idClicked comes from user clicks, not from setChecked().
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { chosen(id); });
}

void DBRadioGroup::setItems(const QStringList& items)
{
    m_items = items;
    rebuild();
}

void DBRadioGroup::setValues(const QStringList& values)
{
    m_values = values;
    showField();
}

void DBRadioGroup::setColumns(int columns)
{
    // At least one column, because rebuild() divides by this number.
    m_columns = std::max(1, columns);
    rebuild();
}

void DBRadioGroup::rebuild()
{
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    for (int i = 0; i < m_items.size(); ++i) {
        auto* b = new QRadioButton(m_items.at(i), this);
        // Uses the group's object name as it is now, so set that before the items; otherwise the
        // buttons are named "_0", "_1".
        b->setObjectName(QStringLiteral("%1_%2").arg(objectName()).arg(i));
        m_group->addButton(b, i);
        // Fills column by column, with the row count rounded up: 5 items in 2 columns give 3 rows,
        // so items 0 to 2 go left and 3 to 4 right.
        m_layout->addWidget(b, i % ((int(m_items.size()) + m_columns - 1) / m_columns),
                            i / ((int(m_items.size()) + m_columns - 1) / m_columns));
    }
    showField();
}

QString DBRadioGroup::valueOf(int index) const
{
    if (index < 0)
        return {};
    if (index < m_values.size())
        return m_values.at(index);
    // Items beyond the end of the values list stand for their own text.
    return index < m_items.size() ? m_items.at(index) : QString();
}

int DBRadioGroup::itemIndex() const
{
    return m_group->checkedId();
}

QString DBRadioGroup::value() const
{
    return valueOf(itemIndex());
}

void DBRadioGroup::showField()
{
    const QString text = field() ? field()->text() : QString();
    int found = -1;
    // An empty field text matches nothing, even an item whose value is empty.
    for (int i = 0; i < m_items.size() && !text.isEmpty(); ++i)
        if (valueOf(i) == text) {
            found = i;
            break;
        }
    m_showing = true;
    if (found >= 0) {
        m_group->button(found)->setChecked(true);
    } else if (QAbstractButton* checked = m_group->checkedButton()) {
        // No item has the value: none is checked.
        m_group->setExclusive(false);
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted around this call.
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
    m_showing = false;
}

void DBRadioGroup::chosen(int index)
{
    if (!m_showing)
        m_binding.write([&](data::Field& f) { f.setText(valueOf(index)); });
}

} // namespace orv::controls
