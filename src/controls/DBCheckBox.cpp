/*
 * Maps a field's value to a check state, and a click back to a value. With a field, a click only
 * writes through the binding and leaves the mark to showField(). That method also runs when either
 * compare value is changed, so the mark follows the new setting.
 */
#include "controls/DBCheckBox.h"

#include "data/Field.h"

namespace orv::controls {

DBCheckBox::DBCheckBox(QWidget* parent) : BoundWidget(parent)
{
    setTristate(false);
    showField();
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
        // The checked value is compared first, so it wins if both settings are equal; case is
        // ignored.
        if (f->dataType() == transport::FieldType::Boolean)
            st = f->asBoolean() ? Qt::Checked : Qt::Unchecked;
        else if (f->text().compare(m_valueChecked, Qt::CaseInsensitive) == 0)
            st = Qt::Checked;
        else if (f->text().compare(m_valueUnchecked, Qt::CaseInsensitive) == 0)
            st = Qt::Unchecked;
        else
            st = Qt::PartiallyChecked;
    } else if (f) {
        // A null field shows grey, whereas no field at all shows unchecked.
        st = Qt::PartiallyChecked;
    }
    setCheckState(st);
}

void DBCheckBox::nextCheckState()
{
    if (!field()) {
        QCheckBox::nextCheckState();
        return;
    }
    // A grey box becomes checked on the first click.
    const bool check = checkState() != Qt::Checked;
    m_binding.write([&](data::Field& f) {
        if (f.dataType() == transport::FieldType::Boolean)
            f.setAsBoolean(check);
        else
            f.setText(check ? m_valueChecked : m_valueUnchecked);
    });
}

} // namespace orv::controls
