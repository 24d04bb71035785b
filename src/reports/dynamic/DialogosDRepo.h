#pragma once

// Pieces shared by the dialogs over the saved dynamic reports.

#include <QString>

class QBoxLayout;
class QPushButton;
class QWidget;

namespace orv::data {
class PClientDataSet;
}
namespace orv::controls {
class TOrvaneDBgrid;
}

namespace orv::reports::dynamic::detail {

/// The two bold words of a dialog's banner ("Eliminación de " "Reportes Dinámicos").
QWidget* banner(QWidget* parent, const QString& primera, const QString& segunda);
/// A grid showing NOM_DREP of the saved reports, with whole-row selection.
controls::TOrvaneDBgrid* gridReportes(QWidget* parent, bool multiple);
/// "&Aceptar" (the default button) and "&Cancelar" at the right end of `fila`.
void botonesAceptarCancelar(QWidget* parent, QBoxLayout* fila, QPushButton*& aceptar,
                            QPushButton*& cancelar);
/// Opens `cds` on the program's saved reports.
void abrirReportes(data::PClientDataSet& cds, const QString& programa);

} // namespace orv::reports::dynamic::detail
