/*
 * Turns the values typed for a group update into text: either a change list or one SQL UPDATE over
 * the rows a base query selects. The rows come from the dataset's fields with a type letter and no
 * value; once values are filled in, the letter decides whether each is quoted, written bare or
 * skipped. The statement path checks the numbers, builds the SET list, then takes table, alias and
 * condition from the query text. The functions share no mutable state, and an empty value means
 * the field keeps its contents.
 */
#include "update/GnUpdateText.h"

#include "data/Dataset.h"
#include "platform/Exceptions.h"

#include <QRegularExpression>

namespace orv::update {

using transport::FieldType;

QString tipoCampo(int fieldType)
{
    switch (FieldType(fieldType)) {
    case FieldType::String:
    case FieldType::WideString:
        return QStringLiteral("S");
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Float:
        return QStringLiteral("N");
    case FieldType::DateTime:
        return QStringLiteral("D");
    default:
        return {};
    }
}

// Each entry starts without a value, so it adds nothing to a change list or SET list until one is
// filled in.
TListaCampos camposActualizables(const data::Dataset& dataset)
{
    // Kept in upper case because field names are upper-cased before the lookup.
    static const QStringList kExcluidos = {QStringLiteral("COD_EMPR"), QStringLiteral("ACT_USUA"),
                                           QStringLiteral("ACT_HORA"), QStringLiteral("ACT_ESTA"),
                                           QStringLiteral("ADJ_GUID"), QStringLiteral("CAS_CONT")};
    TListaCampos lista;
    for (const data::Field* f : dataset.fields()) {
        // The key names each record: set as a group it would merge records or move them away.
        if (f->isCalculated() || f->isLookup() || f->isKey() ||
            kExcluidos.contains(f->fieldName().toUpper()))
            continue;
        lista.append({f->fieldName(), f->displayLabel(), tipoCampo(int(f->dataType())), {}});
    }
    return lista;
}

bool esNumeroValido(const QString& value)
{
    // Anchored at both ends, so the whole trimmed value must match: "5.", ".5" and "-1e3" pass,
    // while "1,5" and "5 6" do not.
    static const QRegularExpression kNumero(
        QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    return kNumero.match(value.trimmed()).hasMatch();
}

void validarNumeros(const TListaCampos& rows)
{
    for (const TArregloCampos& r : rows) {
        if (r.lStTipoCampo == QLatin1String("N") && !r.lStValoCampo.trimmed().isEmpty() &&
            !esNumeroValido(r.lStValoCampo))
            throw EConvertError(
                QStringLiteral("El valor \"%1\" del campo %2 no es un número "
                               "válido.")
                    .arg(r.lStValoCampo.trimmed(), r.lStDescCampo.trimmed().isEmpty()
                                                       ? r.lStNombCampo.trimmed()
                                                       : r.lStDescCampo.trimmed()));
    }
}

QString listaCambios(const TListaCampos& rows)
{
    QStringList pares;
    for (const TArregloCampos& r : rows)
        if (!r.lStValoCampo.isEmpty())
            pares << r.lStNombCampo.trimmed() + QLatin1Char('=') + r.lStValoCampo.trimmed();
    return pares.join(QLatin1Char(','));
}

QString quitarAlias(const QString& condition, const QString& alias)
{
    if (alias.isEmpty())
        return condition;
    // The dot is part of the prefix, so alias N does not match the start of NOM_GRAE.
    const QString prefijo = alias + QLatin1Char('.');
    const auto parteDeNombre = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    QString out;
    out.reserve(condition.size());
    const qsizetype n = condition.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = condition.at(i);
        if (c == u'\'') {
            // A text constant is copied whole (a doubled apostrophe stays inside it).
            qsizetype j = i + 1;
            // Stops on the closing apostrophe; a doubled one is stepped over as a pair. If the
            // constant never closes, j reaches n, the rest is copied and the outer loop ends.
            while (j < n) {
                if (condition.at(j) == u'\'') {
                    if (j + 1 < n && condition.at(j + 1) == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += condition.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        // The preceding character in the source must not belong to a name. With alias N, "N.COD =
        // 1 and BEN.X = 2" becomes "COD = 1 and BEN.X = 2".
        if ((i == 0 || !parteDeNombre(condition.at(i - 1))) &&
            QStringView(condition).mid(i).startsWith(prefijo, Qt::CaseInsensitive)) {
            i += prefijo.size();
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

QString constanteTexto(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString listaSet(const TListaCampos& rows)
{
    QString set;
    for (const TArregloCampos& r : rows) {
        if (r.lStValoCampo.isEmpty())
            continue;
        QString asignacion;
        if (r.lStTipoCampo == QLatin1String("S") || r.lStTipoCampo == QLatin1String("D"))
            asignacion = QLatin1Char(' ') + r.lStNombCampo.trimmed() + QStringLiteral(" = ") +
                         constanteTexto(r.lStValoCampo.trimmed());
        else if (r.lStTipoCampo == QLatin1String("N"))
            asignacion = QLatin1Char(' ') + r.lStNombCampo.trimmed() + QStringLiteral(" = ") +
                         r.lStValoCampo.trimmed();
        else
            continue; // no value the statement could carry: no separator either
        // The separator depends on the text built so far, not on the row index, so skipped rows
        // before the first assignment leave no stray comma.
        set += (set.isEmpty() ? QStringLiteral("set ") : QStringLiteral(", ")) + asignacion;
    }
    return set;
}

QString sentenciaUpdate(const QString& baseStatement, const TListaCampos& rows)
{
    // Must run before the SET list is built, because numbers go into the statement unquoted.
    validarNumeros(rows);
    QString set = listaSet(rows);
    if (set.isEmpty())
        return {};
    // These stay as named parameters to be bound before execution. camposActualizables leaves the
    // same columns out, so its rows do not assign them twice.
    set += QStringLiteral(", ACT_USUA = :PST_COD_USUA");
    set += QStringLiteral(", ACT_HORA = :PDT_ACT_HORA");
    set += QStringLiteral(", ACT_ESTA = :PST_ACT_ESTA");

    QString base;
    // Lines are joined with a blank so that words on either side of a line break do not run
    // together.
    for (const QString& linea :
         baseStatement.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        base += linea.trimmed() + QLatin1Char(' ');
    // Used only to find the keywords; the condition is cut from base, which keeps the case of its
    // text constants.
    const QString upper = base.toUpper();
    const int posFrom = int(upper.indexOf(QLatin1String("FROM")));
    const int posWhere = int(upper.indexOf(QLatin1String("WHERE")));
    const int posOrder = int(upper.indexOf(QLatin1String("ORDER BY")));

    QString tablaParte;
    if (posFrom >= 0) {
        const int fin = posWhere > posFrom ? posWhere : int(base.size());
        tablaParte = base.mid(posFrom + 4, fin - posFrom - 4).trimmed().toUpper();
    }
    // "from BE_NIVES N where N.COD_EMPR = 1 order by N.COD_NIVE" gives table BE_NIVES, alias N
    // and, in the end, the condition "where COD_EMPR = 1".
    QString tabla = tablaParte, alias;
    const int blanco = int(tablaParte.indexOf(QLatin1Char(' ')));
    if (blanco >= 0) {
        alias = tablaParte.mid(blanco).trimmed();
        tabla = tablaParte.left(blanco).trimmed();
    }

    QString condicion;
    if (posWhere >= 0) {
        // The condition keeps its WHERE keyword and stops before a later ORDER BY, which has no
        // place in the UPDATE.
        const int fin = posOrder > posWhere ? posOrder : int(base.size());
        condicion = base.mid(posWhere, fin - posWhere).trimmed();
    }
    if (!alias.isEmpty() && !condicion.toUpper().trimmed().contains(QLatin1String("SELECT")))
        condicion = quitarAlias(condicion, alias);

    return QStringLiteral("Update ") + tabla + QLatin1Char(' ') + set + QLatin1Char(' ') +
           condicion;
}

} // namespace orv::update
