// The dataset's navigation: moving the cursor, record numbers, bookmarks, locate and lookup.
#include "data/Dataset.h"

#include "data/detail/DatasetPrivate.h"
#include "platform/Exceptions.h"

#include <algorithm>

namespace orv::data {

using detail::fire;
using detail::splitNames;

// --- navigation ------------------------------------------------------------------------------

void Dataset::first()
{
    checkActive();
    checkBrowseMode();
    fire(m_events.beforeScroll, *this);
    // Read after checkBrowseMode, since posting or cancelling there can move the cursor.
    const int old = d->cur;
    d->cur = d->view.empty() ? -1 : 0;
    // Set even when there are rows: bof means that a move has reached the start, and eof here only
    // that the view is empty.
    d->bof = true;
    d->eof = d->view.empty();
    calculateCurrent();
    dataEvent(DataEvent::DataSetScroll, d->cur - old);
    fire(m_events.afterScroll, *this);
}

void Dataset::last()
{
    checkActive();
    checkBrowseMode();
    fire(m_events.beforeScroll, *this);
    const int old = d->cur;
    // Gives -1 for an empty view, the value that stands for no current record throughout.
    d->cur = int(d->view.size()) - 1;
    d->eof = true;
    d->bof = d->view.empty();
    calculateCurrent();
    dataEvent(DataEvent::DataSetScroll, d->cur - old);
    fire(m_events.afterScroll, *this);
}

void Dataset::next()
{
    moveBy(1);
}
void Dataset::prior()
{
    moveBy(-1);
}

int Dataset::moveBy(int distance)
{
    checkActive();
    checkBrowseMode();
    if (distance == 0 || (distance > 0 && d->eof) || (distance < 0 && d->bof))
        return 0;
    fire(m_events.beforeScroll, *this);
    d->bof = d->eof = false;
    const int n = int(d->view.size());
    int target = d->cur + distance;
    // Reaching the last row does not set eof; only trying to pass it does, so a loop until eof
    // handles that row too. With three rows and cur 1, next gives 2 with eof false; another next
    // aims at 3, stays at 2 and sets eof.
    if (target >= n) {
        target = n - 1;
        d->eof = true;
    }
    if (target < 0) {
        target = n ? 0 : -1;
        d->bof = true;
    }
    if (n == 0)
        d->bof = d->eof = true;
    const int moved = target - d->cur;
    d->cur = target;
    calculateCurrent();
    // A move stopped at an end has shifted nothing, so controls get no scroll event, though
    // beforeScroll and afterScroll still fire.
    if (moved != 0)
        dataEvent(DataEvent::DataSetScroll, moved);
    fire(m_events.afterScroll, *this);
    return moved;
}

bool Dataset::eof() const
{
    return d->eof;
}
bool Dataset::bof() const
{
    return d->bof;
}
int Dataset::recNo() const
{
    return active() ? d->cur + 1 : 0;
}

void Dataset::setRecNo(int recNo)
{
    checkActive();
    // Record numbers start at 1. One outside the view, or the current one, is ignored without an
    // error.
    if (recNo < 1 || recNo > int(d->view.size()) || recNo == d->cur + 1)
        return;
    moveBy(recNo - 1 - d->cur);
}

int Dataset::recordCount() const
{
    return int(d->view.size());
}

int Dataset::rowCount() const
{
    return int(d->view.size());
}
int Dataset::currentRow() const
{
    return d->cur;
}

Dataset::Bookmark Dataset::bookmark() const
{
    // 0 means no bookmark; a row not yet posted cannot have one.
    if (d->cur < 0 || d->cur == d->pendingInsert)
        return 0;
    // Holds the index in rows plus one, not the position in the view, so a new order does not make
    // it point to another record.
    return Bookmark(d->view[size_t(d->cur)]) + 1;
}

bool Dataset::bookmarkValid(Bookmark b) const
{
    if (b <= 0 || b > Bookmark(d->rows.size()) || !d->rows[size_t(b - 1)].live)
        return false;
    // A live row may still be hidden by the filter, so it must also be found in the view.
    return std::find(d->view.begin(), d->view.end(), qint32(b - 1)) != d->view.end();
}

void Dataset::gotoBookmark(Bookmark b)
{
    checkActive();
    auto it = std::find(d->view.begin(), d->view.end(), qint32(b - 1));
    if (b <= 0 || it == d->view.end() || !d->rows[size_t(b - 1)].live)
        throw EDatabaseError(QStringLiteral("Registro no encontrado"));
    checkBrowseMode();
    fire(m_events.beforeScroll, *this);
    const int old = d->cur;
    d->cur = int(it - d->view.begin());
    d->bof = d->eof = false;
    calculateCurrent();
    dataEvent(DataEvent::DataSetScroll, d->cur - old);
    fire(m_events.afterScroll, *this);
}

int Dataset::findRow(const QString& keyFields, const QVariant& keyValues,
                     LocateOptions options) const
{
    checkActive();
    const QStringList names = splitNames(keyFields);
    QVariantList values;
    // Several fields need a list of values; for one field a plain value will do and is wrapped.
    if (names.size() > 1 || keyValues.typeId() == QMetaType::QVariantList)
        values = keyValues.toList();
    else
        values = {keyValues};
    if (names.isEmpty() || values.size() != names.size())
        throw EDatabaseError(QStringLiteral("%1: Número de valores de clave distinto del de "
                                            "campos (%2)")
                                 .arg(objectName(), keyFields));
    QList<const Field*> fs;
    QVariantList keys;
    for (int i = 0; i < names.size(); ++i) {
        const Field* f = fieldByName(names[i]);
        fs.append(f);
        QVariant k = values[i];
        // Keys for fields that are not text are converted to the field's type once, before the
        // scan, so the text "12" can match the number 12.
        if (!k.isNull() && f->fieldKind() == FieldKind::Data &&
            !transport::isTextType(f->dataType())) {
            try {
                k = transport::coerceValue(k, f->dataType());
            } catch (const EConvertError&) {
                return -1; // a key that cannot be a value of the field matches no record
            }
        }
        keys.append(k);
    }
    const bool ci = options & int(LocateOption::CaseInsensitive);
    const bool partial = options & int(LocateOption::PartialKey);
    for (int r = 0; r < int(d->view.size()); ++r) {
        // The row being inserted is not a record yet and is never a match.
        if (r == d->pendingInsert)
            continue;
        bool match = true;
        for (int i = 0; i < fs.size() && match; ++i) {
            const QVariant v = valueAt(r, fs[i]);
            const QVariant& k = keys[i];
            if (k.isNull() || v.isNull()) {
                // Null matches only null, never an empty text or a zero.
                match = k.isNull() && v.isNull();
            } else if (transport::isTextType(fs[i]->dataType()) ||
                       k.typeId() == QMetaType::QString) {
                const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
                const QString vs = v.toString(), ks = k.toString();
                // A partial key matches the start of the text, so "Mar" finds "Marta". Other types
                // are compared whole, whatever the option says.
                match = partial ? vs.startsWith(ks, cs) : vs.compare(ks, cs) == 0;
            } else {
                match = detail::compareValues(v, k, ci) == 0;
            }
        }
        if (match)
            return r;
    }
    return -1;
}

bool Dataset::locate(const QString& keyFields, const QVariant& keyValues, LocateOptions options)
{
    // Done before the search because posting can move or remove rows, which would make the found
    // index wrong.
    checkBrowseMode();
    const int r = findRow(keyFields, keyValues, options);
    // With no match the cursor stays put and no scroll events fire.
    if (r < 0)
        return false;
    fire(m_events.beforeScroll, *this);
    const int old = d->cur;
    d->cur = r;
    d->bof = d->eof = false;
    calculateCurrent();
    dataEvent(DataEvent::DataSetScroll, d->cur - old);
    fire(m_events.afterScroll, *this);
    return true;
}

QVariant Dataset::lookup(const QString& keyFields, const QVariant& keyValues,
                         const QString& resultFields) const
{
    if (!active())
        return {};
    // Searches without moving this dataset's cursor, so lookup fields can use it while controls
    // show another record.
    const int r = findRow(keyFields, keyValues, 0);
    if (r < 0)
        return {};
    const QStringList names = splitNames(resultFields);
    // One result field gives the plain value, several give a list in the order named.
    if (names.size() == 1)
        return valueAt(r, fieldByName(names[0]));
    QVariantList out;
    for (const QString& n : names)
        out.append(valueAt(r, fieldByName(n)));
    return out;
}

} // namespace orv::data
