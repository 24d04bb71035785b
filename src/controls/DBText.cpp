/*
 * Shows the bound field's display text in a label, blank without a field.
 */
#include "controls/DBText.h"

#include "data/Field.h"

namespace orv::controls {

DBText::DBText(QWidget* parent) : BoundWidget(parent) {}

void DBText::showField()
{
    setText(field() ? field()->displayText() : QString());
}

} // namespace orv::controls
