#pragma once

#include "controls/CodigoList.h"

#include <QListWidget>

namespace orv::controls {

/// A list box with a second string list, Codigos, parallel to its items (see TQsCmbCodigo).
class TQsListCodigo : public CodigoList<QListWidget>
{
    Q_OBJECT
public:
    explicit TQsListCodigo(QWidget* parent = nullptr);

    /// Codigos[currentRow()], empty when there is no current item; raises
    /// EListError when the current item has no code.
    QString currentCodigo() const { return codigoAt(currentRow()); }
};

} // namespace orv::controls
