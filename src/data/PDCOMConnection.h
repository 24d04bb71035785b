#pragma once

#include "transport/AppServerApi.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <memory>

namespace orv::data {

/// The connection component of a form: identifies the application server (ServerName, or its
/// class identifier ServerGUID, on ComputerName) and opens the transport to it when Connected
/// is set. Every client dataset of the form and every remote method goes through it.
///
/// Which transport a server name selects:
///  - the server program "QBeNives.QBeNivesDmr" (or its class identifier): protocol "DCOM" to
///    ComputerName (host[:port]; blank means this machine, "127.0.0.1");
///  - the bridge "QBeNivesBD.QBeNives" (or its class identifier): protocol "BRIDGE", bound to a
///    database or a daemon by the first call, Set_Appserver(protocol, server).
///
/// A failure to connect is raised as EDatabaseError with the diagnostic text
///     "PDCOM <name>. Non successful connection Server!\r\rComputerName: <computer>\r"
///     "Server Name: <ServerName>\r\rError message:\r<message>"
/// ("ComputerName: LocalMachine" when the computer name is blank). EDatabaseError is what the
/// form's error handler shows as a database error, whatever the transport raised.
///
///     PDCOMConnection cn;
///     cn.setObjectName("DCOMCnction");
///     cn.setServerName("QBeNivesBD.QBeNives");
///     cn.setConnected(true);
///     cn.Set_Appserver("EMBEDDED", "/tmp/demo.sqlite");
///     int rc = cn.ProgramLogin(request, response, error);
///
/// The connection keeps its session: a call that the server refuses because it no longer knows
/// the session (it expired, or the daemon restarted) logs in again with the request of the last
/// successful ProgramLogin, assigns the company again and is sent once more; the credentials
/// stay in memory only. A server that cannot be reached is reported in a Spanish message, its
/// address in the error's details().
///
/// ServerGUIDNet and ServerNameNet describe the bridge server and are kept consistent through
/// a small class registry (known class identifiers and program identifiers).
class PDCOMConnection : public QObject
{
    Q_OBJECT
public:
    explicit PDCOMConnection(QObject* owner = nullptr);
    ~PDCOMConnection() override;

    QString computerName() const { return m_computerName; }
    void setComputerName(const QString& v);
    /// Class identifier of the server in registry format ("{XXXXXXXX-...}"); setting it also
    /// sets ServerName when the registry knows the class.
    QString serverGUID() const;
    void setServerGUID(const QString& v);
    QString serverName() const { return m_serverName; }
    /// Program identifier of the server; setting it also sets ServerGUID from the registry.
    void setServerName(const QString& v);

    bool connected() const { return bool(m_api); }
    /// Opens or closes the transport (see the class comment for the failure text).
    void setConnected(bool on);
    void open() { setConnected(true); }
    void close() { setConnected(false); }

    /// Bridge identity. Read: registry format, or empty when all zero.
    QString serverGUIDNet() const;
    /// Unless loading, disconnects first. Empty zeroes the identifier (the name is kept);
    /// otherwise parses it (EConvertError when malformed) and, when the registry knows a
    /// program identifier for it, stores that as ServerNameNet (unknown: the name is kept).
    void setServerGUIDNet(const QString& v);
    QString serverNameNet() const { return m_serverNameNet; }
    /// Nothing when unchanged; otherwise, unless loading, disconnects; the class identifier
    /// becomes the registry's one for the name (all zero when unknown).
    void setServerNameNet(const QString& v);
    QString publicKeyToken() const { return m_publicKeyToken; }
    void setPublicKeyToken(const QString& v) { m_publicKeyToken = v; }

    /// While loading a stored description, identity assignments do not disconnect.
    void setLoading(bool v) { m_loading = v; }
    bool loading() const { return m_loading; }

    /// The application server of the open connection, for late-bound calls and provider calls.
    /// EDatabaseError "<name>: La conexión no está activa" when closed.
    transport::AppServerApi* appServer() const;
    /// Calls a remote method by name (connects first when needed).
    transport::MethodResult call(const QString& method, const QVariantList& args);

    // The remote methods the module uses, with their by-reference arguments.
    int ProgramLogin(const QVariantList& request, QVariantList& response, QString& error);
    /// Binds the bridge to "EMBEDDED" (a database) or "DCOM" (a daemon). A failure (an unknown
    /// protocol, an unreachable server) closes the connection and raises the diagnostic text.
    void Set_Appserver(const QString& protocol, const QString& server);
    void AsignaEmpresa(int company);
    QDateTime BuscarFechaServidor();
    void ActualizarSalidas(const QString& program);
    int Generic(const QVariantList& input, QVariant& output);
    int EjecutarSQL(const QVariantList& input, QVariant& output, QString& error);

    /// The class registry: program identifier of a class (empty when unknown) and back (null
    /// when unknown). Case-insensitive on names.
    static QString progIdFromClassId(const QUuid& classId);
    static QUuid classIdFromProgId(const QString& progId);

    /// The identifiers of the module's servers.
    static const QString kServerProgId;  // "QBeNives.QBeNivesDmr"
    static const QString kServerClassId; // "{EA049BEA-E7C7-4D77-BE10-0CF0B04C030B}"
    static const QString kBridgeProgId;  // "QBeNivesBD.QBeNives"
    static const QString kBridgeClassId; // "{608D8653-DA61-43FE-98A4-C28273CA04FC}"

    /// How many calls the server has answered through this component (refusals included;
    /// transport failures not), over every connection it opened: a number that moved tells
    /// that the server was reached since it was last read.
    quint64 answeredCalls() const;

    /// The diagnostic text of a failed connection.
    QString failureText(const QString& message) const;

private:
    QString m_computerName;
    QUuid m_serverGUID;
    QString m_serverName;
    QUuid m_serverGUIDNet;
    QString m_serverNameNet;
    QString m_publicKeyToken;
    bool m_loading = false;
    quint64 m_answeredBefore = 0; // by the connections closed earlier
    std::unique_ptr<transport::AppServerApi> m_api;
};

} // namespace orv::data
