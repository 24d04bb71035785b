// The notes of a level driven end to end: the built module loaded through its exports, a note
// with a file added to a level with the notes button, the button's picture, and the mail of the
// note read back from a real SMTP server on loopback.

#include "controls/DBEdit.h"
#include "controls/DBLookupComboBox.h"
#include "controls/TQNavegador.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "notes/TFrmNotas.h"
#include "notes/TQNotas.h"
#include "platform/IniFile.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "smtp/SmtpTestServer.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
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

class NotesOfALevel : public ::testing::TestWithParam<DemoBackend>
{
protected:
    void SetUp() override
    {
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo.isValid());
        orv::testsupport::reportFailuresToGTest(answers);
    }
    void TearDown() override { host.close(); }

    void press(QWidget* root, const char* navigator, NavigateBtn b)
    {
        auto* nav = root->findChild<TQNavegador*>(QString::fromLatin1(navigator));
        ASSERT_NE(nav, nullptr) << navigator;
        QToolButton* button = nav->button(b);
        ASSERT_TRUE(button->isEnabled()) << navigator << " button " << int(b);
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    void addLevel(int code)
    {
        press(host.screen(), "QNvgdrFrm", NavigateBtn::Insert);
        auto* cmb = host.find<orv::controls::DBLookupComboBox>("DBLkpCmbNomNive");
        const int i = cmb->findText(orv::screens::TDtmBeNives::nivelesEscolaridad()[code - 1]);
        ASSERT_GE(i, 0);
        cmb->setCurrentIndex(i);
        emit cmb->activated(i);
        press(host.screen(), "QNvgdrFrm", NavigateBtn::Post);
    }

    DemoBackend backend = GetParam();
    orv::testsupport::DemoDatabase demo{backend};
    orv::testsupport::MessageAnswerer answers;
    orv::testsupport::TestHost host;
};

TEST_P(NotesOfALevel, ANoteWithAFileLightsTheButtonAndIsMailedToTheAlternateUser)
{
    orv::testsupport::SmtpTestServer smtp("starttls", "admin@orvane.test", "clave-de-correo");
    ASSERT_TRUE(smtp.start()) << smtp.error().toStdString();
    demo.exec("UPDATE GN_USUAR SET USU_MBOX = 'admin@orvane.test', "
              "PAS_MBOX = 'clave-de-correo' WHERE COD_USUA = 'ADMIN'");
    demo.exec("UPDATE GN_USUAR SET USU_MBOX = 'director@orvane.test' WHERE COD_USUA = 'DIRECTOR'");
    {
        orv::platform::IniFile ini(QDir(demo.root()).filePath("Version/textos.ini"));
        ini.writeString("CORREO", "SERVIDOR", "localhost");
        ini.writeString("CORREO", "PORT", QString::number(smtp.port()));
        ini.writeString("CORREO", "USETLS", "S");
        ini.writeString("CORREO", "CAFILE", smtp.certificate().certFile);
    }
    QTemporaryDir dir;
    const QString archivo = dir.filePath("plan de estudios.pdf");
    const QByteArray contenido = QByteArray("%PDF-1.4\n") + QByteArray(3000, '\x9c') + "\n%%EOF";
    {
        QFile f(archivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contenido);
    }

    auto* form = qobject_cast<orv::screens::TFrmBeNives*>(host.open(demo.loadTexts("ADMIN")));
    ASSERT_NE(form, nullptr);
    auto* boton = host.find<TQNotas>("QNotas1");
    auto* toolbar = host.find<TQNotas>("NotasOrvane");
    ASSERT_NE(boton, nullptr);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->toolTip(), "Notas Niveles Educativos");
    EXPECT_FALSE(toolbar->conNotas());

    addLevel(12);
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
            EXPECT_EQ(f.EdtTemNota->text(), "12");
            f.QryGnNotas->fieldByName("USU_ALTE")->setAsString("DIRECTOR");
            f.QryGnNotas->fieldByName("DES_NOT1")->setAsString("Revisar el plan");
            press(&f, "QNavegador1", NavigateBtn::Post);
            f.PgcNotas->setCurrentWidget(f.TbsArchivos);
            press(&f, "QNavegador2", NavigateBtn::Insert);
            f.asignarArchivo(archivo);
            f.QryGnNfile->fieldByName("DES_FILE")->setAsString("Plan");
            press(&f, "QNavegador2", NavigateBtn::Post);
            // Mail it: mark "Correo" and save again.
            press(&f, "QNavegador1", NavigateBtn::Edit);
            f.QryGnNotas->fieldByName("COR_ALER")->setAsString("S");
            press(&f, "QNavegador1", NavigateBtn::Post);
            return int(QDialog::Accepted);
        },
        1);
    QTest::mouseClick(boton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_TRUE(boton->conNotas());
    EXPECT_EQ(boton->icon().pixmap(24).toImage(),
              QIcon(TQNotas::imagen(true)).pixmap(24).toImage());

    // Another level has no notes; coming back lights the button again.
    ASSERT_TRUE(niveles->locate("COD_NIVE", 11));
    EXPECT_FALSE(boton->conNotas());
    ASSERT_TRUE(niveles->locate("COD_NIVE", 12));
    EXPECT_TRUE(boton->conNotas());
    EXPECT_FALSE(toolbar->conNotas()) << "a level's note is not the form's";
    if (const QString shots = qEnvironmentVariable("ORV_SCREENSHOT_DIR"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        host.window()->grab().save(QDir(shots).filePath("levels-with-a-note.png"));
    }

    const auto mails = smtp.messages();
    ASSERT_EQ(mails.size(), 1);
    const auto& m = mails.front();
    EXPECT_EQ(m.mailFrom, "admin@orvane.test");
    EXPECT_EQ(m.rcptTos, QStringList{"director@orvane.test"});
    EXPECT_EQ(m.subject, "12");
    EXPECT_TRUE(m.body.contains("1: Revisar el plan\r\n")) << m.body.toStdString();
    EXPECT_TRUE(m.body.endsWith("\rArchivo: plan de estudios.pdf\rPlan")) << m.body.toStdString();
    ASSERT_EQ(m.attachments.size(), 1);
    EXPECT_EQ(m.attachments[0].fileName, "plan de estudios.pdf");
    EXPECT_EQ(m.attachments[0].data, contenido);
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM GN_NFILE WHERE FOR_NOTA = 'FrmBeNives' AND "
                          "RMT_NOTA = 1"),
              "1");
    EXPECT_TRUE(answers.unexpected().isEmpty()) << answers.unexpected().join('\n').toStdString();
}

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

INSTANTIATE_TEST_SUITE_P(Backends, NotesOfALevel,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         [](const auto& info) {
                             return std::string(info.param == DemoBackend::Sqlite ? "Sqlite"
                                                                                  : "Postgres");
                         });

} // namespace
