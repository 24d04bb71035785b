#pragma once

#include "screens/StudiesUsage.h"

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace orv::screens {

/// The chooser of the level or grade that receives the employees' studies of a level or grade
/// about to be deleted: it names the row deleted and its studies, and lists the other levels and
/// grades of the company (a level being deleted offers none of its own) with their studies.
///
///     TFrmTrasladoEstudios f(usage.rows(), 2, "05", parent);
///     if (platform::MessageService::execModal(f) == QDialog::Accepted) move(f.destino());
class TFrmTrasladoEstudios final : public QDialog
{
    Q_OBJECT
public:
    TFrmTrasladoEstudios(const QList<LevelUsage>& rows, int level, const QString& grade,
                         QWidget* parent = nullptr);

    QLabel* LblOrigen = nullptr;
    QComboBox* CmbDestino = nullptr;
    QLineEdit* EdtMotivo = nullptr; // the reason the change log keeps with the move (optional)
    QDialogButtonBox* BtnsTraslado = nullptr;

    /// The chosen target: its level and grade ("-1" for a level).
    LevelUsage destino() const;
    /// The reason written, trimmed.
    QString motivo() const;
    /// Chooses the target of that level and grade; false when the list has none.
    bool elegir(int level, const QString& grade);

    /// How the screen names a level, and a grade with its level.
    static QString nombreNivel(int level);
    static QString nombreFila(int level, const QString& grade, const QString& gradeName);

private:
    QList<LevelUsage> m_targets;
};

} // namespace orv::screens
