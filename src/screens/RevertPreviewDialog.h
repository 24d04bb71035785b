#pragma once

#include <QDialog>
#include <QVariantList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace orv::data {
class PDCOMConnection;
}

namespace orv::screens {

/// The preview of reverting one logged operation: each row it touches, what the revert does to
/// it (back in, old values, removed) with its values now and after, and the rows that changed
/// since the operation marked as conflicts, which the revert skips. "Aplicar" sends the revert
/// with the reason written; it stays disabled when the server refuses the revert (the reason is
/// shown) or there is nothing left to revert.
///
///     RevertPreviewDialog preview(connection, opId, this); // asks the server for the preview
///     if (MessageService::execModal(preview) == QDialog::Accepted)
///         reload(preview.revertOpId());
class RevertPreviewDialog final : public QDialog
{
    Q_OBJECT
public:
    RevertPreviewDialog(data::PDCOMConnection* connection, qint64 opId, QWidget* parent = nullptr);

    QLabel* LblResumen = nullptr;
    QTableWidget* GrdCambios = nullptr;
    QLineEdit* EdtMotivo = nullptr;
    QPushButton* BtnAplicar = nullptr;
    QPushButton* BtnCancelar = nullptr;

    /// After "Aplicar": the revert's operation number (0 when it changed nothing), the rows it
    /// changed and those it skipped.
    qint64 revertOpId() const { return m_revertOpId; }
    int applied() const { return m_applied; }
    int skipped() const { return m_skipped; }

    /// A canonical text of the log as the user reads it (dates and times in the screens' format).
    static QString displayText(const QVariant& canonical);

private:
    void fill(const QVariantList& preview);
    void aplicar();

    data::PDCOMConnection* m_connection;
    qint64 m_opId;
    qint64 m_revertOpId = 0;
    int m_applied = 0;
    int m_skipped = 0;
};

/// Calls a remote function of the revert and answers its outputs; raises the server's error
/// text (EDatabaseError) when it fails.
QVariantList callRevertFunction(data::PDCOMConnection* connection, const QVariantList& input);

} // namespace orv::screens
