// The mail of a note, sent to a real SMTP server on loopback once the server took the save.
#include "NotesFixture.h"

#include "platform/Exceptions.h"

#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "notes/TFrmNotas.h"
#include "platform/IniFile.h"
#include "smtp/SmtpTestServer.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace orv::notes::testing {
namespace {

// SetUp stores this account and password for ADMIN in GN_USUAR, and the tests give the same pair
// to the server. The login therefore works only if the notes send what is in the table.
const QString kCuenta = QStringLiteral("admin@orvane.test");
const QString kClave = QStringLiteral("clave-correo-1");

// Each test starts a server, points textos.ini to it with ajustes, and works the notes inside
// notas, where posting QryGnNotas saves the note and sends the mail. ajustes needs a started
// server, since it writes the server's port, and has to run before notas.
class NotasCorreo : public NotesTest
{
protected:
    void SetUp() override
    {
        NotesTest::SetUp();
        // The base SetUp may skip or fail the test, and then demo must not be used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // ADMIN is the sender and needs a name, a mailbox and its password. DIRECTOR, the
        // recipient, needs only a mailbox.
        demo->exec(QStringLiteral("UPDATE GN_USUAR SET NOM_USUA = 'Ana Administradora', "
                                  "USU_MBOX = '%1', PAS_MBOX = '%2' WHERE COD_USUA = 'ADMIN'")
                       .arg(kCuenta, kClave));
        demo->exec("UPDATE GN_USUAR SET USU_MBOX = 'director@orvane.test' "
                   "WHERE COD_USUA = 'DIRECTOR'");
    }

    /// textos.ini of the installation: the server, STARTTLS and the CA file (or another one).
    void ajustes(const testsupport::SmtpTestServer& smtp, const QString& ca)
    {
        platform::IniFile ini(QDir(demo->root()).filePath("Version/textos.ini"));
        ini.writeString("CORREO", "SERVIDOR", "127.0.0.1");
        ini.writeString("CORREO", "PORT", QString::number(smtp.port()));
        ini.writeString("CORREO", "USETLS", "S");
        ini.writeString("CORREO", "CAFILE", ca);
    }

    /// Opens the form-level notes and lets `trabajar` work them.
    void notas(const std::function<void(TFrmNotas&)>& trabajar)
    {
        // The callback is handed over first, because PGenerarNotas shows the notes and trabajar
        // runs during that call.
        alMostrarNotas(trabajar);
        // The form lives only inside this method. trabajar must not keep the reference, and checks
        // made afterwards have to use the server or the database.
        TFrmNotas frm;
        frm.PGenerarNotas(nullptr, conexion.get(), "ADMIN", "FrmBeNives", "Niveles Educativos", {},
                          {}, {});
    }

    // Fills in a new note but doesn't post it, so each test can change fields first and choose
    // when to save. numero sets the note's number, which one test uses to clash with an existing
    // row; by default the value is empty.
    static void nuevaConCorreo(TFrmNotas& f, const QVariant& numero = {})
    {
        data::PClientDataSet* n = f.QryGnNotas;
        n->insert();
        n->fieldByName("RMT_NOTA")->setValue(numero);
        n->fieldByName("TEM_NOTA")->setAsString(QString::fromUtf8("Revisión de matrícula"));
        n->fieldByName("USU_ALTE")->setAsString("DIRECTOR");
        n->fieldByName("ALE_NOTA")->setAsString("S");
        n->fieldByName("FEC_ALER")->setValue(QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
        // Priority "0" appears in the mail as "Alta".
        n->fieldByName("PRI_ALER")->setAsString("0");
        n->fieldByName("DES_NOT1")->setAsString(QString::fromUtf8("Llamar a la familia"));
        // DES_NOT2 is left out, so the body must go from "1:" straight to "3:", with no line for
        // 2.
        n->fieldByName("DES_NOT3")->setAsString("Antes del cierre");
        n->fieldByName("LIT_NOTA")->setAsString("Detalle\r\nen dos líneas");
        // "S" asks for the note to be mailed when it is saved.
        n->fieldByName("COR_ALER")->setAsString("S");
    }
};

// The note is saved once without files and once after a file was added. Both saves must send a
// mail, and only the second has the attachment.
TEST_P(NotasCorreo, ASavedNoteIsMailedWithItsFilesAndEverySaveMailsAgain)
{
    testsupport::SmtpTestServer smtp("starttls", kCuenta, kClave);
    ASSERT_TRUE(smtp.start()) << smtp.error().toStdString();
    ajustes(smtp, smtp.certificate().certFile);
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QString::fromUtf8("boletín ñ.bin"));
    QByteArray bytes;
    // char keeps the low eight bits: i = 37 gives 259, stored as 3. As 7 and 256 share no factor,
    // any 256 steps in a row give every byte value, so the file holds them all.
    for (int i = 0; i < 1000; ++i)
        bytes.append(char(i * 7));
    {
        // The scope closes the file before the notes read it.
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QString fecha;
    notas([&](TFrmNotas& f) {
        nuevaConCorreo(f);
        // Read from the field before posting, so the body can be compared with the date as the
        // field itself writes it.
        fecha = f.QryGnNotas->fieldByName("FEC_ALER")->asString();
        f.QryGnNotas->post();
        // The message is already there when post returns, so the mail goes out within the save.
        EXPECT_EQ(smtp.messages().size(), 1);
        // The file of the note, then a second save of the note.
        f.QryGnNfile->insert();
        f.QryGnNfile->fieldByName("RUT_FILE")->setAsString(ruta);
        f.QryGnNfile->fieldByName("DES_FILE")->setAsString(QString::fromUtf8("Boletín"));
        f.QryGnNfile->post();
        // The note is posted again after its file row was saved, which is what brings the
        // attachment into the second message.
        f.QryGnNotas->edit();
        f.QryGnNotas->fieldByName("COR_ALER")->setAsString("S");
        f.QryGnNotas->post();
    });

    const auto got = smtp.messages();
    ASSERT_EQ(got.size(), 2);
    const auto& m = got.at(1);
    EXPECT_EQ(m.login, kCuenta);
    EXPECT_TRUE(m.tls);
    EXPECT_EQ(m.mailFrom, kCuenta);
    EXPECT_EQ(m.rcptTos, QStringList{"director@orvane.test"});
    EXPECT_EQ(m.subject, QString::fromUtf8("Revisión de matrícula"));
    EXPECT_EQ(m.fromName, "Ana Administradora");
    // The body is compared whole, so the order and the blank lines count: date, priority, numbered
    // lines, long text, then the file's name and description after three line ends.
    EXPECT_EQ(QString::fromUtf8(m.body),
              QStringLiteral("\r\nFecha: ") + fecha +
                  QString::fromUtf8("\r\nPrioridad: Alta\r\n\r\n1: Llamar a la familia\r\n"
                                    "3: Antes del cierre\r\nTexto: \r\nDetalle\r\nen dos líneas"
                                    "\r\n\r\n\r\nArchivo: boletín ñ.bin\r\nBoletín"));
    ASSERT_EQ(m.attachments.size(), 1);
    EXPECT_EQ(m.attachments[0].fileName, QString::fromUtf8("boletín ñ.bin"));
    EXPECT_EQ(m.attachments[0].data, bytes);
    // The first save came before the file was added.
    EXPECT_TRUE(got.at(0).attachments.isEmpty());
}

TEST_P(NotasCorreo, ASaveTheServerRefusesSendsNothing)
{
    testsupport::SmtpTestServer smtp("starttls", kCuenta, kClave);
    ASSERT_TRUE(smtp.start()) << smtp.error().toStdString();
    ajustes(smtp, smtp.certificate().certFile);
    nota("FrmBeNives", 1, "DIRECTOR", "U"); // another user's note holds number 1
    notas([&](TFrmNotas& f) {
        // The number 1 is already taken, so the server refuses the row.
        nuevaConCorreo(f, 1);
        // It doesn't matter here whether post throws; the checks below look at the state it
        // leaves.
        try {
            f.QryGnNotas->post();
        } catch (const Exception&) {
        }
        EXPECT_NE(f.QryGnNotas->changeCount(), 0) << "the refused row stays pending";
        EXPECT_TRUE(smtp.messages().isEmpty());
        // A save that was refused must not count as a change made in the form.
        EXPECT_FALSE(f.gBoModificado);
        // cancel ends an edit that is still open, then cancelUpdates drops the pending row before
        // the form closes.
        f.QryGnNotas->cancel();
        f.QryGnNotas->cancelUpdates();
    });
    EXPECT_TRUE(smtp.messages().isEmpty());
    // The one row is the other user's note inserted above.
    EXPECT_EQ(count("SELECT COUNT(*) FROM GN_NOTAS"), 1);
}

TEST_P(NotasCorreo, ACertificateThatDoesNotVerifySendsNothingAndKeepsTheNote)
{
    testsupport::SmtpTestServer smtp("starttls", kCuenta, kClave);
    ASSERT_TRUE(smtp.start()) << smtp.error().toStdString();
    QTemporaryDir dir;
    const auto otra = testsupport::makeTestCertificate(dir.path(), "otra");
    ASSERT_TRUE(otra.valid);
    // The server uses one certificate and the settings name another as the CA, so verification
    // fails.
    ajustes(smtp, otra.certFile);
    // The pattern asks for at least one character after the CR, so the box must carry some detail
    // after its first line. The unusedRules check below proves that the box was really shown.
    answers.answerMatching(QRegularExpression("^Imposible conectar con el servidor "
                                              "\"127\\.0\\.0\\.1\"\r."),
                           platform::IDOK, 1);
    notas([&](TFrmNotas& f) {
        nuevaConCorreo(f);
        f.QryGnNotas->post();
    });
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.shownTexts().join('|').toStdString();
    for (const QString& t : answers.shownTexts())
        EXPECT_FALSE(t.contains(kClave)) << "the password is never shown";
    EXPECT_TRUE(smtp.messages().isEmpty());
    // The mail fails after the save, so the note stays in the table with its mail mark still set.
    EXPECT_EQ(count("SELECT COUNT(*) FROM GN_NOTAS WHERE COR_ALER = 'S'"), 1);
}

TEST_P(NotasCorreo, ARefusedRecipientIsShownAsASendingError)
{
    testsupport::SmtpTestServer smtp("starttls", kCuenta, kClave);
    ASSERT_TRUE(smtp.start()) << smtp.error().toStdString();
    ajustes(smtp, smtp.certificate().certFile);
    // Replaces the mailbox from SetUp and must run before the note is posted.
    demo->exec("UPDATE GN_USUAR SET USU_MBOX = 'rechazado@orvane.test' "
               "WHERE COD_USUA = 'DIRECTOR'");
    // The second line starts with the class of the error, which tells a sending error from a
    // failed connection.
    answers.answerMatching(
        QRegularExpression(QString::fromUtf8("^Error enviando correo electrónico\\. \r\n"
                                             "ESmtpSendError: .")),
        platform::IDOK, 1);
    notas([&](TFrmNotas& f) {
        nuevaConCorreo(f);
        f.QryGnNotas->post();
    });
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.shownTexts().join('|').toStdString();
    for (const auto& b : answers.shown()) {
        // The list also holds dialogs, such as the notes form; only message boxes must have the
        // program's name as caption.
        if (b.kind != platform::MessageRequest::Kind::Dialog) {
            EXPECT_EQ(b.caption, "Niveles Educativos");
        }
    }
    EXPECT_TRUE(smtp.messages().isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM GN_NOTAS"), 1) << "the note stays saved";
}

TEST_P(NotasCorreo, WithoutAMailboxNothingIsSentNorShown)
{
    testsupport::SmtpTestServer smtp("starttls", kCuenta, kClave);
    ASSERT_TRUE(smtp.start()) << smtp.error().toStdString();
    ajustes(smtp, smtp.certificate().certFile);
    // The sender has no mailbox, although the note asks to be mailed. That must be passed over in
    // silence, both on the first save and on the second.
    demo->exec("UPDATE GN_USUAR SET USU_MBOX = NULL, PAS_MBOX = NULL WHERE COD_USUA = 'ADMIN'");
    notas([&](TFrmNotas& f) {
        nuevaConCorreo(f);
        f.QryGnNotas->post();
        f.QryGnNotas->edit();
        f.QryGnNotas->post();
    });
    EXPECT_TRUE(smtp.messages().isEmpty());
    // Dialogs are expected because the notes form is one; any other kind would be a message to the
    // user.
    for (const auto& shown : answers.shown())
        EXPECT_EQ(shown.kind, platform::MessageRequest::Kind::Dialog) << shown.text.toStdString();
}

TEST_P(NotasCorreo, ASubjectWithALineBreakIsRefusedAndTheNoteStaysSaved)
{
    testsupport::SmtpTestServer smtp("starttls", kCuenta, kClave);
    ASSERT_TRUE(smtp.start()) << smtp.error().toStdString();
    ajustes(smtp, smtp.certificate().certFile);
    answers.answer(QString::fromUtf8("El asunto del correo contiene saltos de línea."),
                   platform::IDOK, 1);
    notas([&](TFrmNotas& f) {
        nuevaConCorreo(f);
        // Replaces the subject before the save. Written unchanged into the header, the CR LF would
        // end Subject and start a Bcc line with another recipient.
        f.QryGnNotas->fieldByName("TEM_NOTA")->setAsString("Tema\r\nBcc: otro@evil.test");
        f.QryGnNotas->post();
    });
    EXPECT_TRUE(answers.unusedRules().isEmpty());
    EXPECT_TRUE(smtp.messages().isEmpty());
    // The subject is refused only when the mail is made, after the note was saved.
    EXPECT_EQ(count("SELECT COUNT(*) FROM GN_NOTAS"), 1);
}

// Every test runs once on SQLite and once on PostgreSQL, with backendName supplying the suffix of
// the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, NotasCorreo,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         backendName);

} // namespace
} // namespace orv::notes::testing
