#pragma once

#include "query/TArCampos.h"

#include <QStringList>

namespace orv::query {

/// One row of the query dialog's criteria grid: description, the expression typed, the type
/// letter and the column name (lStNombCampo), in the field list's order.
struct TQbeCriterio
{
    QString descripcion;
    QString expresion;
    QString tipo;
    QString columna;
};

/// Turns the criteria rows into the criteria text appended to the base statement.
///  - campos: the field list; each entry's lStValoCampo receives the row's expression as typed.
///  - abrirConWhere: the first condition opens a " where " clause.
///  - stTabla: the first table's alias or name (the column prefix when some column is
///    COD_EMPL and stTabla names one table).
///  - ordenamiento: items "COLUMN - ASC" / "COLUMN - DESC", appended as " order by ...".
///  - mascaraFecha: the text of an empty date row (such as "dd/mm/yyyy").
/// A criterion that cannot be used (an apostrophe in a text row, a date still holding the mask,
/// an "expr" holding a statement keyword) is dropped silently.
QString AsignarSQL(TArCamposList& campos, const QList<TQbeCriterio>& filas, bool abrirConWhere,
                   const QString& stTabla, const QStringList& ordenamiento,
                   const QString& mascaraFecha);

/// Whether the expression of a number ("I") row can run: a number ("3", "-2,5"), or a
/// condition made of numbers, columns (names with "_" or "."), comparison and arithmetic
/// signs, parentheses, commas and the words IS, NOT, NULL, IN, BETWEEN, AND, OR; an EXPR(...)
/// row is the user's own SQL and always passes. Anything else (a word such as "primaria", a
/// quoted text) would reach the database as broken SQL.
bool criterioNumericoValido(const QString& expresion);

/// The text in apostrophes with each inner apostrophe doubled (the toolkit's QuotedStr).
QString QuotedStr(const QString& text);

} // namespace orv::query
