#pragma once

#include <QString>
#include <exception>

namespace orv {

/// Root of every error the system raises. Carries a user-visible message (Spanish where the
/// system defines the text) and, apart from it, an optional technical detail: the engine's own
/// words, the statement, the server's address. The error box shows the message and keeps the
/// detail behind its details button (and in the error log), so that a clerk reads what
/// happened in the system's words while support still gets the whole story. Handlers reached
/// by user actions run inside the application's guard, which hands an escaping exception to
/// the application-wide error handler.
///
///     throw orv::EDatabaseError(QStringLiteral("El Nivel de Escolaridad tiene Grados ..."));
///     throw orv::EDatabaseError(QStringLiteral("Ya existe ..."), engineText);
class Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {}
    Exception(QString message, QString details)
        : m_message(std::move(message)), m_details(std::move(details)), m_utf8(m_message.toUtf8())
    {}
    ~Exception() override = default;

    const QString& message() const noexcept { return m_message; }
    /// The technical detail (empty when there is none).
    const QString& details() const noexcept { return m_details; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    /// Name of the class, as the error display shows it ("EDatabaseError", ...).
    virtual const char* className() const noexcept { return "Exception"; }

private:
    QString m_message;
    QString m_details;
    QByteArray m_utf8;
};

#define ORV_DECLARE_EXCEPTION(Name, Base)                                                          \
    class Name : public Base                                                                       \
    {                                                                                              \
    public:                                                                                        \
        using Base::Base;                                                                          \
        const char* className() const noexcept override { return #Name; }                          \
    };

/// Silent stop: the application's guard drops it without a message.
class EAbort : public Exception
{
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
    explicit EAbort(QString message) : Exception(std::move(message)) {}
    const char* className() const noexcept override { return "EAbort"; }
};

ORV_DECLARE_EXCEPTION(EDatabaseError, Exception)
ORV_DECLARE_EXCEPTION(EConvertError, Exception)
ORV_DECLARE_EXCEPTION(EOutOfResources, Exception)
ORV_DECLARE_EXCEPTION(EOutOfMemory, Exception)
ORV_DECLARE_EXCEPTION(EInOutError, Exception)
ORV_DECLARE_EXCEPTION(EListError, Exception)
ORV_DECLARE_EXCEPTION(EInvalidOperation, Exception)
/// A call to the application server failed in transport (unreachable, deadline, broken link).
/// `outcomeUnknown` is set when the request may have reached the server (a deadline or a broken
/// connection after sending): a write must then be retried with the same idempotency key.
class ETransportError : public Exception
{
public:
    explicit ETransportError(QString message, bool outcomeUnknown = false)
        : Exception(std::move(message)), m_outcomeUnknown(outcomeUnknown)
    {}
    ETransportError(QString message, QString details, bool outcomeUnknown)
        : Exception(std::move(message), std::move(details)), m_outcomeUnknown(outcomeUnknown)
    {}
    const char* className() const noexcept override { return "ETransportError"; }
    bool outcomeUnknown() const noexcept { return m_outcomeUnknown; }

private:
    bool m_outcomeUnknown;
};

/// Raises EAbort: the toolkit's Abort procedure.
[[noreturn]] inline void Abort()
{
    throw EAbort();
}

} // namespace orv
