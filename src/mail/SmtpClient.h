#pragma once

#include "mail/MailMessage.h"
#include "mail/MailSettings.h"

#include "platform/Exceptions.h"

namespace orv::mail {

/// The SMTP server could not be reached, refused the secure channel (a certificate that does
/// not verify, no STARTTLS) or refused the login. The message is the client library's text.
ORV_DECLARE_EXCEPTION(ESmtpConnectError, Exception)
/// The server took the connection but refused the message (sender, recipients, data).
ORV_DECLARE_EXCEPTION(ESmtpSendError, Exception)

/// Sends one message over SMTP with libcurl. The message is built (buildMime) before any
/// connection is opened, so a bad header or an unreadable attachment sends nothing. The
/// account's password is handed to libcurl only: it is never logged nor part of an error text.
///
///     MailSettings s = readMailSettings(mapOrvanePath("c:\\Orvane\\Version\\textos.ini"));
///     SmtpClient client(s);
///     client.setCredentials("ana@example.org", password);
///     client.send(message); // ESmtpConnectError / ESmtpSendError on failure
class SmtpClient final
{
public:
    explicit SmtpClient(MailSettings settings);
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    const MailSettings& settings() const { return m_settings; }
    void setCredentials(const QString& user, const QString& password);

    /// The URL of the server ("smtp://host:port" or "smtps://host:port").
    QString url() const;
    void send(const MailMessage& message);

private:
    MailSettings m_settings;
    QString m_user;
    QByteArray m_password;
};

} // namespace orv::mail
