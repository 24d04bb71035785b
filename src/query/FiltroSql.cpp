/*
 * Cuts, cleans and assembles SQL text without running it. The condition readers walk character by
 * character with an inside-apostrophes flag, and posicionAnd() is the search that dividirEnAnd()
 * and hallarVariyValor() rely on. In the other direction, whereConsultaGuardada() and
 * ordenConsultaGuardada() turn saved lines into clauses that empalmarSentencia() can join to a
 * base statement. The functions share no state; hallarVariyValor() keeps its progress in the
 * caller's variables, to be called again until pBoCade is false.
 */
#include "query/FiltroSql.h"

#include "query/AsignarSQL.h"

#include <QRegularExpression>

namespace orv::query {

namespace {

// Digits and the underscore count as part of a name, so the AND in AND_1 or X2AND is not taken for
// a word.
bool esLetraDeNombre(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Removes UPPER, parentheses and blanks outside apostrophes; inside them the text stays as it
// is, so that a quoted value keeps its blanks and its case. With `sinComillas` the apostrophes
// go too (a doubled one inside a value stands for one).
QString limpiarFueraDeComillas(const QString& texto, bool sinComillas)
{
    QString out;
    bool dentro = false;
    const int n = int(texto.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = texto.at(i);
        if (c == QLatin1Char('\'')) {
            // Tested before the flag is toggled, or with sinComillas the doubled apostrophe would
            // vanish from the value. As it is, 'A''B' gives A'B.
            if (dentro && i + 1 < n && texto.at(i + 1) == QLatin1Char('\'')) {
                out += sinComillas ? QStringLiteral("'") : QStringLiteral("''");
                ++i;
                continue;
            }
            dentro = !dentro;
            if (!sinComillas)
                out += c;
            continue;
        }
        if (dentro) {
            out += c;
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('(') || c == QLatin1Char(')'))
            continue;
        if (texto.mid(i, 5).compare(QLatin1String("UPPER"), Qt::CaseInsensitive) == 0) {
            i += 4;
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

int posicionAnd(const QString& texto, int from)
{
    const int n = int(texto.size());
    bool dentro = false;
    // The scan starts at 0 even when from is larger, because the apostrophes before from decide
    // whether that position is inside a value. A doubled apostrophe toggles twice and leaves the
    // state as it was.
    for (int i = 0; i < n; ++i) {
        const QChar c = texto.at(i);
        if (c == QLatin1Char('\'')) {
            dentro = !dentro;
            continue;
        }
        if (dentro || i < from || i + 3 > n)
            continue;
        if (texto.mid(i, 3).compare(QLatin1String("AND"), Qt::CaseInsensitive) != 0)
            continue;
        const bool inicio = i == 0 || !esLetraDeNombre(texto.at(i - 1));
        const bool fin = i + 3 == n || !esLetraDeNombre(texto.at(i + 3));
        if (inicio && fin)
            return i;
    }
    return -1;
}

QStringList dividirEnAnd(const QString& texto)
{
    QStringList piezas;
    int desde = 0;
    for (;;) {
        // The whole text is searched from desde, not a cut copy, so earlier apostrophes still
        // count. A = 1 AND B = 'x AND y' gives two pieces, A = 1 and B = 'x AND y'.
        const int pos = posicionAnd(texto, desde);
        const QString pieza = texto.mid(desde, pos < 0 ? -1 : pos - desde).trimmed();
        if (!pieza.isEmpty())
            piezas << pieza;
        if (pos < 0)
            return piezas;
        desde = pos + 3;
    }
}

QString mayusculasFueraDeComillas(const QString& texto)
{
    QString out = texto;
    bool dentro = false;
    for (QChar& c : out) {
        if (c == QLatin1Char('\''))
            dentro = !dentro;
        else if (!dentro)
            c = c.toUpper();
    }
    return out;
}

void hallarVariyValor(QString& pCadena, bool& pBoCade, QString& pValor, QString& pCampo)
{
    QString resto = pCadena;
    // Text up to and including the first AND is discarded, so pCadena must begin with its AND or
    // the first pair is lost. From AND UPPER(A) = 'x y' AND B = 2 the call gives column A and
    // value x y, and leaves AND B = 2 for the next one.
    const int primero = posicionAnd(resto);
    if (primero >= 0)
        resto = resto.mid(primero + 3);
    resto = resto.trimmed();
    QString par;
    const int siguiente = posicionAnd(resto, 1);
    if (siguiente > 0) {
        par = resto.left(siguiente);
        pCadena = resto.mid(siguiente);
    } else {
        par = resto;
        pCadena.clear();
        // The flag is only cleared here, so the caller sets it to true before the first call.
        pBoCade = false;
    }
    // The first "=" outside apostrophes separates the column from the value.
    int igual = -1;
    bool dentro = false;
    for (int i = 0; i < par.size() && igual < 0; ++i) {
        if (par.at(i) == QLatin1Char('\''))
            dentro = !dentro;
        else if (!dentro && par.at(i) == QLatin1Char('='))
            igual = i;
    }
    const QString campo = igual >= 0 ? par.left(igual) : par;
    const QString valor = igual >= 0 ? par.mid(igual + 1) : QString();
    pCampo = limpiarFueraDeComillas(campo, true).trimmed().toUpper();
    pValor = limpiarFueraDeComillas(valor.trimmed(), true);
}

QString empalmarSentencia(const QString& base, const QString& where, const QString& order,
                          const QString& alias, int codEmpr)
{
    static const QRegularExpression kWhere(QStringLiteral("\\bWHERE\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch mWhere = kWhere.match(base);
    QString cabeza;
    QString condicion = where;
    if (!mWhere.hasMatch()) {
        cabeza = base;
    } else {
        // The company condition, with or without blanks around "=", and not the first digits
        // of a longer number (company 1 must not match COD_EMPR = 12).
        const QString prefijo =
            alias.isEmpty()
                ? QStringLiteral("(?:\\b\\w+\\.)?")
                : QStringLiteral("\\b") + QRegularExpression::escape(alias) + QStringLiteral("\\.");
        // Built on each call because it depends on alias and codEmpr. With alias B and company 3
        // it finds B.COD_EMPR=3 and b.cod_empr = 3, but not C.COD_EMPR = 3.
        const QRegularExpression empresa(prefijo + QStringLiteral("COD_EMPR\\s*=\\s*") +
                                             QString::number(codEmpr) + QStringLiteral("(?!\\d)"),
                                         QRegularExpression::CaseInsensitiveOption);
        const int finWhere = int(mWhere.capturedEnd());
        const QRegularExpressionMatch mEmpresa = empresa.match(base, finWhere);
        int inicio = finWhere;
        while (inicio < base.size() && base.at(inicio).isSpace())
            ++inicio;
        if (mEmpresa.hasMatch() && mEmpresa.capturedStart() == inicio) {
            // The new condition brings its own WHERE, so the base is cut before its clause;
            // everything after that point, other conditions and ordering included, is dropped.
            cabeza = base.left(mWhere.capturedStart());
        } else if (mEmpresa.hasMatch()) {
            // FROM T B WHERE B.X = 1 AND B.COD_EMPR = 3 is kept up to its AND. A condition built
            // by whereConsultaGuardada() opens with the company condition, which thus returns to
            // the same place once the second WHERE is removed.
            cabeza = base.left(mEmpresa.capturedStart());
            condicion.remove(kWhere);
        } else {
            // No company condition to take the place of: the new conditions continue the
            // base clause.
            cabeza = base;
            condicion.remove(kWhere);
            condicion = QStringLiteral("AND ") + condicion.trimmed();
        }
    }
    return cabeza + QLatin1Char(' ') + condicion + QLatin1Char(' ') + order;
}

QString whereConsultaGuardada(const QList<LineaConsulta>& lineas, const QString& alias, int codEmpr,
                              const std::function<TipoFiltro(const QString&)>& tipoDe)
{
    const QString aliasPunto = alias.isEmpty() ? QString() : alias.toUpper() + QLatin1Char('.');
    QStringList condiciones;
    for (const LineaConsulta& l : lineas) {
        const QString& k = l.clave;
        const QString& v = l.valor;
        if (v == QLatin1String("yyyy/mm/dd") || v.contains(QLatin1String("yyyy")) ||
            v.contains(QLatin1String("/yy")) || v.contains(QLatin1String("yy/")))
            continue;
        QString f = k.toUpper();
        if (!aliasPunto.isEmpty()) {
            const int pos = f.indexOf(aliasPunto);
            if (pos >= 0)
                f.remove(pos, aliasPunto.size());
        }
        // Asked after the mask test, so a masked line needs no known field. An exception from
        // tipoDe leaves the function without a result.
        const TipoFiltro tipo = tipoDe(f);
        const bool between = v.contains(QLatin1String("BETWEEN"), Qt::CaseInsensitive);
        QString c;
        // The order of these tests matters: a leading < or > keeps the value as written for every
        // kind of field, and a date is settled before EXPR is looked for.
        if (v.startsWith(QLatin1Char('<')) || v.startsWith(QLatin1Char('>')))
            c = k + v;
        else if (tipo == TipoFiltro::Fecha)
            c = between ? k + QLatin1Char(' ') + v : k + QLatin1Char('=') + QuotedStr(v);
        else if (v.contains(QLatin1String("EXPR"), Qt::CaseInsensitive))
            c = v.mid(4);
        else if (between)
            c = k + QLatin1Char(' ') + v;
        else if (tipo == TipoFiltro::Texto)
            c = v.contains(QLatin1Char('%')) ? k + QStringLiteral(" like ") + QuotedStr(v)
                                             : f + QLatin1Char('=') + QuotedStr(v);
        else
            c = k + QLatin1Char('=') + v;
        // For key NOM, the text value AN% gives NOM like 'AN%' and AN gives NOM='AN'; for a field
        // of kind Otro, 5 gives NOM=5.
        condiciones << c;
    }
    QString w = QStringLiteral("WHERE ") +
                (alias.isEmpty() ? QString() : alias + QLatin1Char('.')) +
                QStringLiteral("COD_EMPR = ") + QString::number(codEmpr);
    for (int i = 0; i < condiciones.size(); ++i)
        w += (i == 0 ? QStringLiteral(" AND ") : QStringLiteral(" and ")) + condiciones[i];
    return w;
}

QString ordenConsultaGuardada(const QStringList& items)
{
    QStringList partes;
    for (const QString& item : items) {
        // The cuts of 6 and 7 are the lengths of the two endings, so NOM - DESC becomes NOM DESC.
        if (item.endsWith(QLatin1String(" - ASC")))
            partes << item.left(item.size() - 6) + QStringLiteral(" ASC");
        else if (item.endsWith(QLatin1String(" - DESC")))
            partes << item.left(item.size() - 7) + QStringLiteral(" DESC");
    }
    return partes.isEmpty() ? QString()
                            : QStringLiteral("ORDER BY ") + partes.join(QLatin1Char(','));
}

} // namespace orv::query
