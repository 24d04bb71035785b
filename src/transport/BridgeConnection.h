#pragma once

#include "transport/AppServerApi.h"

#include <memory>

namespace orv::transport {

/// The bridge server before it knows its target (protocol "BRIDGE"). Its first call must be
/// Set_Appserver(protocol, server), which binds it to the in-process server ("EMBEDDED") or to a
/// daemon ("DCOM"); every later call goes to that target.
class BridgeConnection final : public AppServerApi
{
public:
    MethodResult call(const QString& method, const QVariantList& args) override;
    DataPacket getRecords(const QString& provider, const QString& commandText,
                          const ParamList& params) override;
    ApplyResult applyUpdates(const QString& provider, const Delta& delta,
                             const QByteArray& idempotencyKey) override;
    qint64 execute(const QString& provider, const QString& commandText,
                   const ParamList& params) override;
    void setCallTimeout(std::chrono::milliseconds timeout) override;
    bool hasSession() const override { return m_target && m_target->hasSession(); }

private:
    AppServerApi& target();

    std::unique_ptr<AppServerApi> m_target;
    std::chrono::milliseconds m_timeout{0};
};

} // namespace orv::transport
