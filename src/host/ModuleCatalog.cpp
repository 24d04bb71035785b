#include "host/ModuleCatalog.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace orv::host {

QString ModuleInfo::descriptorPath(const QString& modulePath)
{
    return modulePath + QStringLiteral(".ini");
}

ModuleInfo ModuleInfo::read(const QString& modulePath)
{
    const QFileInfo file(modulePath);
    ModuleInfo m;
    m.path = file.absoluteFilePath();
    m.name = file.completeBaseName();
    m.title = m.name;
    const QString descriptor = descriptorPath(m.path);
    if (!QFileInfo::exists(descriptor))
        return m;
    try {
        const platform::IniFile ini(descriptor);
        const QString section = QStringLiteral("Modulo");
        const QString title = ini.readString(section, QStringLiteral("Titulo")).trimmed();
        if (!title.isEmpty())
            m.title = title;
        const QString icon = ini.readString(section, QStringLiteral("Icono")).trimmed();
        // The picture is named relative to the module's folder; a name that leaves the folder
        // is not followed.
        if (!icon.isEmpty() && !icon.contains(QLatin1Char('/'))) {
            const QString iconPath = file.absoluteDir().filePath(icon);
            if (QFileInfo(iconPath).isFile())
                m.iconPath = iconPath;
        }
    } catch (...) {
        // A broken descriptor costs the module its title, never its place in the menu.
    }
    return m;
}

QList<ModuleInfo> ModuleInfo::findAll(const QString& folder)
{
    QList<ModuleInfo> modules;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.qmod")}, QDir::Files, QDir::Name);
    for (const QFileInfo& f : files)
        modules << read(f.absoluteFilePath());
    return modules;
}

} // namespace orv::host
