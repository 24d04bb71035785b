/*
 * Picks the connection class for a protocol name and holds the process-wide factory for the
 * embedded server. That factory must be installed before an "EMBEDDED" connection is requested, or
 * connecting throws.
 */
#include "transport/AppServerApi.h"

#include "platform/Exceptions.h"
#include "transport/BridgeConnection.h"
#include "transport/GrpcConnection.h"

#include <mutex>

namespace orv::transport {

namespace {

std::mutex& bridgeMutex()
{
    static std::mutex m;
    return m;
}

// Callers must hold bridgeMutex. As a local static, the slot is created on first use, so it is
// ready even during static initialisation.
EmbeddedBridge& bridgeSlot()
{
    static EmbeddedBridge bridge;
    return bridge;
}

std::unique_ptr<AppServerApi> connectEmbedded(const QString& database)
{
    EmbeddedBridge bridge;
    {
        // Only the copy is made under the lock. The factory runs outside it, so a slow start does
        // not block other threads.
        std::lock_guard lock(bridgeMutex());
        bridge = bridgeSlot();
    }
    if (!bridge) {
        throw ETransportError(
            QStringLiteral("El servidor de aplicaciones embebido no está disponible"));
    }
    return bridge(database);
}

} // namespace

void setEmbeddedBridge(EmbeddedBridge bridge)
{
    std::lock_guard lock(bridgeMutex());
    bridgeSlot() = std::move(bridge);
}

bool hasEmbeddedBridge()
{
    std::lock_guard lock(bridgeMutex());
    return bool(bridgeSlot());
}

std::unique_ptr<AppServerApi> connect(const QString& protocol, const QString& server)
{
    return connect(protocol, server, GrpcConnection::kConnectTimeout);
}

std::unique_ptr<AppServerApi> connect(const QString& protocol, const QString& server,
                                      std::chrono::milliseconds connectTimeout)
{
    const QString p = protocol.trimmed();
    if (p.compare(QLatin1String("DCOM"), Qt::CaseInsensitive) == 0)
        return std::make_unique<GrpcConnection>(server, connectTimeout);
    // connectTimeout has no effect on this protocol or on "BRIDGE".
    if (p.compare(QLatin1String("EMBEDDED"), Qt::CaseInsensitive) == 0)
        return connectEmbedded(server);
    if (p.compare(QLatin1String("BRIDGE"), Qt::CaseInsensitive) == 0)
        return std::make_unique<BridgeConnection>();
    throw ETransportError(QStringLiteral("Protocolo desconocido: %1").arg(protocol));
}

} // namespace orv::transport
