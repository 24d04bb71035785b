#include "export/ExportFiles.h"

#include "platform/Exceptions.h"
#include "platform/FileDialogs.h"
#include "platform/MessageService.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::exporting {

namespace {

QFileDevice::Permissions defaultPermissions()
{
    // A new file gets what the umask leaves of rw-rw-rw-, as any program's new file would;
    // the temporary file itself was created private.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions p;
    if (mode & S_IRUSR)
        p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & S_IWUSR)
        p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & S_IRGRP)
        p |= QFileDevice::ReadGroup;
    if (mode & S_IWGRP)
        p |= QFileDevice::WriteGroup;
    if (mode & S_IROTH)
        p |= QFileDevice::ReadOther;
    if (mode & S_IWOTH)
        p |= QFileDevice::WriteOther;
    return p;
}

} // namespace

TargetFile::TargetFile(const QString& fileName) : m_fileName(QFileInfo(fileName).absoluteFilePath())
{
    const QFileInfo info(m_fileName);
    QTemporaryFile temp(
        info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    temp.setAutoRemove(false);
    if (!temp.open())
        throw EInOutError(QStringLiteral("No se puede crear el archivo %1: %2")
                              .arg(QDir::toNativeSeparators(m_fileName), temp.errorString()));
    m_tempPath = temp.fileName();
    temp.close();
}

TargetFile::~TargetFile()
{
    if (!m_committed && !m_tempPath.isEmpty())
        QFile::remove(m_tempPath);
}

void TargetFile::commit()
{
    const QFileInfo old(m_fileName);
    QFile::setPermissions(m_tempPath,
                          old.exists() ? QFile::permissions(m_fileName) : defaultPermissions());
    // The data reaches the disk before the name does, so that a crash after the rename cannot
    // leave a short file under the user's name.
    const QByteArray temp = QFile::encodeName(m_tempPath);
    if (const int fd = ::open(temp.constData(), O_RDONLY); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    // rename(2) replaces the old file in one step: a reader sees the old file or the new one.
    if (::rename(QFile::encodeName(m_tempPath).constData(),
                 QFile::encodeName(m_fileName).constData()) != 0)
        throw EInOutError(QStringLiteral("No se puede escribir el archivo %1: %2")
                              .arg(QDir::toNativeSeparators(m_fileName),
                                   QString::fromLocal8Bit(std::strerror(errno))));
    m_committed = true;
}

QString qtFilter(const QString& toolkitFilter)
{
    const QStringList parts = toolkitFilter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        const QString label = parts[i];
        // A label that already shows its patterns ("Texto (*.txt)") is not repeated.
        out << (label.contains(u'(') ? label : QStringLiteral("%1 (%2)").arg(label, patterns));
    }
    return out.join(QStringLiteral(";;"));
}

QString askSaveFileName(QWidget* parent, const SaveDialogOptions& options)
{
    QFileDialog dialog(parent, options.title);
    dialog.setObjectName(options.objectName);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog of the system asks nothing about an existing file; the export replaces it
    // only once the new one is complete.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(qtFilter(options.filter).split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(options.defaultExt);
    // Each kind of file opens where the user saved the last one of its kind.
    const QString clase =
        options.defaultExt.isEmpty() ? options.objectName : options.defaultExt.toLower();
    platform::prepararDialogoArchivos(dialog, clase);
    if (platform::MessageService::execModal(dialog) != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().trimmed().isEmpty())
        return {};
    platform::recordarCarpeta(clase, files.first());
    QString name = files.first();
    if (QFileInfo(name).suffix().isEmpty() && !options.defaultExt.isEmpty())
        name += u'.' + options.defaultExt;
    return name;
}

} // namespace orv::exporting
