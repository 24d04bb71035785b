#pragma once

#include "appserver/Schema.h"

#include <QString>
#include <QVariant>

namespace orv::appserver {

/// Why a value does not fit a column of the schema, or empty when it does: text longer than
/// the column's characters or not valid UTF-8 bytes, a number that is not a whole one for an
/// integer column or lies outside its range, a date or date-time that is not one or lies
/// outside the years 1 to 9999, a float that is not finite. The server checks every value of a
/// change log with it before writing, so that both engines refuse the same values with the
/// same message (SQLite would store nearly anything, PostgreSQL answers in its own words).
///
///     columnValueError(*table->column("COD_GRAE"), QString(17, 'x'))
///         == "Valor no válido para COD_GRAE (VARCHAR(16)): tiene 17 caracteres"
QString columnValueError(const ColumnDef& column, const QVariant& value);

/// A client's value as error texts show it: cut to a few dozen characters, so that an answer
/// never grows with what the client sent.
QString shownValue(const QVariant& value);

} // namespace orv::appserver
