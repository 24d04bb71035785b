#pragma once

class QBoxLayout;
class QDialog;
class QPushButton;

namespace orv::dialogs::detail {

/// Adds to a dialog's layout the bottom row with its "&Cerrar" button on the right, which
/// accepts the dialog; answers the button (named "BtnCerrar").
QPushButton* botonCerrar(QDialog* dialog, QBoxLayout* layout);

} // namespace orv::dialogs::detail
