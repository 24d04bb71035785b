/*
 * Translates paths under the Windows installation folder into paths under a local root. One
 * pattern decides what counts as such a path, both for the test and for the mapping. The remainder
 * is normalised as a relative path and checked before it is joined to the root.
 */
#include "platform/OrvanePath.h"

#include "platform/Exceptions.h"

#include <QDir>
#include <QRegularExpression>

namespace orv::platform {

namespace {

// The lookahead demands a separator or the end, so "c:\OrvaneOld" does not match, and leaves that
// separator in the remainder.
const QRegularExpression& orvanePrefix()
{
    // "c:\Orvane" followed by a separator or the end; the drive may be any letter's case.
    static const QRegularExpression re(QStringLiteral(R"(^\s*c:[\\/]+orvane(?=$|[\\/]))"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

QString orvaneRoot()
{
    QString root = qEnvironmentVariable("ORVANE_ROOT").trimmed();
    if (root.isEmpty())
        root = QDir::homePath() + QStringLiteral("/Orvane");
    // A relative ORVANE_ROOT is resolved against the current directory.
    root = QDir::cleanPath(QDir(root).absolutePath());
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

bool isOrvanePath(const QString& windowsPath)
{
    return orvanePrefix().match(windowsPath).hasMatch();
}

QString mapOrvanePath(const QString& windowsPath)
{
    const QRegularExpressionMatch m = orvanePrefix().match(windowsPath);
    if (!m.hasMatch())
        return windowsPath;
    QString rest = windowsPath.mid(m.capturedEnd());
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Noted before cleanPath(), which drops a trailing slash.
    const bool trailingSlash = rest.endsWith(QLatin1Char('/'));
    // Leading slashes must go first, or cleanPath() would treat the remainder as absolute and ".."
    // would not show up at its start.
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    const QString relative = QDir::cleanPath(rest.isEmpty() ? QStringLiteral(".") : rest);
    // After cleaning, an escaping path starts with "..": "a/../../etc" becomes "../etc" and
    // throws, while "a/../b" becomes "b" and a name like "..x" passes.
    if (relative == QLatin1String("..") || relative.startsWith(QLatin1String("../")))
        throw EInOutError(
            QStringLiteral("La ruta %1 queda fuera de la carpeta de Orvane").arg(windowsPath));
    QString mapped = orvaneRoot();
    if (relative != QLatin1String("."))
        mapped += QLatin1Char('/') + relative;
    if (trailingSlash)
        mapped += QLatin1Char('/');
    return mapped;
}

} // namespace orv::platform
