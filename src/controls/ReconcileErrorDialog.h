#pragma once

#include "data/PClientDataSet.h"

#include <QDialog>

class QButtonGroup;
class QLabel;
class QTableWidget;

namespace orv::controls {

/// The dialog shown when the server refuses a row of an apply: the server's message, the kind
/// of change, a table of the row's fields (modified, original and server values; changed
/// fields first when "Mostrar sólo campos modificados" is checked) and the action to take
/// (Omitir, Abortar, Combinar, Corregir, Cancelar, Refrescar). Its objectName is
/// "ReconcileErrorForm"; shown through the message service.
///
///     orv::controls::installReconcileDialog(); // once, at start-up
class ReconcileErrorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ReconcileErrorDialog(const data::ReconcileRequest& request, QWidget* parent = nullptr);
    ~ReconcileErrorDialog() override;

    data::ReconcileAction action() const;
    void setAction(data::ReconcileAction action);
    QTableWidget* fieldTable() const { return m_table; }

    /// Shows the dialog for a request and answers the chosen action (Abort when it was closed
    /// with Cancelar, as the toolkit's dialog does).
    static data::ReconcileAction execute(const data::ReconcileRequest& request);

private:
    void fillTable(bool onlyChanged);
    const data::ReconcileRequest& m_request;
    QButtonGroup* m_actions;
    QTableWidget* m_table;
};

/// Installs ReconcileErrorDialog::execute as the data layer's reconcile dialog.
void installReconcileDialog();

} // namespace orv::controls
