/*
 * Finds and adds parameters by a linear, case-blind search of one list, and converts that list to
 * the form the transport takes.
 */
#include "data/Params.h"

#include "platform/Exceptions.h"

namespace orv::data {

Param& Params::add(const QString& name, transport::FieldType type)
{
    if (Param* p = find(name)) {
        // Adding a known name keeps its value, and Unknown does not erase a type set earlier.
        if (type != transport::FieldType::Unknown)
            p->setDataType(type);
        return *p;
    }
    m_items.append(Param(name, type));
    // The reference points into the list, so a later add() may invalidate it.
    return m_items.last();
}

Param* Params::find(const QString& name)
{
    for (Param& p : m_items)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const Param* Params::find(const QString& name) const
{
    return const_cast<Params*>(this)->find(name);
}

Param& Params::byName(const QString& name)
{
    if (Param* p = find(name))
        return *p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

transport::ParamList Params::toTransport() const
{
    transport::ParamList out;
    for (const Param& p : m_items) {
        transport::Param tp;
        tp.name = p.name();
        tp.type = p.dataType();
        tp.value = p.value();
        // Nulls and untyped values go out unconverted.
        if (!tp.value.isNull() && tp.type != transport::FieldType::Unknown)
            tp.value = transport::coerceValue(tp.value, tp.type);
        out.append(tp);
    }
    return out;
}

} // namespace orv::data
