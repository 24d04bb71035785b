/*
 * Builds the target that opens a help document, and writes a substitute page for when there is
 * none. The folder from carpetaAyuda() goes into destinoDocumento() with a document name; an empty
 * answer means the name was refused, not that the file was looked for and missed. No state is kept
 * between calls: the settings are read again each time.
 */
#include "dialogs/Ayuda.h"

#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/OrvanePath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace orv::dialogs::ayuda {

namespace {

// "http://...", "https://...", "file:///...", "smb://...": two or more letters before ':' (a
// drive letter is one).
bool esDireccion(const QString& texto)
{
    static const QRegularExpression esquema(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return esquema.match(texto).hasMatch();
}

QString unir(QString base, const QString& parte)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + parte;
}

} // namespace

QString carpetaAyuda()
{
    const platform::IniFile ini(
        platform::mapOrvanePath(QStringLiteral("c:\\Orvane\\Version\\help.ini")));
    const QString servidor = ini.readString(QStringLiteral("AYUDAS"), QStringLiteral("ServidorWeb"),
                                            QStringLiteral("ERROR"));
    if (servidor != QLatin1String("ERROR"))
        return servidor + QStringLiteral("\\Ayudas");
    return QStringLiteral("C:\\Orvane\\Ayuda");
}

QString destinoDocumento(const QString& carpeta, const QString& archivo)
{
    QString nombre = archivo.trimmed();
    nombre.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The separators are already turned, so the slash test also catches "\\servidor\x". The drive
    // test catches "C:a.pdf", whose single letter esDireccion() lets by.
    if (nombre.isEmpty() || nombre.startsWith(QLatin1Char('/')) || esDireccion(nombre) ||
        QRegularExpression(QStringLiteral("^[A-Za-z]:")).match(nombre).hasMatch())
        return {};
    const QStringList partes = nombre.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Whole parts are compared: "../a.pdf" is refused, "notas..pdf" is accepted.
    if (partes.isEmpty() || partes.contains(QStringLiteral("..")))
        return {};
    nombre = partes.join(QLatin1Char('/'));

    QString base = carpeta.trimmed();
    if (esDireccion(base)) {
        base.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return unir(base, nombre);
    }
    if (base.startsWith(QStringLiteral("\\\\")) || base.startsWith(QStringLiteral("//"))) {
        // A network folder "\\servidor\recurso\...": the desktop reaches it as an SMB address.
        base.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (base.startsWith(QLatin1Char('/')))
            base.remove(0, 1);
        return unir(QStringLiteral("smb://") + base, nombre);
    }
    if (platform::isOrvanePath(base))
        base = platform::mapOrvanePath(base);
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return unir(base, nombre);
}

QString rutaPaginaError()
{
    return platform::mapOrvanePath(QStringLiteral("c:\\orvane\\kdblocal\\errayuda.html"));
}

QString paginaError(const QString& titulo)
{
    // Both texts go in through one arg() call, so a "%2" inside the title stays as text.
    return QStringLiteral(
               "<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>%1</title>\r\n"
               "</head>\r\n<body bgcolor=\"#cbdbea\">\r\n"
               "<h1><font face=\"Arial\" size=\"3\"><b>%2</b></font></h1>\r\n"
               "<p><font face=\"Arial\" size=\"2\"></font></p>\r\n</body>\r\n</html>\r\n")
        .arg(titulo.toHtmlEscaped(), kSinDocumento);
}

void escribirPaginaError(const QString& titulo)
{
    const QString ruta = rutaPaginaError();
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QSaveFile f(ruta);
    // The old page is replaced only by commit(); a failure before it leaves that page as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(paginaError(titulo).toUtf8()) < 0 || !f.commit())
        throw EInOutError(QStringLiteral("No se pudo escribir la página de ayuda %1: %2")
                              .arg(ruta, f.errorString()));
}

} // namespace orv::dialogs::ayuda
