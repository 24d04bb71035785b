#include "platform/FileDialogs.h"

#include "platform/IniFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QStandardPaths>

namespace orv::platform {

namespace {

const QString kSeccion = QStringLiteral("Carpetas");

const QLocale& espanol()
{
    static const QLocale locale(QLocale::Spanish, QLocale::Spain);
    return locale;
}

// The type and date columns of the dialog's file list in Spanish: the toolkit names a folder
// "Folder" and writes dates in the system's locale, neither of which its translations reach.
class ColumnasEnEspanol final : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && (index.column() == 2 || index.column() == 3)) {
            if (const auto* fs = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QModelIndex fuente = mapToSource(index);
                const QFileInfo info = fs->fileInfo(fuente);
                if (index.column() == 2 && info.isDir())
                    return QStringLiteral("Carpeta");
                if (index.column() == 3) {
                    const QDateTime cuando = info.lastModified();
                    return cuando.isValid()
                               ? espanol().toString(cuando, QStringLiteral("dd/MM/yyyy HH:mm"))
                               : QString();
                }
            }
        }
        return QSortFilterProxyModel::data(index, role);
    }
};

} // namespace

QString archivoCarpetas()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QStringLiteral("orvane/carpetas.ini"));
}

QString ultimaCarpeta(const QString& clase)
{
    try {
        const QString carpeta = IniFile(archivoCarpetas()).readString(kSeccion, clase);
        if (!carpeta.isEmpty() && QFileInfo(carpeta).isDir())
            return carpeta;
    } catch (...) {
        // An unreadable settings file remembers nothing.
    }
    return {};
}

void recordarCarpeta(const QString& clase, const QString& ruta)
{
    if (clase.isEmpty() || ruta.trimmed().isEmpty())
        return;
    const QFileInfo info(ruta);
    const QString carpeta = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (!QFileInfo(carpeta).isDir())
        return;
    try {
        QDir().mkpath(QFileInfo(archivoCarpetas()).absolutePath());
        IniFile(archivoCarpetas()).writeString(kSeccion, clase, carpeta);
    } catch (...) {
        // Remembering the folder is a convenience: an unwritable settings folder is no error.
    }
}

void prepararDialogoArchivos(QFileDialog& dialog, const QString& clase)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLocale(espanol());
    dialog.setProxyModel(new ColumnasEnEspanol(&dialog));
    QString carpeta = ultimaCarpeta(clase);
    if (carpeta.isEmpty()) {
        // Never the process's working folder, which means nothing to the user.
        carpeta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!QFileInfo(carpeta).isDir())
            carpeta = QDir::homePath();
    }
    dialog.setDirectory(carpeta);
}

} // namespace orv::platform
