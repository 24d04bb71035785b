#pragma once

#include "transport/DataPacket.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace orv::data {

/// A statement parameter of a dataset (`:PSM_COD_EMPR`).
class Param
{
public:
    Param(QString name, transport::FieldType type = transport::FieldType::Unknown)
        : m_name(std::move(name)), m_type(type)
    {}
    const QString& name() const { return m_name; }
    transport::FieldType dataType() const { return m_type; }
    void setDataType(transport::FieldType t) { m_type = t; }
    QVariant value() const { return m_value; }
    void setValue(const QVariant& v) { m_value = v; }
    bool isNull() const { return m_value.isNull(); }
    void clear() { m_value = QVariant(); }
    QString asString() const { return m_value.toString(); }
    void setAsString(const QString& v) { m_value = v; }
    qint64 asInteger() const { return m_value.toLongLong(); }
    void setAsInteger(qint64 v) { m_value = v; }
    void setAsSmallInt(int v)
    {
        m_type = transport::FieldType::SmallInt;
        m_value = v;
    }

private:
    QString m_name;
    transport::FieldType m_type;
    QVariant m_value;
};

/// The parameters of a dataset, found by name without regard to case.
class Params
{
public:
    Param& add(const QString& name, transport::FieldType type = transport::FieldType::Unknown);
    Param* find(const QString& name);
    const Param* find(const QString& name) const;
    Param& byName(const QString& name); // throws EDatabaseError "Parameter 'X' not found"
    int count() const { return int(m_items.size()); }
    Param& at(int i) { return m_items[i]; }
    const Param& at(int i) const { return m_items[i]; }
    void clear() { m_items.clear(); }
    /// The parameters as the transport sends them.
    transport::ParamList toTransport() const;

private:
    QList<Param> m_items;
};

} // namespace orv::data
