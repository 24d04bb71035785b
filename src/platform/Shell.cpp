/*
 * Resolves a target to a URL and hands it to the desktop's handler. A target with a scheme goes
 * through as an address; anything else is mapped to a local path that must exist. Failures leave
 * through one lambda, which fills the optional message and gives false.
 */
#include "platform/Shell.h"

#include "platform/Exceptions.h"
#include "platform/OrvanePath.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace orv::platform {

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
        // Made absolute because a file URL carries no working directory to resolve a relative path
        // against.
        url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    }
    // Success means only that the desktop accepted the request.
    if (!QDesktopServices::openUrl(url))
        return fail(QStringLiteral("No se pudo abrir %1").arg(text));
    return true;
}

} // namespace orv::platform
