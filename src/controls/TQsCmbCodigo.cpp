/*
 * Builds the combo box and leaves the code handling to CodigoList.
 */
#include "controls/TQsCmbCodigo.h"

namespace orv::controls {

TQsCmbCodigo::TQsCmbCodigo(QWidget* parent) : CodigoList(parent) {}

} // namespace orv::controls
