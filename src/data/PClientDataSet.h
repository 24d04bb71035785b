#pragma once

#include "data/ClientDataSet.h"

#include <QStringList>

#include <functional>

namespace orv::data {

/// What the reconcile dialog is shown for one refused row.
struct ReconcileRequest
{
    ClientDataSet* dataset = nullptr;
    QStringList fieldNames;      // the delta's fields, in order
    QVariantList currentValues;  // the row as the user left it (null for a delete)
    QVariantList originalValues; // the row as it was read (null for an insert)
    QVariantList serverValues;   // the row as it is now on the server, when known
    QString message;             // the server's error text
    transport::UpdateKind kind = transport::UpdateKind::Modify;
};

/// The reconcile dialog, installed by the user interface (the data layer has no widgets).
/// It answers the user's choice; without a dialog installed the choice is Skip.
using ReconcileDialog = std::function<ReconcileAction(const ReconcileRequest&)>;

/// The suite's client dataset: a ClientDataSet whose command text is also kept as a list of
/// lines (`SQL`), which applies its changes to the server after every post and delete
/// (`AutoApply`), and which names the main table of its statement (`PMainTable`).
///
///     PClientDataSet qry;
///     qry.setObjectName("QryBeNives");
///     qry.setRemoteServer(&DCOMCnction);
///     qry.setProviderName("DtsPBeNives");
///     qry.setCommandText("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1')");
///     qry.setPMainTable("BE_NIVES");
///     qry.open();
///     qry.edit(); qry.fieldByName("NOM_GRAE")->setAsString("x");
///     qry.post(); // applied at once; a refusal shows the reconcile dialog
///
/// Command text and SQL: assigning either closes the dataset and leaves both equal, with line
/// breaks normalised to "\n" and one final line break ("SELECT 1" becomes "SELECT 1\n").
///
/// An automatic apply that fails as a whole (transport, server, a reconcile handler that raised)
/// raises a plain orv::Exception "<objectName>: <message>" and keeps the changes pending; the
/// dataset stays usable and the next post, delete or applyUpdates() sends them again (exactly
/// once: see ClientDataSet).
class PClientDataSet : public ClientDataSet
{
    Q_OBJECT
public:
    explicit PClientDataSet(QObject* owner = nullptr);
    ~PClientDataSet() override;

    bool autoApply() const { return m_autoApply; }
    void setAutoApply(bool v) { m_autoApply = v; }
    QString pMainTable() const { return m_pMainTable; }
    void setPMainTable(const QString& v) { m_pMainTable = v; }
    QString updateTableName() const override;

    void setCommandText(const QString& text) override;
    QStringList sql() const { return m_sql; }
    void setSql(const QStringList& lines);
    /// The SQL list's text: every line followed by "\n".
    QString sqlText() const;
    /// What the toolkit does after loading a stored form description: when the command text
    /// is not empty and differs from the SQL list's text, the list takes the command text.
    void loaded();

    // Stored-only properties (no behaviour here).
    int company() const { return m_company; }
    void setCompany(int) {} // accepted, ignored
    QString criteria() const { return m_criteria; }
    void setCriteria(const QString&) {} // accepted, ignored
    QString sortCriteria() const { return m_sortCriteria; }
    void setSortCriteria(const QString&) {} // accepted, ignored
    QString criteriaCR() const { return m_criteriaCR; }
    void setCriteriaCR(const QString& v) { m_criteriaCR = v; }
    QString pUser() const { return m_pUser; }
    void setPUser(const QString& v) { m_pUser = v; }
    bool pAuditFields() const { return m_pAuditFields; }
    void setPAuditFields(bool v) { m_pAuditFields = v; }
    bool debugMode() const { return m_debugMode; }
    void setDebugMode(bool v) { m_debugMode = v; }

    void post() override;
    int applyUpdates(int maxErrors) override;

    /// The default reconcile handler: shows the reconcile dialog for the refused row and takes
    /// the choice as the action; unless it is Cancel, puts the dataset in edit state on that row
    /// so that the user can correct it.
    void MeridelReconcileError(ClientDataSet& dataset, const transport::ReconcileError& error,
                               transport::UpdateKind kind, ReconcileAction& action);
    /// The strict reconcile handler: raises EDatabaseError with the server's message.
    void OrvaneReconcileError(ClientDataSet& dataset, const transport::ReconcileError& error,
                              transport::UpdateKind kind, ReconcileAction& action);

    /// The process-wide reconcile dialog (installed once by the user interface).
    static void setReconcileDialog(ReconcileDialog dialog);
    static ReconcileDialog reconcileDialog();

protected:
    void internalDelete() override;

private:
    void autoApplyNow();
    void assignSqlText(const QString& text);

    bool m_autoApply = true;
    QString m_pMainTable;
    QStringList m_sql;
    int m_company = 0;
    QString m_criteria, m_criteriaCR, m_pUser, m_sortCriteria;
    bool m_pAuditFields = false;
    bool m_debugMode = false;
    bool m_reconcilePendingEdit = false;
    // Inside applyUpdates: the post of the pending edit that it makes first sends nothing by
    // itself, the apply sends it with the rest (one send, one reconcile dialog per refusal).
    bool m_applying = false;
    Bookmark m_reconcileBookmark = 0;
};

} // namespace orv::data
