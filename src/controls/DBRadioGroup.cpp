#include "controls/DBRadioGroup.h"

#include "data/DataSource.h"
#include "data/Dataset.h"
#include "data/Field.h"
#include "platform/Application.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace orv::controls {

DBRadioGroup::DBRadioGroup(QWidget* parent)
    : QGroupBox(parent), m_link(std::make_unique<data::FieldDataLink>()),
      m_group(new QButtonGroup(this)), m_layout(new QGridLayout(this))
{
    m_layout->setContentsMargins(6, 2, 6, 2);
    m_layout->setVerticalSpacing(0);
    m_link->setOnDataChange([this] { showField(); });
    m_link->setOnActiveChange([this] { showField(); });
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { chosen(id); });
}

DBRadioGroup::~DBRadioGroup()
{
    m_link->setDataSource(nullptr);
}

data::DataSource* DBRadioGroup::dataSource() const
{
    return m_link->dataSource();
}

void DBRadioGroup::setDataSource(data::DataSource* source)
{
    m_link->setDataSource(source);
    showField();
}

QString DBRadioGroup::dataField() const
{
    return m_link->fieldName();
}

void DBRadioGroup::setDataField(const QString& name)
{
    m_link->setFieldName(name);
    showField();
}

data::Field* DBRadioGroup::field() const
{
    return m_link->field();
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
    m_columns = std::max(1, columns);
    rebuild();
}

void DBRadioGroup::setReadOnly(bool v)
{
    m_readOnly = v;
    m_link->setReadOnly(v);
}

void DBRadioGroup::rebuild()
{
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    for (int i = 0; i < m_items.size(); ++i) {
        auto* b = new QRadioButton(m_items.at(i), this);
        b->setObjectName(QStringLiteral("%1_%2").arg(objectName()).arg(i));
        m_group->addButton(b, i);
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
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
    m_showing = false;
}

void DBRadioGroup::chosen(int index)
{
    if (m_showing)
        return;
    data::Field* f = field();
    if (!f)
        return;
    platform::Application::instance().guard([&] {
        if (m_readOnly || !m_link->canModify() || !m_link->edit())
            return;
        f->setText(valueOf(index));
    });
    showField();
}

} // namespace orv::controls
