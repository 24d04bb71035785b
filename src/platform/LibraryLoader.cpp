/*
 * Finds shared libraries under their Windows names and keeps them open through shared handles. A
 * load turns the requested name into candidate file names, tries them in each search folder, then
 * leaves the search to the dynamic loader. The Library that comes back holds either the handle or
 * the text of the failure. The folder list is process-wide and guarded by a mutex, so a folder
 * counts only for loads that start after it was registered.
 */
#include "platform/LibraryLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <dlfcn.h>

namespace orv::platform {

namespace {

struct Folders
{
    QMutex mutex;
    QStringList list;
};

Folders& registered()
{
    // Built on first use, so registration also works from the constructors of other static
    // objects.
    static Folders f;
    return f;
}

QString executableFolder()
{
    // applicationDirPath() needs the application object, hence the two ways of finding the folder.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists (or in a plain program) ask the kernel.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return exe.exists() ? QFileInfo(exe.symLinkTarget()).absolutePath() : QString();
}

QString dlErrorText()
{
    const char* e = dlerror();
    return e ? QString::fromLocal8Bit(e) : QString();
}

std::shared_ptr<void> open(const QString& file, QString* error)
{
    // Clears any older error, so the text read after a failed dlopen() belongs to this call.
    dlerror();
    // RTLD_NOW makes a library with unresolved functions fail here rather than at the first call;
    // RTLD_LOCAL keeps its symbols from satisfying libraries loaded later.
    void* h = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        *error = dlErrorText();
        return nullptr;
    }
    // Each successful dlopen() is paired with one dlclose(), run when the last copy of the pointer
    // goes.
    return std::shared_ptr<void>(h, [](void* p) { dlclose(p); });
}

} // namespace

void* Library::resolve(const char* symbol) const
{
    // An error left by a failed load is kept, since it says more than the general text.
    if (!m_handle) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("La biblioteca no está cargada");
        return nullptr;
    }
    dlerror();
    void* p = dlsym(m_handle.get(), symbol);
    if (!p) {
        m_error = QStringLiteral("La biblioteca %1 no contiene la función %2")
                      .arg(m_fileName, QString::fromLatin1(symbol));
        return nullptr;
    }
    m_error.clear();
    return p;
}

void Library::unload()
{
    // Drops this copy's reference only: the library stays open while another copy holds the
    // handle. Pointers from resolve() must not be used after the last one goes.
    m_handle.reset();
}

QStringList LibraryLoader::candidateFileNames(const QString& windowsName)
{
    const QString name = windowsName.trimmed();
    if (name.contains(QLatin1Char('/')))
        return {name};
    // "QOpError" without a suffix gives the same two names as "QOpError.dll".
    QString base = name;
    if (base.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        base.chop(4);
    else if (base.contains(QLatin1Char('.')))
        return {name}; // a name with its own suffix ("QBeNives.qmod", "libm.so.6")
    // Reached by an empty name or by ".dll" alone; load() reports the empty list as an empty name.
    if (base.isEmpty())
        return {};
    return {QStringLiteral("lib") + base + QStringLiteral(".so"), base + QStringLiteral(".so")};
}

void LibraryLoader::addSearchFolder(const QString& folder)
{
    // Stored absolute and cleaned, so "/opt/a/../b/" and "/opt/b" count as one folder. Removal
    // applies the same steps and must keep matching them.
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    Folders& f = registered();
    QMutexLocker lock(&f.mutex);
    if (!f.list.contains(clean))
        f.list.append(clean);
}

void LibraryLoader::removeSearchFolder(const QString& folder)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    Folders& f = registered();
    QMutexLocker lock(&f.mutex);
    f.list.removeAll(clean);
}

QStringList LibraryLoader::searchFolders()
{
    QStringList folders;
    const QString exe = executableFolder();
    if (!exe.isEmpty())
        folders.append(exe);
    Folders& f = registered();
    QMutexLocker lock(&f.mutex);
    for (const QString& folder : f.list)
        if (!folders.contains(folder))
            folders.append(folder);
    // Callers get a copy, so the mutex is not held while load() opens libraries, whose
    // initialisers may register folders themselves.
    return folders;
}

Library LibraryLoader::load(const QString& windowsName)
{
    Library lib;
    lib.m_requestedName = windowsName;
    const QStringList names = candidateFileNames(windowsName);
    if (names.isEmpty()) {
        lib.m_error = QStringLiteral("Nombre de biblioteca vacío");
        return lib;
    }
    // A file that exists but does not load (a missing dependency, a wrong architecture) is a
    // better explanation than "not found", so its error wins.
    QString firstRealError;
    auto attempt = [&](const QString& file) {
        QString error;
        if (auto h = open(file, &error)) {
            lib.m_handle = std::move(h);
            lib.m_fileName = file;
            return true;
        }
        // Only the first error that qualifies is kept, so the search order decides which one is
        // reported.
        if (firstRealError.isEmpty() && (!file.contains(QLatin1Char('/')) || QFile::exists(file)) &&
            !error.contains(QLatin1String("No such file")))
            firstRealError = error;
        return false;
    };

    if (names.size() == 1 && names.first().contains(QLatin1Char('/'))) {
        if (!attempt(names.first()))
            lib.m_error =
                QStringLiteral("No se pudo cargar la biblioteca %1: %2")
                    .arg(windowsName,
                         firstRealError.isEmpty() ? QStringLiteral("no existe") : firstRealError);
        return lib;
    }
    // The existence test skips folders without the file, so dlopen() is not called for each miss.
    for (const QString& folder : searchFolders()) {
        for (const QString& name : names) {
            const QString file = folder + QLatin1Char('/') + name;
            if (QFile::exists(file) && attempt(file))
                return lib;
        }
    }
    // A bare name makes dlopen() do its own search; fileName() is then that bare name, not a path.
    for (const QString& name : names)
        if (attempt(name))
            return lib;
    lib.m_error = firstRealError.isEmpty()
                      ? QStringLiteral("No se encontró la biblioteca %1 (%2)")
                            .arg(windowsName, names.join(QStringLiteral(", ")))
                      : QStringLiteral("No se pudo cargar la biblioteca %1: %2")
                            .arg(windowsName, firstRealError);
    return lib;
}

} // namespace orv::platform
