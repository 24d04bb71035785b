/*
 * Builds the notes report from three independent pieces: a design assembled in code, the body text
 * of one note, and the parameters for the notes query. The design refers to the dataset QryGnNotas
 * and the function DetalleNota by name and registers neither, so the code that runs the report
 * must supply both under exactly these names. The functions here share no state.
 */
#include "suite/nota/NotesReport.h"

#include "reports/HouseTemplate.h"
#include "reports/engine/Report.h"

#include <QRegularExpression>

namespace orv::suite::nota {

using reports::engine::ReportObject;

namespace {

// Uses the report engine's own formatter, so dates inside the body text follow the same rules as
// values the engine prints.
QString fecha(const QDate& d, const QString& formato)
{
    return reports::engine::formatValue(d, QString(), QString(), formato, QString());
}

// Trims first, so " 1 " still gives "Media". An unknown code is printed as it stands rather than
// dropped: "7" gives "7".
QString prioridadTexto(const QString& codigo)
{
    const QString c = codigo.trimmed();
    if (c == u"0")
        return QStringLiteral("Alta");
    if (c == u"1")
        return QStringLiteral("Media");
    if (c == u"2")
        return QStringLiteral("Baja");
    return c;
}

// Adds a full-width text object to the band. The font height is stored negated (12 becomes "-12"),
// which in the Windows font convention means character height rather than cell height. ParentFont
// is switched off so that the font set here applies instead of the band's.
ReportObject* memo(ReportObject& band, const QString& name, double top, double height,
                   const QString& text, int fontHeight, int style)
{
    ReportObject* m = band.add(QStringLiteral("TfrxMemoView"), name);
    m->setNumber(QStringLiteral("Top"), top);
    m->setNumber(QStringLiteral("Width"), reports::anchoUtil());
    m->setNumber(QStringLiteral("Height"), height);
    m->setText(QStringLiteral("Font.Charset"), QStringLiteral("1"));
    m->setText(QStringLiteral("Font.Color"), QStringLiteral("0"));
    m->setText(QStringLiteral("Font.Height"), QString::number(-fontHeight));
    m->setText(QStringLiteral("Font.Name"), QStringLiteral("Arial"));
    m->setText(QStringLiteral("Font.Style"), QString::number(style));
    m->setBoolean(QStringLiteral("ParentFont"), false, true);
    m->setText(QStringLiteral("Text"), text);
    return m;
}

} // namespace

// Parts without content add no line, so a note with nothing filled in gives an empty string, and
// the result has no trailing newline. A kind other than G or U is left out.
QString textoNota(const NotaImpresa& n, const QString& formatoFecha)
{
    QStringList out;
    QStringList cabeza;
    if (n.fecha.isValid())
        cabeza << QStringLiteral("Fecha: ") + fecha(n.fecha, formatoFecha);
    if (!n.usuario.trimmed().isEmpty())
        cabeza << QStringLiteral("Usuario: ") + n.usuario.trimmed();
    const QString tipo = n.tipo.trimmed().toUpper();
    if (tipo == u"G")
        cabeza << QStringLiteral("Tipo: Genérica");
    else if (tipo == u"U")
        cabeza << QStringLiteral("Tipo: Usuario");
    if (!cabeza.isEmpty())
        out << cabeza.join(QStringLiteral("    "));
    // A pending alert of priority "0" without a date reads "Alerta, prioridad Alta, pendiente".
    if (n.alerta) {
        QStringList alerta{QStringLiteral("Alerta")};
        if (n.fechaAlerta.isValid())
            alerta << QStringLiteral("para el ") + fecha(n.fechaAlerta, formatoFecha);
        if (!n.prioridad.trimmed().isEmpty())
            alerta << QStringLiteral("prioridad ") + prioridadTexto(n.prioridad);
        // The parentheses are needed because << binds tighter than the conditional operator.
        alerta << (n.cumplida ? QStringLiteral("cumplida") : QStringLiteral("pendiente"));
        out << alerta.join(QStringLiteral(", "));
    }
    if (n.correo && !n.usuarioAlterno.trimmed().isEmpty())
        out << QStringLiteral("Correo a: ") + n.usuarioAlterno.trimmed();
    for (int i = 0; i < n.lineas.size(); ++i)
        if (!n.lineas[i].trimmed().isEmpty())
            out << QStringLiteral("%1: %2").arg(i + 1).arg(n.lineas[i].trimmed());
    if (!n.texto.trimmed().isEmpty()) {
        QString texto = n.texto;
        // CRLF must be replaced before the lone CR, or each CRLF would become two line breaks.
        texto.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
        out << QStringLiteral("Texto:") << texto.trimmed();
    }
    return out.join(u'\n');
}

// Searches the plain text of the statement, ignoring case. The word boundary keeps ":PST_CON_CAMP"
// from matching inside ":PST_CON_CAMPO". A parameter used twice is returned once, and the result
// follows the order of the list below, not that of the statement.
QList<QPair<QString, QVariant>> parametrosNotas(const QString& sentencia, const QString& usuario,
                                                const QString& forma, const QString& campo,
                                                const QString& clave)
{
    const QList<QPair<QString, QVariant>> todos{
        {QStringLiteral("PST_FOR_NOTA"), forma.toUpper()},
        {QStringLiteral("PST_USU_NOTA"), usuario.toUpper()},
        {QStringLiteral("PST_CAM_NOTA"), campo.toUpper()},
        {QStringLiteral("PST_CON_CAMP"), clave.toUpper()},
        {QStringLiteral("PST_TIP_ALER"), QStringLiteral("G")}};
    QList<QPair<QString, QVariant>> out;
    for (const auto& p : todos) {
        const QRegularExpression nombre(QStringLiteral(":%1\\b").arg(p.first),
                                        QRegularExpression::CaseInsensitiveOption);
        if (sentencia.contains(nombre))
            out.push_back(p);
    }
    return out;
}

void disenarReporteNotas(reports::engine::Report& report, const QString& subtitulo)
{
    // The new root must be in place first, because the next lines write into the report's design.
    report.setDesign(std::make_unique<ReportObject>(QStringLiteral("TfrxReport")));
    report.design().setText(QStringLiteral("ReportOptions.Name"), QStringLiteral("Notas"));
    ReportObject& page = reports::aplicarPlantilla(report, {QStringLiteral("Notas"), subtitulo});
    ReportObject* master =
        page.add(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"));
    master->setNumber(QStringLiteral("Top"), 140);
    master->setNumber(QStringLiteral("Width"), reports::anchoUtil());
    // Room for the topic line (6 + 18 = 24) and the detail line (26 + 16 = 42), with 2 left below.
    // Stretched lets the band grow when the detail text needs more.
    master->setNumber(QStringLiteral("Height"), 44);
    master->setText(QStringLiteral("DataSetName"), QStringLiteral("QryGnNotas"));
    master->setBoolean(QStringLiteral("Stretched"), true);
    ReportObject* tema =
        memo(*master, QStringLiteral("MemTema"), 6, 18,
             QStringLiteral("[QryGnNotas.\"RMT_NOTA\"]. [QryGnNotas.\"TEM_NOTA\"]"), 12, 1);
    tema->setText(QStringLiteral("Color"), QStringLiteral("12632256")); // silver
    tema->setText(QStringLiteral("VAlign"), QStringLiteral("vaCenter"));
    tema->setText(QStringLiteral("Frame.Typ"), QStringLiteral("15"));
    ReportObject* cuerpo = memo(*master, QStringLiteral("MemDetalle"), 26, 16,
                                QStringLiteral("[DetalleNota()]"), 11, 0);
    cuerpo->setText(QStringLiteral("StretchMode"), QStringLiteral("smActualHeight"));
    // Indents the body by 8 and narrows it by the same amount, so its right edge still lines up
    // with the topic line.
    cuerpo->setNumber(QStringLiteral("Left"), 8);
    cuerpo->setNumber(QStringLiteral("Width"), reports::anchoUtil() - 8);
}

} // namespace orv::suite::nota
