#pragma once

#include <QString>

namespace orv::platform {

/// The lines of an audit entry's description, the same whether the workstation's audit log or
/// the application server writes the entry: every line is ended by carriage return and line
/// feed, so that a reader of GN_LOGBO never needs to know who wrote it.
///
///     text += auditDeleteLine("Cód. Nivel", "3");           // "Cód. Nivel = 3\r\n"
///     text += auditEditLine("Nombre", "Tercero", "Cuarto"); // "Nombre: Anterior = ..."

/// A line of a deleted record: "label = value".
QString auditDeleteLine(const QString& label, const QString& value);

/// A line of an edited record: "label: Anterior = before, Actual = after".
QString auditEditLine(const QString& label, const QString& before, const QString& after);

} // namespace orv::platform
