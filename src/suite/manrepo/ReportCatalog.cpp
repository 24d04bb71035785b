/*
 * Lists the saved reports of the programs a user may see, fetches the design of one, and filters
 * them by search text. programasVisibles supplies the programs, listarReportes keeps only reports
 * belonging to them, and disenoDe loads a design when it is asked for. coincide works on an entry
 * already in memory and needs no connection.
 */
#include "suite/manrepo/ReportCatalog.h"

#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "platform/Exceptions.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace orv::suite::manrepo {

namespace {

// Returns the dataset still closed, so the caller can add parameters before opening it.
std::unique_ptr<data::PClientDataSet> consulta(data::PDCOMConnection* conexion, const QString& sql)
{
    if (!conexion)
        throw EInvalidOperation(QStringLiteral("No hay conexión con el servidor de aplicaciones"));
    auto ds = std::make_unique<data::PClientDataSet>();
    ds->setObjectName(QStringLiteral("QrDRepo"));
    ds->setRemoteServer(conexion);
    ds->setProviderName(QStringLiteral("DtsPDRepo"));
    ds->setCommandText(sql);
    return ds;
}

// Lower case without accents, for the search.
QString plano(const QString& s)
{
    // Decomposition splits "é" into "e" plus a combining mark, and the mark is dropped: "Gráfica"
    // becomes "grafica", and "ñ" becomes "n".
    QString out;
    for (const QChar c : s.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out += c.toLower();
    return out;
}

} // namespace

QList<Programa> programasVisibles(data::PDCOMConnection* conexion)
{
    if (!conexion)
        throw EInvalidOperation(QStringLiteral("No hay conexión con el servidor de aplicaciones"));
    QVariant salida;
    // The reply is a list in both cases: on a nonzero result its first element is the error text,
    // otherwise the function's name.
    if (conexion->Generic({QStringLiteral("ProgramasUsuario")}, salida) != 0)
        throw EDatabaseError(salida.toList().value(0).toString());
    const QVariantList v = salida.toList().mid(1); // after the function's name
    QList<Programa> out;
    // The rest is a flat run of code and name pairs, so four elements make two programs. The i + 1
    // bound ignores a last code without a name.
    for (qsizetype i = 0; i + 1 < v.size(); i += 2)
        out.push_back({v[i].toString(), v[i + 1].toString()});
    return out;
}

QList<ReporteGuardado> listarReportes(data::PDCOMConnection* conexion,
                                      const QList<Programa>& programas)
{
    // Codes are trimmed and upper-cased here and again at lookup, so differences in case or
    // padding do not lose a report. For a repeated code the last name stays.
    QHash<QString, QString> nombres; // upper-case code -> name
    for (const Programa& p : programas)
        nombres.insert(p.codigo.trimmed().toUpper(), p.nombre);
    // Asks only whether a design exists, as "S" or "N", so the list does not carry the designs
    // themselves.
    auto ds = consulta(conexion,
                       QStringLiteral(" SELECT FOR_DREP, RMT_DREP, NOM_DREP, CASE WHEN REP_PLAN IS "
                                      "NULL THEN 'N' ELSE 'S' END AS CON_PLAN FROM GN_DREPO "));
    ds->open();
    QList<ReporteGuardado> out;
    data::Field* programa = ds->fieldByName(QStringLiteral("FOR_DREP"));
    data::Field* numero = ds->fieldByName(QStringLiteral("RMT_DREP"));
    data::Field* nombre = ds->fieldByName(QStringLiteral("NOM_DREP"));
    data::Field* plan = ds->fieldByName(QStringLiteral("CON_PLAN"));
    for (ds->first(); !ds->eof(); ds->next()) {
        const QString codigo = programa->asString().trimmed();
        const auto it = nombres.constFind(codigo.toUpper());
        if (it == nombres.constEnd())
            continue;
        out.push_back({codigo, it.value(), int(numero->asInteger()), nombre->asString().trimmed(),
                       plan->asString() == u"S"});
    }
    // Sorts by program without regard to case, then by number, so report 2 comes before report 10.
    std::sort(out.begin(), out.end(), [](const ReporteGuardado& a, const ReporteGuardado& b) {
        const int c = a.programa.compare(b.programa, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.numero < b.numero;
    });
    return out;
}

QByteArray disenoDe(data::PDCOMConnection* conexion, const QString& programa, int numero)
{
    auto ds = consulta(conexion, QStringLiteral(" SELECT REP_PLAN FROM GN_DREPO WHERE "
                                                "UPPER(FOR_DREP) = UPPER(:P_FOR_DREP) AND "
                                                "RMT_DREP = :P_RMT_DREP "));
    ds->params().add(QStringLiteral("P_FOR_DREP"), transport::FieldType::String).setValue(programa);
    ds->params().add(QStringLiteral("P_RMT_DREP"), transport::FieldType::Integer).setValue(numero);
    ds->open();
    // A report that does not exist gives an empty array, not an error.
    if (ds->isEmpty())
        return {};
    return ds->fieldByName(QStringLiteral("REP_PLAN"))->value().toByteArray();
}

// Every word of the search must appear somewhere in the program code, program name, number or
// report name, in any order and also as part of a word. A blank search has no words and so matches
// every report.
bool coincide(const ReporteGuardado& reporte, const QString& busqueda)
{
    const QString texto = plano(QStringList{reporte.programa, reporte.nombrePrograma,
                                            QString::number(reporte.numero), reporte.nombre}
                                    .join(u' '));
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    const QStringList palabras = plano(busqueda).split(blancos, Qt::SkipEmptyParts);
    return std::all_of(palabras.cbegin(), palabras.cend(),
                       [&](const QString& p) { return texto.contains(p); });
}

} // namespace orv::suite::manrepo
