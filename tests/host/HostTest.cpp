// The host: its login against the application server, the remembered settings, and the
// headless run of the real executable.

#include "host/HostLogin.h"
#include "host/HostSettings.h"
#include "host/HostWindow.h"
#include "host/LoginDialog.h"
#include "platform/Exceptions.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/Mnemonics.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using orv::testsupport::DemoDatabase;

class Host : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(demo.isValid()); }
    DemoDatabase demo;
};

TEST_F(Host, LoginAnswersThePermissionText)
{
    const orv::host::HostSession s =
        orv::host::hostLogin("EMBEDDED", demo.path(), "ADMIN", demo.password());
    EXPECT_TRUE(s.permisos.startsWith("1C")) << s.permisos.toStdString();
    EXPECT_FALSE(s.sessionValue.isEmpty());
    const orv::host::HostSession a =
        orv::host::hostLogin("EMBEDDED", demo.path(), "AUDITOR", demo.password());
    EXPECT_TRUE(a.permisos.contains('A')) << a.permisos.toStdString();
}

TEST_F(Host, WrongPasswordIsRefusedByTheServer)
{
    for (const auto& [user, password] : {std::pair<QString, QString>{"ADMIN", "otra"},
                                         std::pair<QString, QString>{"NADIE", demo.password()}}) {
        try {
            orv::host::hostLogin("EMBEDDED", demo.path(), user, password);
            ADD_FAILURE() << "accepted " << user.toStdString();
        } catch (const orv::Exception& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8("Error al iniciar sesión: ")))
                << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(password));
        }
    }
}

// A user code with a control character names no user: refused on this side, before the server
// is asked (so no failed login is counted either), whatever the character and where it is.
TEST_F(Host, AUserCodeWithAControlCharacterIsRefusedBeforeAsking)
{
    const QString codigos[] = {QStringLiteral("ADM") + QChar(0) + QStringLiteral("IN"),
                               QStringLiteral("ADMIN") + QChar(0),
                               QStringLiteral("ADMIN\t"),
                               QStringLiteral("\nADMIN"),
                               QStringLiteral("AD\rMIN"),
                               QStringLiteral("ADMIN") + QChar(0x7F),
                               QStringLiteral("ADMIN") + QChar(0x85)};
    for (const QString& codigo : codigos) {
        try {
            orv::host::hostLogin("EMBEDDED", demo.path(), codigo, demo.password());
            ADD_FAILURE() << "accepted " << codigo.toStdString();
        } catch (const orv::Exception& e) {
            EXPECT_EQ(e.message(),
                      "El código del usuario no puede contener caracteres de control.");
        }
    }
    EXPECT_NO_THROW(orv::host::hostLogin("EMBEDDED", demo.path(), "ADMIN", demo.password()));
}

// A server text that names no database, under EMBEDDED, is refused before anything is opened:
// no empty database is left behind for a typo or a daemon's address.
TEST_F(Host, EmbeddedLoginToAMissingDatabaseCreatesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath("falta.sqlite");
    for (const QString& server : {missing, "sqlite:" + missing, dir.filePath("127.0.0.1:7201")}) {
        try {
            orv::host::hostLogin("EMBEDDED", server, "ADMIN", demo.password());
            ADD_FAILURE() << "accepted " << server.toStdString();
        } catch (const orv::Exception& e) {
            EXPECT_TRUE(e.message().startsWith("No existe la base de datos \""))
                << e.message().toStdString();
        }
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
        << QDir(dir.path())
               .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
               .join(' ')
               .toStdString();
    // The same database written as "sqlite:PATH" still logs in.
    EXPECT_NO_THROW(
        orv::host::hostLogin("EMBEDDED", "sqlite:" + demo.path(), "ADMIN", demo.password()));
}

// The dialog remembers user, protocol and server in the settings file, never the password, and
// a refused login keeps it open with the server's text and the password cleared.
TEST_F(Host, LoginDialogRemembersAllButThePassword)
{
    orv::host::HostSettings start;
    start.server = demo.path();
    orv::host::LoginDialog dlg(start);
    dlg.EdtUsuario->setText("ADMIN");
    dlg.EdtClave->setText("equivocada");
    dlg.tryLogin();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.LblError->text().startsWith(QString::fromUtf8("Error al iniciar sesión: ")));
    EXPECT_TRUE(dlg.EdtClave->text().isEmpty());

    dlg.EdtClave->setText(demo.password());
    dlg.tryLogin();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.session().permisos.startsWith("1C"));

    QFile ini(orv::host::HostSettings::fileName());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray content = ini.readAll();
    EXPECT_FALSE(content.contains(demo.password().toUtf8()));
    const orv::host::HostSettings again = orv::host::HostSettings::load();
    EXPECT_EQ(again.user, "ADMIN");
    EXPECT_EQ(again.protocol, "EMBEDDED");
    EXPECT_EQ(again.server, demo.path());
}

// Each box of the login dialog is reached with the Alt letter of its label, and no letter
// leads to two controls.
TEST_F(Host, LoginDialogBoxesAreReachedByTheirAltLetters)
{
    orv::host::HostSettings start;
    start.server = demo.path();
    orv::host::LoginDialog dlg(start);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    EXPECT_TRUE(orv::testsupport::duplicateMnemonics(dlg).isEmpty())
        << orv::testsupport::duplicateMnemonics(dlg).join('\n').toStdString();
    const std::pair<Qt::Key, QWidget*> boxes[] = {{Qt::Key_S, dlg.EdtServidor},
                                                  {Qt::Key_U, dlg.EdtUsuario},
                                                  {Qt::Key_P, dlg.CmbProtocolo},
                                                  {Qt::Key_L, dlg.EdtClave}};
    for (const auto& [letter, box] : boxes) {
        QTest::keyClick(QApplication::focusWidget(), letter, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), box)
            << "Alt+" << QKeySequence(letter).toString().toStdString();
    }
}

TEST(HostWindowTexts, StartupFilterIsPassedAsOneQuotedToken)
{
    EXPECT_EQ(orv::host::HostWindow::filterText(""), "");
    EXPECT_EQ(orv::host::HostWindow::filterText("  "), "");
    EXPECT_EQ(orv::host::HostWindow::filterText("AND COD_NIVE = 3"),
              "--filter \"AND COD_NIVE = 3\"");
    EXPECT_THROW(orv::host::HostWindow::filterText("AND NOM_GRAE = \"x\""), orv::Exception);
}

TEST_F(Host, MenuListsTheModulesBesideTheHost)
{
    const QStringList found =
        orv::host::HostWindow::findModules(orv::testsupport::TestHost::binDir());
    EXPECT_TRUE(found.contains(orv::testsupport::TestHost::defaultModulePath()))
        << found.join(' ').toStdString();
}

// The window embeds the screen in its central area, tells it its room on every resize (so that
// the screen fills the area, with no empty strip left above the status line) and unloads it
// when another module is opened. "Cerrar módulo" is offered only while a module is open.
TEST_F(Host, WindowEmbedsResizesAndReplacesTheModule)
{
    const orv::host::HostSession s =
        orv::host::hostLogin("EMBEDDED", demo.path(), "ADMIN", demo.password());
    orv::host::HostWindow window(s, demo.password(), orv::testsupport::TestHost::binDir());
    window.show();
    auto* cerrar = window.findChild<QAction*>("MnuICerrarModulo");
    ASSERT_NE(cerrar, nullptr);
    EXPECT_FALSE(cerrar->isEnabled()) << "no module is open";
    QPointer<QWidget> first = window.openModule("QBeNives");
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(cerrar->isEnabled());
    EXPECT_EQ(first->parentWidget(), window.centralArea());
    for (const QSize size : {QSize(900, 640), QSize(1100, 760)}) {
        window.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(first->maximumHeight(), window.centralArea()->height());
        EXPECT_EQ(first->maximumWidth(), window.centralArea()->width());
        EXPECT_EQ(first->geometry(), window.centralArea()->rect()) << "a strip is left empty";
    }

    QPointer<QWidget> second = window.openModule("QBeNives");
    EXPECT_TRUE(first.isNull()) << "the previous screen was not unloaded";
    ASSERT_FALSE(second.isNull());
    window.closeModule();
    EXPECT_FALSE(cerrar->isEnabled()) << "the module is closed";
    second = window.openModule("QBeNives");
    window.close();
    EXPECT_TRUE(second.isNull());
    EXPECT_FALSE(cerrar->isEnabled());
    EXPECT_THROW(window.openModule("NoExiste"), orv::Exception);
}

// The executable, headless: logs in from the command line, opens the module, writes the
// screenshot and says where; a wrong password ends with a Spanish message and no image.
TEST_F(Host, HeadlessRunWritesAScreenshot)
{
    const QString exe = QDir(orv::testsupport::TestHost::binDir()).filePath("orvane-host");
    const QString png = QDir(demo.root()).filePath("shot/host.png");
    auto run = [&](const QString& password, QStringList extra = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.insert("ORVANE_ROOT", demo.root());
        p.setProcessEnvironment(env);
        p.start(exe,
                QStringList{"--protocol", "EMBEDDED", "--server", demo.path(), "--user", "ADMIN",
                            "--password-stdin", "--module", "QBeNives", "--screenshot", png} +
                    extra);
        p.write((password + "\n").toUtf8());
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::tuple{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                          QString::fromUtf8(p.readAllStandardError())};
    };

    auto [badCode, badOut, badErr] = run("equivocada");
    EXPECT_NE(badCode, 0);
    EXPECT_TRUE(badErr.contains(QString::fromUtf8("Error al iniciar sesión")))
        << badErr.toStdString();
    EXPECT_FALSE(QFile::exists(png));

    auto [code, out, err] = run(demo.password(), {"--filter", "AND COD_NIVE = 3"});
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_EQ(out.trimmed(), png);
    const QImage image(png);
    EXPECT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 800);
}

// The command line speaks Spanish: its help and its refusals, no English of the toolkit's.
TEST(HostCommandLine, HelpAndRefusalsAreInSpanish)
{
    const QString exe = QDir(orv::testsupport::TestHost::binDir()).filePath("orvane-host");
    const struct
    {
        QStringList args;
        int code;
        const char* said;
    } casos[] = {
        {{"--help"}, 0, "Muestra esta ayuda y termina."},
        {{"-h"}, 0, "--module <MODULO>"},
        {{"--nada"}, 1, "Opción desconocida"},
        {{"--module"}, 1, "Falta valor"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(exe, c.args);
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString said =
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.code) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << said.toStdString();
        for (const char* ingles : {"Displays", "Usage", "Options:", "Unknown option",
                                   "Missing value", "help-all", "<NAME>", "<FILE>", "<TEXT>"})
            EXPECT_FALSE(said.contains(QLatin1String(ingles))) << ingles << "\n"
                                                               << said.toStdString();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Widget tests run without a display (test discovery starts the program bare).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The host's remembered window and modules go to a settings folder of the run's own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
