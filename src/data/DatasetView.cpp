// The dataset's view of its rows: which rows the filter lets through and in which order the
// index fields put them.
#include "data/Dataset.h"

#include "data/FilterExpression.h"
#include "data/detail/DatasetPrivate.h"
#include "platform/Exceptions.h"

#include <algorithm>

namespace orv::data {

using detail::splitNames;

// --- rows ------------------------------------------------------------------------------------

QVariantList Dataset::rowValues(int viewRow) const
{
    // viewRow is a position in the view, whose entries are indexes into d->rows; the caller must
    // pass one in range.
    const qint32 r = d->view[size_t(viewRow)];
    const Private::Row& row = d->rows[size_t(r)];
    if (row.ovl >= 0)
        return d->overlay[size_t(row.ovl)].values;
    return d->base.row(row.base);
}

// Tests one row: the parsed expression goes first, and the onFilterRecord handler runs only for
// rows it lets through. With filtering off, every row passes and neither is consulted.
bool Dataset::rowAccepted(qint32 rowIndex)
{
    if (!d->filtered)
        return true;
    if (d->filterExpr) {
        const FilterExpression& e = *d->filterExpr;
        // A field reference in the expression is an index into fieldNames(), so cols is filled in
        // that same order and cols[ref] gives the base column. An unknown name throws here, when a
        // row is tested, not when the filter is parsed.
        QList<int> cols;
        for (const QString& n : e.fieldNames()) {
            const int c = d->base.indexOf(n);
            if (c < 0)
                throw EDatabaseError(
                    QStringLiteral("%1: Field '%2' not found").arg(objectName(), n));
            cols.append(c);
        }
        if (!e.evaluate([&](int ref) { return d->rowValue(rowIndex, cols[ref]); }))
            return false;
    }
    if (d->onFilterRecord) {
        // The handler reads the fields of the record being filtered: expose it as current.
        const int savedCur = d->cur;
        const DataSetState savedState = d->state;
        // The row becomes a temporary last entry because d->cur addresses the view, not d->rows.
        // Entry, position and state must be undone on both the normal and the throwing path.
        d->view.push_back(rowIndex);
        d->cur = int(d->view.size()) - 1;
        d->state = DataSetState::Browse;
        bool accept = true;
        try {
            d->onFilterRecord(*this, accept);
        } catch (...) {
            d->view.pop_back();
            d->cur = savedCur;
            d->state = savedState;
            throw;
        }
        d->view.pop_back();
        d->cur = savedCur;
        d->state = savedState;
        return accept;
    }
    return true;
}

bool Dataset::rowLess(qint32 a, qint32 b) const
{
    // The first field that differs decides. Full ties return false both ways, as std::stable_sort
    // requires.
    for (const Field* f : d->indexFields) {
        const int c = d->col[size_t(f->index())];
        const int r = detail::compareValues(d->rowValue(a, c), d->rowValue(b, c));
        if (r != 0)
            return r < 0;
    }
    return false;
}

void Dataset::rebuildView()
{
    d->indexFields.clear();
    for (const QString& n : splitNames(d->indexFieldNames)) {
        Field* f = fieldByName(n);
        if (f->fieldKind() != FieldKind::Data)
            throw EDatabaseError(
                QStringLiteral("%1: El campo '%2' no se puede indexar").arg(objectName(), n));
        d->indexFields.append(f);
    }
    // Rows are collected in a local vector because rowAccepted pushes onto d->view while the
    // handler runs.
    std::vector<qint32> view;
    view.reserve(d->rows.size());
    for (qint32 i = 0; i < qint32(d->rows.size()); ++i)
        if (d->rows[size_t(i)].live && i != pendingRowIndex() && rowAccepted(i))
            view.push_back(i);
    // Ties keep the order of d->rows: keys B, A, B in rows 0, 1, 2 give the view 1, 0, 2.
    if (!d->indexFields.isEmpty())
        std::stable_sort(view.begin(), view.end(),
                         [this](qint32 a, qint32 b) { return rowLess(a, b); });
    d->view = std::move(view);
}

qint32 Dataset::pendingRowIndex() const
{
    return d->pendingInsert >= 0 ? d->view[size_t(d->pendingInsert)] : -1;
}

void Dataset::resetView(bool keepPosition)
{
    // Remembers the row index, since a position means nothing once rows are filtered or sorted
    // anew. If position 2 showed row 7 and the new view is 7, 3, then d->cur becomes 0.
    const qint32 keep = d->cur >= 0 && d->cur < int(d->view.size()) ? d->view[size_t(d->cur)] : -1;
    d->view.clear();
    rebuildView();
    d->cur = -1;
    if (keepPosition && keep >= 0) {
        auto it = std::find(d->view.begin(), d->view.end(), keep);
        if (it != d->view.end())
            d->cur = int(it - d->view.begin());
    }
    if (d->cur < 0 && !d->view.empty())
        d->cur = 0;
    d->bof = d->cur <= 0;
    d->eof = d->view.empty();
    calculateCurrent();
    dataEvent(DataEvent::DataSetChange);
}

// --- filter and order ------------------------------------------------------------------------

QString Dataset::filter() const
{
    return d->filterText;
}

void Dataset::setFilter(const QString& filter)
{
    // Parsing into a local comes first, so a syntax error throws with the old filter intact. Blank
    // text leaves no expression, and only the handler can then reject rows.
    std::unique_ptr<FilterExpression> e;
    if (!filter.trimmed().isEmpty())
        e = FilterExpression::parse(filter);
    d->filterText = filter;
    d->filterExpr = std::move(e);
    if (active() && d->filtered) {
        checkBrowseMode();
        resetView(true);
    }
}

bool Dataset::filtered() const
{
    return d->filtered;
}

void Dataset::setFiltered(bool on)
{
    if (on == d->filtered)
        return;
    if (active())
        checkBrowseMode();
    d->filtered = on;
    if (active()) {
        try {
            resetView(true);
        } catch (...) {
            // With filtering off, the second reset refills the view that the failed one left
            // empty.
            d->filtered = false;
            resetView(true);
            throw;
        }
    }
}

Dataset::FilterRecordEvent Dataset::onFilterRecord() const
{
    return d->onFilterRecord;
}

void Dataset::setOnFilterRecord(FilterRecordEvent e)
{
    d->onFilterRecord = std::move(e);
    if (active() && d->filtered)
        resetView(true);
}

QString Dataset::indexFieldNames() const
{
    return d->indexFieldNames;
}

void Dataset::setIndexFieldNames(const QString& names)
{
    const QString old = d->indexFieldNames;
    d->indexFieldNames = names;
    if (active()) {
        checkBrowseMode();
        try {
            resetView(true);
        } catch (...) {
            // The old names must be back before the second reset, because rebuildView reads them.
            d->indexFieldNames = old;
            resetView(true);
            throw;
        }
    }
}

} // namespace orv::data
