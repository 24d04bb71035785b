// The dataset's fields and the record buffers behind them: field declarations, values by row and
// of the current record, lookup and calculated values.
#include "data/Dataset.h"

#include "data/detail/DatasetPrivate.h"
#include "platform/Exceptions.h"

namespace orv::data {

using detail::splitNames;
using transport::FieldDesc;

// --- fields ----------------------------------------------------------------------------------

const QList<Field*>& Dataset::fields() const
{
    return d->fields;
}
int Dataset::fieldCount() const
{
    return int(d->fields.size());
}
Field* Dataset::field(int index) const
{
    if (index < 0 || index >= d->fields.size())
        throw EListError(QStringLiteral("Índice de lista fuera de los límites (%1)").arg(index));
    return d->fields[index];
}

Field* Dataset::findField(const QString& name) const
{
    // Names are compared without regard to case. Since addField searches through here, two fields
    // cannot differ in case alone.
    for (Field* f : d->fields)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

Field* Dataset::fieldByName(const QString& name) const
{
    if (Field* f = findField(name))
        return f;
    throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
}

Field* Dataset::addField(const QString& name, FieldType type, int size, FieldKind kind)
{
    if (findField(name))
        throw EDatabaseError(
            QStringLiteral("%1: Nombre de campo duplicado '%2'").arg(objectName(), name));
    // A data field needs a column of the data, so it must be added while the dataset is closed.
    // Calculated and lookup fields have no column and may come later.
    if (active() && kind == FieldKind::Data)
        throw EDatabaseError(QStringLiteral("%1: No se puede agregar el campo '%2' a un "
                                            "conjunto de datos abierto")
                                 .arg(objectName(), name));
    auto* f = new Field(this, name, type, size, kind);
    d->fields.append(f);
    // The lists fields, col, dynamic and calc run in parallel, indexed by field, so each addition
    // must extend all four. A col of -1 means no column is assigned.
    d->col.push_back(-1);
    d->dynamic.push_back(false);
    if (kind == FieldKind::Calculated)
        d->hasCalc = true;
    d->calc.append(QVariant());
    if (active())
        dataEvent(DataEvent::LayoutChange);
    return f;
}

Field* Dataset::addLookupField(const QString& name, const QString& keyFields,
                               Dataset* lookupDataSet, const QString& lookupKeyFields,
                               const QString& lookupResultField, FieldType type, int size)
{
    // A lookup field stores no value; lookupValue works it out from these settings at each read.
    Field* f = addField(name, type, size, FieldKind::Lookup);
    f->setKeyFields(keyFields);
    f->setLookupDataSet(lookupDataSet);
    f->setLookupKeyFields(lookupKeyFields);
    f->setLookupResultField(lookupResultField);
    return f;
}

void Dataset::removeFields()
{
    if (active())
        throw EDatabaseError(QStringLiteral("%1: No se pueden quitar campos de un conjunto de "
                                            "datos abierto")
                                 .arg(objectName()));
    // The fields made by addField are deleted here, so pointers to them kept by callers end with
    // this call.
    for (Field* f : std::as_const(d->fields))
        delete f;
    d->fields.clear();
    d->col.clear();
    d->dynamic.clear();
    d->calc.clear();
    d->hasCalc = false;
}

QList<FieldDesc> Dataset::fieldDescs() const
{
    QList<FieldDesc> out;
    for (const Field* f : d->fields) {
        // Calculated and lookup fields are left out because they exist only on this side and have
        // no column in the data.
        if (f->fieldKind() != FieldKind::Data)
            continue;
        FieldDesc fd;
        fd.name = f->fieldName();
        fd.type = f->dataType();
        fd.size = f->size();
        fd.required = f->required();
        fd.key = f->isKey();
        fd.readOnly = f->readOnly();
        out.append(fd);
    }
    return out;
}

// --- values ----------------------------------------------------------------------------------

QVariant Dataset::valueAt(int row, const Field* field) const
{
    // A closed dataset, a row outside the view or a field of another dataset gives a null value,
    // not an exception.
    if (!active() || row < 0 || row >= int(d->view.size()) || field->dataset() != this)
        return {};
    const int fi = field->index();
    switch (field->fieldKind()) {
    case FieldKind::Data: {
        const int c = d->col[size_t(fi)];
        // The record being edited is read from its buffer, so a grid shows values that are not
        // posted yet.
        if (row == d->cur && d->editing())
            return d->buf[c];
        if (row == d->pendingInsert)
            return {};
        return d->rowValue(d->view[size_t(row)], c);
    }
    case FieldKind::Calculated:
        // The current row's results are kept in calc by calculateCurrent. For another row the
        // handler is run on the spot, which swaps state and buffers for a moment, hence the cast.
        if (row == d->cur)
            return d->calc[fi];
        return const_cast<Dataset*>(this)->calculatedAt(row, fi);
    case FieldKind::Lookup:
        // The keys are read from the same row, so each row looks up its own result.
        return lookupValue(field, [&](const Field* k) { return valueAt(row, k); });
    }
    return {};
}

QString Dataset::displayTextAt(int row, const Field* field) const
{
    return field->formatDisplay(valueAt(row, field));
}

QVariant Dataset::lookupValue(const Field* field,
                              const std::function<QVariant(const Field*)>& keyOf) const
{
    Dataset* ld = field->lookupDataSet();
    if (!ld || !ld->active())
        return {};
    const QStringList keys = splitNames(field->keyFields());
    QVariantList values;
    for (const QString& k : keys) {
        const Field* kf = findField(k);
        if (!kf)
            return {};
        const QVariant v = keyOf(kf);
        // Stops here because findRow lets a null key match a null value, which would give an empty
        // key some unrelated record.
        if (v.isNull())
            return {};
        values.append(v);
    }
    if (values.isEmpty())
        return {};
    // A single key is passed plain and several as a list, the two forms findRow takes.
    return ld->lookup(field->lookupKeyFields(), values.size() == 1 ? values[0] : QVariant(values),
                      field->lookupResultField());
}

QVariant Dataset::currentValue(const Field* field) const
{
    if (!active())
        return {};
    const int fi = field->index();
    switch (field->fieldKind()) {
    case FieldKind::Data: {
        const int c = d->col[size_t(fi)];
        if (c < 0)
            return {};
        // While onCalcFields runs, state no longer tells where the record's values are. A calcRow
        // of 0 or more names the row being calculated; otherwise calcSaved, the state before the
        // handler, chooses between the buffer and the stored row. So with cur 2, a calculation for
        // row 5 reads row 5.
        if (d->state == DataSetState::CalcFields) {
            if (d->calcRow >= 0)
                return d->rowValue(d->view[size_t(d->calcRow)], c);
            if (d->calcSaved == DataSetState::Edit || d->calcSaved == DataSetState::Insert)
                return d->buf[c];
            return d->cur >= 0 ? d->rowValue(d->view[size_t(d->cur)], c) : QVariant();
        }
        if (d->editing())
            return d->buf[c];
        if (d->cur < 0)
            return {};
        return d->rowValue(d->view[size_t(d->cur)], c);
    }
    case FieldKind::Calculated:
        // Inside the handler the values being built are read, so one calculated field can use
        // another that was set before it.
        return d->state == DataSetState::CalcFields ? d->calcBuf[fi] : d->calc[fi];
    case FieldKind::Lookup:
        if (d->state == DataSetState::CalcFields && d->calcRow >= 0)
            return lookupValue(field, [&](const Field* k) { return currentValue(k); });
        return lookupValue(field, [&](const Field* k) { return currentValue(k); });
    }
    return {};
}

QVariant Dataset::currentOldValue(const Field* field) const
{
    // Calculated and lookup fields keep no original, so they answer with their current value, as
    // does a dataset without a current record.
    if (!active() || field->fieldKind() != FieldKind::Data || d->cur < 0)
        return currentValue(field);
    const int c = d->col[size_t(field->index())];
    if (d->cur == d->pendingInsert)
        return currentValue(field);
    const qint32 r = d->view[size_t(d->cur)];
    const QVariantList orig = d->origValues(r);
    // No original is recorded for this row, so the stored value is the old one. It is read past
    // the buffer, and during an edit it is still the value from before.
    if (orig.isEmpty())
        return d->rowValue(r, c);
    return orig[c];
}

void Dataset::setCurrentValue(Field* field, const QVariant& value)
{
    checkActive();
    const int fi = field->index();
    if (field->fieldKind() == FieldKind::Calculated) {
        // Calculated fields can be written only from inside onCalcFields, and the value goes to
        // calcBuf, not to the record.
        if (d->state != DataSetState::CalcFields)
            throw EDatabaseError(
                QStringLiteral("No se puede modificar el campo '%1'").arg(field->displayLabel()));
        d->calcBuf[fi] = transport::coerceValue(value, field->dataType());
        return;
    }
    if (field->fieldKind() == FieldKind::Lookup)
        throw EDatabaseError(
            QStringLiteral("No se puede modificar el campo '%1'").arg(field->displayLabel()));
    if (!d->editing())
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    if (field->readOnly())
        throw EDatabaseError(
            QStringLiteral("No se puede modificar el campo '%1'").arg(field->displayLabel()));
    QVariant v = transport::coerceValue(value, field->dataType());
    // Text longer than the field is cut, not refused: with size 5, "abcdefg" is stored as "abcde".
    // Size 0 sets no limit.
    if (field->size() > 0 &&
        (field->dataType() == FieldType::String || field->dataType() == FieldType::WideString)) {
        const QString s = v.toString();
        if (s.size() > field->size())
            v = s.left(field->size());
    }
    const int c = d->col[size_t(fi)];
    const QVariant old = d->buf[c];
    // The new value goes in before validation so that the handler can read it through the field.
    // If the handler throws, the old value returns and modified is left as it was.
    d->buf[c] = v;
    if (const auto& validate = field->onValidate()) {
        try {
            validate(*field);
        } catch (...) {
            d->buf[c] = old;
            throw;
        }
    }
    d->modified = true;
    // Recalculated before the event, so that controls repainting on it see calculated values that
    // agree with the new one. The event carries the field; a change of the whole record carries 0.
    calculateCurrent();
    dataEvent(DataEvent::RecordChange, reinterpret_cast<qintptr>(field));
    if (const auto& change = field->onChange())
        change(*field);
}

// --- calculated fields -----------------------------------------------------------------------

QVariant Dataset::calculatedAt(int row, int fieldIndex)
{
    if (!m_events.onCalcFields)
        return {};
    const DataSetState saved = d->state;
    const QVariantList savedBuf = d->calcBuf;
    d->calcSaved = saved;
    // Points currentValue at this row while the handler runs; the cursor itself does not move.
    d->calcRow = row;
    d->calcBuf = QVariantList();
    for (int i = 0; i < d->fields.size(); ++i)
        d->calcBuf.append(QVariant());
    d->state = DataSetState::CalcFields;
    QVariant out;
    try {
        m_events.onCalcFields(*this);
        out = d->calcBuf[fieldIndex];
    } catch (...) {
        // A failing handler gives a null cell here, since this runs while a value is being read.
        // In calculateCurrent the exception goes on to the caller.
        d->state = saved;
        d->calcRow = -1;
        d->calcBuf = savedBuf;
        return {};
    }
    d->state = saved;
    d->calcRow = -1;
    d->calcBuf = savedBuf;
    return out;
}

void Dataset::calculateCurrent()
{
    // The state test stops recursion when the handler itself does something that recalculates.
    if (!d->hasCalc || !m_events.onCalcFields || d->state == DataSetState::CalcFields)
        return;
    // Cleared first, so that nulls and not the previous record's results remain if there is no
    // current row or the handler throws.
    for (QVariant& v : d->calc)
        v = QVariant();
    if (d->cur < 0)
        return;
    const DataSetState saved = d->state;
    d->calcSaved = saved;
    // With no row named, currentValue reads the current record: the buffer during an edit, the
    // stored row otherwise.
    d->calcRow = -1;
    d->calcBuf = QVariantList();
    for (int i = 0; i < d->fields.size(); ++i)
        d->calcBuf.append(QVariant());
    d->state = DataSetState::CalcFields;
    try {
        m_events.onCalcFields(*this);
    } catch (...) {
        d->state = saved;
        throw;
    }
    d->state = saved;
    // Results are taken over only once the handler has finished, so a partly filled set is never
    // kept.
    d->calc = d->calcBuf;
}

} // namespace orv::data
