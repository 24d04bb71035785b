#pragma once

#include "transport/DataPacket.h"

#include <QString>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>

namespace orv::transport {

/// What a client needs of the application server: remote methods called by name, and the
/// provider calls (read records, apply a change log, execute a statement). One object is one
/// connection and holds its session: the session token returned by a successful ProgramLogin
/// is kept inside the object and sent with every later call; the caller never sees it.
///
/// Two implementations exist: the gRPC channel to the daemon (protocol "DCOM") and the
/// in-process bridge (protocol "EMBEDDED"), which runs the server on a database in this
/// process. Both raise the same errors:
///  - EDatabaseError for a statement the server refused (its message is the server's text);
///  - EInvalidOperation for a call refused for want of a session or a right;
///  - ETransportError when the server cannot be reached, the deadline passed or the link broke
///    (outcomeUnknown() set when the request may have been executed). Its message is one of
///    the texts below, in the clerk's words; the address and the transport's own words are in
///    its details().
///
///     auto api = orv::transport::connect("DCOM", "127.0.0.1:7201");
///     auto login = api->call("ProgramLogin", {request, QVariant(), QString()});
///     DataPacket levels = api->getRecords("DtsPBeNives", "SELECT * FROM BE_NIVES", {});
class AppServerApi
{
public:
    virtual ~AppServerApi() = default;

    /// Calls a remote method by name. `args` are the arguments in order; the result carries
    /// them back after the call (by-reference semantics). Method names: ProgramLogin,
    /// Set_Appserver, AsignaEmpresa, BuscarFechaServidor, ActualizarSalidas, Generic, EjecutarSQL,
    /// ContarSQL.
    virtual MethodResult call(const QString& method, const QVariantList& args) = 0;

    /// Runs a reading statement on a provider and returns every row (large results are
    /// streamed in chunks and joined here).
    virtual DataPacket getRecords(const QString& provider, const QString& commandText,
                                  const ParamList& params) = 0;

    /// Resolves a change log on the provider's table, in one transaction. Rows the server
    /// refuses come back as reconcile errors; the other rows are applied. `idempotencyKey`
    /// identifies this change log: a retry with the same key after an unknown outcome is
    /// answered from the stored result and never applied twice.
    virtual ApplyResult applyUpdates(const QString& provider, const Delta& delta,
                                     const QByteArray& idempotencyKey) = 0;

    /// Executes a statement that returns no rows on a provider; answers the rows affected.
    virtual qint64 execute(const QString& provider, const QString& commandText,
                           const ParamList& params) = 0;

    /// Deadline applied to each call from now on.
    virtual void setCallTimeout(std::chrono::milliseconds timeout) = 0;

    /// True once a ProgramLogin succeeded on this connection.
    virtual bool hasSession() const = 0;
};

/// Opens a connection for a protocol and server text:
///  - "DCOM": `server` is host[:port] of an application server daemon (default port 7201);
///  - "EMBEDDED": `server` is a database (SQLite path, "sqlite:PATH" or "postgresql://...")
///    run in-process by the bridge installed with setEmbeddedBridge();
///  - "BRIDGE": the bridge server, not yet bound: its first call must be
///    Set_Appserver(protocol, server), which binds it to "EMBEDDED" (that database) or "DCOM"
///    (that daemon); any other protocol there raises ETransportError
///    "Protocolo desconocido: <protocol>", and any other call before binding raises
///    ETransportError too.
/// Any other protocol raises ETransportError with "Protocolo desconocido: <protocol>".
std::unique_ptr<AppServerApi> connect(const QString& protocol, const QString& server);
/// The same with a limit on how long opening a "DCOM" connection may wait for the daemon
/// (default 10 s); the login's deadline is the smaller of it and the call timeout.
std::unique_ptr<AppServerApi> connect(const QString& protocol, const QString& server,
                                      std::chrono::milliseconds connectTimeout);

/// The in-process bridge: a factory that runs the application server on a database. The
/// application server library installs it (orv::appserver::installEmbeddedBridge()); the
/// transport itself knows no server code.
using EmbeddedBridge = std::function<std::unique_ptr<AppServerApi>(const QString& database)>;
void setEmbeddedBridge(EmbeddedBridge bridge);
bool hasEmbeddedBridge();

/// The messages of a failed transport.
inline const QString kServerUnreachableText =
    QStringLiteral("No se puede conectar con el servidor de aplicaciones. Compruebe que esté en "
                   "servicio y que la red llegue a él; los cambios sin enviar se conservan.");
inline const QString kConnectionLostText =
    QStringLiteral("Se perdió la conexión con el servidor de aplicaciones. Los cambios sin "
                   "enviar se conservan.");
inline const QString kNoAnswerText =
    QStringLiteral("El servidor de aplicaciones no respondió a tiempo. Los cambios sin enviar "
                   "se conservan.");
/// The server's refusal of a row whose key another row already has (either engine); the client
/// may say it in the words of the record it knows.
inline const QString kDuplicateKeyText =
    QStringLiteral("Ya existe un registro con la misma clave.");
/// The server's refusal of a call whose session it does not know (expired, or lost when a
/// daemon that keeps its sessions in memory restarted).
inline const QString kInvalidSessionText = QStringLiteral("Sesión no válida");

/// Default TCP port of the daemon.
inline constexpr int kDefaultPort = 7201;

} // namespace orv::transport
