#pragma once

// Pieces of the query dialog shared by its source files (layout, behaviour, saved queries).

#include "query/TQQBE.h"

#include <QIcon>
#include <QString>

#include <span>

class QTableWidgetItem;

namespace orv::query::detail {

/// The icons of the saved-query list: a query, and the query on display.
QIcon iconoConsulta(bool enPantalla);
/// A cell the user cannot edit.
QTableWidgetItem* celdaFija(const QString& text);
/// The members of the extra filters behind the rows of the contract and employee grids, in row
/// order.
std::span<QString TQbeFiltrosAdicionales::*const> valoresContrato();
std::span<QString TQbeFiltrosAdicionales::*const> valoresBiodata();

} // namespace orv::query::detail
