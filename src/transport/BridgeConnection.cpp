/*
 * Forwards calls to a target connection that the first Set_Appserver creates. Until then data
 * calls throw, while a timeout is remembered for later.
 */
#include "transport/BridgeConnection.h"

#include "platform/Exceptions.h"

namespace orv::transport {

// Once bound, a second Set_Appserver also goes to the target and does not rebind this object.
MethodResult BridgeConnection::call(const QString& method, const QVariantList& args)
{
    if (m_target)
        return m_target->call(method, args);
    if (method != QLatin1String("Set_Appserver")) {
        throw ETransportError(
            QStringLiteral("El servidor puente no está enlazado: falta Set_Appserver"));
    }
    // value() gives an empty variant for a missing argument, so a call without arguments is
    // refused below as an unknown protocol. The test also refuses "BRIDGE", which connect would
    // accept, giving another unbound bridge.
    const QString protocol = args.value(0).toString().trimmed();
    const QString server = args.value(1).toString();
    if (protocol.compare(QLatin1String("EMBEDDED"), Qt::CaseInsensitive) != 0 &&
        protocol.compare(QLatin1String("DCOM"), Qt::CaseInsensitive) != 0) {
        throw ETransportError(QStringLiteral("Protocolo desconocido: %1").arg(protocol));
    }
    // If connect throws, m_target stays null and Set_Appserver can be called again.
    m_target = connect(protocol, server);
    // Zero means no timeout was set, so the target keeps its own.
    if (m_timeout.count() > 0)
        m_target->setCallTimeout(m_timeout);
    return MethodResult{QVariant(), args};
}

AppServerApi& BridgeConnection::target()
{
    if (!m_target) {
        throw ETransportError(
            QStringLiteral("El servidor puente no está enlazado: falta Set_Appserver"));
    }
    return *m_target;
}

DataPacket BridgeConnection::getRecords(const QString& provider, const QString& commandText,
                                        const ParamList& params)
{
    return target().getRecords(provider, commandText, params);
}

ApplyResult BridgeConnection::applyUpdates(const QString& provider, const Delta& delta,
                                           const QByteArray& idempotencyKey)
{
    return target().applyUpdates(provider, delta, idempotencyKey);
}

qint64 BridgeConnection::execute(const QString& provider, const QString& commandText,
                                 const ParamList& params)
{
    return target().execute(provider, commandText, params);
}

void BridgeConnection::setCallTimeout(std::chrono::milliseconds timeout)
{
    m_timeout = timeout;
    if (m_target)
        m_target->setCallTimeout(timeout);
}

} // namespace orv::transport
