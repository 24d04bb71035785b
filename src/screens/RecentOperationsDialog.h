#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace orv::data {
class PDCOMConnection;
}

namespace orv::screens {

/// The recent operations of the session's company as the server logged them (newest first:
/// number, date and time, user, kind, rows, reason, and whether it was reverted or reverts
/// another), filtered by user and dates; "Deshacer..." previews the revert of the selected one
/// and applies it (RevertPreviewDialog). After a revert the list is read again and
/// `onReverted` is called, so that the screen shows the rows as they are now.
///
///     RecentOperationsDialog dlg(DCOMCnction, this);
///     dlg.setOnReverted([this] { refrescar(); });
///     MessageService::execModal(dlg);
class RecentOperationsDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit RecentOperationsDialog(data::PDCOMConnection* connection, QWidget* parent = nullptr);

    QLineEdit* EdtUsuario = nullptr;
    QCheckBox* ChkDesde = nullptr;
    QDateEdit* DtpDesde = nullptr;
    QCheckBox* ChkHasta = nullptr;
    QDateEdit* DtpHasta = nullptr;
    QPushButton* BtnFiltrar = nullptr;
    QTableWidget* GrdOperaciones = nullptr;
    QLabel* LblEstado = nullptr;
    QPushButton* BtnDeshacer = nullptr;
    QPushButton* BtnCerrar = nullptr;

    void setOnReverted(std::function<void()> f) { m_onReverted = std::move(f); }

    /// Reads the list again with the filters shown.
    void cargar();
    /// Previews and, when the user applies it, reverts the selected operation.
    void deshacer();
    /// The operation number of a row of the list (0 for none).
    qint64 operacion(int row) const;

    /// How the list names a kind of operation ("G": "Actualización en grupo", ...).
    static QString kindText(const QString& kind);

private:
    data::PDCOMConnection* m_connection;
    std::function<void()> m_onReverted;
};

} // namespace orv::screens
