/*
 * Resolves a configured server name or class identifier to a transport, holds the open session,
 * and forwards remote methods to it by name. The identity setters keep names and identifiers
 * paired through a two-entry registry, and close the connection before changing them unless a
 * stored description is loading. Connecting picks the protocol from the identifier and wraps the
 * transport in a SessionKeeper; the remote methods then go through call, which connects on demand.
 * For the bridge, Set_Appserver must come before the other remote calls. The count of answered
 * calls is carried over whenever a connection is dropped.
 */
#include "data/PDCOMConnection.h"

#include "data/detail/SessionKeeper.h"
#include "platform/Exceptions.h"
#include "transport/Unassigned.h"

namespace orv::data {

const QString PDCOMConnection::kServerProgId = QStringLiteral("QBeNives.QBeNivesDmr");
const QString PDCOMConnection::kServerClassId =
    QStringLiteral("{EA049BEA-E7C7-4D77-BE10-0CF0B04C030B}");
const QString PDCOMConnection::kBridgeProgId = QStringLiteral("QBeNivesBD.QBeNives");
const QString PDCOMConnection::kBridgeClassId =
    QStringLiteral("{608D8653-DA61-43FE-98A4-C28273CA04FC}");

namespace {

struct RegistryEntry
{
    QUuid classId;
    QString progId;
};

// The classes this system knows: the application server and the bridge server.
const QList<RegistryEntry>& registry()
{
    static const QList<RegistryEntry> entries{
        {QUuid(PDCOMConnection::kServerClassId), PDCOMConnection::kServerProgId},
        {QUuid(PDCOMConnection::kBridgeClassId), PDCOMConnection::kBridgeProgId},
    };
    return entries;
}

QString guidText(const QUuid& id)
{
    // A null identifier reads as empty text; others are upper-cased because QUuid writes
    // lower-case digits.
    return id.isNull() ? QString() : id.toString(QUuid::WithBraces).toUpper();
}

QUuid parseGuid(const QString& text)
{
    const QUuid id(text.trimmed());
    // QUuid turns malformed text into a null identifier, so a null result is an error unless the
    // text spells out the null identifier itself.
    if (id.isNull() && text.trimmed() != QLatin1String("{00000000-0000-0000-0000-000000000000}"))
        throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(text));
    return id;
}

} // namespace

QString PDCOMConnection::progIdFromClassId(const QUuid& classId)
{
    for (const RegistryEntry& e : registry())
        if (e.classId == classId)
            return e.progId;
    return {};
}

QUuid PDCOMConnection::classIdFromProgId(const QString& progId)
{
    // Surrounding blanks and case are ignored, so " qbenives.qbenivesdmr " still finds the
    // application server.
    for (const RegistryEntry& e : registry())
        if (e.progId.compare(progId.trimmed(), Qt::CaseInsensitive) == 0)
            return e.classId;
    return {};
}

PDCOMConnection::PDCOMConnection(QObject* owner) : QObject(owner) {}
PDCOMConnection::~PDCOMConnection() = default;

void PDCOMConnection::setComputerName(const QString& v)
{
    if (v == m_computerName)
        return;
    if (!m_loading)
        close();
    m_computerName = v;
}

QString PDCOMConnection::serverGUID() const
{
    return guidText(m_serverGUID);
}

void PDCOMConnection::setServerGUID(const QString& v)
{
    // Parsed before the disconnect, so malformed text raises EConvertError with the connection and
    // the stored identity untouched.
    const QUuid id = v.trimmed().isEmpty() ? QUuid() : parseGuid(v);
    if (!m_loading)
        close();
    m_serverGUID = id;
    // An unknown class keeps the old name, yet setConnected goes by the identifier whenever it is
    // not null.
    const QString prog = progIdFromClassId(id);
    if (!prog.isEmpty())
        m_serverName = prog;
}

void PDCOMConnection::setServerName(const QString& v)
{
    if (v == m_serverName)
        return;
    if (!m_loading)
        close();
    m_serverName = v;
    // An unknown name yields a null identifier, which makes setConnected look the name up again
    // and report the class as not registered.
    m_serverGUID = classIdFromProgId(v);
}

QString PDCOMConnection::serverGUIDNet() const
{
    return guidText(m_serverGUIDNet);
}

void PDCOMConnection::setServerGUIDNet(const QString& v)
{
    // Here the disconnect precedes the parse: malformed text raises with the connection already
    // closed and the previous bridge identity kept.
    if (!m_loading)
        close();
    if (v.trimmed().isEmpty()) {
        m_serverGUIDNet = QUuid();
        return;
    }
    const QUuid id = parseGuid(v);
    m_serverGUIDNet = id;
    const QString prog = progIdFromClassId(id);
    if (!prog.isEmpty())
        m_serverNameNet = prog;
}

void PDCOMConnection::setServerNameNet(const QString& v)
{
    if (v == m_serverNameNet)
        return;
    if (!m_loading)
        close();
    m_serverGUIDNet = classIdFromProgId(v);
    m_serverNameNet = v;
}

QString PDCOMConnection::failureText(const QString& message) const
{
    const QString cr = QStringLiteral("\r");
    const QString computer = m_computerName.trimmed().isEmpty()
                                 ? QStringLiteral("ComputerName: LocalMachine")
                                 : QStringLiteral("ComputerName: ") + m_computerName;
    return QStringLiteral("PDCOM ") + objectName() +
           QStringLiteral(". Non successful connection Server!") + cr + cr + computer + cr +
           QStringLiteral("Server Name: ") + m_serverName + cr + cr +
           QStringLiteral("Error message:") + cr + message;
}

void PDCOMConnection::setConnected(bool on)
{
    if (on == connected())
        return;
    if (!on) {
        // The total must be taken before the reset, since the keeper holds its own count. With 5
        // from earlier connections and 3 from this one, 8 is stored and the sum stays 8 once the
        // keeper is gone.
        m_answeredBefore = answeredCalls();
        m_api.reset();
        return;
    }
    try {
        QString protocol, server;
        // The identifier wins over the name, which is looked up only when the identifier is null.
        const QUuid id = m_serverGUID.isNull() ? classIdFromProgId(m_serverName) : m_serverGUID;
        if (id == QUuid(kServerClassId)) {
            protocol = QStringLiteral("DCOM");
            server = m_computerName.trimmed().isEmpty() ? QStringLiteral("127.0.0.1")
                                                        : m_computerName.trimmed();
        } else if (id == QUuid(kBridgeClassId)) {
            // The server stays empty here, because the bridge gets its target later through
            // Set_Appserver.
            protocol = QStringLiteral("BRIDGE");
        } else if (m_serverName.trimmed().isEmpty() && m_serverGUID.isNull()) {
            throw EDatabaseError(
                QStringLiteral("No se puede conectar: falta un ServerName o ServerGUID válido"));
        } else {
            throw EDatabaseError(
                QStringLiteral("Clase no registrada: %1")
                    .arg(m_serverName.isEmpty() ? guidText(m_serverGUID) : m_serverName));
        }
        m_api = std::make_unique<detail::SessionKeeper>(transport::connect(protocol, server));
    } catch (const Exception& e) {
        // The failure text takes in the computer and server names, and the caller sees
        // EDatabaseError whatever kind of Exception was raised inside.
        m_api.reset();
        throw EDatabaseError(failureText(e.message()));
    }
}

quint64 PDCOMConnection::answeredCalls() const
{
    // With no connection the cast of a null pointer gives null, and the total of earlier
    // connections is returned alone.
    const auto* keeper = dynamic_cast<const detail::SessionKeeper*>(m_api.get());
    return m_answeredBefore + (keeper ? keeper->answered() : 0);
}

transport::AppServerApi* PDCOMConnection::appServer() const
{
    // Unlike call, this does not connect on demand; the pointer belongs to the connection and dies
    // when it closes.
    if (!m_api)
        throw EDatabaseError(QStringLiteral("%1: La conexión no está activa").arg(objectName()));
    return m_api.get();
}

transport::MethodResult PDCOMConnection::call(const QString& method, const QVariantList& args)
{
    // A failed open throws, so the session pointer is set when the next line uses it.
    if (!m_api)
        open();
    return m_api->call(method, args);
}

int PDCOMConnection::ProgramLogin(const QVariantList& request, QVariantList& response,
                                  QString& error)
{
    const transport::MethodResult r =
        call(QStringLiteral("ProgramLogin"),
             {QVariant(request), transport::unassigned(), QVariant(QString())});
    // By-reference arguments come back at the positions they were sent in: 0 is the request, 1 the
    // response, 2 the error text. A missing position gives an empty list or string instead of
    // failing.
    response = r.args.value(1).toList();
    error = r.args.value(2).toString();
    return r.result.toInt();
}

void PDCOMConnection::Set_Appserver(const QString& protocol, const QString& server)
{
    // Binding the bridge is the second half of connecting: a failure is a failed connection,
    // reported with the same diagnostic, and leaves the connection closed.
    try {
        call(QStringLiteral("Set_Appserver"), {protocol, server});
    } catch (const EAbort&) {
        // An abort passes through unchanged and leaves the connection open, unlike the failures
        // handled below.
        throw;
    } catch (const Exception& e) {
        // Saves the count before dropping the session, as setConnected does on closing.
        m_answeredBefore = answeredCalls();
        m_api.reset();
        throw EDatabaseError(failureText(e.message()));
    }
}

void PDCOMConnection::AsignaEmpresa(int company)
{
    // The method takes one argument that is itself a list. Without the QVariant around it, the
    // inner list could be taken as the argument list, sending the bare number.
    call(QStringLiteral("AsignaEmpresa"), {QVariant(QVariantList{company})});
}

QDateTime PDCOMConnection::BuscarFechaServidor()
{
    // A result that does not convert to a date gives an invalid QDateTime, not an exception.
    return call(QStringLiteral("BuscarFechaServidor"), {}).result.toDateTime();
}

void PDCOMConnection::ActualizarSalidas(const QString& program)
{
    call(QStringLiteral("ActualizarSalidas"), {program});
}

int PDCOMConnection::Generic(const QVariantList& input, QVariant& output)
{
    const transport::MethodResult r =
        call(QStringLiteral("Generic"), {QVariant(input), transport::unassigned()});
    // Handed over unconverted, so the caller must check its type; it is an invalid QVariant when
    // the reply has no second argument.
    output = r.args.value(1);
    return r.result.toInt();
}

int PDCOMConnection::EjecutarSQL(const QVariantList& input, QVariant& output, QString& error)
{
    const transport::MethodResult r =
        call(QStringLiteral("EjecutarSQL"), {QVariant(input), transport::unassigned(), QString()});
    output = r.args.value(1);
    error = r.args.value(2).toString();
    return r.result.toInt();
}

} // namespace orv::data
