/*
 * Opens a module's shared library, calls its exports by name and unloads it again. The handle
 * tells whether the library is loaded, and a separate flag whether its unload export must be
 * called. Closing resets both, so the object can be opened again.
 */
#include "host/ModuleLoader.h"

#include "module/QBeNivesExports.h"
#include "platform/Exceptions.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace orv::host {

ModuleLoader::ModuleLoader(QString path) : m_path(std::move(path)) {}

ModuleLoader::~ModuleLoader()
{
    close();
}

QString ModuleLoader::name() const
{
    return QFileInfo(m_path).completeBaseName();
}

void ModuleLoader::load()
{
    if (m_handle)
        return;
    const QByteArray file = QFile::encodeName(m_path);
    // RTLD_NOW makes missing symbols fail here and not in a later call; RTLD_LOCAL keeps this
    // module's symbols from resolving those of others.
    m_handle = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        throw Exception(QStringLiteral("No se pudo cargar el módulo %1: %2")
                            .arg(m_path, QString::fromLocal8Bit(why ? why : "")));
    }
}

void* ModuleLoader::resolve(const char* symbol) const
{
    return m_handle ? dlsym(m_handle, symbol) : nullptr;
}

QWidget* ModuleLoader::open(QWidget* hostWindow, const LoadTexts& texts)
{
    load();
    auto load = resolveAs<QOpLoadDllWFn>("QOpLoadDllW");
    if (!load)
        throw Exception(
            QStringLiteral("El módulo %1 no tiene la función QOpLoadDllW.").arg(m_path));
    // Must outlive the call: the pointers passed below point into these strings.
    const std::array<QString, 8> t = texts.toArray();
    auto w = [&](int i) { return reinterpret_cast<const char16_t*>(t[size_t(i)].utf16()); };
    // Set before the call, so close() also runs QOpUnLoadDll after a load that failed halfway.
    m_loadCalled = true;
    const WId id =
        load(hostWindow ? hostWindow->winId() : 0, w(0), w(1), w(2), w(3), w(4), w(5), w(6), w(7));
    m_screen = id ? QWidget::find(id) : nullptr;
    if (!m_screen)
        throw Exception(QStringLiteral("El módulo %1 no abrió su pantalla.").arg(name()));
    return m_screen;
}

void ModuleLoader::resize(int height, int width)
{
    if (!m_screen)
        return;
    if (auto f = resolveAs<CambiarTamanoFn>("CambiarTamano"))
        f(height, width);
}

void ModuleLoader::close()
{
    // The unload export must run before dlclose() unmaps its code.
    if (m_handle) {
        if (m_loadCalled) {
            if (auto unload = resolveAs<QOpUnLoadDllFn>("QOpUnLoadDll"))
                unload();
        }
        m_loadCalled = false;
        m_screen = nullptr;
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

} // namespace orv::host
