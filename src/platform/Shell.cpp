#include "platform/Shell.h"

#include "platform/Exceptions.h"
#include "platform/OrvanePath.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace orv::platform {

namespace {

// Whether the desktop names a program for a MIME type (or one of its parents: a CSV file opens
// with what opens plain text). The desktop's opener starts in the background and reports
// nothing when no program takes the type, so the question is asked first. Without the desktop's
// tools the answer is unknown, and the opener is tried.
bool desktopHandles(const QStringList& mimeTypes)
{
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return true;
    for (const QString& type : mimeTypes) {
        QProcess p;
        p.start(query, {QStringLiteral("query"), QStringLiteral("default"), type});
        if (!p.waitForFinished(3000)) {
            p.kill();
            p.waitForFinished(1000);
            return true;
        }
        if (p.exitCode() == 0 && !p.readAllStandardOutput().trimmed().isEmpty())
            return true;
    }
    return false;
}

QStringList typesOfFile(const QString& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QStringList types{type.name()};
    types << type.allAncestors();
    return types;
}

} // namespace

bool openDocument(const QString& target, QString* error)
{
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    const QString text = target.trimmed();
    if (text.isEmpty())
        return fail(QStringLiteral("No se indicó el documento a abrir"));

    // A scheme of two or more letters is an address; "c:\..." is a Windows path, not a scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    QUrl url;
    if (scheme.match(text).hasMatch()) {
        url = QUrl(text, QUrl::TolerantMode);
        if (!url.isValid())
            return fail(QStringLiteral("La dirección %1 no es válida").arg(text));
    } else {
        QString path;
        try {
            path = mapOrvanePath(text);
        } catch (const Exception& e) {
            return fail(e.message());
        }
        if (!QFileInfo::exists(path))
            return fail(QStringLiteral("No existe el archivo %1").arg(path));
        url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        if (!desktopHandles(typesOfFile(path))) {
            const QString suffix = QFileInfo(path).suffix();
            return fail(
                (suffix.isEmpty()
                     ? QStringLiteral("No hay ningún programa instalado para abrir este archivo.")
                     : QStringLiteral("No hay ningún programa instalado para abrir los archivos "
                                      ".%1.")
                           .arg(suffix)) +
                QStringLiteral(" El archivo está en %1").arg(QFileInfo(path).absoluteFilePath()));
        }
    }
    if (!url.isLocalFile() &&
        !desktopHandles({QStringLiteral("x-scheme-handler/") + url.scheme().toLower()})) {
        const QString scheme = url.scheme().toLower();
        return fail(scheme == QLatin1String("http") || scheme == QLatin1String("https")
                        ? QStringLiteral("No hay ningún navegador instalado para abrir la página.")
                        : QStringLiteral("No hay ningún programa instalado para abrir las "
                                         "direcciones %1:.")
                              .arg(scheme));
    }
    if (!QDesktopServices::openUrl(url))
        return fail(QStringLiteral("No se pudo abrir %1").arg(text));
    return true;
}

QString notALocalFileText(const QString& path)
{
    return QStringLiteral("Solo se pueden abrir archivos locales existentes: %1").arg(path);
}

bool openLocalFile(const QString& path, QString* error)
{
    const QString text = path.trimmed();
    auto fail = [&] {
        if (error)
            *error = notALocalFileText(text);
        return false;
    };
    // A scheme of two or more letters is an address; "c:\..." is a Windows path.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (text.isEmpty() || scheme.match(text).hasMatch() || text.startsWith(u"\\\\") ||
        text.startsWith(u"//"))
        return fail();
    QString mapped;
    try {
        mapped = mapOrvanePath(text);
    } catch (const Exception&) {
        return fail();
    }
    const QFileInfo link(mapped);
    const QString target = link.canonicalFilePath(); // empty when it does not exist
    if (target.isEmpty())
        return fail();
    const QFileInfo file(target);
    const auto executable = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther |
                            QFileDevice::ExeUser;
    const auto isDesktopEntry = [](const QFileInfo& f) {
        return f.fileName().endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
    };
    if (!file.isFile() || (file.permissions() & executable) || isDesktopEntry(file) ||
        isDesktopEntry(link))
        return fail();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(target))) {
        if (error)
            *error = QStringLiteral("No se pudo abrir %1").arg(text);
        return false;
    }
    return true;
}

} // namespace orv::platform
