#pragma once

#include "host/HostLogin.h"
#include "host/HostState.h"
#include "host/ModuleCatalog.h"
#include "host/ModuleLoader.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class QAction;
class QMenu;
class QLabel;

namespace orv::host {

/// The host's main window: a "Módulos" menu listing the modules (*.qmod) found in its folder by
/// their screens' titles and pictures, the central area where the open module's screen is
/// embedded, and a status line with the user. The screen is told the room it has on every
/// resize; opening another module or closing the window unloads the current one. Closing the
/// window (or Ctrl+Q) first lets the open screen ask its closing questions; the window's place
/// and the module opened last are remembered for the next start (HostState).
///
///     HostWindow w(session, password, folder);
///     w.showWithRememberedState();
///     w.openStartModule(requested); // --module, else the last one, else the only one
class HostWindow final : public QMainWindow
{
    Q_OBJECT
public:
    HostWindow(HostSession session, QString password, QString moduleFolder,
               QWidget* parent = nullptr);
    ~HostWindow() override;

    /// Paths of the modules found in the folder, sorted by name.
    static QStringList findModules(const QString& folder);
    QStringList modules() const { return m_modules; }
    const QList<ModuleInfo>& moduleInfos() const { return m_infos; }

    /// The module to open right after the login: `requested` when given, else the one this
    /// user opened last (when it is still installed), else the only one installed; empty when
    /// none of these applies.
    QString startModule(const QString& requested = {}) const;
    /// Opens startModule(requested) when there is one; raises what openModule raises.
    QWidget* openStartModule(const QString& requested = {});

    /// What a module takes off the room it is told of (CambiarTamano: height - 18, width - 2).
    static constexpr QSize kScreenMargin{2, 18};
    /// The size the window opens with when nothing fitting is remembered.
    static constexpr QSize kDefaultSize{1000, 700};

    /// Shows the window where it was left when that place fits the screen it lands on (title
    /// bar reachable, all of it on the screen, saved at the screen's scale), else centred at the
    /// default size kept within the screen; maximised when it was.
    void showWithRememberedState();
    const HostState& state() const { return m_state; }

    /// Loads a module by name ("QBeNives") or path and embeds its screen, after the open
    /// screen agreed to close (EAbort when it did not). Raises what the loader raises.
    QWidget* openModule(const QString& nameOrPath);
    void closeModule();
    ModuleLoader* module() const { return m_module.get(); }
    QWidget* centralArea() const { return m_central; }

    /// Load text 7 (the start-up filter), passed quoted as "--filter "TEXT"" when not empty.
    void setStartupFilter(const QString& filter) { m_filter = filter; }
    static QString filterText(const QString& filter);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    void tellSize();
    /// Lets the open screen run its closing questions; false when it refused to close.
    bool screenAgreesToClose();
    void rememberWindowState();

    HostSession m_session;
    QString m_password;
    QString m_folder;
    QString m_filter;
    QStringList m_modules;
    QList<ModuleInfo> m_infos;
    HostState m_state;
    QWidget* m_central = nullptr;
    QMenu* m_menuModulos = nullptr;
    QAction* m_cerrarModulo = nullptr; // "Cerrar módulo": enabled while a module is open
    QLabel* m_status = nullptr;
    std::unique_ptr<ModuleLoader> m_module;
};

} // namespace orv::host
