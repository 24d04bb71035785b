#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace orv::testsupport {

/// A self-signed certificate for "localhost" and 127.0.0.1, made with openssl in `folder`.
struct TestCertificate
{
    QString certFile;
    QString keyFile;
    bool valid = false;
};
TestCertificate makeTestCertificate(const QString& folder, const QString& name);

/// One message as the SMTP server received it, read back by Python's own e-mail parser.
struct ReceivedMail
{
    QString mailFrom;
    QStringList rcptTos;
    QString login; // the account the client logged in with (empty: no login)
    bool tls = false;
    QString subject, from, fromName, to;
    QByteArray body;
    struct Attachment
    {
        QString fileName;
        QByteArray data;
    };
    QList<Attachment> attachments;
    QByteArray raw;
};

/// A real SMTP server on a free loopback port (aiosmtpd), started by the test and killed with
/// the object. Modes: "plain", "starttls" (STARTTLS required) and "tls" (implicit TLS), the
/// last two on a certificate made at start; with a login set, the server requires it.
///
///     SmtpTestServer smtp("starttls", "ana@example.org", "secreto");
///     if (!smtp.start()) GTEST_SKIP() << smtp.error().toStdString();
///     ... send to 127.0.0.1:smtp.port() trusting smtp.certificate().certFile ...
///     QList<ReceivedMail> got = smtp.messages();
class SmtpTestServer final
{
public:
    explicit SmtpTestServer(QString mode = QStringLiteral("plain"), QString login = {},
                            QString password = {});
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    /// Starts the server and waits until it listens; false (see error()) when it cannot.
    bool start();
    int port() const { return m_port; }
    QString error() const { return m_error; }
    const TestCertificate& certificate() const { return m_cert; }
    QString folder() const { return m_dir.path(); }
    /// The messages received so far, in order.
    QList<ReceivedMail> messages() const;

private:
    QString m_mode, m_login, m_password;
    QTemporaryDir m_dir;
    QProcess m_process;
    TestCertificate m_cert;
    int m_port = 0;
    QString m_error;
};

} // namespace orv::testsupport
