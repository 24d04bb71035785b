// The dataset's editing states: append, insert, edit, post, cancel, delete and refresh.
#include "data/Dataset.h"

#include "data/detail/DatasetPrivate.h"
#include "platform/Exceptions.h"

#include <algorithm>

namespace orv::data {

using detail::fire;
using transport::DataPacket;

namespace {

// Thrown by deleteRecord when the view holds no record to delete.
const QString kEmpty =
    QStringLiteral("No se puede realizar esta operación en un conjunto de datos vacío");

} // namespace

// --- editing ---------------------------------------------------------------------------------

void Dataset::beginNewRecord(bool append)
{
    checkCanModify();
    // Settles an edit already in progress, so there is at most one pendingInsert at a time. A
    // modified record is posted here and an untouched insert is cancelled.
    checkBrowseMode();
    fire(m_events.beforeInsert, *this);
    fire(m_events.beforeScroll, *this);
    // An insert takes the cursor's place and pushes that row down; an append goes after the last
    // one. With five rows and cur 2, insert gives 2 and append gives 5. The max covers an empty
    // view, where cur is -1.
    const int at = append ? int(d->view.size()) : std::max(d->cur, 0);
    // Until it is posted the new row has neither a base row nor an overlay; its values live only
    // in buf.
    d->rows.push_back(Private::Row{-1, -1, true});
    d->view.insert(d->view.begin() + at, qint32(d->rows.size() - 1));
    d->pendingInsert = at;
    d->curBeforeInsert = d->cur;
    d->cur = at;
    d->bof = d->eof = false;
    d->buf = QVariantList();
    // The buffer is indexed by column, so it needs one null for each base field before a handler
    // or a control reads it.
    d->buf.reserve(d->base.fieldCount());
    for (int c = 0; c < d->base.fieldCount(); ++c)
        d->buf.append(QVariant());
    d->state = DataSetState::Insert;
    d->modified = false;
    try {
        calculateCurrent();
        dataEvent(DataEvent::RowInserted, at);
        fire(m_events.onNewRecord, *this);
    } catch (...) {
        // A handler that throws must not leave a half-made row behind: the row is taken out,
        // browsing resumes and the caller gets the exception.
        dropPendingInsert();
        d->state = DataSetState::Browse;
        dataEvent(DataEvent::UpdateState);
        throw;
    }
    // Values set by onNewRecord went through setCurrentValue, which marks the record modified.
    // They count as defaults, so the flag is cleared and checkBrowseMode can still drop an insert
    // nobody has touched.
    d->modified = false;
    dataEvent(DataEvent::UpdateState);
    dataEvent(DataEvent::RecordChange, 0);
    fire(m_events.afterInsert, *this);
    fire(m_events.afterScroll, *this);
}

void Dataset::dropPendingInsert()
{
    if (d->pendingInsert < 0)
        return;
    const int at = d->pendingInsert;
    const qint32 r = d->view[size_t(at)];
    d->view.erase(d->view.begin() + at);
    d->rows[size_t(r)].live = false;
    // View, touched and deleted hold indices into rows, so only the last row may be popped. One
    // further down stays in place, marked as not live.
    if (size_t(r) == d->rows.size() - 1)
        d->rows.pop_back();
    d->pendingInsert = -1;
    // The record buffer goes with the row: the dataset is browsing again before anyone hears of
    // the removal, so that a bound control reading the current record reads a real row.
    d->state = DataSetState::Browse;
    d->buf.clear();
    // The cursor returns to where it was before the insert, limited to the last row, or to row 0
    // when there are rows but it had none.
    d->cur = std::min(d->curBeforeInsert, int(d->view.size()) - 1);
    if (d->cur < 0 && !d->view.empty())
        d->cur = 0;
    d->bof = d->cur <= 0;
    d->eof = d->view.empty();
    calculateCurrent();
    dataEvent(DataEvent::RowDeleted, at);
}

void Dataset::append()
{
    beginNewRecord(true);
}
void Dataset::insert()
{
    beginNewRecord(false);
}

void Dataset::edit()
{
    if (d->editing())
        return;
    checkCanModify();
    // With no record to edit, the call becomes an insert, which does its own checks and fires its
    // own events.
    if (recordCount() == 0) {
        insert();
        return;
    }
    checkBrowseMode();
    fire(m_events.beforeEdit, *this);
    // Editing works on a copy. The stored row changes only in internalPost, so cancel has only to
    // throw the copy away.
    d->buf = rowValues(d->cur);
    d->state = DataSetState::Edit;
    d->modified = false;
    dataEvent(DataEvent::UpdateState);
    dataEvent(DataEvent::RecordChange, 0);
    fire(m_events.afterEdit, *this);
}

void Dataset::checkRequired()
{
    for (int i = 0; i < d->fields.size(); ++i) {
        Field* f = d->fields[i];
        // Read-only fields are exempt because setCurrentValue refuses to write them.
        if (f->fieldKind() != FieldKind::Data || !f->required() || f->readOnly())
            continue;
        if (d->buf[d->col[size_t(i)]].isNull())
            throw EDatabaseError(
                QStringLiteral("Se requiere un valor para el campo '%1'").arg(f->displayLabel()));
    }
}

void Dataset::post()
{
    checkActive();
    // Sent before the state test, so that bound controls can hand over pending input; in browse
    // state nothing else happens.
    dataEvent(DataEvent::UpdateData);
    if (!d->editing())
        return;
    dataEvent(DataEvent::CheckBrowse);
    fire(m_events.beforePost, *this);
    internalPost();
    d->modified = false;
    dataEvent(DataEvent::UpdateState);
    fire(m_events.afterPost, *this);
}

void Dataset::internalPost()
{
    // Checked before any row or counter changes: if it throws, the record stays in edit with its
    // buffer whole.
    checkRequired();
    const bool inserting = d->state == DataSetState::Insert;
    const qint32 r = d->view[size_t(d->cur)];
    Private::Row& row = d->rows[size_t(r)];
    if (inserting) {
        Private::Overlay o;
        o.values = d->buf;
        o.inserted = d->logChanges; // a row of a dataset that logs nothing is plain data
        o.seq = ++d->seq;
        o.logged = d->logChanges;
        d->overlay.push_back(std::move(o));
        row.ovl = qint32(d->overlay.size() - 1);
        if (d->logChanges) {
            ++d->changes;
            d->touched.push_back(r);
        }
        // From here on the row is an ordinary one: valueAt and findRow read it, and
        // dropPendingInsert no longer applies to it.
        d->pendingInsert = -1;
    } else if (row.ovl >= 0) {
        Private::Overlay& o = d->overlay[size_t(row.ovl)];
        // An overlay that is already logged only gets its new values. Its original, its seq and
        // the change count stay, so two edits of one row count as one change.
        if (!o.logged && d->logChanges && o.values != d->buf) {
            // A merged row changes again: what it holds now is its original.
            o.orig = o.values;
            o.logged = true;
            o.seq = ++d->seq;
            ++d->changes;
            d->touched.push_back(r);
        }
        o.values = d->buf;
    } else {
        // With logging on, posting values equal to the base row leaves no overlay and no change.
        if (d->buf != d->base.row(row.base) || !d->logChanges) {
            Private::Overlay o;
            o.values = d->buf;
            o.seq = ++d->seq;
            o.logged = d->logChanges;
            d->overlay.push_back(std::move(o));
            row.ovl = qint32(d->overlay.size() - 1);
            if (d->logChanges) {
                ++d->changes;
                d->touched.push_back(r);
            }
        }
    }
    // The buffer and the edit state must go before the reposition, which recalculates and
    // notifies: readers then get the stored row.
    d->buf.clear();
    d->state = DataSetState::Browse;
    repositionCurrent();
}

void Dataset::repositionCurrent()
{
    // Keep the posted row where the index order and the filter want it.
    const qint32 r = d->view[size_t(d->cur)];
    bool moved = false;
    // A row the filter now rejects leaves the view. The cursor keeps its index, which is the
    // following row, or steps back to the new last one.
    if (d->filtered && !rowAccepted(r)) {
        d->view.erase(d->view.begin() + d->cur);
        d->cur = std::min(d->cur, int(d->view.size()) - 1);
        moved = true;
    } else if (!d->indexFields.isEmpty()) {
        // The row is taken out first because the binary search needs the rest in order. In view
        // {4, 7, 9}, if row 4 now sorts between the others, the search over {7, 9} gives 1, the
        // view becomes {7, 4, 9} and cur becomes 1. Among equal keys it lands last.
        d->view.erase(d->view.begin() + d->cur);
        auto it = std::upper_bound(d->view.begin(), d->view.end(), r,
                                   [this](qint32 a, qint32 b) { return rowLess(a, b); });
        const int at = int(it - d->view.begin());
        d->view.insert(it, r);
        moved = at != d->cur;
        d->cur = at;
    }
    d->bof = d->cur <= 0;
    d->eof = d->view.empty();
    calculateCurrent();
    dataEvent(moved ? DataEvent::DataSetChange : DataEvent::RecordChange, 0);
}

void Dataset::cancel()
{
    if (!d->editing())
        return;
    dataEvent(DataEvent::CheckBrowse);
    fire(m_events.beforeCancel, *this);
    // Only an insert has a row to remove; for an edit, dropping the buffer is enough.
    if (d->state == DataSetState::Insert)
        dropPendingInsert();
    d->buf.clear();
    d->state = DataSetState::Browse;
    d->modified = false;
    calculateCurrent();
    dataEvent(DataEvent::UpdateState);
    dataEvent(DataEvent::RecordChange, 0);
    fire(m_events.afterCancel, *this);
}

void Dataset::deleteRecord()
{
    checkActive();
    // A row that was never posted has nothing to log, so deleting it is the same as cancelling it.
    if (d->state == DataSetState::Insert) {
        cancel();
        return;
    }
    checkCanModify();
    if (recordCount() == 0)
        throw EDatabaseError(kEmpty);
    dataEvent(DataEvent::CheckBrowse);
    fire(m_events.beforeDelete, *this);
    fire(m_events.beforeScroll, *this);
    if (d->state == DataSetState::Edit) {
        d->buf.clear();
        d->state = DataSetState::Browse;
        d->modified = false;
        dataEvent(DataEvent::UpdateState);
    }
    internalDelete();
    fire(m_events.afterDelete, *this);
    fire(m_events.afterScroll, *this);
}

void Dataset::internalDelete()
{
    const int at = d->cur;
    const qint32 r = d->view[size_t(at)];
    Private::Row& row = d->rows[size_t(r)];
    if (row.ovl >= 0) {
        Private::Overlay& o = d->overlay[size_t(row.ovl)];
        if (o.inserted) {
            // Each branch keeps the change count in step with what is left to send.
            if (o.logged)
                --d->changes; // inserted, then deleted: nothing to send
        } else if (o.logged) {
            // The earlier edit is already counted, so the deletion takes over its original values
            // and seq without raising the count.
            d->deleted.push_back({r, o.orig, o.seq});
        } else if (d->logChanges) {
            d->deleted.push_back({r, o.values, ++d->seq});
            ++d->changes;
        }
        o.logged = false;
    } else if (d->logChanges) {
        d->deleted.push_back({r, {}, ++d->seq});
        ++d->changes;
    }
    // The entry stays in rows, so the indices held elsewhere, including the one just put in
    // deleted, keep their meaning.
    row.live = false;
    d->view.erase(d->view.begin() + at);
    // Deleting row 2 of five leaves the cursor on the row that followed; deleting the last moves
    // it back one; deleting the only row gives -1.
    d->cur = std::min(at, int(d->view.size()) - 1);
    d->bof = d->cur <= 0;
    d->eof = d->view.empty();
    calculateCurrent();
    dataEvent(DataEvent::RowDeleted, at);
}

void Dataset::checkBrowseMode()
{
    if (!active())
        return;
    if (d->state == DataSetState::Insert && !d->modified) {
        cancel();
        return;
    }
    if (d->editing()) {
        // Controls may write their pending input during this event, so modified is read only
        // afterwards.
        dataEvent(DataEvent::UpdateData);
        if (d->modified)
            post();
        else
            cancel();
    }
}

void Dataset::refresh()
{
    checkActive();
    checkBrowseMode();
    fire(m_events.beforeRefresh, *this);
    const Bookmark keep = bookmark();
    const int keepRec = d->cur;
    DataPacket packet = fetchData();
    // Fields are tied to columns by position, so a packet with other fields is refused before the
    // present rows are replaced.
    if (packet.fields() != d->base.fields())
        throw EDatabaseError(QStringLiteral("%1: Los campos de los datos cambiaron; cierre y "
                                            "vuelva a abrir")
                                 .arg(objectName()));
    installData(std::move(packet));
    d->view.clear();
    rebuildView();
    Q_UNUSED(keep);
    // The cursor is kept by position, not by record: position 7 becomes 2 if only three rows come
    // back, and -1 if none do.
    d->cur = d->view.empty() ? -1 : std::clamp(keepRec, 0, int(d->view.size()) - 1);
    d->bof = d->cur <= 0;
    d->eof = d->view.empty();
    calculateCurrent();
    dataEvent(DataEvent::DataSetChange);
    fire(m_events.afterRefresh, *this);
}

void Dataset::appendRecord(const QVariantList& values)
{
    append();
    try {
        // Counts data fields only, so calculated and lookup fields use up no value. A null skips
        // its field and leaves what onNewRecord put there; surplus values are ignored.
        int i = 0;
        for (Field* f : std::as_const(d->fields)) {
            if (f->fieldKind() != FieldKind::Data)
                continue;
            if (i >= values.size())
                break;
            if (!values[i].isNull())
                f->setValue(values[i]);
            ++i;
        }
        post();
    } catch (...) {
        cancel();
        throw;
    }
}

} // namespace orv::data
