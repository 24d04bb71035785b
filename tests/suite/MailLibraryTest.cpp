// The e-mail library loaded by its Windows name and handed the levels screen's view, as the
// master form hands it: the rows go to a real SMTP server on loopback, as a workbook or a text
// file, on SQLite and PostgreSQL.

#include "data/PDCOMConnection.h"
#include "export/Correo.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/LibraryLoader.h"
#include "platform/MessageService.h"
#include "smtp/SmtpTestServer.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"
#include "support/ui/Mnemonics.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using orv::testsupport::DemoBackend;
using orv::testsupport::DemoDatabase;
using orv::testsupport::MessageAnswerer;
using orv::testsupport::SmtpTestServer;
using orv::testsupport::TestHost;
namespace mb = orv::platform;

// Serves both as the sender's mailbox and as the login the SMTP server expects.
const QString kCuenta = QStringLiteral("admin@orvane.test");
const QString kClave = QStringLiteral("clave-correo-vista");
// The statement the library is handed for the view; it covers the same company 1 rows that
// levelRows counts.
const QString kSentencia =
    QStringLiteral("SELECT * FROM BE_NIVES WHERE COD_EMPR = 1 ORDER BY COD_NIVE, COD_GRAE");

// Gives each test its own database, an open host screen and the export resolved from the library.
// Mail settings are not written here, because each test needs its own server and port.
class MailLibrary : public ::testing::TestWithParam<DemoBackend>
{
protected:
    // The dialog answers are wired up before the host opens, so a message during opening is
    // already handled. The mailbox is stored before the login, and the library is loaded once the
    // screen's connection has been found.
    void SetUp() override
    {
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo.isValid());
        orv::testsupport::reportFailuresToGTest(answers);
        demo.exec(QStringLiteral("UPDATE GN_USUAR SET NOM_USUA = 'Ana Administradora', "
                                 "USU_MBOX = '%1', PAS_MBOX = '%2' WHERE COD_USUA = 'ADMIN'")
                      .arg(kCuenta, kClave));
        ASSERT_NE(host.open(demo.loadTexts(QStringLiteral("ADMIN"))), nullptr);
        // The connection belongs to the opened screen and is found by its object name; the library
        // sends through this same one.
        cn = host.find<orv::data::PDCOMConnection>(QStringLiteral("DCOMCnction"));
        ASSERT_NE(cn, nullptr);
        lib = mb::LibraryLoader::load(QStringLiteral("QOpCorreo.dll"));
        ASSERT_TRUE(lib.isLoaded()) << lib.errorString().toStdString();
        send = lib.resolveAs<orv::exporting::FGenerarCorreoFn>("FGenerarCorreo");
        ASSERT_NE(send, nullptr);
    }
    // The host is closed first, so a message raised while closing is also reported as unexpected.
    void TearDown() override
    {
        host.close();
        EXPECT_TRUE(answers.unexpected().isEmpty())
            << answers.unexpected().join('\n').toStdString();
    }
    // Points the mail settings at the running test server, so start() has to come first for the
    // port to be known. The server's own certificate is given as the CA file so that the client
    // can verify the TLS connection.
    void settings(const SmtpTestServer& smtp)
    {
        mb::IniFile ini(QDir(demo.root()).filePath("Version/textos.ini"));
        ini.writeString("CORREO", "SERVIDOR", "127.0.0.1");
        ini.writeString("CORREO", "PORT", QString::number(smtp.port()));
        ini.writeString("CORREO", "USETLS", "S");
        ini.writeString("CORREO", "CAFILE", smtp.certificate().certFile);
    }
    // Registers the answer to the mail dialog without opening it. It must be called before send,
    // which shows the dialog, and the answer is good for one dialog.
    void compose(const QString& to, const QString& cc, bool text)
    {
        answers.answerDialog(
            QStringLiteral("FrmCorreo"),
            [=](QDialog& d) {
                // Every Alt letter of the form leads to one control (Alt+E sends).
                const QStringList dobles = orv::testsupport::duplicateMnemonics(d);
                EXPECT_TRUE(dobles.isEmpty()) << dobles.join('\n').toStdString();
                d.findChild<QLineEdit*>(QStringLiteral("EdtPara"))->setText(to);
                d.findChild<QLineEdit*>(QStringLiteral("EdtCopia"))->setText(cc);
                d.findChild<QRadioButton*>(text ? QStringLiteral("RbtTexto")
                                                : QStringLiteral("RbtExcel"))
                    ->setChecked(true);
                // Setting this variable saves a picture of the filled-in dialog; otherwise nothing
                // is written.
                const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
                if (!dir.isEmpty()) {
                    QDir().mkpath(dir);
                    d.grab().save(QDir(dir).filePath("correo-vista.png"));
                }
                // The click does the sending while the dialog is still open, so its result is read
                // afterwards.
                d.findChild<QPushButton*>(QStringLiteral("BtnEnviar"))->click();
                return d.result();
            },
            1);
    }
    int levelRows()
    {
        return demo.scalar("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 1").toInt();
    }

    // Declared first and so destroyed last, after the host that works on this database.
    DemoDatabase demo{GetParam()};
    MessageAnswerer answers;
    TestHost host;
    orv::data::PDCOMConnection* cn = nullptr;
    mb::Library lib;
    orv::exporting::FGenerarCorreoFn send = nullptr;
};

TEST_P(MailLibrary, TheViewReachesEveryRecipientAsAWorkbookOverTls)
{
    SmtpTestServer smtp("starttls", kCuenta, kClave);
    ASSERT_TRUE(smtp.start()) << smtp.error().toStdString();
    settings(smtp);
    // Two addresses in one field and a third as copy, to check both the splitting at the semicolon
    // and the order of the recipients.
    compose("luis@orvane.test; marta@orvane.test", "jefe@orvane.test", false);
    // Registered in advance, because the message appears while send is still running.
    answers.answer(QStringLiteral("El correo fue enviado."), mb::IDOK, 1);
    send(host.window()->winId(), cn, "QBeNives", "ADMIN", demo.password(), kSentencia);

    const auto got = smtp.messages();
    ASSERT_EQ(got.size(), 1);
    const auto& m = got.first();
    EXPECT_TRUE(m.tls);
    EXPECT_EQ(m.login, kCuenta);
    EXPECT_EQ(m.mailFrom, kCuenta);
    // The copy address follows the main ones, and the blank after the semicolon is gone.
    EXPECT_EQ(m.rcptTos,
              (QStringList{"luis@orvane.test", "marta@orvane.test", "jefe@orvane.test"}));
    EXPECT_EQ(m.subject, "Datos de Niveles Educativos") << "the screen's title, not its code";
    EXPECT_EQ(m.fromName, "Ana Administradora");
    ASSERT_EQ(m.attachments.size(), 1);
    EXPECT_EQ(m.attachments.first().fileName, "QBeNives.xlsx");

    // The workbook as a spreadsheet reader sees it: the labels, then one row per level row.
    QTemporaryDir dir;
    const QString file = dir.filePath("adjunto.xlsx");
    {
        // The inner block closes the file before Python opens it; otherwise part of the data could
        // still be in the buffer.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(m.attachments.first().data);
    }
    QProcess py;
    // Reads the workbook with openpyxl, independently of the code that wrote it. The script prints
    // the row count on the first line and the labels, joined by bars, on the second.
    py.start("/usr/bin/python3",
             {"-c",
              "import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active; "
              "print(ws.max_row); print('|'.join(str(c.value) for c in ws[1]))",
              file});
    ASSERT_TRUE(py.waitForFinished(30000));
    const QStringList out = QString::fromUtf8(py.readAllStandardOutput()).split('\n');
    // If the script fails, its empty output still splits into one piece, so fewer than two pieces
    // means an error, and stderr is shown.
    ASSERT_GE(out.size(), 2) << py.readAllStandardError().toStdString();
    // One more than the level rows, for the row of labels.
    EXPECT_EQ(out[0].toInt(), levelRows() + 1);
    EXPECT_TRUE(out[1].contains("NOM_GRAE")) << out[1].toStdString();
    EXPECT_FALSE(out[1].contains("ACT_USUA")) << "the audit columns stay out of the mail";

    // The password never travels in the message itself.
    EXPECT_FALSE(m.raw.contains(kClave.toUtf8()));
}

// Goes through three calls: an address refused in the dialog, a successful sending as text, and a
// blank statement that throws. The first two share one server, so a message sent by the refused
// attempt would show up.
TEST_P(MailLibrary, TheViewAsTextAndTheRefusals)
{
    SmtpTestServer smtp("plain", kCuenta, kClave);
    ASSERT_TRUE(smtp.start()) << smtp.error().toStdString();
    // Written by hand instead of through settings(), because this server runs without TLS.
    mb::IniFile ini(QDir(demo.root()).filePath("Version/textos.ini"));
    ini.writeString("CORREO", "SERVIDOR", "127.0.0.1");
    ini.writeString("CORREO", "PORT", QString::number(smtp.port()));

    // A recipient that is not an address is refused in the dialog, which stays open.
    answers.answerDialog(
        QStringLiteral("FrmCorreo"),
        [](QDialog& d) {
            // The line break would start a second header line if it reached the message, so the
            // whole text has to be refused as an address.
            d.findChild<QLineEdit*>(QStringLiteral("EdtPara"))
                ->setText("luis@orvane.test\r\nBcc: otro@x.test");
            d.findChild<QPushButton*>(QStringLiteral("BtnEnviar"))->click();
            // A result of 0 shows that the click did not accept the dialog. It is then rejected by
            // hand, or send would go on waiting for it.
            EXPECT_EQ(d.result(), 0);
            d.reject();
            return d.result();
        },
        1);
    // The dot has to match line breaks too, because the refused address quoted in the message
    // contains one.
    answers.answerMatching(QRegularExpression("^La dirección de correo .* no es válida\\.$",
                                              QRegularExpression::DotMatchesEverythingOption),
                           mb::IDOK, 1);
    send(host.window()->winId(), cn, "QBeNives", "ADMIN", demo.password(), kSentencia);
    EXPECT_TRUE(smtp.messages().isEmpty());

    compose("luis@orvane.test", "", true);
    answers.answer(QStringLiteral("El correo fue enviado."), mb::IDOK, 1);
    send(host.window()->winId(), cn, "QBeNives", "ADMIN", demo.password(), kSentencia);
    const auto got = smtp.messages();
    ASSERT_EQ(got.size(), 1);
    ASSERT_EQ(got.first().attachments.size(), 1);
    EXPECT_EQ(got.first().attachments.first().fileName, "QBeNives.txt");
    const QList<QByteArray> lines = got.first().attachments.first().data.split('\n');
    // Splitting leaves an empty piece after the final line break, hence the - 1. With 3 level rows
    // there would be 4 lines and 5 pieces.
    EXPECT_EQ(lines.size() - 1, levelRows() + 1) << "the titles, then one CR LF line per row";
    // Columns are separated by tabs; trimming removes the CR left over from the CR LF ending.
    EXPECT_EQ(lines.first().trimmed(), "COD_EMPR\tCAS_CONT\tCOD_NIVE\tCOD_GRAE\tNOM_GRAE")
        << "the first line names the columns, as the workbook's does";

    // A blank statement is reported by an exception to the caller, not by a message, so no answer
    // is registered for it.
    EXPECT_THROW(send(host.window()->winId(), cn, "QBeNives", "ADMIN", demo.password(), "  "),
                 orv::Exception);
}

// Pressing "Enviar" with nothing to send it through says why and keeps the window open with
// what the user typed; once the cause is mended, the same window sends it.
TEST_P(MailLibrary, ARefusedSendingKeepsTheWindowAndTheTypedText)
{
    SmtpTestServer smtp("starttls", kCuenta, kClave);
    ASSERT_TRUE(smtp.start()) << smtp.error().toStdString();
    // One reason for a refusal: how to bring it about, how to mend it while the dialog is open,
    // and the exact message expected.
    struct Causa
    {
        const char* name;
        std::function<void()> romper;
        std::function<void()> arreglar;
        QString mensaje;
    };
    // The cases run in order on the same database. The first writes valid settings so that the
    // mailbox alone is at fault, then restores it; the second can therefore remove the settings
    // file and have that as the sole cause.
    const QList<Causa> causas = {
        {"SinBuzon",
         [&] {
             settings(smtp);
             demo.exec("UPDATE GN_USUAR SET USU_MBOX = NULL WHERE COD_USUA = 'ADMIN'");
         },
         [&] {
             demo.exec(QStringLiteral("UPDATE GN_USUAR SET USU_MBOX = '%1' WHERE COD_USUA = "
                                      "'ADMIN'")
                           .arg(kCuenta));
         },
         QString::fromUtf8("No se puede enviar el correo: el usuario ADMIN no tiene una cuenta "
                           "de correo configurada. Pida al administrador que la registre y "
                           "vuelva a pulsar \"Enviar\"; el mensaje sigue abierto.")},
        {"SinServidor", [&] { QFile::remove(QDir(demo.root()).filePath("Version/textos.ini")); },
         [&] { settings(smtp); },
         QString::fromUtf8("No se puede enviar el correo: no se ha configurado el servidor de "
                           "correo (sección CORREO de textos.ini). El mensaje sigue abierto.")},
    };
    const QString texto = QString::fromUtf8("Adjunto los niveles.\nSaludos, Ana");
    // Runs on across the cases, because the server keeps the messages of both.
    int enviados = 0;
    for (const Causa& causa : causas) {
        SCOPED_TRACE(causa.name);
        causa.romper();
        // Both messages are expected once per case: the refusal on the first click, the
        // confirmation on the second.
        answers.answer(causa.mensaje, mb::IDOK, 1);
        answers.answer(QStringLiteral("El correo fue enviado."), mb::IDOK, 1);
        answers.answerDialog(
            QStringLiteral("FrmCorreo"),
            [&](QDialog& d) {
                auto* cuerpo = d.findChild<QPlainTextEdit*>(QStringLiteral("MemMensaje"));
                d.findChild<QLineEdit*>(QStringLiteral("EdtPara"))->setText("luis@orvane.test");
                cuerpo->setPlainText(texto);
                auto* boton = d.findChild<QPushButton*>(QStringLiteral("BtnEnviar"));
                // The refusal message is shown and answered inside this click, so the checks that
                // follow see the window after the failed attempt.
                boton->click();
                EXPECT_EQ(d.result(), 0) << "the window closed on a refused sending";
                EXPECT_EQ(cuerpo->toPlainText(), texto) << "the typed text was lost";
                EXPECT_EQ(answers.count(causa.mensaje), 1);
                // The cause is mended with the window still open, so the second click succeeds
                // only if the settings and the mailbox are read again on each attempt.
                causa.arreglar();
                boton->click();
                return d.result();
            },
            1);
        send(host.window()->winId(), cn, "QBeNives", "ADMIN", demo.password(), kSentencia);
        // An unused rule would mean that one of the expected messages or the dialog never
        // appeared.
        EXPECT_TRUE(answers.unusedRules().isEmpty())
            << answers.unusedRules().join('\n').toStdString();
        // Expects 1 message after the first case and 2 after the second, so a refused click that
        // still sent something would be noticed.
        ASSERT_EQ(smtp.messages().size(), ++enviados);
        EXPECT_TRUE(QString::fromUtf8(smtp.messages().last().body).contains("Saludos, Ana"));
    }
}

// Runs each test on both backends; without a PostgreSQL server, SetUp skips the Postgres half.
INSTANTIATE_TEST_SUITE_P(Backends, MailLibrary,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         [](const auto& info) {
                             return info.param == DemoBackend::Sqlite ? std::string("Sqlite")
                                                                      : std::string("Postgres");
                         });

} // namespace
