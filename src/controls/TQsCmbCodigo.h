#pragma once

#include "controls/CodigoList.h"

#include <QComboBox>

namespace orv::controls {

/// A drop-down combo box with a second string list, Codigos, parallel to its items: item i has
/// the code Codigos[i]. The caller fills both lists together; nothing keeps them aligned.
///
///     TQsCmbCodigo cmb;
///     cmb.addItems({"Alta", "Media", "Baja"});
///     cmb.setCodigos({"0", "1", "2"});
///     QString code = cmb.currentCodigo();
class TQsCmbCodigo : public CodigoList<QComboBox>
{
    Q_OBJECT
public:
    explicit TQsCmbCodigo(QWidget* parent = nullptr);

    /// Codigos[currentIndex()], empty when there is no current item; raises
    /// EListError when the current item has no code.
    QString currentCodigo() const { return codigoAt(currentIndex()); }
};

} // namespace orv::controls
