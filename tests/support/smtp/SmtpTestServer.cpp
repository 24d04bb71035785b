/*
 * Runs a Python SMTP server as a child process and exchanges data with it through a temporary
 * folder. start() makes a certificate when the mode needs one, launches the script and polls for
 * the file holding the port number. The script leaves each mail as a numbered JSON file, which
 * messages() reads afresh on every call. The folder outlives the process because it is declared
 * before it.
 */
#include "smtp/SmtpTestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace orv::testsupport {

// Blocks for up to 60 seconds while openssl runs. Nothing is thrown: the paths are filled in
// either way, so callers check valid first.
TestCertificate makeTestCertificate(const QString& folder, const QString& name)
{
    TestCertificate c;
    c.certFile = QDir(folder).filePath(name + QStringLiteral(".crt"));
    c.keyFile = QDir(folder).filePath(name + QStringLiteral(".key"));
    QProcess p;
    // With -nodes the key has no passphrase, so nothing prompts for one. The alternative names let
    // a client check the host whether it connects by localhost or by 127.0.0.1.
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
             QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
             QStringLiteral("-keyout"), c.keyFile, QStringLiteral("-out"), c.certFile});
    // waitForFinished() also gives false when openssl could not be started, so a missing program
    // ends up as an invalid certificate.
    c.valid = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit &&
              p.exitCode() == 0 && QFile::exists(c.certFile);
    return c;
}

SmtpTestServer::SmtpTestServer(QString mode, QString login, QString password)
    : m_mode(std::move(mode)), m_login(std::move(login)), m_password(std::move(password))
{}

SmtpTestServer::~SmtpTestServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // Waits for the killed process to be gone before the members, and with them the folder it
        // writes to, are destroyed.
        m_process.waitForFinished(5000);
    }
}

bool SmtpTestServer::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) {
        m_error = QStringLiteral("/usr/bin/python3 is missing");
        return false;
    }
    QStringList args{QStringLiteral(ORV_SMTP_SERVER_SCRIPT), QStringLiteral("--out"), m_dir.path(),
                     QStringLiteral("--mode"), m_mode};
    // The certificate must exist before the launch, since its paths are passed as arguments.
    if (m_mode != QLatin1String("plain")) {
        m_cert = makeTestCertificate(m_dir.path(), QStringLiteral("server"));
        if (!m_cert.valid) {
            m_error = QStringLiteral("openssl could not make a certificate");
            return false;
        }
        args << QStringLiteral("--cert") << m_cert.certFile << QStringLiteral("--key")
             << m_cert.keyFile;
    }
    // Without a login neither option is passed, and a password given alone is ignored.
    if (!m_login.isEmpty())
        args << QStringLiteral("--login") << m_login << QStringLiteral("--password") << m_password;
    // Sends the script's error output to the test's own, where a Python traceback can be read.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("the SMTP server did not start");
        return false;
    }
    const QString portFile = QDir(m_dir.path()).filePath(QStringLiteral("port"));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        QFile f(portFile);
        if (f.open(QIODevice::ReadOnly)) {
            // An empty file or one without a number converts to 0, so the loop tries again.
            m_port = f.readAll().trimmed().toInt();
            if (m_port > 0)
                return true;
        }
        // Checked after the port file, to give up at once when the script has ended instead of
        // using up the 20 seconds.
        if (m_process.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("the SMTP server stopped (is python3-aiosmtpd installed?)");
            return false;
        }
        // Serves as the pause between tries. It also updates the process state without an event
        // loop and returns early if the script ends.
        m_process.waitForFinished(50);
    }
    m_error = QStringLiteral("the SMTP server did not listen in time");
    return false;
}

QList<ReceivedMail> SmtpTestServer::messages() const
{
    QList<ReceivedMail> out;
    for (int n = 1;; ++n) {
        QFile f(QDir(m_dir.path()).filePath(QStringLiteral("msg-%1.json").arg(n)));
        // Numbers start at 1 and the first one missing ends the list: with msg-1 and msg-2
        // present, the failed open of msg-3 returns two mails. Before any mail arrives the list is
        // empty.
        if (!f.open(QIODevice::ReadOnly))
            break;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        ReceivedMail m;
        m.mailFrom = o.value(QStringLiteral("mail_from")).toString();
        for (const QJsonValue& v : o.value(QStringLiteral("rcpt_tos")).toArray())
            m.rcptTos << v.toString();
        m.login = o.value(QStringLiteral("login")).toString();
        m.tls = o.value(QStringLiteral("tls")).toBool();
        m.subject = o.value(QStringLiteral("subject")).toString();
        m.from = o.value(QStringLiteral("from")).toString();
        m.fromName = o.value(QStringLiteral("from_name")).toString();
        m.to = o.value(QStringLiteral("to")).toString();
        // Bodies, raw mail and attachment data travel as base64, because JSON strings hold text
        // and not arbitrary bytes.
        m.body = QByteArray::fromBase64(o.value(QStringLiteral("body")).toString().toLatin1());
        m.raw = QByteArray::fromBase64(o.value(QStringLiteral("raw")).toString().toLatin1());
        for (const QJsonValue& v : o.value(QStringLiteral("attachments")).toArray()) {
            const QJsonObject a = v.toObject();
            m.attachments.push_back(
                {a.value(QStringLiteral("filename")).toString(),
                 QByteArray::fromBase64(a.value(QStringLiteral("data")).toString().toLatin1())});
        }
        out.push_back(m);
    }
    return out;
}

} // namespace orv::testsupport
