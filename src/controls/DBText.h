#pragma once

#include "controls/BoundWidget.h"

#include <QLabel>

namespace orv::controls {

/// A label showing the display text of a field of the current record.
class DBText : public BoundWidget<QLabel>
{
    Q_OBJECT
public:
    explicit DBText(QWidget* parent = nullptr);

private:
    void showField() override;
};

} // namespace orv::controls
