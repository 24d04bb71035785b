#pragma once

#include "data/Dataset.h"
#include "transport/DataPacket.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

#include <vector>

namespace orv::transport {
class AppServerApi;
}

namespace orv::data {

namespace detail {
struct ChangeEntry;
}

class PDCOMConnection;

/// What to do with a row the server refused, the toolkit's reconcile actions:
///  - Skip: leave the row's change in the change log, go on with the next row;
///  - Abort: leave it in the log and stop reconciling (the remaining errors are skipped too);
///  - Merge: keep the user's values, take the server's current values as the row's original,
///    so that the next apply sends only what the user changed (the change stays pending);
///  - Correct: like Skip, with the values the handler wrote into the row (the change stays
///    pending for the next apply);
///  - Cancel: undo the row's change (the row gets its original values back);
///  - Refresh: undo the row's change and take the server's current values for it.
enum class ReconcileAction : quint8
{
    Skip,
    Abort,
    Merge,
    Correct,
    Cancel,
    Refresh
};

/// Row state of the current record in the change log.
enum class UpdateStatus : quint8
{
    Unmodified,
    Modified,
    Inserted,
    Deleted
};

/// Options of an index definition.
enum class IndexOption : quint8
{
    Primary = 1,
    Unique = 2,
    Descending = 4,
    CaseInsensitive = 8
};
using IndexOptions = int;

struct IndexDef
{
    QString name;
    QString fields; // names separated by ";"
    IndexOptions options = 0;
};

/// The client dataset of the data layer: an in-memory dataset whose rows come from a provider of
/// the application server (providerName + remoteServer + commandText + params) or are created
/// locally (createDataSet). Rows are kept in the columnar DataPacket as read; edits, inserts and
/// deletes go into a change log that applyUpdates() sends to the provider as a Delta and that
/// cancelUpdates() drops. Rows the server refuses are passed to the reconcile-error event.
///
///     ClientDataSet cds;
///     cds.setRemoteServer(&connection);
///     cds.setProviderName("DtsPBeNives");
///     cds.setCommandText("SELECT * FROM BE_NIVES WHERE COD_EMPR = :PSM_COD_EMPR");
///     cds.params().add("PSM_COD_EMPR", FieldType::SmallInt).setValue(1);
///     cds.open();
///     cds.edit(); cds.fieldByName("NOM_GRAE")->setAsString("Primero"); cds.post();
///     cds.applyUpdates(-1); // 0 errors: the change log is now empty
///
/// A local dataset: declare the fields, then createDataSet():
///
///     cds.addField("COD_NIVE", FieldType::Integer);
///     cds.addField("NOM_NIVE", FieldType::String, 128);
///     cds.createDataSet();
///     cds.appendRecord({1, "1. Preescolar"});
///
/// Apply is exactly-once. Every apply sends the pending changes under a new idempotency key
/// (a random UUID). When it fails in transport with an unknown outcome (a deadline, a broken
/// link), the change log as sent and its key are kept; the next apply first sends that same
/// change log under that same key, so the server answers it from its stored result if it had
/// already applied it, and only then sends what changed since under a new key. Rows of the
/// in-doubt log that were edited again meanwhile are sent as modifications of what landed.
///
/// Views (grids) show recordCount() rows: the record being inserted is one of them, at the
/// position where it was inserted, until it is posted or cancelled.
class ClientDataSet : public Dataset
{
    Q_OBJECT
public:
    explicit ClientDataSet(QObject* owner = nullptr);
    ~ClientDataSet() override;

    // Provider binding.
    QString providerName() const;
    void setProviderName(const QString& name);
    PDCOMConnection* remoteServer() const;
    void setRemoteServer(PDCOMConnection* connection);
    QString commandText() const;
    /// Assigns the statement sent to the provider at the next open (the dataset is not closed
    /// here; PClientDataSet closes it).
    virtual void setCommandText(const QString& text);
    /// Main table of the delta sent by applyUpdates (empty: the provider decides).
    virtual QString updateTableName() const;

    /// Creates an empty local dataset from the declared fields (or the given descriptions) and
    /// opens it. EDatabaseError "Se requieren definiciones de campos" when there are none.
    void createDataSet();
    void createDataSet(const QList<transport::FieldDesc>& fields);
    /// Replaces the rows with a packet (opens the dataset when inactive). No change log.
    void setData(const transport::DataPacket& packet);
    /// The current rows (change log merged) as a packet, in the stored (unsorted) order, with
    /// filter ignored.
    transport::DataPacket data() const;
    /// Empties the dataset (rows and change log).
    void emptyDataSet();

    // Change log.
    bool logChanges() const;
    void setLogChanges(bool on);       // off: edits are merged at once (local lists)
    int changeCount() const;           // rows with a pending change
    UpdateStatus updateStatus() const; // of the current record
    /// The pending changes, in the order the rows were first changed.
    transport::Delta delta() const;
    /// Undoes every pending change.
    void cancelUpdates();
    /// Undoes the pending change of the current record (the toolkit's RevertRecord).
    void revertRecord();
    /// Accepts every pending change as the new original data (nothing is sent).
    void mergeChangeLog();
    /// Sends the pending changes to the provider; answers the number of rows refused. The
    /// server resolves the whole change log in one transaction and reports every refused row,
    /// so maxErrors (kept for the toolkit's signature; -1 is "no limit") limits nothing.
    /// Refused rows go through the reconcile-error event; the other rows are merged.
    /// Transport or server failures raise (ETransportError, EDatabaseError, ...) with every
    /// change kept pending.
    virtual int applyUpdates(int maxErrors);
    /// Why the user makes the changes the next applyUpdates() sends (a delete's reason): the
    /// change log carries it to the server, which keeps it with the change. Forgotten once a
    /// change log went with it; a change log in doubt keeps its own for the retry.
    void setChangeReason(const QString& reason);
    QString changeReason() const;
    /// The idempotency key of a change log whose apply had an unknown outcome (empty when no
    /// apply is in doubt).
    QByteArray pendingApplyKey() const;

    using ReconcileErrorEvent = std::function<void(ClientDataSet&, const transport::ReconcileError&,
                                                   transport::UpdateKind, ReconcileAction&)>;
    ReconcileErrorEvent onReconcileError() const;
    void setOnReconcileError(ReconcileErrorEvent e);
    /// The change log of the last apply, as sent (a reconcile error's row indexes into it).
    const transport::Delta& lastDelta() const;
    /// Positions the cursor on the row of a pending change (for a reconcile handler).
    bool gotoChangeRow(int deltaRow);

    // Indexes: definitions with primary and unique options; a unique one refuses a duplicate
    // key on post (EDatabaseError "Violación de clave: ...").
    void addIndex(const QString& name, const QString& fields, IndexOptions options = 0);
    const QList<IndexDef>& indexDefs() const;
    void deleteIndex(const QString& name);
    /// Says a duplicate key in the words of the record, for the current record's values (the
    /// record being posted, or the row the server refused): "Ya existe el nivel 2. Primaria en
    /// esta empresa". Used by the index check on post and for the server's refusal of a
    /// duplicate key; empty (or no describer) keeps the generic text, which then names the key
    /// fields in the error's details.
    using KeyViolationText = std::function<QString(const ClientDataSet&)>;
    void setKeyViolationText(KeyViolationText describe);
    /// The describer's text for the current record (empty without one).
    QString keyViolationText() const;

    // XML data packet files, exchangeable with the toolkit's client dataset: metadata, rows and
    // the pending changes with their row states. Saving writes a temporary file and renames it,
    // so a failed save leaves the old file whole. Errors: EInOutError (file), EDatabaseError
    // (malformed packet).
    void saveToFile(const QString& fileName) const;
    void loadFromFile(const QString& fileName);
    QByteArray saveToXml() const;
    void loadFromXml(const QByteArray& xml);

    /// Bytes held by the rows (columnar packet, overlay, order), for memory accounting.
    qsizetype storageBytes() const;

    /// Reads the rows again from the provider; refused while changes are pending.
    void refresh() override;

protected:
    transport::DataPacket fetchData() override;
    void internalPost() override;
    void installData(transport::DataPacket packet) override;
    /// The application server of the remote server (connecting it when needed).
    transport::AppServerApi& server();

private:
    std::vector<detail::ChangeEntry> collectChanges() const;
    QList<transport::FieldDesc> deltaFields() const;
    transport::Delta buildDelta(const std::vector<detail::ChangeEntry>& entries) const;
    void acceptSent(const detail::ChangeEntry& e, const transport::DeltaRow& sent);
    void revertRow(qint32 row, bool deleted, const QVariantList& serverValues);
    int sendDelta(transport::AppServerApi& api, const QByteArray& key,
                  const transport::Delta& delta, const std::vector<detail::ChangeEntry>& entries);
    int reconcile(const transport::ApplyResult& result, const transport::Delta& delta,
                  const std::vector<detail::ChangeEntry>& entries);

    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace orv::data
