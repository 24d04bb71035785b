#include "transport/AppServerApi.h"

#include "platform/Exceptions.h"

#include <mutex>

namespace orv::transport {

namespace {

std::mutex& bridgeMutex()
{
    static std::mutex m;
    return m;
}

EmbeddedBridge& bridgeSlot()
{
    static EmbeddedBridge bridge;
    return bridge;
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

std::unique_ptr<AppServerApi> connectEmbedded(const QString& database)
{
    EmbeddedBridge bridge;
    {
        std::lock_guard lock(bridgeMutex());
        bridge = bridgeSlot();
    }
    if (!bridge)
        throw ETransportError(QStringLiteral("El servidor de aplicaciones embebido no está disponible"));
    return bridge(database);
}

} // namespace orv::transport

namespace orv::transport {

std::unique_ptr<AppServerApi> connect(const QString& protocol, const QString& server)
{
    if (protocol == QLatin1String("EMBEDDED"))
        return connectEmbedded(server);
    throw ETransportError(QStringLiteral("Protocolo desconocido: %1").arg(protocol));
}

} // namespace orv::transport
