#pragma once

#include "transport/AppServerApi.h"

#include <QVariantList>

#include <memory>
#include <optional>

namespace orv::data::detail {

/// The connection's hold on its session. It passes every call through to the transport and
/// remembers what the session was made of: the arguments of the last ProgramLogin that
/// succeeded and of the last AsignaEmpresa. When the server answers that it does not know the
/// session (it expired, or a daemon that keeps its sessions in memory was restarted), the
/// session is made again with them and the call sent once more, so that the clerk goes on
/// where the work stopped. The credentials live in this object's memory only, as long as the
/// session record that gave them; nothing is written anywhere.
class SessionKeeper final : public transport::AppServerApi
{
public:
    explicit SessionKeeper(std::unique_ptr<transport::AppServerApi> inner);
    ~SessionKeeper() override;
    SessionKeeper(const SessionKeeper&) = delete;
    SessionKeeper& operator=(const SessionKeeper&) = delete;

    transport::MethodResult call(const QString& method, const QVariantList& args) override;
    transport::DataPacket getRecords(const QString& provider, const QString& commandText,
                                     const transport::ParamList& params) override;
    transport::ApplyResult applyUpdates(const QString& provider, const transport::Delta& delta,
                                        const QByteArray& idempotencyKey) override;
    qint64 execute(const QString& provider, const QString& commandText,
                   const transport::ParamList& params) override;
    void setCallTimeout(std::chrono::milliseconds timeout) override;
    bool hasSession() const override;

    /// Forgets the credentials (the password inside is overwritten first).
    void forget();
    /// Calls the server has answered on this connection (a refusal is an answer too).
    quint64 answered() const { return m_answered; }

private:
    template <typename F> auto withSession(F&& send) -> decltype(send());
    void loginAgain();

    std::unique_ptr<transport::AppServerApi> m_inner;
    std::optional<QVariantList> m_login;
    std::optional<QVariantList> m_company;
    quint64 m_answered = 0;
};

/// The message of a session that ended and could not be made again (the server's reason, as
/// ProgramLogin gave it, follows).
extern const QString kSessionNotRenewedText;

} // namespace orv::data::detail
