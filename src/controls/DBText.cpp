#include "controls/DBText.h"

#include "data/DataSource.h"
#include "data/Field.h"

namespace orv::controls {

DBText::DBText(QWidget* parent) : QLabel(parent), m_link(std::make_unique<data::FieldDataLink>())
{
    m_link->setOnDataChange([this] { showField(); });
    m_link->setOnActiveChange([this] { showField(); });
}

DBText::~DBText()
{
    m_link->setDataSource(nullptr);
}

data::DataSource* DBText::dataSource() const
{
    return m_link->dataSource();
}

void DBText::setDataSource(data::DataSource* source)
{
    m_link->setDataSource(source);
    showField();
}

QString DBText::dataField() const
{
    return m_link->fieldName();
}

void DBText::setDataField(const QString& name)
{
    m_link->setFieldName(name);
    showField();
}

data::Field* DBText::field() const
{
    return m_link->field();
}

void DBText::showField()
{
    setText(field() ? field()->displayText() : QString());
}

} // namespace orv::controls
