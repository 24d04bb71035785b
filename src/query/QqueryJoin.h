#pragma once

#include "query/TArCampos.h"

#include <QString>

namespace orv::query {

/// What the contract and employee filters of the query button start from.
struct EntradaJoin
{
    QString sqlOrig; // the base statement
    QString tabEmpr; // alias (or name) of the first table
    QString codEmpr; // company code; empty or "0": no company condition
    int tag = 0;     // 0: the base statement has no WHERE clause
    bool filtroContr = false;
    bool filtroEmple = false;
    QString valorIndicador; // status letters among A, I, P, J, B
    TQbeFiltrosAdicionales filtros;
    bool conNroCont = false;   // some searchable column names NRO_CONT
    bool tieneCodEmpr = false; // the dataset has a COD_EMPR field
    QString criterios;         // the criteria text of the dialog
};

/// The two statements of a run with extra filters: the join itself (the command text while
/// the owner fills parameters) and the statement finally opened (the join followed by the
/// criteria, or the sub-query form that selects the matching employee codes).
struct SentenciasJoin
{
    QString join;
    QString final;
};

/// Builds the join of the base statement with NM_CONTR (contract values, status letters) and
/// BI_EMPLE (biodata values). Every combination of a base WHERE clause or none, and of a company
/// code or none, gives one well-formed statement.
SentenciasJoin construirQqueryJoin(const EntradaJoin& e);

/// The condition of one extra value: " AND (UPPER (T.C) LIKE UPPER ('v'))" for a LIKE rule,
/// " AND (T.C v)" for a value starting with an operator, " AND (T.C=v)" for a number, and
/// " AND (T.C='v')" for a quoted comparison starting with a digit. Empty for an empty value.
enum class ReglaFiltro
{
    Like,
    Comparacion,
    ComparacionCitada
};
QString condicionAdicional(const QString& tabla, const QString& columna, ReglaFiltro regla,
                           const QString& valor);

} // namespace orv::query
