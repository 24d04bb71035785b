/*
 * Turns registered descriptions into SOAP requests and answers back into objects, with no code
 * specific to an operation. writeRequest walks an operation's parameters and the objects in them,
 * collecting namespaces as it goes; readResponse checks the envelope, turns a fault into an
 * exception and builds the returned objects through the factories in RemotableRegistry. TRemotable
 * holds the member values in between and checks each name against its type definition. Types must
 * therefore be registered before their objects are created, written or read.
 */
#include "notes/soap/Remotable.h"

#include "platform/Exceptions.h"

#include <QXmlStreamReader>

namespace orv::notes::soap {

namespace {

// Used both to write the envelope and to recognize Envelope, Body and Fault in an answer; an
// envelope in another namespace is refused.
const QString kSoapEnv = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

QString escape(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        // Element text would not need this, but namespace names are escaped here too and stand
        // inside quoted attributes.
        case '"':
            out += QLatin1String("&quot;");
            break;
        // An XML parser turns a bare carriage return into a line feed, so only a character
        // reference brings it through unchanged.
        case '\r':
            out += QLatin1String("&#13;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Prefixes of the namespaces of one envelope, in the order they are first used.
struct Prefijos
{
    QStringList espacios;
    // Returns the prefix of a namespace, adding it to the list when new. The first namespace asked
    // for is ns1, the next new one ns2, and asking for the first again gives ns1. The position in
    // the list is the number, so entries must not be removed or reordered.
    QString de(const QString& ns)
    {
        qsizetype i = espacios.indexOf(ns);
        if (i < 0) {
            espacios << ns;
            i = espacios.size() - 1;
        }
        return QStringLiteral("ns%1").arg(i + 1);
    }
};

QString texto(Kind kind, const QVariant& v, const QString& typeName)
{
    switch (kind) {
    case Kind::Int32:
        return QString::number(v.toInt());
    case Kind::Int64:
        return QString::number(v.toLongLong());
    case Kind::Bytes:
        return QString::fromLatin1(v.toByteArray().toBase64());
    case Kind::Enum:
        // A number is taken as an index into the registered names. If the enumeration is unknown
        // or the number out of range, the number itself is written; a value already held as text
        // passes through.
        if (v.typeId() == QMetaType::Int) {
            const EnumDef* e = RemotableRegistry::instance().enumDef(typeName);
            if (e && v.toInt() >= 0 && v.toInt() < e->values.size())
                return e->values.at(v.toInt());
        }
        return v.toString();
    default:
        return v.toString();
    }
}

// Writes the set members in the order of the type definition, not the order in which they were
// set, and leaves unset ones out. A member's tag takes the namespace of the type that contains it:
// inside an ObjectFileSOAP, InfoFile has the service prefix, while the members of InfoFile itself
// have the data-contract prefix.
void escribirObjeto(QString& out, const TRemotable& obj, Prefijos& p)
{
    const TypeDef& t = obj.typeDef();
    const QString prefijo = p.de(t.nameSpace);
    for (const MemberDef& m : t.members) {
        if (!obj.specified(m.codeName))
            continue;
        const QString etiqueta = prefijo + QLatin1Char(':') + m.wireName;
        out += QLatin1Char('<') + etiqueta + QLatin1Char('>');
        if (m.kind == Kind::Object) {
            if (const TRemotable* hijo = obj.object(m.codeName))
                escribirObjeto(out, *hijo, p);
        } else {
            out += escape(texto(m.kind, obj.value(m.codeName), m.typeName));
        }
        out += QStringLiteral("</") + etiqueta + QLatin1Char('>');
    }
}

// Text that is not a valid number becomes 0 without an error. Enumerations stay as their wire
// text.
QVariant leerValor(Kind kind, const QString& s)
{
    switch (kind) {
    case Kind::Int32:
        return s.trimmed().toInt();
    case Kind::Int64:
        return s.trimmed().toLongLong();
    case Kind::Bytes:
        return QByteArray::fromBase64(s.trimmed().toLatin1());
    default:
        return s;
    }
}

// Creates an object of the class, preferring the one registered by the given unit. An unknown
// class or a missing factory is an exception, so the result is not null for a working factory.
std::unique_ptr<TRemotable> crear(const QString& className, const QString& unit)
{
    const TypeDef* t = RemotableRegistry::instance().typeByClass(className, unit);
    if (!t || !t->create)
        throw Exception(QStringLiteral("Tipo remoto no registrado: %1").arg(className));
    return t->create();
}

// Reads the members of the element the reader is in into the object, up to its end.
void leerObjeto(QXmlStreamReader& r, TRemotable& obj)
{
    const TypeDef& t = obj.typeDef();
    while (r.readNextStartElement()) {
        // Only the local name is compared, so the prefix and namespace of a member play no part.
        const MemberDef* m = t.member(r.name().toString());
        if (!m) {
            // An unknown member is passed over with all its content. Without this the loop would
            // step into its children and then take its end tag for the end of the object.
            r.skipCurrentElement();
            continue;
        }
        if (m->kind == Kind::Object) {
            auto hijo = crear(m->typeName, t.unit);
            // The nested call stops at the end tag of the child, which leaves the reader ready for
            // the next sibling. If a member is repeated, the last one replaces the earlier.
            leerObjeto(r, *hijo);
            obj.setObject(m->codeName, std::move(hijo));
        } else {
            obj.setValue(m->codeName, leerValor(m->kind, r.readElementText()));
        }
    }
}

} // namespace

// Accepts the name in code or on the wire, so "FILE_" and "FILE" find the same member. The pointer
// leads into this definition's own list.
const MemberDef* TypeDef::member(const QString& name) const
{
    for (const MemberDef& m : members)
        if (m.codeName == name || m.wireName == name)
            return &m;
    return nullptr;
}

const OperationDef* InterfaceDef::operation(const QString& n) const
{
    for (const OperationDef& o : operations)
        if (o.name == n)
            return &o;
    return nullptr;
}

QString InterfaceDef::soapAction(const QString& op) const
{
    // Works on a copy, so the pattern keeps its placeholder: for DeleteFileByKey the last part of
    // the action becomes "/DeleteFileByKey".
    QString a = soapActionPattern;
    return a.replace(QStringLiteral("%operationName%"), op);
}

RemotableRegistry& RemotableRegistry::instance()
{
    // Built on first use, which lets registration run during static initialization.
    static RemotableRegistry registry;
    return registry;
}

void RemotableRegistry::registerInterface(InterfaceDef def)
{
    m_order << QStringLiteral("interface ") + def.name;
    m_interfaces.push_back(std::move(def));
}

void RemotableRegistry::registerType(TypeDef def)
{
    // The log keeps the sequence across interfaces, types and enumerations, for example "type
    // T_SALIDA2=T_SALIDA".
    m_order << QStringLiteral("type %1=%2").arg(def.className, def.wireName);
    m_types.push_back(std::move(def));
}

void RemotableRegistry::registerEnum(EnumDef def)
{
    m_order << QStringLiteral("enum ") + def.wireName;
    m_enums.push_back(std::move(def));
}

const InterfaceDef* RemotableRegistry::interfaceDef(const QString& name) const
{
    for (const InterfaceDef& i : m_interfaces)
        if (i.name == name)
            return &i;
    return nullptr;
}

const TypeDef* RemotableRegistry::typeByClass(const QString& className, const QString& unit) const
{
    // Class names may repeat between units. An exact unit wins, an empty unit takes the first
    // entry, and a unit without that class falls back to the first entry of the name. T_SALIDA
    // asked for with "PMTOMServiceManager" thus skips the integration interface's entry even
    // though it comes first.
    const TypeDef* any = nullptr;
    for (const TypeDef& t : m_types) {
        if (t.className != className)
            continue;
        if (unit.isEmpty() || t.unit == unit)
            return &t;
        if (!any)
            any = &t;
    }
    return any;
}

const EnumDef* RemotableRegistry::enumDef(const QString& wireName) const
{
    for (const EnumDef& e : m_enums)
        if (e.wireName == wireName)
            return &e;
    return nullptr;
}

// The member accessors resolve names here and then store under codeName, so both spellings of a
// member reach the same slot. An unknown name throws instead of creating a stray entry.
const MemberDef& TRemotable::check(const QString& member) const
{
    const MemberDef* m = m_def->member(member);
    if (!m)
        throw Exception(QStringLiteral("%1 no tiene el miembro %2").arg(m_def->className, member));
    return *m;
}

// Tells whether a member was set, not whether it is non-empty: a stored 0 or empty string counts
// and is written out.
bool TRemotable::specified(const QString& member) const
{
    const MemberDef& m = check(member);
    return m.kind == Kind::Object ? m_objects.count(m.codeName) > 0 : m_values.contains(m.codeName);
}

QVariant TRemotable::value(const QString& member) const
{
    return m_values.value(check(member).codeName);
}

void TRemotable::setValue(const QString& member, const QVariant& value)
{
    const MemberDef& m = check(member);
    if (m.kind == Kind::Object)
        throw Exception(QStringLiteral("%1.%2 es un objeto").arg(m_def->className, member));
    m_values.insert(m.codeName, value);
}

// The object keeps ownership; the result is null when the member is not set and is valid only
// until it is replaced or removed.
TRemotable* TRemotable::object(const QString& member) const
{
    const auto it = m_objects.find(check(member).codeName);
    return it == m_objects.end() ? nullptr : it->second.get();
}

void TRemotable::setObject(const QString& member, std::unique_ptr<TRemotable> object)
{
    const MemberDef& m = check(member);
    if (m.kind != Kind::Object)
        throw Exception(QStringLiteral("%1.%2 no es un objeto").arg(m_def->className, member));
    // Takes ownership and destroys any earlier child. A null object removes the entry, so the
    // member no longer counts as set and is left out of the envelope.
    if (object)
        m_objects[m.codeName] = std::move(object);
    else
        m_objects.erase(m.codeName);
}

QByteArray writeRequest(const InterfaceDef& itf, const QString& operation,
                        const QList<Argument>& args)
{
    const OperationDef* op = itf.operation(operation);
    if (!op)
        throw Exception(QStringLiteral("%1 no tiene la operación %2").arg(itf.name, operation));
    if (args.size() != op->params.size())
        throw Exception(
            QStringLiteral("%1 espera %2 argumentos").arg(operation).arg(op->params.size()));
    // The body is built before the envelope's opening tag, because the namespaces to declare there
    // are known only once all the objects have been written. The interface's own namespace is
    // asked for first and so is ns1.
    Prefijos p;
    const QString ns = p.de(itf.nameSpace);
    QString cuerpo = QLatin1Char('<') + ns + QLatin1Char(':') + op->name + QLatin1Char('>');
    for (int i = 0; i < args.size(); ++i) {
        const ParamDef& d = op->params.at(i);
        const Argument& a = args.at(i);
        QString etiqueta = d.name;
        // A qualified object takes the namespace of its type: a T_KEY_FILE argument goes out as
        // ns2:P_KEY_FILE when ns1 is the service. An unqualified parameter has no prefix at all.
        if (d.qualified) {
            const TypeDef* t = d.kind == Kind::Object
                                   ? RemotableRegistry::instance().typeByClass(d.typeName)
                                   : nullptr;
            etiqueta = p.de(t ? t->nameSpace : itf.nameSpace) + QLatin1Char(':') + d.name;
        }
        cuerpo += QLatin1Char('<') + etiqueta + QLatin1Char('>');
        // A missing object still leaves an empty element, so the parameter itself is not dropped.
        if (d.kind == Kind::Object) {
            if (a.object)
                escribirObjeto(cuerpo, *a.object, p);
        } else {
            cuerpo += escape(texto(d.kind, a.value, d.typeName));
        }
        cuerpo += QStringLiteral("</") + etiqueta + QLatin1Char('>');
    }
    cuerpo += QStringLiteral("</") + ns + QLatin1Char(':') + op->name + QLatin1Char('>');

    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(itf.encoding) +
                  QStringLiteral("<soap:Envelope xmlns:soap=\"") + kSoapEnv + QLatin1Char('"');
    // Numbers from 1 in list order, matching the prefixes that Prefijos gave out.
    for (int i = 0; i < p.espacios.size(); ++i)
        out += QStringLiteral(" xmlns:ns%1=\"%2\"").arg(i + 1).arg(escape(p.espacios.at(i)));
    out += QStringLiteral("><soap:Body>") + cuerpo + QStringLiteral("</soap:Body></soap:Envelope>");
    return out.toUtf8();
}

Answer readResponse(const InterfaceDef& itf, const QString& operation, const QByteArray& xml)
{
    const OperationDef* op = itf.operation(operation);
    if (!op)
        throw Exception(QStringLiteral("%1 no tiene la operación %2").arg(itf.name, operation));
    QXmlStreamReader r(xml);
    auto fallo = [&](const QString& que) {
        throw Exception(QStringLiteral("Respuesta de %1 no válida: %2").arg(operation, que));
    };
    if (!r.readNextStartElement() || r.name() != u"Envelope" || r.namespaceUri() != kSoapEnv)
        fallo(QStringLiteral("no es un sobre SOAP"));
    bool cuerpo = false;
    // Passes over anything before Body, such as a Header. The break leaves the reader inside Body,
    // so the next start element is its first child.
    while (r.readNextStartElement()) {
        if (r.name() == u"Body" && r.namespaceUri() == kSoapEnv) {
            cuerpo = true;
            break;
        }
        r.skipCurrentElement();
    }
    if (!cuerpo || !r.readNextStartElement())
        fallo(QStringLiteral("sin cuerpo"));
    // A fault must be recognized before the response name is checked, or the service's own message
    // would be lost behind a complaint about an unexpected element.
    if (r.name() == u"Fault" && r.namespaceUri() == kSoapEnv) {
        QString mensaje;
        while (r.readNextStartElement()) {
            if (r.name() == u"faultstring")
                mensaje = r.readElementText();
            else
                r.skipCurrentElement();
        }
        throw Exception(mensaje.isEmpty() ? QStringLiteral("Error del servicio") : mensaje);
    }
    if (r.name() != QString(op->name + QStringLiteral("Response")))
        fallo(QStringLiteral("se esperaba %1Response").arg(op->name));

    Answer a;
    const ParamDef* inOut = nullptr;
    for (const ParamDef& d : op->params)
        if (d.inOut)
            inOut = &d;
    const QString resultado = op->name + QStringLiteral("Result");
    while (r.readNextStartElement()) {
        if (op->result && r.name() == resultado) {
            if (op->result->kind == Kind::Object) {
                // The interface's unit picks its own class where two units register the same name,
                // as with T_SALIDA.
                a.object = crear(op->result->typeName, itf.unit);
                leerObjeto(r, *a.object);
            } else {
                a.value = leerValor(op->result->kind, r.readElementText());
            }
        } else if (inOut && r.name() == inOut->name) {
            a.inOut = crear(inOut->typeName, itf.unit);
            leerObjeto(r, *a.inOut);
        } else {
            r.skipCurrentElement();
        }
    }
    // The reading loops end in the same way on a parse error as at an end tag. Without this test a
    // truncated answer would be returned as if it were complete.
    if (r.hasError())
        fallo(r.errorString());
    return a;
}

} // namespace orv::notes::soap
