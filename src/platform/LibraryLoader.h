#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace orv::platform {

/// A loaded shared library, the counterpart of a module handle. Copies share the handle; the
/// library is unloaded when the last copy goes (or on unload()). A default-constructed or
/// failed Library is not loaded: resolve() gives nullptr and errorString() says why.
class Library final
{
public:
    Library() = default;

    bool isLoaded() const noexcept { return m_handle != nullptr; }
    explicit operator bool() const noexcept { return isLoaded(); }

    /// Address of an exported symbol, or nullptr (errorString() then names the symbol).
    void* resolve(const char* symbol) const;
    /// resolve() cast to a function pointer type: `auto f = lib.resolveAs<int (*)(int)>("F");`
    template <typename F> F resolveAs(const char* symbol) const
    {
        return reinterpret_cast<F>(resolve(symbol));
    }

    /// The file that was loaded (absolute when it was found in a folder).
    const QString& fileName() const noexcept { return m_fileName; }
    /// The name the library was asked for ("QOpError.dll").
    const QString& requestedName() const noexcept { return m_requestedName; }
    /// Why the load or the last resolve() failed; empty after success.
    const QString& errorString() const noexcept { return m_error; }

    void unload();

private:
    friend class LibraryLoader;
    std::shared_ptr<void> m_handle;
    QString m_fileName;
    QString m_requestedName;
    mutable QString m_error;
};

/// Loads a suite library by the name it has on Windows. "QOpError.dll" is looked for as
/// "libQOpError.so", then "QOpError.so", in these folders in turn:
///  1. the folder of the running executable;
///  2. the folders registered with addSearchFolder() (the folders of modules already loaded);
///  3. the dynamic loader's own search (LD_LIBRARY_PATH, the run path, the system folders).
/// A name without ".dll" is looked for as given ("QBeNives.qmod"); a name with a '/' is loaded
/// from that path only. Never throws: check the result.
///
///     orv::platform::Library lib = orv::platform::LibraryLoader::load("QOpError.dll");
///     if (auto show = lib.resolveAs<void (*)(const char16_t*)>("MuestraError"))
///         show(u"...");
///     else
///         qWarning() << lib.errorString();
class LibraryLoader final
{
public:
    static Library load(const QString& windowsName);

    /// The file names tried for a name, in order: {"libQOpError.so", "QOpError.so"}.
    static QStringList candidateFileNames(const QString& windowsName);

    /// Registers a folder to search after the executable's (duplicates are ignored).
    static void addSearchFolder(const QString& folder);
    static void removeSearchFolder(const QString& folder);
    /// The executable's folder followed by the registered folders.
    static QStringList searchFolders();
};

} // namespace orv::platform
