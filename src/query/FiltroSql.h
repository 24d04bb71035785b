#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace orv::query {

/// Statement text helpers of the filter bar and of the start-up condition: they split
/// conditions at AND, splice a WHERE clause into a base statement and turn a saved query into
/// its WHERE and ORDER BY texts. No widget and no dataset: the master form feeds them.

/// Position of the next AND at or after `from` that stands as a word of its own (not inside
/// a name such as GRAND_X) and outside apostrophes; -1 when there is none.
int posicionAnd(const QString& texto, int from = 0);

/// The pieces of `texto` between ANDs found as posicionAnd() finds them; empty pieces dropped.
QStringList dividirEnAnd(const QString& texto);

/// `texto` upper-cased except inside apostrophes, so that a quoted value keeps its case.
QString mayusculasFueraDeComillas(const QString& texto);

/// Takes the next pair "COLUMN = VALUE" out of a condition "AND C1 = V1 AND C2 = V2 ...":
/// pCampo receives the column (upper case, without UPPER and parentheses), pValor the value
/// (without UPPER, parentheses and apostrophes); pCadena keeps the rest from the next AND on,
/// and pBoCade turns false when the pair was the last one.
void hallarVariyValor(QString& pCadena, bool& pBoCade, QString& pValor, QString& pCampo);

/// Splices the condition `where` (beginning with "WHERE ") and the ordering `order` into the
/// base statement `base`, at the place of its company condition ([alias.]COD_EMPR = codEmpr):
/// a base WHERE clause that starts with the company condition is replaced whole; otherwise the
/// new conditions continue the clause from where the company condition stood. A base statement
/// without WHERE gets the clause at its end.
QString empalmarSentencia(const QString& base, const QString& where, const QString& order,
                          const QString& alias, int codEmpr);

/// One line of a saved query's SQL section.
struct LineaConsulta
{
    QString clave; // the column as written in the query ("NOM_GRAE", "B.NOM_GRAE")
    QString valor; // the expression saved for it
};

/// Kind of the main dataset's field a saved line names.
enum class TipoFiltro
{
    Texto, // 8-bit string
    Fecha, // date or date-time
    Otro
};

/// The WHERE text of a saved query: "WHERE [alias.]COD_EMPR = N AND cond and cond ...". Lines
/// holding a saved date mask give nothing; a query with no usable line gives the company
/// condition alone. `tipoDe` answers the kind of the field named by the upper-cased key
/// without the alias prefix, and raises the dataset's field-not-found error for an unknown one.
QString whereConsultaGuardada(const QList<LineaConsulta>& lineas, const QString& alias, int codEmpr,
                              const std::function<TipoFiltro(const QString&)>& tipoDe);

/// The ORDER BY text of a saved query's ordering items ("COL - ASC", "COL - DESC"); empty when
/// no item has either ending.
QString ordenConsultaGuardada(const QStringList& items);

} // namespace orv::query
