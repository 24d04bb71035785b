#pragma once

// Pieces of the query dialog shared by its source files (layout, behaviour, saved queries).

#include "query/TQQBE.h"

#include <QIcon>
#include <QString>

#include <span>

class QTableWidget;
class QTableWidgetItem;

namespace orv::query::detail {

/// The icons of the saved-query list: a query, and the query on display.
QIcon iconoConsulta(bool enPantalla);
/// Paints a criteria grid's cells on a system colour (the info colour while it takes criteria,
/// the button face while it is off), with the text colour that goes with that background and
/// reads on it: the palette's own text colour is white on a dark desktop, and white on the light
/// info colour is unreadable.
void fondoGrilla(QTableWidget* grid, qint32 color);
/// A cell the user cannot edit.
QTableWidgetItem* celdaFija(const QString& text);
/// The members of the extra filters behind the rows of the contract and employee grids, in row
/// order.
std::span<QString TQbeFiltrosAdicionales::*const> valoresContrato();
std::span<QString TQbeFiltrosAdicionales::*const> valoresBiodata();

} // namespace orv::query::detail
