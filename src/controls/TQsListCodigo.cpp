/*
 * Builds the list box and leaves the code handling to CodigoList.
 */
#include "controls/TQsListCodigo.h"

namespace orv::controls {

TQsListCodigo::TQsListCodigo(QWidget* parent) : CodigoList(parent) {}

} // namespace orv::controls
