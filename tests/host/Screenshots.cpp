// Saves pictures of the host's own windows into a folder, for looking at them under a real
// display, a scale factor or a dark palette: the login dialog after a refused password, and the
// main window with its "Módulos" menu open.
//
//   echo PASSWORD | host_screenshots OUTDIR DATABASE

#include "appserver/Server.h"
#include "host/HostLogin.h"
#include "host/HostSettings.h"
#include "host/HostWindow.h"
#include "host/LoginDialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Runs the event loop for at least the given milliseconds, so that queued paints, layouts and
// timers get their turn. Each pass handles pending events for at most about 20 ms before the clock
// is read again.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void save(QWidget& w, const QString& dir, const QString& name)
{
    // A freshly shown widget may still have layout and paint events queued, so they are let
    // through before the grab.
    settle(300);
    const QString file = QDir(dir).filePath(name + QStringLiteral(".png"));
    if (!w.grab().save(file))
        std::fprintf(stderr, "host_screenshots: cannot write %s\n", qPrintable(file));
    else
        std::printf("%s\n", qPrintable(file));
}

} // namespace

int main(int argc, char** argv)
{
    // The platform plugin is chosen when QApplication is constructed, so the variable has to be
    // set before that line.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication, which takes Qt's own options such as -platform out of argv; only
    // this program's arguments are counted.
    if (argc < 3) {
        std::fprintf(stderr, "usage: echo PASSWORD | host_screenshots OUTDIR DATABASE\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString database = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(dir);
    std::string password;
    std::getline(std::cin, password);
    orv::appserver::installEmbeddedBridge();

    orv::host::HostSettings settings;
    settings.user = QStringLiteral("ADMIN");
    settings.server = database;
    orv::host::LoginDialog login(settings);
    login.EdtClave->setText(QStringLiteral("equivocada"));
    login.show();
    // Called directly on a dialog opened with show(), so no modal loop holds up the program.
    login.tryLogin();
    save(login, dir, QStringLiteral("login-refused"));

    const orv::host::HostSession session = orv::host::hostLogin(
        QStringLiteral("EMBEDDED"), database, settings.user, QString::fromStdString(password));
    orv::host::HostWindow window(session, QString::fromStdString(password),
                                 QCoreApplication::applicationDirPath());
    window.show();
    window.openStartModule();
    settle(300);
    auto* menu = window.findChild<QMenu*>(QStringLiteral("MnuModulos"));
    // popup() returns at once, where exec() would block until the menu closed and the save below
    // would come too late.
    menu->popup(window.mapToGlobal(window.menuBar()->geometry().bottomLeft()));
    save(*menu, dir, QStringLiteral("host-menu"));
    menu->hide();
    window.closeModule();
    return 0;
}
