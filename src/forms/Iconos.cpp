/*
 * Maps a resource name to a picture in two steps: a fixed table gives the theme's icon name, and
 * the built-in drawing serves as fallback when the theme lacks that icon.
 */
#include "forms/Iconos.h"

#include <QFile>

namespace orv::forms {

// The name is upper-cased before the table is searched, so "copiar" also gives "edit-copy". A name
// outside the table gives an empty string, which makes icono skip the theme.
QString nombreTema(const QString& recurso)
{
    // The standard freedesktop icon names where there is one; the few others are
    // the names the common desktop themes use for the same idea.
    static const std::pair<const char*, const char*> kNombres[] = {
        {"COPIAR", "edit-copy"},
        {"PEGAR", "edit-paste"},
        {"CORTAR", "edit-cut"},
        {"CORREO", "mail-send"},
        {"REPORTE", "document-print"},
        {"PRINTER", "document-print"},
        {"PREVIEW", "document-print-preview"},
        {"CONFPRINT", "document-page-setup"},
        {"LISTA", "view-list-details"},
        {"GRAFICA", "office-chart-bar"},
        {"REPORTES", "document-properties"},
        {"WORD", "x-office-document"},
        {"EXCEL", "x-office-spreadsheet"},
        {"ACCESS", "server-database"},
        {"EJECFILTRO", "view-filter"},
        {"FECHA", "x-office-calendar"},
        {"NOTAS", "document-edit"},
        {"QBE", "system-search"},
        {"AYUDA", "help-contents"}};
    const QString r = recurso.toUpper();
    for (const auto& [clave, tema] : kNombres)
        if (r == QLatin1String(clave))
            return QString::fromLatin1(tema);
    return {};
}

QIcon icono(const QString& recurso)
{
    // Resource paths are case-sensitive, hence the lower case: "QBE" looks for qbe.svg.
    const QString propio =
        QStringLiteral(":/forms/svg/") + recurso.toLower() + QStringLiteral(".svg");
    // A missing drawing gives a null icon, not one that points to no file.
    const QIcon dibujo = QFile::exists(propio) ? QIcon(propio) : QIcon();
    const QString tema = nombreTema(recurso);
    if (tema.isEmpty())
        return dibujo;
    return QIcon::fromTheme(tema, dibujo);
}

} // namespace orv::forms
