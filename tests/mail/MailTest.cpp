// The mail library against a real SMTP server on loopback (plain, STARTTLS, implicit TLS), read
// back by an independent MIME parser.
#include "mail/MailMessage.h"
#include "mail/MailSettings.h"
#include "mail/SmtpClient.h"

#include "platform/IniFile.h"
#include "smtp/SmtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orv::mail {
namespace {

using testsupport::SmtpTestServer;

// The same account is both the sender that sampleMessage puts in From and the SMTP login, so the
// tests compare it with the envelope sender and with the login the server saw.
const QString kUser = QStringLiteral("ana@example.org");
// The ñ takes two bytes in UTF-8, so the login is also tried with a password outside ASCII.
const QString kPassword = QStringLiteral("s3cr3to-ñ");

// Returns 768 bytes, the values 0 to 255 three times over. An attachment made of them holds NUL, a
// CR and an LF that are not a pair, and bytes above 127, all of which a transfer treated as text
// could alter.
QByteArray allBytes()
{
    QByteArray b;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 256; ++i)
            b.append(char(i));
    return b;
}

// ASSERT_TRUE needs a void function and returns from this helper alone: if the file can't be
// opened the test is marked failed, but the caller goes on. The file is flushed and closed when f
// goes out of scope, before a message is built from its path.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The attachments are only paths, and the files are read when the message is built, so the folder
// must still exist when buildMime or send runs. The tests keep their QTemporaryDir alive until the
// end for this reason.
MailMessage sampleMessage(const QString& folder)
{
    writeFile(QDir(folder).filePath(QStringLiteral("año ñandú.bin")), allBytes());
    // There is no line break at the end and a CR LF inside, so a line ending added or changed on
    // the way would show in the comparison.
    writeFile(QDir(folder).filePath(QStringLiteral("plain.txt")), "linea\r\nsin fin");
    MailMessage m;
    // The quotes need escaping and the accent needs encoding in the From header; the name must
    // still come back exactly as it is here.
    m.from = {QStringLiteral("Ana Pérez \"jefa\""), kUser};
    m.to = {{QString(), QStringLiteral("luis@example.org")}};
    m.subject = QStringLiteral("Revisión de niveles: año 2026 — ítem ✓");
    // Line breaks of every kind: CR alone (as a note's body joins its parts), CR LF and LF.
    m.body = QStringLiteral("\rFecha: 24/12/2026\r\r1: línea uno\r\n\r\rArchivo: x.txt\rdesc\nfin");
    // The second member, fileName, stays empty. The received name is then expected to be the last
    // part of the path.
    m.attachments = {{QDir(folder).filePath(QStringLiteral("año ñandú.bin")), {}},
                     {QDir(folder).filePath(QStringLiteral("plain.txt")), {}}};
    return m;
}

struct ModeCase
{
    const char* name;
    // Given to SmtpTestServer as it is, and compared with "tls" and "starttls" to set the client's
    // two flags. "plain" matches neither, so both stay false.
    const char* mode;
    // When false, the server is started with an empty user and password, and the client's
    // authenticate is off.
    bool login;
};

// GoogleTest finds this overload through the namespace of ModeCase and prints the case name
// instead of the raw bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SmtpModes : public ::testing::TestWithParam<ModeCase>
{};

// Sends one message and compares what the server parsed with the same MailMessage. The text is the
// exception, because its line ends change: a lone CR, a lone LF and a CR LF each become one CR LF.
// So "\r\n\r\r" before "Archivo" arrives as three line ends, not four, and "desc\nfin" as
// "desc\r\nfin".
TEST_P(SmtpModes, TheServerReceivesEveryHeaderAndAttachmentByteForByteAndTheTextInCrLfLines)
{
    const ModeCase c = GetParam();
    SmtpTestServer smtp(QString::fromLatin1(c.mode), c.login ? kUser : QString(),
                        c.login ? kPassword : QString());
    ASSERT_TRUE(smtp.start()) << smtp.error().toStdString();
    QTemporaryDir dir;
    const MailMessage m = sampleMessage(dir.path());

    MailSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = smtp.port();
    s.implicitTls = QLatin1String(c.mode) == QLatin1String("tls");
    s.startTls = QLatin1String(c.mode) == QLatin1String("starttls");
    s.authenticate = c.login;
    // The server's own certificate file acts as the CA, which lets the client verify it in both
    // TLS modes.
    s.caFile = smtp.certificate().certFile;
    s.timeoutSeconds = 10;
    SmtpClient client(s);
    // Credentials are set even in the case without login. There authenticate is false, and the
    // server must still see an empty login.
    client.setCredentials(kUser, kPassword);
    client.send(m);

    const auto got = smtp.messages();
    // Fatal on purpose: front() on an empty list is undefined behaviour.
    ASSERT_EQ(got.size(), 1);
    const auto& r = got.front();
    EXPECT_EQ(r.mailFrom, kUser);
    EXPECT_EQ(r.rcptTos, QStringList{QStringLiteral("luis@example.org")});
    EXPECT_EQ(r.login, c.login ? kUser : QString());
    // STARTTLS and implicit TLS both count as encrypted here; only "plain" expects false.
    EXPECT_EQ(r.tls, QLatin1String(c.mode) != QLatin1String("plain"));
    EXPECT_EQ(r.subject, m.subject);
    EXPECT_EQ(r.fromName, m.from.name);
    EXPECT_TRUE(r.from.endsWith(QStringLiteral("<ana@example.org>"))) << r.from.toStdString();
    // The text part is in the canonical form of text/plain: every line ends in CR LF.
    EXPECT_EQ(r.body, QByteArray("\r\nFecha: 24/12/2026\r\n\r\n1: l\xc3\xadnea uno\r\n\r\n\r\n"
                                 "Archivo: x.txt\r\ndesc\r\nfin"));
    ASSERT_EQ(r.attachments.size(), 2);
    EXPECT_EQ(r.attachments[0].fileName, QStringLiteral("año ñandú.bin"));
    EXPECT_EQ(r.attachments[0].data, allBytes());
    EXPECT_EQ(r.attachments[1].fileName, QStringLiteral("plain.txt"));
    EXPECT_EQ(r.attachments[1].data, QByteArray("linea\r\nsin fin"));
    // The password never travels in the message itself.
    EXPECT_FALSE(r.raw.contains(kPassword.toUtf8()));
}

// The lambda turns each case name into part of the test's name, so names must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Modes, SmtpModes,
                         ::testing::Values(ModeCase{"PlainWithLogin", "plain", true},
                                           ModeCase{"StartTlsWithLogin", "starttls", true},
                                           ModeCase{"ImplicitTlsWithLogin", "tls", true},
                                           ModeCase{"StartTlsWithoutLogin", "starttls", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One argument picks the TLS mode: true encrypts from the connection on, false asks for STARTTLS.
// caFile stays empty, so a caller that wants the test certificate to verify must set it
// afterwards.
MailSettings tlsSettings(const SmtpTestServer& smtp, bool implicit)
{
    MailSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = smtp.port();
    s.implicitTls = implicit;
    s.startTls = !implicit;
    s.timeoutSeconds = 10;
    return s;
}

// A plain server that asks for no login.
MailSettings plainSettings(const SmtpTestServer& smtp)
{
    MailSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = smtp.port();
    s.authenticate = false;
    s.timeoutSeconds = 10;
    return s;
}

// Each TLS mode is tried with two CA settings that don't cover the server's certificate. A failed
// verification must surface as a connection error, before the server has taken any message.
TEST(SmtpSecurity, ACertificateThatDoesNotVerifyRefusesToSend)
{
    for (const bool implicit : {false, true}) {
        SCOPED_TRACE(implicit ? "implicit TLS" : "STARTTLS");
        SmtpTestServer smtp(implicit ? QStringLiteral("tls") : QStringLiteral("starttls"));
        ASSERT_TRUE(smtp.start()) << smtp.error().toStdString();
        QTemporaryDir dir;
        const auto otra = testsupport::makeTestCertificate(dir.path(), QStringLiteral("otra"));
        // Checked first, because with an unusable CA file the send could fail for another reason
        // and the test would pass without proving anything.
        ASSERT_TRUE(otra.valid);
        for (const QString& ca : {otra.certFile, QString()}) { // another CA; the system store
            MailSettings s = tlsSettings(smtp, implicit);
            s.caFile = ca;
            SmtpClient client(s);
            client.setCredentials(kUser, kPassword);
            EXPECT_THROW(client.send(sampleMessage(dir.path())), ESmtpConnectError);
        }
        // Placed after the inner loop, so it covers the attempts with both CA settings.
        EXPECT_TRUE(smtp.messages().isEmpty());
    }
}

// tlsSettings(smtp, false) asks for STARTTLS, which the "plain" server doesn't offer. The client
// must throw instead of going on unencrypted with the login and the message.
TEST(SmtpSecurity, StartTlsAskedOfAServerWithoutItSendsNothingInClear)
{
    SmtpTestServer smtp(QStringLiteral("plain"));
    ASSERT_TRUE(smtp.start()) << smtp.error().toStdString();
    QTemporaryDir dir;
    SmtpClient client(tlsSettings(smtp, false));
    client.setCredentials(kUser, kPassword);
    EXPECT_THROW(client.send(sampleMessage(dir.path())), ESmtpConnectError);
    EXPECT_TRUE(smtp.messages().isEmpty());
}

TEST(SmtpSecurity, AWrongPasswordIsRefusedWithoutShowingThePassword)
{
    SmtpTestServer smtp(QStringLiteral("starttls"), kUser, kPassword);
    ASSERT_TRUE(smtp.start()) << smtp.error().toStdString();
    QTemporaryDir dir;
    MailSettings s = tlsSettings(smtp, false);
    // With the right CA the TLS step succeeds, so the refusal comes from the login and not from
    // the certificate.
    s.caFile = smtp.certificate().certFile;
    SmtpClient client(s);
    client.setCredentials(kUser, QStringLiteral("equivocada-123"));
    // A try block is used instead of EXPECT_THROW because the error's message has to be read. A
    // refused login belongs to ESmtpConnectError, not to ESmtpSendError.
    try {
        client.send(sampleMessage(dir.path()));
        FAIL() << "sent with a wrong password";
    } catch (const ESmtpConnectError& e) {
        EXPECT_FALSE(e.message().contains(QStringLiteral("equivocada-123")));
    }
    EXPECT_TRUE(smtp.messages().isEmpty());
}

// The connection itself works here, so the error must be ESmtpSendError; callers can tell a
// refused message from a server they couldn't reach or log in to. The test relies on the server
// refusing this recipient.
TEST(SmtpClient, ARefusedRecipientIsASendingError)
{
    SmtpTestServer smtp(QStringLiteral("plain"));
    ASSERT_TRUE(smtp.start()) << smtp.error().toStdString();
    QTemporaryDir dir;
    MailMessage m = sampleMessage(dir.path());
    m.to = {{QString(), QStringLiteral("rechazado@example.org")}};
    SmtpClient client(plainSettings(smtp));
    EXPECT_THROW(client.send(m), ESmtpSendError);
    EXPECT_TRUE(smtp.messages().isEmpty());
}

TEST(SmtpClient, NoServerListeningIsAConnectionError)
{
    MailSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = 1; // nothing listens there
    s.timeoutSeconds = 5;
    QTemporaryDir dir;
    SmtpClient client(s);
    EXPECT_THROW(client.send(sampleMessage(dir.path())), ESmtpConnectError);
}

struct HeaderCase
{
    const char* name;
    // Changes one field of an otherwise good message, so that field is the only cause of the
    // refusal. The lambdas capture nothing, which is what lets them convert to a plain function
    // pointer.
    void (*spoil)(MailMessage&);
};

void PrintTo(const HeaderCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeaderInjection : public ::testing::TestWithParam<HeaderCase>
{};

// The refusal is checked twice: in buildMime alone, and through send with a server running that
// would have taken the message. The base class Exception is expected, so the cases may differ in
// the exact type.
TEST_P(HeaderInjection, IsRefusedBeforeAnythingIsSent)
{
    SmtpTestServer smtp(QStringLiteral("plain"));
    ASSERT_TRUE(smtp.start()) << smtp.error().toStdString();
    QTemporaryDir dir;
    MailMessage m = sampleMessage(dir.path());
    GetParam().spoil(m);
    EXPECT_THROW(buildMime(m), Exception);
    SmtpClient client(plainSettings(smtp));
    EXPECT_THROW(client.send(m), Exception);
    EXPECT_TRUE(smtp.messages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, HeaderInjection,
    ::testing::Values(
        HeaderCase{"SubjectLineFeed",
                   [](MailMessage& m) { m.subject += QStringLiteral("\nBcc: x@evil.test"); }},
        HeaderCase{"SubjectCarriageReturn", [](MailMessage& m) { m.subject += u'\r'; }},
        HeaderCase{"SenderName",
                   [](MailMessage& m) { m.from.name = QStringLiteral("Ana\r\nTo: x@evil.test"); }},
        HeaderCase{"SenderAddress",
                   [](MailMessage& m) { m.from.address += QStringLiteral("\r\nRCPT TO:<x@e>"); }},
        HeaderCase{"RecipientAddress",
                   [](MailMessage& m) { m.to[0].address = QStringLiteral("a@b.c>\nDATA"); }},
        HeaderCase{"RecipientInBrackets",
                   [](MailMessage& m) { m.to[0].address = QStringLiteral("a@b.c>,<x@evil.test"); }},
        HeaderCase{"NoRecipient", [](MailMessage& m) { m.to.clear(); }},
        HeaderCase{"EmptyRecipient", [](MailMessage& m) { m.to[0].address.clear(); }},
        HeaderCase{"AttachmentName",
                   [](MailMessage& m) { m.attachments[1].fileName = QStringLiteral("a\r\nb"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Two readable attachments come before the missing one. The whole message must fail, rather than
// be built without the file.
TEST(MailMessage, AnUnreadableAttachmentStopsTheMessage)
{
    QTemporaryDir dir;
    MailMessage m = sampleMessage(dir.path());
    m.attachments.push_back({dir.filePath(QStringLiteral("no-existe.pdf")), {}});
    EXPECT_THROW(buildMime(m), EInOutError);
}

TEST(MailSettings, AreReadFromTheCorreoSection)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("textos.ini"));
    {
        // The inner scope ends f before readMailSettings opens the same path.
        platform::IniFile f(ini);
        // The section is written here as "Correo" and below as "CORREO", and both must be read as
        // one. The spaces around the host must be trimmed.
        f.writeString(QStringLiteral("Correo"), QStringLiteral("SERVIDOR"),
                      QStringLiteral(" smtp.example.org "));
        f.writeString(QStringLiteral("CORREO"), QStringLiteral("PORT"), QStringLiteral("587"));
        // A lower-case "s" also counts as yes, and it turns on STARTTLS, not implicit TLS.
        f.writeString(QStringLiteral("CORREO"), QStringLiteral("USETLS"), QStringLiteral("s"));
        // "S" here switches the login off, which is why authenticate is expected to be false
        // below.
        f.writeString(QStringLiteral("CORREO"), QStringLiteral("USEAEXCHANGE"),
                      QStringLiteral("S"));
    }
    const MailSettings s = readMailSettings(ini);
    EXPECT_EQ(s.host, QStringLiteral("smtp.example.org"));
    EXPECT_EQ(s.port, 587);
    EXPECT_TRUE(s.startTls);
    EXPECT_FALSE(s.implicitTls);
    EXPECT_FALSE(s.authenticate);
    EXPECT_TRUE(s.caFile.isEmpty());

    // A missing file is not an error: it gives an empty host, port 0, no TLS, and the login left
    // on.
    const MailSettings vacio = readMailSettings(dir.filePath(QStringLiteral("ninguno.ini")));
    EXPECT_TRUE(vacio.host.isEmpty());
    EXPECT_EQ(vacio.port, 0);
    EXPECT_FALSE(vacio.implicitTls || vacio.startTls);
    EXPECT_TRUE(vacio.authenticate);
}

} // namespace
} // namespace orv::mail
