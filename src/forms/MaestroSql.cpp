// Statement and text helpers of the master form that need no widget.
#include "forms/TfrmFormaMaestro.h"

#include "controls/Colors.h"
#include "platform/Exceptions.h"
#include "query/FiltroSql.h"
#include "update/GnUpdateText.h"

#include <QRegularExpression>

namespace orv::forms {

namespace maestro {

// Returns the alias in upper case, since it is cut from the upper-cased statement. With "select *
// from GRUPOS g, NIVELES n where ..." and main table "niveles" the pieces are "GRUPOS G" and
// "NIVELES N", and the result is "N". A table without an alias, an empty table name or a statement
// without FROM gives an empty string.
QString aliasTablaPrincipal(const QString& commandText, const QString& mainTable)
{
    const QString upper = commandText.toUpper();
    const int posFrom = upper.indexOf(QLatin1String("FROM"));
    if (posFrom < 0 || mainTable.trimmed().isEmpty())
        return {};
    QString from = upper.mid(posFrom + 4);
    const int posWhere = from.indexOf(QLatin1String("WHERE"));
    if (posWhere >= 0)
        from.truncate(posWhere);
    const QString tabla = mainTable.trimmed().toUpper();
    const QStringList piezas = from.trimmed().split(QLatin1Char(','));
    for (const QString& p : piezas) {
        // Each table of the list is read on its own, so that a main table that is not the
        // first one gives its alias and not its name.
        const QString pieza = p.trimmed();
        const int blanco = pieza.indexOf(QLatin1Char(' '));
        if (pieza.contains(tabla) && blanco >= 0)
            return pieza.mid(blanco).trimmed();
    }
    return {};
}

// Builds the delete from the query's own table and condition, for a single table only. "select *
// from NIVELES where COD = 1" gives the lines " DELETE " and "NIVELES where COD = 1". The keywords
// are searched in an upper-cased copy, but the text is cut from the original, so quoted values
// keep their case.
QStringList generarSqlBorrado(const QString& commandText)
{
    QStringList lineas{QStringLiteral(" DELETE ")};
    const QString upper = commandText.toUpper();
    const int posFrom = upper.indexOf(QLatin1String("FROM"));
    const int posWhere = upper.indexOf(QLatin1String("WHERE"));
    if (posFrom < 0)
        throw Exception(QStringLiteral("La consulta principal debe ser de una única tabla."));
    // Without a WHERE after FROM the table part runs to the end of the text; the condition test
    // below then refuses the statement.
    const int finFrom = posWhere > posFrom ? posWhere : int(commandText.size());
    QString from = commandText.mid(posFrom + 4, finFrom - posFrom - 4).trimmed();
    if (from.contains(QLatin1Char(',')) || upper.contains(QLatin1String("JOIN")))
        throw Exception(QStringLiteral("La consulta principal debe ser de una única tabla."));
    // A missing WHERE is -1 and so also lies below posFrom; one test covers both cases.
    if (posWhere < posFrom) {
        // A statement without its condition would delete the whole table.
        throw Exception(QStringLiteral("La consulta principal debe tener una condición WHERE."));
    }
    QString condicion = commandText.mid(posWhere).trimmed();
    QString tabla = from;
    const int blanco = from.indexOf(QLatin1Char(' '));
    if (blanco >= 0) {
        const QString alias = from.mid(blanco).trimmed();
        if (!condicion.contains(QLatin1String("SELECT"), Qt::CaseInsensitive))
            condicion = update::quitarAlias(condicion, alias);
        tabla = from.left(blanco);
    }
    lineas << tabla + QLatin1Char(' ') + condicion;
    return lineas;
}

// Puts the prefix before the column of each condition and starts each with " AND ", so the result
// can follow an existing condition. With prefix "A.", the filter "COD = 1 AND UPPER(NOM) = 'X'"
// becomes " AND A.COD = 1 AND UPPER(A.NOM) = 'X'". An empty filter gives an empty string.
QString reconstruirFiltroInicial(const QString& filtro, const QString& prefix)
{
    QString resultado;
    // Split only at AND standing as a word outside quoted values, and keep the case of those
    // values: a name such as 'Grand' must reach the statement as it was typed.
    const QStringList piezas = query::dividirEnAnd(query::mayusculasFueraDeComillas(filtro));
    static const QRegularExpression kUpper(QStringLiteral("UPPER\\("),
                                           QRegularExpression::CaseInsensitiveOption);
    for (const QString& p : piezas) {
        QString pieza = p.trimmed();
        if (pieza.isEmpty())
            continue;
        const QRegularExpressionMatch m = kUpper.match(pieza);
        if (m.hasMatch()) {
            // The function is taken off and put back in front of the prefix: "UPPER(NOM)" must
            // become "UPPER(A.NOM)", since "A.UPPER(NOM)" would not name the column.
            pieza.remove(m.capturedStart(), m.capturedLength());
            resultado += QStringLiteral(" AND UPPER(") + prefix + pieza;
        } else {
            resultado += QStringLiteral(" AND ") + prefix + pieza;
        }
    }
    return resultado;
}

QString lineaInfoBde(const QString& motor, const QString& base, const QString& servidor,
                     const QString& protocolo)
{
    QString s = QStringLiteral("    Motor :") + motor;
    if (motor == QLatin1String("ORA"))
        s += QStringLiteral("  Base :") + QStringLiteral("  Servidor : ") + base;
    else
        s += QStringLiteral("  Base :") + base + QStringLiteral("  Servidor : ") + servidor;
    return s + QStringLiteral("     Protocolo: ") + protocolo;
}

// Tracing wins over the engine's own colour. An engine not listed gives an invalid QColor, which
// the caller can tell apart with isValid().
QColor colorMotor(const QString& motor, bool traza)
{
    if (traza)
        return controls::fromTColor(458751);
    if (motor == QLatin1String("ORA"))
        return controls::fromTColor(255);
    if (motor == QLatin1String("MSSQL"))
        return controls::fromTColor(16711680);
    if (motor == QLatin1String("PG"))
        return controls::fromTColor(32768);
    return {};
}

// Reads a comma-text list, where blanks separate items as commas do. The text A "B, C",D gives the
// three items A, then B, C as one, then D. Empty text gives no items, and a leading comma gives an
// empty first item.
QStringList leerCommaText(const QString& text)
{
    QStringList items;
    const int n = int(text.size());
    int i = 0;
    auto saltarBlancos = [&] {
        while (i < n && text.at(i).unicode() <= ' ')
            ++i;
    };
    saltarBlancos();
    while (i < n) {
        QString item;
        if (text.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('"')) {
                    // Two quotes in a row inside a quoted item stand for one quote; a single one
                    // ends the item. An item never closed runs to the end of the text.
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text.at(i++);
            }
        } else {
            while (i < n && text.at(i).unicode() > ' ' && text.at(i) != QLatin1Char(','))
                item += text.at(i++);
        }
        items << item;
        saltarBlancos();
        if (i < n && text.at(i) == QLatin1Char(',')) {
            ++i;
            saltarBlancos();
            // A comma at the very end announces one more, empty item: "A," gives "A" and "".
            if (i >= n)
                items << QString();
        }
    }
    return items;
}

// The reply is read by position, so the order of its values is fixed. value() gives an empty
// variant past the end, so a short reply leaves empty texts and false flags instead of failing.
RespuestaLogin leerRespuestaLogin(const QVariantList& r)
{
    RespuestaLogin l;
    l.motor = r.value(0).toString();
    l.base = r.value(1).toString();
    l.servidor = r.value(2).toString();
    l.mensaje = r.value(3).toString();
    l.rechazo = r.value(4).toBool();
    l.tieneEmpresas = r.value(6).toBool();
    l.codigos = leerCommaText(r.value(7).toString());
    l.nombres = leerCommaText(r.value(8).toString());
    l.versionServidor = r.value(9).toString();
    l.fechaServidor = r.value(10).toString();
    l.permisos = r.value(11).toString();
    l.formatoFecha = r.value(13).toString();
    // The last two values are read only when present, so a shorter reply keeps the defaults of
    // RespuestaLogin. A thread count of 0, or one that is not a number, becomes 1.
    if (r.size() > 14)
        l.hilos = qMax(1, r.value(14).toInt());
    if (r.size() > 15)
        l.traza = r.value(15).toBool();
    return l;
}

} // namespace maestro

} // namespace orv::forms
