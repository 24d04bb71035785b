#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace orv::notes::soap {

/// What a member, a parameter or a result carries on the wire.
enum class Kind
{
    Int32,
    Int64,
    String,
    Bytes,  // base64 text
    Object, // a remotable type (typeName: its class)
    Enum,   // an enumeration (typeName: its wire name), written as the value's name
};

struct MemberDef
{
    QString codeName; // the name in code ("FILE_")
    QString wireName; // the name on the wire ("FILE")
    Kind kind = Kind::String;
    QString typeName;
};

class TRemotable;

/// A remotable class as registered: its class and wire names, the namespace of its members and
/// the members in order.
struct TypeDef
{
    QString className; // "T_SALIDA2"
    QString wireName;  // "T_SALIDA"
    QString nameSpace;
    QString unit; // the unit that declares it
    QList<MemberDef> members;
    std::function<std::unique_ptr<TRemotable>()> create;

    const MemberDef* member(const QString& codeOrWireName) const;
};

struct EnumDef
{
    QString wireName;
    QString nameSpace;
    QStringList values;
};

struct ParamDef
{
    QString name;
    Kind kind = Kind::String;
    QString typeName;
    bool inOut = false;
    bool qualified = false; // written in the data-contract namespace
};

struct OperationDef
{
    QString name;
    QList<ParamDef> params;
    std::optional<ParamDef> result; // named after the operation with "Result" appended
};

/// An invokable interface as registered: document style, its encoding, namespace and SOAP
/// action pattern ("...%operationName%"), and its operations in slot order.
struct InterfaceDef
{
    QString name;
    QString unit;
    QString nameSpace;
    QString soapActionPattern;
    QString encoding = QStringLiteral("utf-8");
    bool documentStyle = true;
    QList<OperationDef> operations;

    const OperationDef* operation(const QString& name) const;
    QString soapAction(const QString& operation) const;
};

/// The registry of remotable types and invokable interfaces, filled once when the library is
/// loaded. `order()` lists what was registered, in order ("interface X", "type Class=Wire",
/// "enum Wire").
class RemotableRegistry final
{
public:
    static RemotableRegistry& instance();

    void registerInterface(InterfaceDef def);
    void registerType(TypeDef def);
    void registerEnum(EnumDef def);

    const InterfaceDef* interfaceDef(const QString& name) const;
    /// The type of a class ("T_SALIDA2"); with `unit`, the one that unit declares.
    const TypeDef* typeByClass(const QString& className, const QString& unit = {}) const;
    const EnumDef* enumDef(const QString& wireName) const;
    const QStringList& order() const { return m_order; }

private:
    QList<InterfaceDef> m_interfaces;
    QList<TypeDef> m_types;
    QList<EnumDef> m_enums;
    QStringList m_order;
};

/// The base of the remotable classes: members are optional on the wire; setting one marks it
/// as specified, and only specified members are written. Nested objects are owned and go with
/// their owner.
class TRemotable
{
public:
    explicit TRemotable(const TypeDef* def) : m_def(def) {}
    virtual ~TRemotable() = default;
    TRemotable(const TRemotable&) = delete;
    TRemotable& operator=(const TRemotable&) = delete;

    const TypeDef& typeDef() const { return *m_def; }
    bool specified(const QString& member) const;
    QVariant value(const QString& member) const;
    void setValue(const QString& member, const QVariant& value);
    TRemotable* object(const QString& member) const;
    void setObject(const QString& member, std::unique_ptr<TRemotable> object);

private:
    const MemberDef& check(const QString& member) const;
    const TypeDef* m_def;
    QHash<QString, QVariant> m_values;
    std::map<QString, std::unique_ptr<TRemotable>> m_objects;
};

/// One argument of a request: a plain value (int, qint64, QString, QByteArray) or an object.
struct Argument
{
    QVariant value;
    const TRemotable* object = nullptr;
};

/// The SOAP 1.1 envelope of a request (document-literal, wrapped in the operation's element in
/// the interface's namespace). Raises orv::Exception for an unknown operation or a wrong count
/// of arguments.
QByteArray writeRequest(const InterfaceDef& itf, const QString& operation,
                        const QList<Argument>& args);

/// What a response carries: the result (a plain value, or an object) and the filled in-out
/// argument.
struct Answer
{
    QVariant value;
    std::unique_ptr<TRemotable> object;
    std::unique_ptr<TRemotable> inOut;
};

/// Reads the response envelope of an operation. A SOAP fault raises orv::Exception with its
/// fault string; malformed XML or a missing response element raises orv::Exception too.
Answer readResponse(const InterfaceDef& itf, const QString& operation, const QByteArray& xml);

} // namespace orv::notes::soap
