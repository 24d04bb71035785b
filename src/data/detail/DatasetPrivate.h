#pragma once

#include "data/Dataset.h"
#include "data/FilterExpression.h"
#include "transport/DataPacket.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

namespace orv::data {

namespace detail {

/// Names separated by ";" (index fields, key fields), trimmed, empty ones dropped.
inline QStringList splitNames(const QString& names)
{
    QStringList out;
    for (const QString& n : names.split(u';', Qt::SkipEmptyParts)) {
        const QString t = n.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

/// Runs a dataset event when one is installed.
inline void fire(const Dataset::Event& e, Dataset& ds)
{
    if (e)
        e(ds);
}

} // namespace detail

/// The record store of a dataset: the rows as read stay in the columnar packet `base`; a row
/// that was edited or inserted gets an overlay record with its whole current values. Deleted
/// rows leave a tombstone in `rows` (so bookmarks, which are indices into `rows`, stay valid)
/// and, when they came from the base data, an entry in `deleted` for the change log.
namespace detail {

struct StoreRow
{
    qint32 base = -1; // index in `base`, -1 for an inserted row
    qint32 ovl = -1;  // index in `overlay`, -1 when unchanged
    bool live = true;
};
struct StoreOverlay
{
    QVariantList values; // by packet column
    // Original values when they are not the base row's (a merged row changed again, or a
    // reconcile merge took the server's values); empty otherwise.
    QVariantList orig;
    qint64 seq = 0; // order of the first change, for the delta
    bool inserted = false;
    // Part of the change log. A row that is not logged holds merged data: its values are
    // its original (local datasets, rows after a successful apply).
    bool logged = true;
};
struct StoreDeleted
{
    qint32 row = -1;   // index in `rows` (a tombstone)
    QVariantList orig; // the original values, or empty: the base row
    qint64 seq = 0;
};

} // namespace detail

struct Dataset::Private
{
    using Row = detail::StoreRow;
    using Overlay = detail::StoreOverlay;
    using Deleted = detail::StoreDeleted;

    QList<Field*> fields;
    std::vector<int> col;      // per field: its column in `base`, -1 for calc/lookup
    std::vector<bool> dynamic; // per field: created at open from the data
    DataSetState state = DataSetState::Inactive;
    transport::DataPacket base;
    std::vector<Row> rows;
    std::vector<Overlay> overlay;
    std::vector<Deleted> deleted;
    std::vector<qint32> view; // rows shown, in order (index fields, filter)
    int cur = -1;             // index in `view`
    bool bof = true, eof = true;
    int changes = 0; // logged overlay records + deletes
    // Rows whose overlay became part of the change log (may hold stale or repeated entries):
    // finding the pending changes costs their number, not the dataset's size.
    mutable std::vector<qint32> touched;
    qint64 seq = 0;
    bool logChanges = true;

    // Edit and insert buffer (by packet column) and calculated values (by field index).
    QVariantList buf;
    bool modified = false;
    int pendingInsert = -1;   // view index of the unposted new row
    int curBeforeInsert = -1; // where the cursor was, to go back on cancel
    QVariantList calc;
    QVariantList calcBuf;
    int calcRow = -1; // view row being calculated, -1: the current record
    DataSetState calcSaved = DataSetState::Inactive;
    bool hasCalc = false;

    Params params;
    QString filterText;
    std::unique_ptr<FilterExpression> filterExpr;
    bool filtered = false;
    FilterRecordEvent onFilterRecord;
    QString indexFieldNames;
    QList<Field*> indexFields;
    bool readOnly = false;

    int disableCount = 0;
    bool eventsPending = false;
    DataSetState stateAtDisable = DataSetState::Inactive;
    QList<DataSource*> sources;

    bool editing() const { return state == DataSetState::Edit || state == DataSetState::Insert; }
    QVariant rowValue(qint32 rowIndex, int column) const
    {
        const Row& r = rows[size_t(rowIndex)];
        if (r.ovl >= 0)
            return overlay[size_t(r.ovl)].values[column];
        return base.value(r.base, column);
    }
    QVariantList origValues(qint32 rowIndex) const;
};

} // namespace orv::data
