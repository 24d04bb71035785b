#pragma once

#include <QString>
#include <QStringList>

namespace orv::host {

/// What the host's menu shows for one module: its screen's title and its picture, read from the
/// small descriptor that sits beside the module ("QBeNives.qmod.ini"), so that listing modules
/// never loads or starts one. A module without a descriptor (or with an unreadable one) is
/// listed by its file name and without a picture.
///
///     [Modulo]
///     Titulo=Niveles Educativos
///     Icono=QBeNives.svg
///
///     for (const ModuleInfo& m : ModuleInfo::findAll(folder)) menu->addAction(m.title);
struct ModuleInfo
{
    QString path;     // absolute path of the .qmod
    QString name;     // file name without the suffix ("QBeNives")
    QString title;    // the screen's title, or `name` without a descriptor
    QString iconPath; // absolute path of the picture, empty when none exists

    /// The descriptor's path for a module path: the module's path plus ".ini".
    static QString descriptorPath(const QString& modulePath);
    /// Reads the descriptor of one module; never raises.
    static ModuleInfo read(const QString& modulePath);
    /// The modules (*.qmod) of a folder, sorted by file name.
    static QList<ModuleInfo> findAll(const QString& folder);
};

} // namespace orv::host
