#pragma once

#include "host/ModuleLoader.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace orv::testsupport {

/// A host for tests: loads a built module through its exports exactly as orvane-host does
/// (dlopen, QOpLoadDllW, the screen found by its window id and embedded in a host window,
/// CambiarTamano, QOpUnLoadDll and dlclose), so that tests drive the real module.
///
///     TestHost host; // $ORV_BIN_DIR/QBeNives.qmod
///     QWidget* screen = host.open(texts);
///     auto* grid = host.find<orv::controls::TOrvaneDBgrid>("DBGFrm");
///     host.resize(600, 800);
///     host.close();
class TestHost final
{
public:
    explicit TestHost(QString modulePath = defaultModulePath());
    ~TestHost();

    /// $ORV_BIN_DIR/QBeNives.qmod (the build's bin folder, set by the test registration).
    static QString defaultModulePath();
    /// The bin folder of the build: $ORV_BIN_DIR, else the folder of the running program.
    static QString binDir();

    QWidget* window() const { return m_window.get(); }
    QWidget* centralArea() const { return m_central; }
    host::ModuleLoader& loader() { return *m_loader; }

    /// Loads the module with the texts and embeds its screen; raises what the loader raises.
    QWidget* open(const host::LoadTexts& texts);
    QWidget* screen() const { return m_loader->screen(); }

    /// The screen's child of that objectName and type (nullptr when absent).
    template <typename T = QWidget> T* find(const QString& objectName) const
    {
        QWidget* s = screen();
        return s ? s->findChild<T*>(objectName) : nullptr;
    }

    /// CambiarTamano through the export.
    void resize(int height, int width) { m_loader->resize(height, width); }
    /// Unloads the module (QOpUnLoadDll, dlclose).
    void close();

private:
    std::unique_ptr<QWidget> m_window;
    QWidget* m_central = nullptr;
    std::unique_ptr<host::ModuleLoader> m_loader;
};

} // namespace orv::testsupport
