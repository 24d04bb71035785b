#pragma once

#include <QList>
#include <QString>

namespace orv::data {
class Dataset;
}

namespace orv::update {

/// One updatable field: name, display label, type letter ("S" text, "N" number, "D" date-time,
/// empty for any other type) and a value (the new value typed by the user).
struct TArregloCampos
{
    QString lStNombCampo;
    QString lStDescCampo;
    QString lStTipoCampo;
    QString lStValoCampo;
};
using TListaCampos = QList<TArregloCampos>;

/// The type letter of a field type.
QString tipoCampo(int fieldType);

/// The updatable fields of a dataset, in field order: every data field but the key fields, the
/// company, the audit columns, ADJ_GUID and CAS_CONT (hidden fields included); values empty.
TListaCampos camposActualizables(const data::Dataset& dataset);

/// Whether a value typed for an "N" field is a number the statement can carry as it stands
/// (digits with an optional sign, decimal point and exponent).
bool esNumeroValido(const QString& value);

/// Raises orv::EConvertError naming the field when a row of type "N" holds a value that is not
/// a number.
void validarNumeros(const TListaCampos& rows);

/// The change list: "FIELD=value" for every row with a value, joined by "," (no blank).
QString listaCambios(const TListaCampos& rows);

/// The SET list: "set " before the first assignment and ", " before the others; text and
/// date-time values as SQL text constants, numbers as typed. Rows with an empty type letter
/// add nothing (not even a separator). Empty when no row contributes.
QString listaSet(const TListaCampos& rows);

/// The whole UPDATE statement over the records the base statement selects: table and alias
/// from its FROM part, its condition (alias prefixes removed unless it holds a sub-query), the
/// SET list and the audit columns' parameters. Empty when the SET list is empty.
QString sentenciaUpdate(const QString& baseStatement, const TListaCampos& rows);

/// The condition without the alias qualifier: every "alias." (any case) that starts a name is
/// removed; the same letters inside a text constant or at the end of another name stay.
QString quitarAlias(const QString& condition, const QString& alias);

/// An SQL text constant: enclosed in apostrophes, inner apostrophes doubled.
QString constanteTexto(const QString& value);

} // namespace orv::update
