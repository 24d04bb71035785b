/*
 * Turns the criteria rows typed by the user into SQL text: conditions first, then an ordering
 * clause. AsignarSQL walks the rows once, drops those it cannot use and writes each remaining one
 * in a form chosen by its type letter and its first character. The small helpers recognise the
 * special rows: EXPR(...) rows, which carry the user's own SQL, and dates still showing their
 * mask. criterioNumericoValido is a separate check on the same expressions, meant to run before
 * the text is built; AsignarSQL does not call it.
 */
#include "query/AsignarSQL.h"

#include "platform/FormatSettings.h"

#include <QRegularExpression>

namespace orv::query {

QString QuotedStr(const QString& text)
{
    QString s = text;
    // Doubling comes before the outer apostrophes are added, so those two stay single: D'Arco
    // gives 'D''Arco'.
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

namespace {

// Plain substring search in text the caller has already upper-cased; lower-case words would not be
// found.
bool contieneSentencia(const QString& upper)
{
    static const char* const kPalabras[] = {"SELECT", "INSERT", "DELETE", "UPDATE",
                                            "CREATE", "ALTER",  "MODIFY", "DROP"};
    for (const char* p : kPalabras)
        if (upper.contains(QLatin1String(p)))
            return true;
    return false;
}

// A date row still showing part of its mask ("01/mm/yyyy"): the separator next to Y, M or D.
bool conMascara(const QString& upper)
{
    // Read at every call, so the test follows the date separator currently set.
    const QChar sep = platform::dateSeparator();
    for (QChar c : {QChar('Y'), QChar('M'), QChar('D')}) {
        if (upper.contains(QString(sep) + c) || upper.contains(QString(c) + sep))
            return true;
    }
    return false;
}

// Shared by the numeric check and AsignarSQL, so both agree on what an EXPR row is. The closing
// parenthesis must end the text, hence callers trim first: "expr (A > 1)" matches, "expr (A > 1)
// x" does not.
const QRegularExpression& exprCompleta()
{
    static const QRegularExpression re(QStringLiteral("\\bexpr\\b\\s*\\(.*\\)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

// Reads the text token by token from left to right and fails at the first piece that is no number,
// sign or accepted word. An empty text passes, as it means no criterion. "> 2" is a sign and a
// number and passes; "primaria" is an unknown word and fails.
bool criterioNumericoValido(const QString& expresion)
{
    const QString v = expresion.trimmed();
    if (v.isEmpty() || exprCompleta().match(v).hasMatch())
        return true;
    // Group 1 is a number, group 2 a sign, group 3 a word. In "IN (1,2)" the piece "1,2" is taken
    // as one decimal number, which passes just as two numbers would.
    static const QRegularExpression kToken(QStringLiteral(
        R"(\s*(?:(\d+(?:[.,]\d+)?)|(<>|!=|>=|<=|[=<>()+\-*/,])|([A-Za-z_][\w.]*)))"));
    static const QStringList kPalabras{QStringLiteral("IS"),      QStringLiteral("NOT"),
                                       QStringLiteral("NULL"),    QStringLiteral("IN"),
                                       QStringLiteral("BETWEEN"), QStringLiteral("AND"),
                                       QStringLiteral("OR")};
    // Signs and connecting words alone are no condition: ">" or "IS NOT" leaves this false and is
    // refused at the end.
    bool operando = false;
    qsizetype at = 0;
    while (at < v.size()) {
        // The match must start exactly at the current offset; otherwise the search would skip over
        // a foreign character, such as an apostrophe, and accept the text.
        const QRegularExpressionMatch m = kToken.match(
            v, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch() || m.capturedLength() == 0)
            return false;
        if (m.capturedLength(1) > 0) {
            operando = true;
        } else if (m.capturedLength(3) > 0) {
            const QString palabra = m.captured(3).toUpper();
            if (palabra == QLatin1String("NULL"))
                operando = true;
            else if (palabra.contains(QLatin1Char('_')) || palabra.contains(QLatin1Char('.')))
                operando = true; // another column
            else if (!kPalabras.contains(palabra))
                return false;
        }
        at = m.capturedEnd(0);
    }
    return operando;
}

QString AsignarSQL(TArCamposList& campos, const QList<TQbeCriterio>& filas, bool abrirConWhere,
                   const QString& stTabla, const QStringList& ordenamiento,
                   const QString& mascaraFecha)
{
    const QRegularExpression& kExprCompleta = exprCompleta();
    static const QRegularExpression kExpr(QStringLiteral("\\bexpr\\b\\s*"),
                                          QRegularExpression::CaseInsensitiveOption);

    // Set only when stTabla names a single table and some field is COD_EMPL. With stTabla "A",
    // NOM_NIVE becomes A.NOM_NIVE, while a column that already has a dot stays as it is.
    QString prefijo;
    if (!stTabla.contains(QLatin1Char(','))) {
        for (const TArCampos& c : campos) {
            if (c.lStNombCampo.contains(QLatin1String("COD_EMPL"), Qt::CaseInsensitive)) {
                prefijo = stTabla + QLatin1Char('.');
                break;
            }
        }
    }
    auto calificada = [&](const QString& columna) {
        return columna.contains(QLatin1Char('.')) ? columna : prefijo + columna;
    };

    QString sql;
    bool escrita = false;
    for (int i = 0; i < filas.size(); ++i) {
        const TQbeCriterio& fila = filas[i];
        QString v = fila.expresion;
        // Stored before any test, so the field list keeps what was typed even when the row gives
        // no condition. Row and field are paired by position.
        if (i < campos.size())
            campos[i].lStValoCampo = v;

        const QString upper = v.toUpper();
        if (upper.contains(QLatin1String("EXPR")) && contieneSentencia(upper))
            v.clear();
        if (v.isEmpty() || v.compare(mascaraFecha, Qt::CaseInsensitive) == 0)
            continue;
        const QString tipo = fila.tipo.trimmed().toUpper();
        if (tipo == QLatin1String("D") && conMascara(upper))
            continue;
        if (tipo == QLatin1String("S") && v.contains(QLatin1Char('\'')) &&
            !upper.contains(QLatin1String("EXPR")))
            continue;

        // The first row that survives the tests opens the clause; later ones are joined with " and
        // ". Without abrirConWhere even the first begins with " and ", continuing a clause of the
        // base statement.
        QString conector = QStringLiteral(" and ");
        if (abrirConWhere && !escrita) {
            sql += QStringLiteral(" where ");
            conector = QStringLiteral(" ");
        }
        escrita = true;

        const QString recortada = v.trimmed();
        // Only the word is removed, the parentheses stay: "expr (A > 1 or B < 2)" gives "(A > 1 or
        // B < 2)". The row's own column is not written.
        if (kExprCompleta.match(recortada).hasMatch()) {
            QString e = recortada;
            e.remove(kExpr);
            sql += conector + e;
            continue;
        }
        const QString columna = calificada(fila.columna);
        if (tipo == QLatin1String("S")) {
            // "IS NULL" gives (UPPER(NOM_NIVE) IS NULL); "ana%" gives (UPPER(NOM_NIVE) like
            // UPPER('ana%')), which ignores case.
            if (v.contains(QLatin1String("NULL")))
                sql += conector + QStringLiteral("(UPPER(") + columna + QStringLiteral(") ") + v +
                       QLatin1Char(')');
            else
                sql += conector + QStringLiteral("(UPPER(") + columna +
                       QStringLiteral(") like UPPER(") + QuotedStr(v) + QStringLiteral("))");
            continue;
        }
        // A leading digit means a bare value and needs an operator: 3 gives (COD_NIVE=3), and a
        // date is also quoted. Otherwise the text brings its own operator: "> 2" gives (COD_NIVE >
        // 2). The test on 128 leaves out digits of other scripts.
        const bool digito = v.at(0).isDigit() && v.at(0).unicode() < 128;
        if (!digito)
            sql += conector + QLatin1Char('(') + columna + QLatin1Char(' ') + v + QLatin1Char(')');
        else if (tipo == QLatin1String("D"))
            sql += conector + QLatin1Char('(') + columna + QStringLiteral(" = ") + QuotedStr(v) +
                   QLatin1Char(')');
        else
            sql += conector + QLatin1Char('(') + columna + QLatin1Char('=') + v + QLatin1Char(')');
    }

    // Ordering items are "COLUMN - ASC" or "COLUMN - DESC"; anything else is ignored, and the
    // clause is written only when some item qualifies (an empty " order by " would not run).
    QStringList orden;
    for (const QString& item : ordenamiento) {
        // The ending is cut by its length, 6 or 7 characters: "NOM_NIVE - DESC" has 15, so the
        // first 8 are the column.
        if (item.endsWith(QLatin1String(" - ASC")))
            orden << calificada(item.left(item.size() - 6)) + QStringLiteral(" ASC");
        else if (item.endsWith(QLatin1String(" - DESC")))
            orden << calificada(item.left(item.size() - 7)) + QStringLiteral(" DESC");
    }
    if (!orden.isEmpty())
        sql += QStringLiteral(" order by ") + orden.join(QLatin1Char(','));
    return sql;
}

} // namespace orv::query
