#include "data/detail/SessionKeeper.h"

#include "platform/Exceptions.h"
#include "transport/Unassigned.h"

namespace orv::data::detail {

const QString kSessionNotRenewedText =
    QStringLiteral("La sesión con el servidor de aplicaciones terminó y no fue posible "
                   "iniciarla de nuevo: %1");

namespace {

bool lostSession(const EInvalidOperation& e)
{
    return e.message() == transport::kInvalidSessionText;
}

// The login request's password (element 2), overwritten in place before the list goes.
void wipePassword(QVariantList& loginArgs)
{
    if (loginArgs.isEmpty())
        return;
    QVariantList request = loginArgs[0].toList();
    if (request.size() > 2) {
        QString password = request[2].toString();
        password.fill(QLatin1Char(' '));
        request[2] = password;
        loginArgs[0] = request;
    }
}

} // namespace

SessionKeeper::SessionKeeper(std::unique_ptr<transport::AppServerApi> inner)
    : m_inner(std::move(inner))
{}

SessionKeeper::~SessionKeeper()
{
    forget();
}

void SessionKeeper::forget()
{
    if (m_login)
        wipePassword(*m_login);
    m_login.reset();
    m_company.reset();
}

// A call that finds its session gone gets a new one and goes once more. A second refusal is
// the server's answer and passes on.
template <typename F> auto SessionKeeper::withSession(F&& send) -> decltype(send())
{
    // Any answer counts, a refusal of the server included; a transport failure does not.
    const auto counted = [&] {
        try {
            auto r = send();
            ++m_answered;
            return r;
        } catch (const ETransportError&) {
            throw;
        } catch (const Exception&) {
            ++m_answered;
            throw;
        }
    };
    try {
        return counted();
    } catch (const EInvalidOperation& e) {
        if (!lostSession(e) || !m_login)
            throw;
    }
    loginAgain();
    return counted();
}

void SessionKeeper::loginAgain()
{
    const transport::MethodResult r = m_inner->call(QStringLiteral("ProgramLogin"), *m_login);
    const QVariantList response = r.args.value(1).toList();
    if (r.result.toInt() == 1 || response.value(4).toBool()) {
        // The user was blocked, or the password changed, since the session began: nothing to
        // retry with any more.
        const QString why =
            r.result.toInt() == 1 ? r.args.value(2).toString() : response.value(3).toString();
        forget();
        throw EInvalidOperation(kSessionNotRenewedText.arg(why));
    }
    if (m_company)
        m_inner->call(QStringLiteral("AsignaEmpresa"), *m_company);
}

transport::MethodResult SessionKeeper::call(const QString& method, const QVariantList& args)
{
    if (method == QLatin1String("ProgramLogin")) {
        transport::MethodResult r = m_inner->call(method, args);
        if (r.result.toInt() != 1 && !r.args.value(1).toList().value(4).toBool()) {
            forget();
            // The request as sent, with its answer slots empty again for the next time.
            m_login = QVariantList{args.value(0), transport::unassigned(), QVariant(QString())};
        }
        return r;
    }
    if (method == QLatin1String("Set_Appserver"))
        return m_inner->call(method, args);
    transport::MethodResult r = withSession([&] { return m_inner->call(method, args); });
    if (method == QLatin1String("AsignaEmpresa"))
        m_company = args;
    return r;
}

transport::DataPacket SessionKeeper::getRecords(const QString& provider, const QString& commandText,
                                                const transport::ParamList& params)
{
    return withSession([&] { return m_inner->getRecords(provider, commandText, params); });
}

transport::ApplyResult SessionKeeper::applyUpdates(const QString& provider,
                                                   const transport::Delta& delta,
                                                   const QByteArray& idempotencyKey)
{
    // The apply log keeps keys per user, so the new session is answered from it like the old.
    return withSession([&] { return m_inner->applyUpdates(provider, delta, idempotencyKey); });
}

qint64 SessionKeeper::execute(const QString& provider, const QString& commandText,
                              const transport::ParamList& params)
{
    return withSession([&] { return m_inner->execute(provider, commandText, params); });
}

void SessionKeeper::setCallTimeout(std::chrono::milliseconds timeout)
{
    m_inner->setCallTimeout(timeout);
}

bool SessionKeeper::hasSession() const
{
    return m_inner->hasSession();
}

} // namespace orv::data::detail
