// orvane-host: the suite's menu program. Logs the user in against the application server,
// lists the modules beside it, loads them and embeds their screens.
//
//   orvane-host [--protocol PROTOCOLO] [--server SERVIDOR] [--user USUARIO --password-stdin]
//               [--module MODULO] [--filter TEXTO] [--offscreen --screenshot ARCHIVO]

#include "appserver/Server.h"
#include "host/HostLogin.h"
#include "host/HostSettings.h"
#include "host/HostWindow.h"
#include "host/LoginDialog.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/HostInfo.h"
#include "platform/MessageService.h"
#include "platform/ToolkitTranslations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

using namespace orv;

void fail(const QString& message)
{
    std::fprintf(stderr, "orvane-host: %s\n", message.toUtf8().constData());
}

bool headlessByEnvironment()
{
    // A platform already chosen through QT_QPA_PLATFORM counts as a display, so main leaves that
    // choice in place unless --offscreen is given.
    return qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

QString readPasswordFromStdin()
{
    std::string line;
    std::getline(std::cin, line);
    // getline drops the line feed only, so input with CRLF endings would otherwise leave a
    // carriage return at the end of the password. At end of input the password is empty.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

// Without a display nobody can answer a box: every box is answered with its safe choice, and
// error boxes are kept so that the run fails with their text.
QStringList& headlessErrors()
{
    // Shared between the answerer, which appends to it, and main, which reads it after the module
    // has run.
    static QStringList errors;
    return errors;
}

void installHeadlessAnswerer()
{
    platform::MessageService::setAnswerer([](const platform::MessageRequest& r) -> int {
        using K = platform::MessageRequest::Kind;
        // The icon is compared after masking, so button bits in the same flags word do not affect
        // the result.
        const bool error = (r.kind == K::MessageBox &&
                            (r.flags & platform::MB_ICONMASK) == platform::MB_ICONERROR) ||
                           (r.kind == K::MessageDlg && r.dlgType == platform::MsgDlgType::Error);
        std::fprintf(
            stderr, "orvane-host: [%s] %s\n", r.caption.toUtf8().constData(),
            QString(r.text).replace(QLatin1Char('\r'), QLatin1Char('\n')).toUtf8().constData());
        if (error)
            headlessErrors() << r.text;
        // Picks the answer that declines where the box offers one: a yes/no/cancel message box
        // gets IDNO, a retry/cancel one IDCANCEL. A box without such a button is simply
        // acknowledged.
        switch (r.kind) {
        case K::Dialog:
            return platform::mrCancel;
        case K::MessageDlg:
            return (r.flags & platform::mbNo) ? platform::mrNo : platform::mrOk;
        default:
            switch (r.flags & platform::MB_BUTTONMASK) {
            case platform::MB_YESNO:
            case platform::MB_YESNOCANCEL:
                return platform::IDNO;
            case platform::MB_OKCANCEL:
            case platform::MB_RETRYCANCEL:
                return platform::IDCANCEL;
            default:
                return platform::IDOK;
            }
        }
    });
}

// Lets the screen finish laying itself out and painting before it is grabbed.
void settle(int ms)
{
    // Runs the event loop by hand, because a headless run never reaches qapp.exec(). The loop
    // keeps going for the whole time even when no events are pending, so timers started by a
    // module can fire too.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv)
{
    bool offscreen = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--offscreen")
            offscreen = true;
    if (offscreen || headlessByEnvironment())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    orv::platform::HostInfo::keepLocalTimeZone();

    QApplication qapp(argc, argv);
    orv::platform::installToolkitTranslations(qapp);
    // The interface is Spanish whatever the workstation's language: the toolkit's own widgets
    // (the file dialogs' descriptions of file types among them) follow the default locale.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    QApplication::setApplicationName(QStringLiteral("orvane-host"));
    // The desktop entry of the same name gives the window its menu name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("orvane-host"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvane/orvane-host.svg")));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Orvane: menú de módulos"));
    // The help option of our own: the toolkit's reads "Displays help on commandline options."
    // and brings a --help-all of the toolkit's options, neither of them in Spanish.
    const QCommandLineOption optHelp({QStringLiteral("h"), QStringLiteral("help")},
                                     QStringLiteral("Muestra esta ayuda y termina."));
    const QCommandLineOption optProtocol("protocol", "Protocolo: DCOM o EMBEDDED.", "PROTOCOLO");
    const QCommandLineOption optServer("server", "Servidor o base de datos.", "SERVIDOR");
    const QCommandLineOption optUser("user", "Código del usuario.", "USUARIO");
    const QCommandLineOption optPasswordStdin("password-stdin",
                                              "Lee la clave de la entrada estándar.");
    const QCommandLineOption optModule("module", "Módulo que se abre al iniciar.", "MODULO");
    const QCommandLineOption optFilter("filter", "Filtro inicial del módulo.", "TEXTO");
    const QCommandLineOption optOffscreen("offscreen", "Sin pantalla.");
    const QCommandLineOption optScreenshot("screenshot", "Guarda una imagen de la ventana y sale.",
                                           "ARCHIVO");
    parser.addOptions({optHelp, optProtocol, optServer, optUser, optPasswordStdin, optModule,
                       optFilter, optOffscreen, optScreenshot});
    parser.process(qapp);
    if (parser.isSet(optHelp))
        parser.showHelp(0);

    const bool headless =
        parser.isSet(optScreenshot) || QGuiApplication::platformName() == "offscreen";
    if (headless)
        installHeadlessAnswerer();
    orv::appserver::installEmbeddedBridge();

    host::HostSettings settings = host::HostSettings::load();
    if (parser.isSet(optProtocol))
        settings.setProtocol(parser.value(optProtocol)); // with the server last used with it
    if (parser.isSet(optServer))
        settings.server = parser.value(optServer);
    if (parser.isSet(optUser))
        settings.user = parser.value(optUser);
    QString password;
    const bool havePassword = parser.isSet(optPasswordStdin);
    if (havePassword)
        password = readPasswordFromStdin();

    host::HostSession session;
    if (!settings.user.isEmpty() && havePassword) {
        try {
            session = host::hostLogin(settings.protocol, settings.server, settings.user, password);
        } catch (const std::exception& e) {
            const auto* oe = dynamic_cast<const orv::Exception*>(&e);
            fail(oe ? oe->message() : QString::fromUtf8(e.what()));
            return 2;
        }
        try {
            host::HostSettings remembered = settings;
            remembered.save();
        } catch (const orv::Exception&) {
        }
    } else if (headless) {
        fail(QStringLiteral("Sin pantalla se necesitan --user y --password-stdin."));
        return 2;
    } else {
        host::LoginDialog dialog(settings);
        if (platform::MessageService::execModal(dialog) != QDialog::Accepted)
            return 1;
        session = dialog.session();
        password = dialog.password();
    }

    host::HostWindow window(session, password, QCoreApplication::applicationDirPath());
    password.fill(QLatin1Char('\0'));
    window.setStartupFilter(parser.value(optFilter));
    platform::Application::instance().setTitle(window.windowTitle());
    platform::Application::instance().setOwnerWindow(&window);
    QObject::connect(&platform::Application::instance(), &platform::Application::terminateRequested,
                     &window, [&window] { QTimer::singleShot(0, &window, &QWidget::close); });
    // A headless run always shows the same 1000 x 700 window, whatever was remembered.
    if (headless)
        window.show();
    else
        window.showWithRememberedState();

    QString moduleName = window.startModule(parser.value(optModule));
    if (moduleName.isEmpty() && headless && !window.modules().isEmpty())
        moduleName = window.modules().first();
    if (!moduleName.isEmpty()) {
        try {
            window.openModule(moduleName);
        } catch (const orv::Exception& e) {
            if (headless) {
                fail(e.message());
                return 3;
            }
            platform::MessageService::messageBox(e.message(), window.windowTitle(),
                                                 platform::MB_OK | platform::MB_ICONERROR);
        }
    }

    if (headless) {
        settle(600);
        if (platform::Application::instance().terminated()) {
            fail(QStringLiteral("El módulo pidió terminar la aplicación."));
            return 4;
        }
        if (!headlessErrors().isEmpty()) {
            fail(QStringLiteral("El módulo mostró un error: ") + headlessErrors().first());
            return 4;
        }
        if (parser.isSet(optScreenshot)) {
            const QString file = QFileInfo(parser.value(optScreenshot)).absoluteFilePath();
            QDir().mkpath(QFileInfo(file).absolutePath());
            // On a real display the picture is what the display server shows of the window;
            // offscreen there is only the window's own painting.
            QPixmap shot;
            if (QGuiApplication::platformName() != QLatin1String("offscreen") && window.screen())
                shot = window.screen()->grabWindow(window.winId());
            if (shot.isNull())
                shot = window.grab();
            if (!shot.save(file)) {
                fail(QStringLiteral("No se pudo guardar la imagen %1.").arg(file));
                return 5;
            }
            std::printf("%s\n", file.toUtf8().constData());
        }
        window.closeModule();
        return 0;
    }
    return qapp.exec();
}
