#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

namespace orv::host {

/// The eight load texts a host hands to a module, in order (index 0 = text 1).
struct LoadTexts
{
    QString protocol; // 1: "DCOM", "EMBEDDED", ...
    QString session;  // 2: opaque value of the host's session
    QString server;   // 3
    QString user;     // 4
    QString password; // 5 (kept only for the call)
    QString permisos; // 6: the user's permission text from the host's login
    QString filter;   // 7: start-up filter, "" or a command-line style text
    QString version;  // 8: "<version>;<dd/MM/yyyy HH:mm:ss>"

    std::array<QString, 8> toArray() const
    {
        return {protocol, session, server, user, password, permisos, filter, version};
    }
};

/// Loads a module (.qmod) and drives it through its exports, as the suite's host does: dlopen,
/// QOpLoadDllW with the eight texts, the screen found by its window id, CambiarTamano on every
/// resize, QOpUnLoadDll and dlclose at the end. Errors are raised as orv::Exception with a
/// Spanish message.
///
///     ModuleLoader module("/opt/orvane/QBeNives.qmod");
///     QWidget* screen = module.open(hostWindow, texts);
///     screen->setParent(central); screen->show();
///     module.resize(central->height(), central->width());
///     module.close();
class ModuleLoader final
{
public:
    explicit ModuleLoader(QString path);
    ~ModuleLoader(); // closes the screen and unloads the library
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;

    const QString& path() const { return m_path; }
    /// The module's name: the file name without its suffix ("QBeNives").
    QString name() const;

    /// Loads the library (dlopen) when not loaded yet; raises when it cannot be loaded.
    void load();
    /// Loads the library (when not loaded yet) and calls QOpLoadDllW. Returns the screen;
    /// raises when the library cannot be loaded, lacks an entry point, or answers no window.
    QWidget* open(QWidget* hostWindow, const LoadTexts& texts);
    QWidget* screen() const { return m_screen; }
    bool isOpen() const { return !m_screen.isNull(); }

    /// CambiarTamano with the room the host offers.
    void resize(int height, int width);
    /// Resolves an export of the loaded library (nullptr when absent or not loaded).
    void* resolve(const char* symbol) const;
    template <typename F> F resolveAs(const char* symbol) const
    {
        return reinterpret_cast<F>(resolve(symbol));
    }

    /// QOpUnLoadDll and dlclose. Safe to call twice.
    void close();

private:
    QString m_path;
    void* m_handle = nullptr;
    QPointer<QWidget> m_screen;
    bool m_loadCalled = false;
};

} // namespace orv::host
