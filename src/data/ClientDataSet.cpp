/*
 * Holds rows in memory together with a log of local changes, sends that log to a provider and
 * folds the answer back in. The fetched packet stays as the base; changed values live in overlays
 * beside it and deleted rows in a list of their own. applyUpdates runs collectChanges, buildDelta,
 * sendDelta and reconcile in that order, and reconcile accepts or reverts the rows one by one. The
 * counter d->changes must stay in step with the logged overlays and the deleted list, since
 * refresh and applyUpdates decide by it. An apply whose outcome is unknown is kept and sent again
 * under its own key before newer changes.
 */
#include "data/ClientDataSet.h"

#include "data/PDCOMConnection.h"
#include "data/detail/ClientDataSetImpl.h"
#include "data/detail/DatasetPrivate.h"
#include "platform/Exceptions.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>

namespace orv::data {

using transport::DataPacket;
using transport::Delta;
using transport::DeltaRow;
using transport::UpdateKind;

namespace {

// The idempotency key of a new apply: 16 bytes from the process's securely seeded generator.
// A key has only to be unique (the server ties it to the user who sent it); drawing it from the
// system's source, as a random UUID does, cost a system call on every post.
QByteArray newApplyKey()
{
    // The buffer starts uninitialized, so the fill must cover it exactly: 4 values of 4 bytes are
    // the 16 bytes. Change both numbers together.
    QByteArray key(16, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(key.data()), 4);
    return key;
}

} // namespace

ClientDataSet::ClientDataSet(QObject* owner) : Dataset(owner), m(std::make_unique<Impl>()) {}
ClientDataSet::~ClientDataSet() = default;

QString ClientDataSet::providerName() const
{
    return m->providerName;
}
void ClientDataSet::setProviderName(const QString& name)
{
    m->providerName = name;
}
PDCOMConnection* ClientDataSet::remoteServer() const
{
    return m->remote.data();
}
void ClientDataSet::setRemoteServer(PDCOMConnection* connection)
{
    m->remote = connection;
}
QString ClientDataSet::commandText() const
{
    return m->commandText;
}
void ClientDataSet::setCommandText(const QString& text)
{
    m->commandText = text;
}
QString ClientDataSet::updateTableName() const
{
    return {};
}

// Gives the provider's interface, opening the connection on first need. Throws when there is no
// provider name or no connection object, so callers need not test for null.
transport::AppServerApi& ClientDataSet::server()
{
    if (m->providerName.isEmpty() || !m->remote)
        throw EDatabaseError(QStringLiteral("%1: Falta el proveedor de datos o el paquete de datos")
                                 .arg(objectName()));
    if (!m->remote->connected())
        m->remote->open();
    return *m->remote->appServer();
}

DataPacket ClientDataSet::fetchData()
{
    // A local packet is used up by one fetch: it is moved out and the holder cleared, so a later
    // fetch goes to the server.
    if (m->localData) {
        DataPacket p = std::move(*m->localData);
        m->localData.reset();
        return p;
    }
    return server().getRecords(m->providerName, m->commandText, params().toTransport());
}

// The base class installs the packet first; a loaded change log, if one is waiting, then replaces
// the fresh rows, overlays and counters. The reverse order would overwrite the log.
void ClientDataSet::installData(DataPacket packet)
{
    Dataset::installData(std::move(packet));
    if (m->loadedLog) {
        detail::LoadedLog log = std::move(*m->loadedLog);
        m->loadedLog.reset();
        d->rows = std::move(log.rows);
        d->overlay = std::move(log.overlay);
        d->deleted = std::move(log.deleted);
        d->changes = log.changes;
        d->seq = log.seq;
        // collectChanges looks at no other live rows than those listed in touched, so rows that
        // came with an overlay must be listed again or their changes would never be sent.
        for (qint32 r = 0; r < qint32(d->rows.size()); ++r)
            if (d->rows[size_t(r)].ovl >= 0)
                d->touched.push_back(r);
    }
    // Both hold row numbers of the data just replaced; kept, they would point at unrelated rows.
    m->inDoubt.reset();
    m->lastEntries.clear();
}

void ClientDataSet::createDataSet()
{
    createDataSet(fieldDescs());
}

void ClientDataSet::createDataSet(const QList<transport::FieldDesc>& fields)
{
    if (fields.isEmpty())
        throw EDatabaseError(
            QStringLiteral("%1: Se requieren definiciones de campos").arg(objectName()));
    // Close the old data first, then leave the packet where fetchData finds it when the dataset
    // opens.
    close();
    m->localData = DataPacket(fields);
    open();
}

void ClientDataSet::setData(const DataPacket& packet)
{
    close();
    m->localData = packet;
    open();
}

// Copies the current values, overlays included, in storage order rather than view order. The
// result carries no change log: deleted rows are simply absent.
DataPacket ClientDataSet::data() const
{
    DataPacket out(d->base.fields());
    for (qint32 r = 0; r < qint32(d->rows.size()); ++r) {
        // Besides dead rows, the row of an insert that has not been posted yet is left out.
        if (!d->rows[size_t(r)].live || r == pendingRowIndex())
            continue;
        QVariantList values;
        for (int c = 0; c < d->base.fieldCount(); ++c)
            values.append(d->rowValue(r, c));
        out.appendRow(values);
    }
    return out;
}

void ClientDataSet::emptyDataSet()
{
    checkActive();
    cancel();
    // A packet with the same fields and no rows keeps the structure while dropping the data; the
    // provider is not called.
    Dataset::installData(DataPacket(d->base.fields()));
    resetView(false);
}

// --- change log ------------------------------------------------------------------------------

bool ClientDataSet::logChanges() const
{
    return d->logChanges;
}
void ClientDataSet::setLogChanges(bool on)
{
    d->logChanges = on;
}
int ClientDataSet::changeCount() const
{
    return d->changes;
}

// Reads the status from the current row's overlay. An overlay alone does not mean a change: after
// an accepted apply it stays to hold the values, with logged off, and the row counts as
// unmodified.
UpdateStatus ClientDataSet::updateStatus() const
{
    if (d->cur < 0)
        return UpdateStatus::Unmodified;
    // An insert in progress is recognised by its view position before the row lookup.
    if (d->cur == d->pendingInsert)
        return UpdateStatus::Inserted;
    const Private::Row& row = d->rows[size_t(d->view[size_t(d->cur)])];
    if (row.ovl < 0 || !d->overlay[size_t(row.ovl)].logged)
        return UpdateStatus::Unmodified;
    return d->overlay[size_t(row.ovl)].inserted ? UpdateStatus::Inserted : UpdateStatus::Modified;
}

// Lists the pending changes in the order they were made. The touched list may hold repeats and
// rows whose change is gone, so it is tidied in place first, although the method is const: {7, 2,
// 7} becomes {2, 7}. If row 2 has seq 5 and row 7 has seq 3, the result is row 7, then row 2.
std::vector<detail::ChangeEntry> ClientDataSet::collectChanges() const
{
    std::vector<detail::ChangeEntry> out;
    std::vector<qint32>& touched = d->touched;
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    // Dead rows are dropped here because their deletes come from d->deleted below.
    const auto pending = [this](qint32 r) {
        const Private::Row& row = d->rows[size_t(r)];
        return row.live && row.ovl >= 0 && d->overlay[size_t(row.ovl)].logged;
    };
    touched.erase(
        std::remove_if(touched.begin(), touched.end(), [&](qint32 r) { return !pending(r); }),
        touched.end());
    for (qint32 r : touched)
        out.push_back({d->overlay[size_t(d->rows[size_t(r)].ovl)].seq, r, false});
    for (const Private::Deleted& del : d->deleted)
        out.push_back({del.seq, del.row, true});
    // Order matters to the receiver: a record deleted and then inserted again with the same key
    // has to arrive as delete first, insert second.
    std::sort(
        out.begin(), out.end(),
        [](const detail::ChangeEntry& a, const detail::ChangeEntry& b) { return a.seq < b.seq; });
    return out;
}

// Starts from the packet's descriptions and takes the key, required and read-only flags from the
// field objects, so settings made on those reach the server.
QList<transport::FieldDesc> ClientDataSet::deltaFields() const
{
    QList<transport::FieldDesc> fields = d->base.fields();
    for (int i = 0; i < d->fields.size(); ++i) {
        const int c = d->col[size_t(i)];
        // A negative column marks a field with no place in the packet, so there is no description
        // to update.
        if (c >= 0) {
            fields[c].key = d->fields[i]->isKey();
            fields[c].required = d->fields[i]->required();
            fields[c].readOnly = d->fields[i]->readOnly();
        }
    }
    return fields;
}

// Delta row i describes entries[i], and reconcile relies on that pairing. The entries must come
// from the current log, because deleted ones are looked up in d->deleted and the others through
// their overlay.
Delta ClientDataSet::buildDelta(const std::vector<detail::ChangeEntry>& entries) const
{
    Delta delta;
    delta.tableName = updateTableName();
    delta.fields = deltaFields();
    delta.reason = m->changeReason;
    const int n = d->base.fieldCount();
    for (const detail::ChangeEntry& e : entries) {
        DeltaRow row;
        if (e.deleted) {
            row.kind = UpdateKind::Delete;
            auto it = std::find_if(d->deleted.begin(), d->deleted.end(),
                                   [&](const Private::Deleted& x) { return x.row == e.row; });
            // An empty orig means the row had not been changed before the delete, so the base
            // packet still has its old values.
            row.oldValues =
                !it->orig.isEmpty() ? it->orig : d->base.row(d->rows[size_t(e.row)].base);
        } else {
            const Private::Row& r = d->rows[size_t(e.row)];
            const Private::Overlay& o = d->overlay[size_t(r.ovl)];
            row.newValues = o.values;
            if (o.inserted) {
                row.kind = UpdateKind::Insert;
            } else {
                row.kind = UpdateKind::Modify;
                row.oldValues = d->origValues(e.row);
                // One flag per column: old values (1, "A", 5) against new values (1, "B", 5) give
                // false, true, false. Inserts carry neither flags nor old values.
                for (int c = 0; c < n; ++c)
                    row.changed.append(row.oldValues[c] != row.newValues[c]);
            }
        }
        delta.rows.append(row);
    }
    return delta;
}

Delta ClientDataSet::delta() const
{
    return buildDelta(collectChanges());
}

// Takes one row the server accepted out of the log. The row may have changed again since it was
// sent, as happens when an apply in doubt is settled later, so its present state is compared with
// what was sent and any remaining difference stays logged.
void ClientDataSet::acceptSent(const detail::ChangeEntry& e, const DeltaRow& sent)
{
    Private::Row& row = d->rows[size_t(e.row)];
    auto del = std::find_if(d->deleted.begin(), d->deleted.end(),
                            [&](const Private::Deleted& x) { return x.row == e.row; });
    if (e.deleted) {
        if (del != d->deleted.end()) {
            d->deleted.erase(del);
            --d->changes;
        }
        return;
    }
    // The row as sent is now the server's row.
    if (!row.live) {
        // Deleted after it was sent: the delete must now reach the server too.
        if (del != d->deleted.end()) {
            // The delete was logged against older values; the server now holds the sent ones, so
            // these become its old values.
            del->orig = sent.newValues;
        } else {
            // No delete is logged for this row, yet the server now has it, so one is added with a
            // fresh sequence number and counted.
            d->deleted.push_back({e.row, sent.newValues, ++d->seq});
            ++d->changes;
        }
        return;
    }
    if (row.ovl < 0)
        return;
    Private::Overlay& o = d->overlay[size_t(row.ovl)];
    if (!o.logged)
        return;
    // Nothing changed since sending, so the row leaves the log. The overlay itself must stay,
    // because the base packet still has the values from before the change.
    if (o.values == sent.newValues) {
        o.logged = false;
        o.inserted = false;
        o.orig.clear();
        --d->changes;
    } else {
        // Changed again after sending: what remains is a modification of the sent values, even if
        // the row began as an insert. With 10 sent as 12 and now 15, the next delta says 12 to 15.
        o.orig = sent.newValues;
        o.inserted = false;
    }
}

// Undoes one logged change. Empty serverValues restore the original; otherwise the row takes the
// server's values and counts as unmodified. The view is not touched, so callers must reset it
// afterwards.
void ClientDataSet::revertRow(qint32 r, bool deleted, const QVariantList& serverValues)
{
    Private::Row& row = d->rows[size_t(r)];
    if (deleted) {
        auto del = std::find_if(d->deleted.begin(), d->deleted.end(),
                                [&](const Private::Deleted& x) { return x.row == r; });
        if (del == d->deleted.end())
            return;
        // Copied before the erase, which destroys the entry it comes from.
        QVariantList orig = del->orig;
        d->deleted.erase(del);
        --d->changes;
        row.live = true;
        if (!serverValues.isEmpty())
            orig = serverValues;
        // No saved original means the base packet still has it, and dropping the overlay is
        // enough. Otherwise an unlogged overlay has to carry the values.
        if (orig.isEmpty()) {
            row.ovl = -1;
        } else {
            Private::Overlay o;
            o.values = orig;
            o.logged = false;
            d->overlay.push_back(std::move(o));
            row.ovl = qint32(d->overlay.size() - 1);
        }
        return;
    }
    if (row.ovl < 0)
        return;
    Private::Overlay& o = d->overlay[size_t(row.ovl)];
    if (!o.logged)
        return;
    --d->changes;
    // An inserted row has no original to return to: it dies, unless the server sent values for it.
    if (o.inserted) {
        o.logged = false;
        if (serverValues.isEmpty()) {
            row.live = false;
        } else {
            o.values = serverValues;
            o.inserted = false;
        }
        return;
    }
    const QVariantList orig = !serverValues.isEmpty() ? serverValues : o.orig;
    if (orig.isEmpty()) {
        row.ovl = -1;
    } else {
        o.values = orig;
        o.orig.clear();
        o.logged = false;
    }
}

void ClientDataSet::cancelUpdates()
{
    if (!active())
        return;
    cancel();
    // collectChanges returns a separate list, so revertRow can alter the log while the loop runs.
    for (const detail::ChangeEntry& e : collectChanges())
        revertRow(e.row, e.deleted, {});
    // Otherwise the next apply would send the cancelled changes again.
    m->inDoubt.reset();
    resetView(true);
}

void ClientDataSet::revertRecord()
{
    checkActive();
    // First drop the edit in progress, then undo what was already logged for the row. Cancelling
    // an insert can leave no current row, hence the test that follows.
    if (d->editing())
        cancel();
    if (d->cur < 0)
        return;
    revertRow(d->view[size_t(d->cur)], false, {});
    resetView(true);
}

void ClientDataSet::mergeChangeLog()
{
    if (!active())
        return;
    checkBrowseMode();
    // Makes the changes permanent locally without sending them: overlays keep their values and
    // deleted rows stay dead, but nothing is left to apply or cancel.
    for (Private::Overlay& o : d->overlay) {
        o.logged = false;
        o.inserted = false;
        o.orig.clear();
    }
    d->deleted.clear();
    d->changes = 0;
}

QByteArray ClientDataSet::pendingApplyKey() const
{
    return m->inDoubt ? m->inDoubt->key : QByteArray();
}

// Sends one delta and settles its rows once an answer arrives. If the call throws, the log is
// untouched. A failure with a known outcome does not clear an apply already in doubt, so a failed
// resend can be tried again with the same key.
int ClientDataSet::sendDelta(transport::AppServerApi& api, const QByteArray& key,
                             const Delta& delta, const std::vector<detail::ChangeEntry>& entries)
{
    transport::ApplyResult result;
    try {
        result = api.applyUpdates(m->providerName, delta, key);
    } catch (const ETransportError& e) {
        // The server may have applied it: keep the exact change log and its key, so that the
        // next apply asks again and is answered from the stored result.
        if (e.outcomeUnknown())
            m->inDoubt = detail::InDoubtApply{key, delta, entries};
        throw;
    }
    // The answer settles the doubt, so this is cleared before the reconcile handlers run.
    m->inDoubt.reset();
    return reconcile(result, delta, entries);
}

int ClientDataSet::applyUpdates(int maxErrors)
{
    Q_UNUSED(maxErrors); // the resolver reports every refused row; none is applied twice
    checkActive();
    checkBrowseMode();
    transport::AppServerApi& api = server();
    int errors = 0;
    if (m->inDoubt) {
        // A copy is needed: sendDelta resets or replaces m->inDoubt while it is still using the
        // key, delta and entries passed to it.
        const detail::InDoubtApply pending = *m->inDoubt;
        // Goes first so that the accepted rows are out of the log before the next delta is built.
        // If it throws, the newer changes are not sent.
        errors += sendDelta(api, pending.key, pending.delta, pending.entries);
    }
    // Settling the earlier apply may have emptied the log.
    if (d->changes == 0)
        return errors;
    // Entries and delta must come from the same state of the log, as reconcile pairs them by
    // position.
    const std::vector<detail::ChangeEntry> entries = collectChanges();
    const Delta delta = buildDelta(entries);
    const QByteArray key = newApplyKey();
    // Once sent, or kept in doubt with its change log, the reason is the change log's: the
    // next changes need their own. A change log the server never got keeps it for the retry.
    try {
        errors += sendDelta(api, key, delta, entries);
    } catch (...) {
        if (m->inDoubt)
            m->changeReason.clear();
        throw;
    }
    m->changeReason.clear();
    return errors;
}

void ClientDataSet::setChangeReason(const QString& reason)
{
    m->changeReason = reason;
}

QString ClientDataSet::changeReason() const
{
    return m->changeReason;
}

// Works in two passes: rows not refused are accepted first, then the refused ones are offered to
// the handler. Error rows are positions in the delta, so with three entries and an error at row 1,
// entries 0 and 2 are accepted and entry 1 goes to the handler. Returns the number of errors.
int ClientDataSet::reconcile(const transport::ApplyResult& result, const Delta& delta,
                             const std::vector<detail::ChangeEntry>& entries)
{
    QSet<int> refused;
    for (const transport::ReconcileError& e : result.errors)
        refused.insert(e.row);
    for (int i = 0; i < int(entries.size()); ++i)
        if (!refused.contains(i))
            acceptSent(entries[size_t(i)], delta.rows[i]);
    // Set before the handler is called, because gotoChangeRow and lastDelta read them from inside
    // it.
    m->lastEntries = entries;
    m->lastDelta = delta;
    // Rows that were applied keep their values and place: the view needs no rebuilding.
    bool aborted = false;
    for (const transport::ReconcileError& e : result.errors) {
        // After an abort, or at an error that names no row of the delta, the loop stops; refused
        // rows not yet handled stay in the log.
        if (aborted || e.row < 0 || e.row >= int(entries.size()))
            break;
        const detail::ChangeEntry& entry = entries[size_t(e.row)];
        ReconcileAction action = ReconcileAction::Skip;
        if (m->onReconcile) {
            gotoChangeRow(e.row);
            m->onReconcile(*this, e, delta.rows[e.row].kind, action);
        }
        switch (action) {
        // Both leave the row logged, with whatever the handler edited, for the next apply.
        case ReconcileAction::Skip:
        case ReconcileAction::Correct:
            break;
        case ReconcileAction::Abort:
            aborted = true;
            break;
        case ReconcileAction::Merge:
            // Keeps the user's values but takes the server's current ones as the original. With
            // original 10, user 15 and server 12, the next delta says 12 to 15 instead of 10 to
            // 15.
            if (!entry.deleted && !e.currentValues.isEmpty()) {
                Private::Row& row = d->rows[size_t(entry.row)];
                if (row.ovl >= 0 && !d->overlay[size_t(row.ovl)].inserted)
                    d->overlay[size_t(row.ovl)].orig = e.currentValues;
            }
            break;
        case ReconcileAction::Cancel:
            revertRow(entry.row, entry.deleted, {});
            break;
        case ReconcileAction::Refresh:
            // Differs from Cancel in taking the server's current values; if the server sent none,
            // revertRow falls back to the original.
            revertRow(entry.row, entry.deleted, e.currentValues);
            break;
        }
    }
    if (!result.errors.isEmpty())
        resetView(true);
    // The larger of the two, so errors counted by the server but not listed still show: a count of
    // 3 with one listed gives 3.
    return std::max(result.errorCount, int(result.errors.size()));
}

const Delta& ClientDataSet::lastDelta() const
{
    return m->lastDelta;
}

ClientDataSet::ReconcileErrorEvent ClientDataSet::onReconcileError() const
{
    return m->onReconcile;
}

void ClientDataSet::setOnReconcileError(ReconcileErrorEvent e)
{
    m->onReconcile = std::move(e);
}

// Moves to the row behind a delta position of the last reconciled apply. Answers false for a
// position out of range, a deleted row, or one whose bookmark is not valid.
bool ClientDataSet::gotoChangeRow(int deltaRow)
{
    if (deltaRow < 0 || deltaRow >= int(m->lastEntries.size()))
        return false;
    const detail::ChangeEntry& e = m->lastEntries[size_t(deltaRow)];
    if (e.deleted || !d->rows[size_t(e.row)].live)
        return false;
    // Bookmarks are the row index plus one: row 0 has bookmark 1.
    const Bookmark b = Bookmark(e.row) + 1;
    if (!bookmarkValid(b))
        return false;
    // Already being there skips a needless move.
    if (bookmark() != b)
        gotoBookmark(b);
    return true;
}

// --- indexes ---------------------------------------------------------------------------------

void ClientDataSet::addIndex(const QString& name, const QString& fields, IndexOptions options)
{
    // Adding a name again replaces the old definition; names are compared without regard to case.
    deleteIndex(name);
    m->indexes.append(IndexDef{name, fields, options});
}

const QList<IndexDef>& ClientDataSet::indexDefs() const
{
    return m->indexes;
}

void ClientDataSet::deleteIndex(const QString& name)
{
    m->indexes.removeIf(
        [&](const IndexDef& i) { return i.name.compare(name, Qt::CaseInsensitive) == 0; });
}

void ClientDataSet::setKeyViolationText(KeyViolationText describe)
{
    m->keyViolationText = std::move(describe);
}

QString ClientDataSet::keyViolationText() const
{
    return m->keyViolationText ? m->keyViolationText(*this) : QString();
}

// Refuses a post that would repeat the key of a primary or unique index, before the base class
// stores the record. The check sees the rows held here, so a duplicate known only to the server
// surfaces at apply time.
void ClientDataSet::internalPost()
{
    checkRequired();
    // The record being edited must not clash with itself. For an insert there is no such row, so
    // -1 matches none, and the pending row is skipped separately.
    const qint32 self = d->state == DataSetState::Insert ? -1 : d->view[size_t(d->cur)];
    const qint32 pending = pendingRowIndex();
    for (const IndexDef& idx : std::as_const(m->indexes)) {
        if (!(idx.options & (int(IndexOption::Primary) | int(IndexOption::Unique))))
            continue;
        QList<int> cols;
        QStringList labels, values;
        // Field names are separated by semicolons and may have spaces around them: "COD; NUM"
        // gives COD and NUM.
        for (const QString& n : idx.fields.split(u';', Qt::SkipEmptyParts)) {
            const Field* f = fieldByName(n.trimmed());
            cols.append(d->col[size_t(f->index())]);
            labels.append(f->fieldName());
            values.append(d->buf[cols.last()].toString());
        }
        const bool ci = idx.options & int(IndexOption::CaseInsensitive);
        for (qint32 r = 0; r < qint32(d->rows.size()); ++r) {
            if (r == self || r == pending || !d->rows[size_t(r)].live)
                continue;
            // A clash needs equality in each key column. For a key of two columns, a new (5, 2)
            // against a stored (5, 1) differs in the second and is allowed.
            bool same = true;
            for (int c : cols)
                if (detail::compareValues(d->rowValue(r, c), d->buf[c], ci) != 0) {
                    same = false;
                    break;
                }
            if (!same)
                continue;
            const QString tecnico = QStringLiteral("Violación de clave: ya existe un registro con "
                                                   "%1 = %2")
                                        .arg(labels.join(u';'), values.join(u';'));
            // With no custom text the technical message is the error itself; otherwise it travels
            // as the second argument beside the custom text.
            const QString texto = keyViolationText();
            if (texto.isEmpty())
                throw EDatabaseError(tecnico);
            throw EDatabaseError(texto, tecnico);
        }
    }
    Dataset::internalPost();
}

void ClientDataSet::refresh()
{
    checkActive();
    checkBrowseMode();
    // Reading again replaces the rows, and the unsent changes would be lost with them.
    if (d->changes > 0)
        throw EDatabaseError(QStringLiteral("%1: Debe aplicar o cancelar los cambios antes de "
                                            "refrescar los datos")
                                 .arg(objectName()));
    if (m->providerName.isEmpty())
        return; // a local dataset holds its data: nothing to read again
    Dataset::refresh();
}

// An estimate: vectors count by capacity, and overlay values by the size of a QVariant, without
// the text a value may hold elsewhere.
qsizetype ClientDataSet::storageBytes() const
{
    qsizetype bytes = d->base.storageBytes();
    bytes += qsizetype(d->rows.capacity() * sizeof(Private::Row));
    bytes += qsizetype(d->view.capacity() * sizeof(qint32));
    bytes += qsizetype(d->overlay.capacity() * sizeof(Private::Overlay));
    for (const Private::Overlay& o : d->overlay)
        bytes += qsizetype((o.values.size() + o.orig.size()) * sizeof(QVariant));
    return bytes;
}

} // namespace orv::data
