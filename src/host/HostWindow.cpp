/*
 * Runs the host's main window, which holds one loaded module at a time and embeds its screen in
 * the central area. The constructor lists the folder's modules, reads the remembered state and
 * builds the menu from both results. A menu choice or the start-up choice ends in openModule,
 * which gets the old screen's consent, unloads it, loads the new library and embeds its screen. A
 * null m_module means that nothing is open, and the other methods test it before they act. Closing
 * the window follows the same path of consent then unload, and saves the window's place in
 * between.
 */
#include "host/HostWindow.h"

#include "host/ServerText.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#ifndef ORV_VERSION
// Must be a string literal, because openModule joins it to ";" by placing the two literals side by
// side. With this fallback, load text 8 begins with "0;".
#define ORV_VERSION "0"
#endif

namespace orv::host {

// The three arguments are moved into members, so the body must read m_session and m_folder; the
// parameters are left empty or unspecified.
HostWindow::HostWindow(HostSession session, QString password, QString moduleFolder, QWidget* parent)
    : QMainWindow(parent), m_session(std::move(session)), m_password(std::move(password)),
      m_folder(std::move(moduleFolder))
{
    setObjectName(QStringLiteral("FrmMenu"));
    setWindowTitle(QStringLiteral("Orvane - Gestión y Admón. de Recursos Humanos"));
    m_central = new QWidget(this);
    m_central->setObjectName(QStringLiteral("PnlModulo"));
    auto* layout = new QVBoxLayout(m_central);
    layout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(m_central);
    // Watching the central area itself gives its real size after the menu and status line have
    // taken their share.
    m_central->installEventFilter(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LblSesion"));
    // The three values are filled in by one arg call, so a "%2" inside a user name is shown as it
    // is and not replaced in turn.
    m_status->setText(
        QStringLiteral("Usuario: %1   Protocolo: %2   Servidor: %3")
            .arg(m_session.user, m_session.protocol, serverForDisplay(m_session.server)));
    statusBar()->addPermanentWidget(m_status, 1);
    // Must come before buildMenu, which makes one entry per element of m_infos and shows a
    // disabled placeholder when m_modules is empty.
    m_infos = ModuleInfo::findAll(m_folder);
    for (const ModuleInfo& m : m_infos)
        m_modules << m.path;
    m_state = HostState::load();
    buildMenu();
    resize(kDefaultSize);
}

HostWindow::~HostWindow()
{
    // Unloads here, while the layout and the menu action that closeModule touches still exist; the
    // base class deletes them later. After a normal close this does nothing.
    closeModule();
}

QStringList HostWindow::findModules(const QString& folder)
{
    QStringList paths;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.qmod")}, QDir::Files, QDir::Name);
    for (const QFileInfo& f : files)
        paths << f.absoluteFilePath();
    return paths;
}

void HostWindow::buildMenu()
{
    m_menuModulos = menuBar()->addMenu(QStringLiteral("&Módulos"));
    m_menuModulos->setObjectName(QStringLiteral("MnuModulos"));
    if (m_modules.isEmpty()) {
        QAction* none = m_menuModulos->addAction(QStringLiteral("(no hay módulos instalados)"));
        none->setEnabled(false);
    }
    m_menuModulos->setToolTipsVisible(true);
    for (const ModuleInfo& m : m_infos) {
        QString text = m.title;
        // A single "&" in a menu text marks a shortcut letter, so a title such as "Altas & Bajas"
        // is passed as "Altas && Bajas" to show one ampersand.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* a = m_menuModulos->addAction(text);
        a->setObjectName(QStringLiteral("MnuI") + m.name);
        a->setToolTip(QFileInfo(m.path).fileName());
        if (!m.iconPath.isEmpty())
            a->setIcon(QIcon(m.iconPath));
        const QString path = m.path;
        // The lambda holds its own copy of the path. openModule can raise, for instance when the
        // file is gone or the open screen refuses to close, and Qt does not support exceptions
        // leaving a slot, hence the guard.
        connect(a, &QAction::triggered, this, [this, path] {
            platform::Application::instance().guard([&] { openModule(path); });
        });
    }
    m_menuModulos->addSeparator();
    m_cerrarModulo = m_menuModulos->addAction(QStringLiteral("&Cerrar módulo"));
    QAction* cerrar = m_cerrarModulo;
    cerrar->setObjectName(QStringLiteral("MnuICerrarModulo"));
    cerrar->setEnabled(false); // until a module is open
    connect(cerrar, &QAction::triggered, this, [this] {
        if (screenAgreesToClose())
            closeModule();
    });
    QAction* salir = m_menuModulos->addAction(QStringLiteral("&Salir"));
    salir->setObjectName(QStringLiteral("MnuISalir"));
    salir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Ctrl+Q works wherever the focus is inside the window, the module's screen included.
    salir->setShortcutContext(Qt::WindowShortcut);
    // Goes through closeEvent, so leaving by the menu asks the same questions as the window's
    // close button.
    connect(salir, &QAction::triggered, this, &QWidget::close);
}

QString HostWindow::filterText(const QString& filter)
{
    // Blanks alone count as no filter, but any other filter is quoted untrimmed: NIVEL=3 becomes
    // --filter "NIVEL=3".
    if (filter.trimmed().isEmpty())
        return {};
    // The module reads text 7 like a command line: the filter must be one quoted token.
    if (filter.contains(QLatin1Char('"')))
        throw Exception(QStringLiteral("El filtro inicial no puede contener comillas dobles."));
    return QStringLiteral("--filter \"%1\"").arg(filter);
}

QWidget* HostWindow::openModule(const QString& nameOrPath)
{
    QString path = nameOrPath;
    // Text without a slash is a name in the module folder, so "QBeNives" and "QBeNives.qmod" reach
    // the same file. Text with a slash is used as a path unchanged.
    if (!path.contains(QLatin1Char('/'))) {
        path = QDir(m_folder).filePath(nameOrPath.endsWith(QLatin1String(".qmod"))
                                           ? nameOrPath
                                           : nameOrPath + QStringLiteral(".qmod"));
    }
    if (!QFileInfo::exists(path))
        throw Exception(QStringLiteral("No se encontró el módulo %1.").arg(path));
    // Built before the open screen is asked to close, like the existence check above, so a missing
    // file or a bad filter raises while the current module is still untouched.
    const QString filter = filterText(m_filter);
    if (!screenAgreesToClose())
        throw EAbort(); // the open screen keeps what the user has not saved
    // From here on the old module is gone; if the new one fails to load, the window stays empty
    // with its default title.
    closeModule();

    LoadTexts texts;
    texts.protocol = m_session.protocol;
    texts.session = m_session.sessionValue;
    texts.server = m_session.server;
    texts.user = m_session.user;
    texts.password = m_password;
    texts.permisos = m_session.permisos;
    texts.filter = filter;
    texts.version = QStringLiteral(ORV_VERSION ";") +
                    QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));

    m_module = std::make_unique<ModuleLoader>(path);
    QWidget* screen = nullptr;
    try {
        screen = m_module->open(this, texts);
    } catch (...) {
        // Drops the half-opened loader so that m_module is null again and later calls don't treat
        // the failed module as open.
        m_module.reset();
        throw;
    }
    // Changing a widget's parent hides it, which is why show must follow.
    screen->setParent(m_central);
    m_central->layout()->addWidget(screen);
    screen->show();
    setWindowTitle(screen->windowTitle());
    m_cerrarModulo->setEnabled(true);
    // The central area may keep its size when a screen is added, and then no resize event would
    // tell the module its room.
    tellSize();
    // Stores the name, not the path, because startModule compares it with the names in m_infos.
    m_state.setLastModule(m_session.user, m_module->name());
    try {
        m_state.save();
    } catch (const std::exception&) {
        // Remembering the module is a convenience: an unwritable settings folder is no error.
    }
    return screen;
}

QString HostWindow::startModule(const QString& requested) const
{
    // Returned unchecked; openModule raises if it doesn't exist.
    if (!requested.isEmpty())
        return requested;
    const QString last = m_state.lastModule(m_session.user);
    for (const ModuleInfo& m : m_infos)
        if (!last.isEmpty() && m.name == last)
            return m.path;
    // With two or more modules and no usable memory the result is empty, and openStartModule then
    // opens nothing and returns nullptr.
    return m_infos.size() == 1 ? m_infos.first().path : QString();
}

QWidget* HostWindow::openStartModule(const QString& requested)
{
    const QString module = startModule(requested);
    return module.isEmpty() ? nullptr : openModule(module);
}

void HostWindow::showWithRememberedState()
{
    QList<HostState::Screen> screens;
    // The primary screen goes first because fitToScreens falls back to the first entry.
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screens.append({primary->availableGeometry(), primary->devicePixelRatio()});
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            screens.append({screen->availableGeometry(), screen->devicePixelRatio()});
    // Also without a remembered place: the default size must fit a small or scaled screen.
    setGeometry(HostState::fitToScreens(m_state, screens, kDefaultSize));
    // The normal geometry is set before maximising, so restoring the window later has a fitting
    // size to return to.
    if (m_state.maximized)
        showMaximized();
    else
        show();
}

void HostWindow::rememberWindowState()
{
    // While maximised, geometry() would be the full-screen size; normalGeometry() keeps the size
    // to restore.
    m_state.geometry = isMaximized() ? normalGeometry() : geometry();
    m_state.maximized = isMaximized();
    m_state.scale = screen() ? screen()->devicePixelRatio() : 1.0;
    // The window manager's frame as it is now, for placing the title bar next time.
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    // Each margin is the distance between the outer and inner edge: an outer top of 100 and an
    // inner top of 130 give 30. When both rectangles are equal no frame is known, so the earlier
    // value is kept.
    if (!isMaximized() && outer != inner)
        m_state.frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                 outer.right() - inner.right(), outer.bottom() - inner.bottom());
    try {
        m_state.save();
    } catch (const std::exception&) {
    }
}

bool HostWindow::screenAgreesToClose()
{
    if (!m_module)
        return true;
    QWidget* screen = m_module->screen();
    // close() returns false when the screen ignores its close event. A screen that no longer
    // exists has nothing to ask.
    return !screen || screen->close();
}

void HostWindow::closeModule()
{
    if (!m_module)
        return;
    // The layout must let go of the screen before the library that created it is unloaded.
    if (QWidget* screen = m_module->screen())
        m_central->layout()->removeWidget(screen);
    m_module.reset(); // QOpUnLoadDll and dlclose
    if (m_cerrarModulo)
        m_cerrarModulo->setEnabled(false);
    setWindowTitle(QStringLiteral("Orvane - Gestión y Admón. de Recursos Humanos"));
}

void HostWindow::tellSize()
{
    // A module keeps its screen 18 pixels shorter and 2 narrower than the room it is told of
    // (the suite's hosts count their own status line and border in that room). This host's
    // status line lies outside the central area, so it tells the area with that margin added:
    // the screen then fills it, with no empty strip above the status line.
    if (m_module)
        m_module->resize(m_central->height() + kScreenMargin.height(),
                         m_central->width() + kScreenMargin.width());
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only observes the event; the base class result is returned so that the central area still
    // handles its own resize.
    if (watched == m_central && event->type() == QEvent::Resize)
        tellSize();
    return QMainWindow::eventFilter(watched, event);
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    // Consent comes first: a refusal leaves the window, the module and the saved state as they
    // were.
    if (!screenAgreesToClose()) {
        event->ignore();
        return;
    }
    rememberWindowState();
    closeModule();
    event->accept();
}

} // namespace orv::host
