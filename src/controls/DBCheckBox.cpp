#include "controls/DBCheckBox.h"

#include "data/DataSource.h"
#include "data/Dataset.h"
#include "data/Field.h"
#include "platform/Application.h"

namespace orv::controls {

DBCheckBox::DBCheckBox(QWidget* parent)
    : QCheckBox(parent), m_link(std::make_unique<data::FieldDataLink>())
{
    setTristate(false);
    m_link->setOnDataChange([this] { showField(); });
    m_link->setOnActiveChange([this] { showField(); });
    showField();
}

DBCheckBox::~DBCheckBox()
{
    m_link->setDataSource(nullptr);
}

data::DataSource* DBCheckBox::dataSource() const
{
    return m_link->dataSource();
}

void DBCheckBox::setDataSource(data::DataSource* source)
{
    m_link->setDataSource(source);
    showField();
}

QString DBCheckBox::dataField() const
{
    return m_link->fieldName();
}

void DBCheckBox::setDataField(const QString& name)
{
    m_link->setFieldName(name);
    showField();
}

data::Field* DBCheckBox::field() const
{
    return m_link->field();
}

void DBCheckBox::setValueChecked(const QString& v)
{
    m_valueChecked = v;
    showField();
}

void DBCheckBox::setValueUnchecked(const QString& v)
{
    m_valueUnchecked = v;
    showField();
}

void DBCheckBox::showField()
{
    data::Field* f = field();
    Qt::CheckState st = Qt::Unchecked;
    if (f && !f->isNull()) {
        if (f->dataType() == transport::FieldType::Boolean)
            st = f->asBoolean() ? Qt::Checked : Qt::Unchecked;
        else if (f->text().compare(m_valueChecked, Qt::CaseInsensitive) == 0)
            st = Qt::Checked;
        else if (f->text().compare(m_valueUnchecked, Qt::CaseInsensitive) == 0)
            st = Qt::Unchecked;
        else
            st = Qt::PartiallyChecked;
    } else if (f) {
        st = Qt::PartiallyChecked;
    }
    setCheckState(st);
}

void DBCheckBox::nextCheckState()
{
    data::Field* f = field();
    if (!f) {
        QCheckBox::nextCheckState();
        return;
    }
    const bool check = checkState() != Qt::Checked;
    platform::Application::instance().guard([&] {
        if (!m_link->canModify() || !m_link->edit())
            return;
        if (f->dataType() == transport::FieldType::Boolean)
            f->setAsBoolean(check);
        else
            f->setText(check ? m_valueChecked : m_valueUnchecked);
    });
    showField();
}

} // namespace orv::controls
