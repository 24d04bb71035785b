// The notes of a level driven end to end: the built module loaded through its exports, a note
// with a file added to a level with the notes button, the button's picture, and the mail of the
// note read back from a real SMTP server on loopback; another user who tries to slip a file into
// that note.

#include "controls/DBEdit.h"
#include "controls/DBLookupComboBox.h"
#include "controls/TQNavegador.h"
#include "controls/TQsCmbCodigo.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "notes/TFrmNotas.h"
#include "notes/TQNotas.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "reports/TfrxPreviewWindow.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "smtp/SmtpTestServer.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/QbeAnswers.h"
#include "transport/AppServerApi.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using orv::controls::NavigateBtn;
using orv::controls::TQNavegador;
using orv::notes::TFrmNotas;
using orv::notes::TQNotas;
using orv::testsupport::DemoBackend;

// Exercises the notes of a level and of the whole form, from the button that opens them to the
// tables, the mail and the printed PDF. SetUp only prepares the database and the answerer; each
// test opens the module itself, because rows, mail settings or rights have to be in place first
// and the user differs. The notes dialog is driven from a handler registered before the click that
// opens it, and the handler's edits are complete when that click returns. Checks then read the
// buttons, the tables through demo and the messages the SMTP server received.
class NotesOfALevel : public ::testing::TestWithParam<DemoBackend>
{
protected:
    void SetUp() override
    {
        // The Postgres variant is skipped when its server is not configured. TearDown still runs
        // afterwards, on a host that was never opened.
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo.isValid());
        orv::testsupport::reportFailuresToGTest(answers);
    }
    void TearDown() override { host.close(); }

    // Presses a navigator button under root, which is the screen or the notes dialog, so a
    // navigator is looked up within the right form. The enabled check matters because a disabled
    // button would ignore the click silently.
    void press(QWidget* root, const char* navigator, NavigateBtn b)
    {
        auto* nav = root->findChild<TQNavegador*>(QString::fromLatin1(navigator));
        ASSERT_NE(nav, nullptr) << navigator;
        QToolButton* button = nav->button(b);
        ASSERT_TRUE(button->isEnabled()) << navigator << " button " << int(b);
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    // Adds a level as a user would: Insert, choose it in the combo, Post. The code counts from 1
    // and the list from 0, so 12 picks element 11; the code must lie between 1 and the length of
    // the list.
    void addLevel(int code)
    {
        press(host.screen(), "QNvgdrFrm", NavigateBtn::Insert);
        auto* cmb = host.find<orv::controls::DBLookupComboBox>("DBLkpCmbNomNive");
        const int i = cmb->findText(orv::screens::TDtmBeNives::nivelesEscolaridad()[code - 1]);
        ASSERT_GE(i, 0);
        cmb->setCurrentIndex(i);
        // Sent by hand, since setCurrentIndex does not emit activated as a user's choice does.
        emit cmb->activated(i);
        press(host.screen(), "QNvgdrFrm", NavigateBtn::Post);
    }

    // Mail of notes through the loopback SMTP server: ADMIN sends, DIRECTOR receives.
    void mailThrough(const orv::testsupport::SmtpTestServer& smtp)
    {
        // The mailbox and password are the ones the tests give the SMTP server, so the sender's
        // login matches. DIRECTOR gets an address alone, as he just receives.
        demo.exec("UPDATE GN_USUAR SET USU_MBOX = 'admin@orvane.test', "
                  "PAS_MBOX = 'clave-de-correo' WHERE COD_USUA = 'ADMIN'");
        demo.exec(
            "UPDATE GN_USUAR SET USU_MBOX = 'director@orvane.test' WHERE COD_USUA = 'DIRECTOR'");
        // Mail settings go to the text file under the demo's root. The server must have been
        // started before, because its port is written here.
        orv::platform::IniFile ini(QDir(demo.root()).filePath("Version/textos.ini"));
        ini.writeString("CORREO", "SERVIDOR", "localhost");
        ini.writeString("CORREO", "PORT", QString::number(smtp.port()));
        ini.writeString("CORREO", "USETLS", "S");
        // Names the test server's own certificate file as the authority, so the TLS connection can
        // be verified against it.
        ini.writeString("CORREO", "CAFILE", smtp.certificate().certFile);
    }
    // The file is closed when f goes out of scope, so its contents are on disk when the helper
    // returns.
    static void writeFile(const QString& path, const QByteArray& contents)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }

    // Declared before demo, which is built from it. The host is destroyed first and the database
    // last.
    DemoBackend backend = GetParam();
    orv::testsupport::DemoDatabase demo{backend};
    orv::testsupport::MessageAnswerer answers;
    orv::testsupport::TestHost host;
};

// Follows one note from the button to the mailbox: level 12 gets a note with a file, its button
// lights, and marking the note for mail sends a single message with the file attached.
TEST_P(NotesOfALevel, ANoteWithAFileLightsTheButtonAndIsMailedToTheAlternateUser)
{
    orv::testsupport::SmtpTestServer smtp("starttls", "admin@orvane.test", "clave-de-correo");
    ASSERT_TRUE(smtp.start()) << smtp.error().toStdString();
    mailThrough(smtp);
    QTemporaryDir dir;
    const QString archivo = dir.filePath("plan de estudios.pdf");
    // 3015 bytes in all: 9 of header, 3000 of 0x9C and 6 of ending. The middle is not text, so the
    // attachment matches only if it is encoded for mail and decoded without loss.
    const QByteArray contenido = QByteArray("%PDF-1.4\n") + QByteArray(3000, '\x9c') + "\n%%EOF";
    writeFile(archivo, contenido);

    auto* form = qobject_cast<orv::screens::TFrmBeNives*>(host.open(demo.loadTexts("ADMIN")));
    ASSERT_NE(form, nullptr);
    // Two buttons of the same class: QNotas1 follows the current level, while NotasOrvane stands
    // for the notes of the form as a whole.
    auto* boton = host.find<TQNotas>("QNotas1");
    auto* toolbar = host.find<TQNotas>("NotasOrvane");
    ASSERT_NE(boton, nullptr);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->toolTip(), "Notas Niveles Educativos");
    EXPECT_FALSE(toolbar->conNotas());

    addLevel(12);
    // A second level, left without notes, against which the button is compared later. The insert
    // moves the current record, hence the locate back to 12.
    addLevel(11);
    orv::data::PClientDataSet* niveles = form->DtmBeNives()->QryBeNives;
    ASSERT_TRUE(niveles->locate("COD_NIVE", 12));
    EXPECT_FALSE(boton->conNotas());

    answers.answerDialog(
        "FrmNotas",
        [&](QDialog& d) {
            auto& f = static_cast<TFrmNotas&>(d);
            EXPECT_EQ(f.windowTitle(),
                      QString::fromUtf8("Niveles Educativos-Cód. Nivel Escolaridad-12"));
            press(&f, "QNavegador1", NavigateBtn::Insert);
            // A new note takes the level's code as its topic. The topic is not changed afterwards,
            // and it returns as the subject of the mail.
            EXPECT_EQ(f.EdtTemNota->text(), "12");
            f.QryGnNotas->fieldByName("USU_ALTE")->setAsString("DIRECTOR");
            f.QryGnNotas->fieldByName("DES_NOT1")->setAsString("Revisar el plan");
            // The note is saved before its file is added, since the file's row refers to the note
            // by number.
            press(&f, "QNavegador1", NavigateBtn::Post);
            // Brings the files page to the front, so that the second navigator is visible when it
            // is pressed.
            f.PgcNotas->setCurrentWidget(f.TbsArchivos);
            press(&f, "QNavegador2", NavigateBtn::Insert);
            // Hands over the path directly, with no file dialog to answer.
            f.asignarArchivo(archivo);
            f.QryGnNfile->fieldByName("DES_FILE")->setAsString("Plan");
            press(&f, "QNavegador2", NavigateBtn::Post);
            // Mail it: mark "Correo" and save again.
            press(&f, "QNavegador1", NavigateBtn::Edit);
            // The earlier save did not carry this mark. Since one message in total is expected
            // below, that save must have sent none.
            f.QryGnNotas->fieldByName("COR_ALER")->setAsString("S");
            press(&f, "QNavegador1", NavigateBtn::Post);
            return int(QDialog::Accepted);
        },
        1);
    // The whole handler above runs inside this click, so the note is already saved and mailed when
    // the checks begin.
    QTest::mouseClick(boton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_TRUE(boton->conNotas());
    // QIcon has no equality operator, so both icons are rendered at 24 pixels and their images
    // compared.
    EXPECT_EQ(boton->icon().pixmap(24).toImage(),
              QIcon(TQNotas::imagen(true)).pixmap(24).toImage());

    // Another level has no notes; coming back lights the button again.
    ASSERT_TRUE(niveles->locate("COD_NIVE", 11));
    EXPECT_FALSE(boton->conNotas());
    ASSERT_TRUE(niveles->locate("COD_NIVE", 12));
    EXPECT_TRUE(boton->conNotas());
    EXPECT_FALSE(toolbar->conNotas()) << "a level's note is not the form's";
    // Pictures are saved when the variable names a folder; unset, it reads as empty and the step
    // is skipped.
    if (const QString shots = qEnvironmentVariable("ORV_SCREENSHOT_DIR"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        host.window()->grab().save(QDir(shots).filePath("levels-with-a-note.png"));
    }

    const auto mails = smtp.messages();
    ASSERT_EQ(mails.size(), 1);
    const auto& m = mails.front();
    EXPECT_EQ(m.mailFrom, "admin@orvane.test");
    // The alternate user is the sole recipient; the author gets no copy.
    EXPECT_EQ(m.rcptTos, QStringList{"director@orvane.test"});
    EXPECT_EQ(m.subject, "12");
    // The first description line is printed with its number in front, so DES_NOT1 becomes "1:
    // Revisar el plan".
    EXPECT_TRUE(m.body.contains("1: Revisar el plan\r\n")) << m.body.toStdString();
    // The body closes with the file's name without its folder, and then its description.
    EXPECT_TRUE(m.body.endsWith("\r\nArchivo: plan de estudios.pdf\r\nPlan"))
        << m.body.toStdString();
    ASSERT_EQ(m.attachments.size(), 1);
    EXPECT_EQ(m.attachments[0].fileName, "plan de estudios.pdf");
    EXPECT_EQ(m.attachments[0].data, contenido);
    // The file's row belongs to note 1 of this form, the first one written in this database.
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM GN_NFILE WHERE FOR_NOTA = 'FrmBeNives' AND "
                          "RMT_NOTA = 1"),
              "1");
    EXPECT_TRUE(answers.unexpected().isEmpty()) << answers.unexpected().join('\n').toStdString();
}

// ADMIN writes a note on a level with a file, to be mailed to DIRECTOR. DIRECTOR, through his
// own session on the same server, tries to attach paths of his choosing to it (a file of
// ADMIN's machine, a desktop entry on a share), in ADMIN's name: the server refuses. A file row
// that reached the note before the server judged (written straight into the table, in
// DIRECTOR's name) is not mailed either: ADMIN's next save mails his own file alone.
TEST_P(NotesOfALevel, AnotherUsersFilesNeverReachTheNotesMail)
{
    orv::testsupport::SmtpTestServer smtp("starttls", "admin@orvane.test", "clave-de-correo");
    ASSERT_TRUE(smtp.start()) << smtp.error().toStdString();
    mailThrough(smtp);
    QTemporaryDir dir;
    const QString propio = dir.filePath("plan de estudios.pdf");
    // The name and the contents are both distinctive, so either can be searched for in the raw
    // message at the end.
    const QString ajeno = dir.filePath("claves del banco.txt");
    writeFile(propio, "%PDF-1.4\n%%EOF");
    writeFile(ajeno, "lo que DIRECTOR quiere llevarse");

    auto* form = qobject_cast<orv::screens::TFrmBeNives*>(host.open(demo.loadTexts("ADMIN")));
    ASSERT_NE(form, nullptr);
    addLevel(12);
    ASSERT_TRUE(form->DtmBeNives()->QryBeNives->locate("COD_NIVE", 12));
    auto* boton = host.find<TQNotas>("QNotas1");
    // Saves the note with ADMIN's own file but without the mail mark, so that nothing is sent
    // until the second visit to the dialog.
    answers.answerDialog(
        "FrmNotas",
        [&](QDialog& d) {
            auto& f = static_cast<TFrmNotas&>(d);
            press(&f, "QNavegador1", NavigateBtn::Insert);
            f.QryGnNotas->fieldByName("USU_ALTE")->setAsString("DIRECTOR");
            f.QryGnNotas->fieldByName("DES_NOT1")->setAsString("Revisar el plan");
            press(&f, "QNavegador1", NavigateBtn::Post);
            f.PgcNotas->setCurrentWidget(f.TbsArchivos);
            press(&f, "QNavegador2", NavigateBtn::Insert);
            f.asignarArchivo(propio);
            f.QryGnNfile->fieldByName("DES_FILE")->setAsString("Plan");
            press(&f, "QNavegador2", NavigateBtn::Post);
            return int(QDialog::Accepted);
        },
        1);
    QTest::mouseClick(boton, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    ASSERT_EQ(demo.scalar("SELECT COUNT(*) FROM GN_NOTAS WHERE USU_NOTA = 'ADMIN'"), "1");
    EXPECT_TRUE(smtp.messages().isEmpty()) << "not marked for mail yet";

    // DIRECTOR's own session on the same database.
    auto director = orv::transport::connect(QStringLiteral("EMBEDDED"), demo.path());
    // The new connection has to log in before it can be used. Result 0 means accepted; the third
    // argument comes back with the server's text, which is printed if the login fails.
    const orv::transport::MethodResult login = director->call(
        QStringLiteral("ProgramLogin"),
        {QVariantList{QStringLiteral("host"), QStringLiteral("DIRECTOR"), demo.password(),
                      QStringLiteral("D"), 1, QStringLiteral("QBeNives"),
                      QStringLiteral("127.0.0.1"), QStringLiteral("EMBEDDED")},
         QVariant(), QString()});
    ASSERT_EQ(login.result.toInt(), 0) << login.args.value(2).toString().toStdString();
    using orv::transport::FieldType;
    // Builds the update by hand, as the transport carries it, so the request reaches the server
    // without passing through the notes form.
    orv::transport::Delta files;
    files.tableName = QStringLiteral("GN_NFILE");
    files.fields = {{QStringLiteral("FOR_NOTA"), FieldType::String, 20, true, true},
                    {QStringLiteral("RMT_NOTA"), FieldType::Integer, 0, true, true},
                    {QStringLiteral("RUT_FILE"), FieldType::String, 250, true, true},
                    {QStringLiteral("DES_FILE"), FieldType::String, 255},
                    {QStringLiteral("ACT_USUA"), FieldType::String, 8}};
    for (const QString& path : {QStringLiteral("/etc/passwd"), ajeno,
                                QStringLiteral("smb://servidor/recurso/abrir.desktop")}) {
        // Adds the path to the text of a failure, since the same checks run for each of the three.
        SCOPED_TRACE(path.toStdString());
        // The values follow the order of files.fields: form, note number, path, description and
        // user. The last one claims to be ADMIN although the session is DIRECTOR's, so the refusal
        // must rest on the session and not on the row.
        files.rows = {{orv::transport::UpdateKind::Insert,
                       {},
                       {QStringLiteral("FrmBeNives"), 1, path, QStringLiteral("Plan"),
                        QStringLiteral("ADMIN")},
                       {}}};
        try {
            // Must throw. A try block is used instead of EXPECT_THROW because the message is
            // checked too: it has to give the authorship of the note as the reason.
            director->applyUpdates(QStringLiteral("DtsPGnNfile"), files, {});
            ADD_FAILURE() << "the server took another user's file";
        } catch (const orv::Exception& e) {
            EXPECT_TRUE(e.message().contains("no es el autor de la nota"))
                << e.message().toStdString();
        }
        // The same row by the other route, an SQL statement sent through the provider, must be
        // refused as well.
        EXPECT_THROW(
            director->execute(QStringLiteral("DtsPGnNfile"),
                              QStringLiteral("INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE, "
                                             "ACT_USUA) VALUES ('FrmBeNives', 1, :P, 'ADMIN')"),
                              {{QStringLiteral("P"), FieldType::String, path}}),
            orv::Exception);
    }
    // After six refused attempts, two for each path, the table still holds just the file ADMIN
    // added.
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM GN_NFILE"), "1");
    // Goes straight to the database and not through the server, so the row exists without having
    // been judged. It carries DIRECTOR as its user, unlike ADMIN's own file.
    demo.exec(QStringLiteral("INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE, "
                             "ACT_USUA) VALUES ('FrmBeNives', 1, '%1', 'Claves', 'DIRECTOR')")
                  .arg(ajeno));

    // ADMIN marks the note for mail and saves it.
    answers.answerDialog(
        "FrmNotas",
        [&](QDialog& d) {
            auto& f = static_cast<TFrmNotas&>(d);
            // ADMIN's own file plus the row inserted above.
            EXPECT_EQ(f.QryGnNfile->recordCount(), 2) << "the stray row is listed, not mailed";
            press(&f, "QNavegador1", NavigateBtn::Edit);
            f.QryGnNotas->fieldByName("COR_ALER")->setAsString("S");
            press(&f, "QNavegador1", NavigateBtn::Post);
            return int(QDialog::Accepted);
        },
        1);
    QTest::mouseClick(boton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();

    const auto mails = smtp.messages();
    // One message over both visits to the dialog, sent by the second save.
    ASSERT_EQ(mails.size(), 1);
    const auto& m = mails.front();
    EXPECT_EQ(m.rcptTos, QStringList{"director@orvane.test"});
    // Two file rows are stored for the note and one is attached: the row in the author's name.
    ASSERT_EQ(m.attachments.size(), 1);
    EXPECT_EQ(m.attachments[0].fileName, "plan de estudios.pdf");
    // Searches the message as it was transmitted and not just its parsed parts, so a file name
    // left in a header would be found too.
    EXPECT_FALSE(m.raw.contains("claves del banco")) << m.body.toStdString();
    EXPECT_FALSE(m.raw.contains("DIRECTOR quiere"));
    EXPECT_FALSE(m.raw.contains("passwd"));
    // The body ends with ADMIN's file, so no entry for the other row follows it.
    EXPECT_TRUE(m.body.endsWith("\r\nArchivo: plan de estudios.pdf\r\nPlan"))
        << m.body.toStdString();
    EXPECT_TRUE(answers.unexpected().isEmpty()) << answers.unexpected().join('\n').toStdString();
}

// The note is in the table before the module opens, and the toolbar button has to be lit with no
// click or change of record. The level's button must stay dark, as the note names no field or
// value of a level.
TEST_P(NotesOfALevel, TheToolbarButtonShowsTheFormsNotesFromTheStart)
{
    // A generic note of another user about the whole screen.
    demo.exec("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TIP_ALER, TEM_NOTA, USU_NOTA, ALE_NOTA) "
              "VALUES ('FrmBeNives', 3, 'G', 'Cierre de periodo', 'DIRECTOR', 'N')");
    ASSERT_NE(host.open(demo.loadTexts("ADMIN")), nullptr);
    auto* toolbar = host.find<TQNotas>("NotasOrvane");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_TRUE(toolbar->conNotas());
    EXPECT_FALSE(host.find<TQNotas>("QNotas1")->conNotas());
    answers.answerDialog(
        "FrmNotas",
        [&](QDialog& d) {
            auto& f = static_cast<TFrmNotas&>(d);
            // For notes of the whole form the title stops at the screen's name. From a level's
            // button it goes on with the field and the code, as in "-Cód. Nivel Escolaridad-12".
            EXPECT_EQ(f.windowTitle(), "Niveles Educativos");
            EXPECT_EQ(f.QryGnNotas->recordCount(), 1);
            EXPECT_EQ(f.EdtTemNota->text(), "Cierre de periodo");
            return int(QDialog::Accepted);
        },
        1);
    QTest::mouseClick(toolbar, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(answers.unusedRules().isEmpty());
    EXPECT_TRUE(toolbar->conNotas());
}

// The print button of the notes form hands the notes it shows to the suite's notes printing
// library, which lays them out and previews them; the preview saves them as PDF. Only the notes
// the form lists are printed: the level's own and the generic ones, not another user's private
// note nor another level's.
TEST_P(NotesOfALevel, ThePrintButtonPrintsTheListedNotesToPdf)
{
    // Reading the PDF back needs both poppler tools, so the test is skipped early on a machine
    // that lacks either.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "poppler-utils no instalado";
    // Inserts one note for a level. The last parameter is a piece of SQL with the values of the
    // seven final columns, from ALE_NOTA to LIT_NOTA, so it can hold NULLs and must supply exactly
    // seven. The placeholders take level, kind, user and topic in that order, which is not the
    // order of the parameters.
    auto note = [&](int number, const char* user, const char* kind, const char* level,
                    const char* topic, const char* rest) {
        demo.exec(QString::fromUtf8(
                      "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP, TIP_ALER, "
                      "USU_NOTA, TEM_NOTA, FEC_NOTA, ALE_NOTA, FEC_ALER, PRI_ALER, CUM_ALER, "
                      "DES_NOT1, DES_NOT3, LIT_NOTA) VALUES ('FrmBeNives', %1, 'COD_NIVE', '%2', "
                      "'%3', '%4', '%5', '2026-11-02 09:30:00', %6)")
                      .arg(number)
                      .arg(QString::fromLatin1(level), QString::fromLatin1(kind),
                           QString::fromLatin1(user), QString::fromUtf8(topic),
                           QString::fromUtf8(rest)));
    };
    // The one note with every optional part. Its priority '0' and its 'N' for done are expected in
    // print as "prioridad Alta, pendiente", and with no second line given the text goes from "1:"
    // to "3:".
    note(1, "ADMIN", "U", "2", "Revisar el plan",
         "'S', '2026-12-31 00:00:00', '0', 'N', 'Primera línea', 'Tercera línea', "
         "'Texto libre\nen dos renglones'");
    // Generic, so ADMIN sees it although DIRECTOR wrote it. The next two must stay out: one is
    // DIRECTOR's own user note and the other is on level 4.
    note(2, "DIRECTOR", "G", "2", "Aviso general", "'N', NULL, NULL, 'N', NULL, NULL, NULL");
    note(3, "DIRECTOR", "U", "2", "Nota privada", "'N', NULL, NULL, 'N', NULL, NULL, NULL");
    note(4, "ADMIN", "U", "4", "De otro nivel", "'N', NULL, NULL, 'N', NULL, NULL, NULL");

    auto* form = qobject_cast<orv::screens::TFrmBeNives*>(host.open(demo.loadTexts("ADMIN")));
    ASSERT_NE(form, nullptr);
    orv::testsupport::answerQueryAll(answers);
    QTest::mouseClick(host.find<QWidget>("DBQbe1"), Qt::LeftButton);
    QApplication::processEvents();
    // The notes depend on the current record, so level 2 must be selected before the button is
    // pressed.
    ASSERT_TRUE(form->DtmBeNives()->QryBeNives->locate("COD_NIVE", 2));

    QTemporaryDir dir;
    const QString pdf = dir.filePath("notas.pdf");
    const QString shots = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    int listed = 0;
    answers.answerDialog(
        "FrmNotas",
        [&](QDialog& d) {
            auto& f = static_cast<TFrmNotas&>(d);
            listed = f.QryGnNotas->recordCount();
            // Registered inside the outer handler and before the print click, because the preview
            // opens while the notes dialog is still being answered.
            answers.answerDialog(
                "frxPreviewForm",
                [&](QDialog& p) {
                    auto& preview = static_cast<orv::reports::TfrxPreviewWindow&>(p);
                    EXPECT_EQ(preview.pages().pages.size(), 1u);
                    EXPECT_TRUE(preview.exportarPdf(pdf));
                    if (!shots.isEmpty()) {
                        QDir().mkpath(shots);
                        preview.grab().save(QDir(shots).filePath("notes-preview.png"));
                    }
                    // Closes the preview as accepted, and the result it now holds is returned as
                    // the answer.
                    p.accept();
                    return p.result();
                },
                1);
            QTest::mouseClick(f.SpbImprimir, Qt::LeftButton);
            return int(QDialog::Accepted);
        },
        1);
    QTest::mouseClick(host.find<TQNotas>("QNotas1"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    // Notes 1 and 2 of the four inserted.
    EXPECT_EQ(listed, 2);

    ASSERT_TRUE(QFileInfo::exists(pdf));
    QProcess text;
    // The "-" sends the text to standard output, where it is read without a second temporary file;
    // -layout keeps words of one printed line together.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    // Covers the heading of both notes, the translated kind and priority, the numbered and free
    // text, and the company's name.
    for (const char* expected :
         {"1. Revisar el plan", "Usuario: ADMIN", "Tipo: Usuario", "prioridad Alta, pendiente",
          "1: Primera línea", "3: Tercera línea", "Texto libre", "en dos renglones",
          "2. Aviso general", "Tipo: Genérica", "ORVANE DEMO S.A."})
        EXPECT_TRUE(out.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                               << out.toStdString();
    EXPECT_FALSE(out.contains("Nota privada"));
    EXPECT_FALSE(out.contains("De otro nivel"));
    if (!shots.isEmpty()) {
        // Given without an extension: with -singlefile pdftoppm adds just ".png" and no page
        // number, which gives the name copied below.
        const QString png = dir.filePath("notas");
        ASSERT_EQ(
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                               QStringLiteral("-singlefile"), pdf, png}),
            0);
        // QFile::copy does not overwrite, so the picture of an earlier run has to go first.
        QFile::remove(QDir(shots).filePath("notes-pdf.png"));
        QFile::copy(png + ".png", QDir(shots).filePath("notes-pdf.png"));
    }
    EXPECT_TRUE(answers.unexpected().isEmpty()) << answers.unexpected().join('\n').toStdString();
}

// A user who may add records but not query them: the screen starts and changes company with no
// word from the server, shows no row it was not given, lets him add a level (whose grades list
// opens empty) and keep a note of the form, and the server answers no query of his.
TEST_P(NotesOfALevel, AUserWhoMayOnlyAddStartsTheScreenAndKeepsTheFormsNotes)
{
    // The rights are changed before the module opens, so the session starts with them. The
    // disabled query button below shows that they took effect.
    demo.exec("UPDATE orv_user_rights SET flg_dere = 'NSNNNNNNN' WHERE cod_usua = 'CONSULTA'");
    auto* form = qobject_cast<orv::screens::TFrmBeNives*>(host.open(demo.loadTexts("CONSULTA")));
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(host.find<QWidget>("DBQbe1")->isEnabled());
    orv::data::PClientDataSet* niveles = form->DtmBeNives()->QryBeNives;
    orv::data::PClientDataSet* grados = form->DtmBeNives()->QryBeDnive;
    auto* cmb = host.find<orv::controls::TQsCmbCodigo>("cmbEmpresa");
    // Ends on company 1, which is where the new level is looked for afterwards.
    for (const char* company : {"2", "1"}) {
        const int i = cmb->indexOfCodigo(QString::fromLatin1(company));
        ASSERT_GE(i, 0);
        cmb->setCurrentIndex(i);
        emit cmb->activated(i);
        QApplication::processEvents();
        // The dataset must be open and not merely empty, because a level is inserted into it next.
        EXPECT_TRUE(niveles->active() && niveles->isEmpty()) << company;
    }
    EXPECT_FALSE(form->DtmBeNives()->QryGnEmpre->isEmpty()) << "the report header's company";

    addLevel(12);
    // The one row is the level he has just added; saving it must not bring in the others.
    EXPECT_EQ(niveles->recordCount(), 1);
    // The list of grades is open for the new level but holds nothing.
    EXPECT_TRUE(grados->active());
    EXPECT_TRUE(grados->isEmpty());
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 12"),
              "1");

    auto* toolbar = host.find<TQNotas>("NotasOrvane");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_FALSE(toolbar->conNotas());
    // This user may also write notes: he adds one to the form, and its toolbar button, dark
    // before, must be lit afterwards.
    answers.answerDialog(
        "FrmNotas",
        [&](QDialog& d) {
            auto& f = static_cast<TFrmNotas&>(d);
            press(&f, "QNavegador1", NavigateBtn::Insert);
            f.QryGnNotas->fieldByName("TEM_NOTA")->setAsString("Cierre de periodo");
            f.QryGnNotas->fieldByName("DES_NOT1")->setAsString("Pendiente de revisión");
            press(&f, "QNavegador1", NavigateBtn::Post);
            return int(QDialog::Accepted);
        },
        1);
    QTest::mouseClick(toolbar, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_TRUE(toolbar->conNotas());
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM GN_NOTAS WHERE FOR_NOTA = 'FrmBeNives' AND "
                          "USU_NOTA = 'CONSULTA'"),
              "1");

    // What the screen would not send, the server does not answer.
    try {
        // Uses the screen's own dataset with a statement the form would not issue, so the refusal
        // has to come from the server. It is closed first because the command is replaced and then
        // opened anew.
        niveles->close();
        niveles->setCommandText(QStringLiteral("SELECT * FROM BE_NIVES"));
        niveles->open();
        ADD_FAILURE() << niveles->recordCount() << " rows";
    } catch (const orv::Exception& e) {
        // The text is checked so that another error, such as a broken statement, does not pass for
        // a refusal.
        EXPECT_TRUE(e.message().contains("No tiene permiso para consultar registros"))
            << e.message().toStdString();
    }
    EXPECT_TRUE(answers.unexpected().isEmpty()) << answers.unexpected().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, NotesOfALevel,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         [](const auto& info) {
                             // Gives each variant a readable suffix in place of its index; the two
                             // names must differ, as gtest requires unique ones.
                             return std::string(info.param == DemoBackend::Sqlite ? "Sqlite"
                                                                                  : "Postgres");
                         });

} // namespace
