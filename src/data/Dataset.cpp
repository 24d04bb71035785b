#include "data/Dataset.h"

#include "data/DataSource.h"
#include "data/detail/DatasetPrivate.h"
#include "platform/Exceptions.h"

#include <algorithm>

namespace orv::data {

using transport::DataPacket;
using transport::FieldDesc;

namespace {

const QString kClosed =
    QStringLiteral("No se puede realizar esta operación en un conjunto de datos cerrado");
const QString kEmpty =
    QStringLiteral("No se puede realizar esta operación en un conjunto de datos vacío");
const QString kReadOnly =
    QStringLiteral("No se puede modificar un conjunto de datos de sólo lectura");

QStringList splitNames(const QString& names)
{
    QStringList out;
    for (const QString& n : names.split(u';', Qt::SkipEmptyParts)) {
        const QString t = n.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

void fire(const Dataset::Event& e, Dataset& ds)
{
    if (e)
        e(ds);
}

} // namespace

QVariantList Dataset::Private::origValues(qint32 rowIndex) const
{
    const Row& r = rows[size_t(rowIndex)];
    if (r.ovl >= 0) {
        const Overlay& o = overlay[size_t(r.ovl)];
        if (!o.logged)
            return o.values;
        if (!o.orig.isEmpty())
            return o.orig;
        if (o.inserted)
            return {};
    }
    if (r.base >= 0)
        return base.row(r.base);
    return {};
}

Dataset::Dataset(QObject* owner) : QObject(owner), d(std::make_unique<Private>()) {}

Dataset::~Dataset()
{
    const QList<DataSource*> sources = d->sources; // each detaches itself
    for (DataSource* s : sources)
        s->setDataSet(nullptr);
    for (Field* f : std::as_const(d->fields))
        delete f;
}

// --- fields ----------------------------------------------------------------------------------

const QList<Field*>& Dataset::fields() const
{
    return d->fields;
}
int Dataset::fieldCount() const
{
    return int(d->fields.size());
}
Field* Dataset::field(int index) const
{
    if (index < 0 || index >= d->fields.size())
        throw EListError(QStringLiteral("Índice de lista fuera de los límites (%1)").arg(index));
    return d->fields[index];
}

Field* Dataset::findField(const QString& name) const
{
    for (Field* f : d->fields)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

Field* Dataset::fieldByName(const QString& name) const
{
    if (Field* f = findField(name))
        return f;
    throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
}

Field* Dataset::addField(const QString& name, FieldType type, int size, FieldKind kind)
{
    if (findField(name))
        throw EDatabaseError(
            QStringLiteral("%1: Nombre de campo duplicado '%2'").arg(objectName(), name));
    if (active() && kind == FieldKind::Data)
        throw EDatabaseError(QStringLiteral("%1: No se puede agregar el campo '%2' a un "
                                            "conjunto de datos abierto")
                                 .arg(objectName(), name));
    auto* f = new Field(this, name, type, size, kind);
    d->fields.append(f);
    d->col.push_back(-1);
    d->dynamic.push_back(false);
    if (kind == FieldKind::Calculated)
        d->hasCalc = true;
    d->calc.append(QVariant());
    if (active())
        dataEvent(DataEvent::LayoutChange);
    return f;
}

Field* Dataset::addLookupField(const QString& name, const QString& keyFields,
                               Dataset* lookupDataSet, const QString& lookupKeyFields,
                               const QString& lookupResultField, FieldType type, int size)
{
    Field* f = addField(name, type, size, FieldKind::Lookup);
    f->setKeyFields(keyFields);
    f->setLookupDataSet(lookupDataSet);
    f->setLookupKeyFields(lookupKeyFields);
    f->setLookupResultField(lookupResultField);
    return f;
}

void Dataset::removeFields()
{
    if (active())
        throw EDatabaseError(QStringLiteral("%1: No se pueden quitar campos de un conjunto de "
                                            "datos abierto")
                                 .arg(objectName()));
    for (Field* f : std::as_const(d->fields))
        delete f;
    d->fields.clear();
    d->col.clear();
    d->dynamic.clear();
    d->calc.clear();
    d->hasCalc = false;
}

QList<FieldDesc> Dataset::fieldDescs() const
{
    QList<FieldDesc> out;
    for (const Field* f : d->fields) {
        if (f->fieldKind() != FieldKind::Data)
            continue;
        FieldDesc fd;
        fd.name = f->fieldName();
        fd.type = f->dataType();
        fd.size = f->size();
        fd.required = f->required();
        fd.key = f->isKey();
        fd.readOnly = f->readOnly();
        out.append(fd);
    }
    return out;
}

// --- open and close --------------------------------------------------------------------------

bool Dataset::active() const
{
    return d->state != DataSetState::Inactive;
}
void Dataset::setActive(bool on)
{
    on ? open() : close();
}

DataPacket Dataset::fetchData()
{
    return DataPacket(fieldDescs());
}

void Dataset::open()
{
    if (active())
        return;
    fire(m_events.beforeOpen, *this);
    DataPacket packet = fetchData();
    // Bind the fields: declared data fields to their columns, and fields for the rest.
    const QList<FieldDesc>& descs = packet.fields();
    for (int i = 0; i < d->fields.size(); ++i) {
        Field* f = d->fields[i];
        if (f->fieldKind() != FieldKind::Data)
            continue;
        const int c = packet.indexOf(f->fieldName());
        if (c < 0)
            throw EDatabaseError(
                QStringLiteral("%1: Field '%2' not found").arg(objectName(), f->fieldName()));
        d->col[size_t(i)] = c;
        if (descs[c].key)
            f->setKey(true);
        if (descs[c].required)
            f->setRequired(true);
    }
    for (int c = 0; c < descs.size(); ++c) {
        if (findField(descs[c].name))
            continue;
        auto* f = new Field(this, descs[c].name, descs[c].type, descs[c].size, FieldKind::Data);
        f->setKey(descs[c].key);
        f->setRequired(descs[c].required);
        f->setReadOnly(descs[c].readOnly);
        d->fields.append(f);
        d->col.push_back(c);
        d->dynamic.push_back(true);
        d->calc.append(QVariant());
    }
    installData(std::move(packet));
    d->state = DataSetState::Browse;
    rebuildView();
    d->cur = d->view.empty() ? -1 : 0;
    d->bof = true;
    d->eof = d->view.empty();
    calculateCurrent();
    dataEvent(DataEvent::ActiveChange);
    dataEvent(DataEvent::UpdateState);
    fire(m_events.afterOpen, *this);
    if (!isEmpty())
        fire(m_events.afterScroll, *this);
}

void Dataset::installData(DataPacket packet)
{
    d->base = std::move(packet);
    const qsizetype n = d->base.rowCount();
    d->rows.assign(size_t(n), Private::Row{});
    for (qsizetype i = 0; i < n; ++i)
        d->rows[size_t(i)].base = qint32(i);
    d->overlay.clear();
    d->deleted.clear();
    d->touched.clear();
    d->changes = 0;
    d->seq = 0;
}

void Dataset::close()
{
    if (!active())
        return;
    fire(m_events.beforeClose, *this);
    d->state = DataSetState::Inactive;
    d->buf.clear();
    d->pendingInsert = -1;
    d->modified = false;
    d->base = DataPacket();
    d->rows.clear();
    d->rows.shrink_to_fit();
    d->overlay.clear();
    d->deleted.clear();
    d->touched.clear();
    d->view.clear();
    d->view.shrink_to_fit();
    d->changes = 0;
    d->cur = -1;
    d->bof = d->eof = true;
    // Fields made from the data at open go with it; declared ones stay.
    for (int i = int(d->fields.size()) - 1; i >= 0; --i) {
        if (d->dynamic[size_t(i)]) {
            delete d->fields[i];
            d->fields.removeAt(i);
            d->col.erase(d->col.begin() + i);
            d->dynamic.erase(d->dynamic.begin() + i);
            d->calc.removeAt(i);
        } else {
            d->col[size_t(i)] = -1;
        }
    }
    for (QVariant& v : d->calc)
        v = QVariant();
    dataEvent(DataEvent::ActiveChange);
    dataEvent(DataEvent::UpdateState);
    fire(m_events.afterClose, *this);
}

DataSetState Dataset::state() const
{
    return d->state;
}
bool Dataset::isEmpty() const
{
    return d->view.empty();
}
bool Dataset::modified() const
{
    return d->modified;
}
bool Dataset::readOnly() const
{
    return d->readOnly;
}
void Dataset::setReadOnly(bool v)
{
    d->readOnly = v;
}
bool Dataset::canModify() const
{
    return active() && !d->readOnly;
}

void Dataset::checkActive() const
{
    if (!active())
        throw EDatabaseError(
            objectName().isEmpty() ? kClosed : objectName() + QStringLiteral(": ") + kClosed);
}

void Dataset::checkCanModify() const
{
    checkActive();
    if (d->readOnly)
        throw EDatabaseError(kReadOnly);
}

// --- rows ------------------------------------------------------------------------------------

QVariantList Dataset::rowValues(int viewRow) const
{
    const qint32 r = d->view[size_t(viewRow)];
    const Private::Row& row = d->rows[size_t(r)];
    if (row.ovl >= 0)
        return d->overlay[size_t(row.ovl)].values;
    return d->base.row(row.base);
}

bool Dataset::rowAccepted(qint32 rowIndex)
{
    if (!d->filtered)
        return true;
    if (d->filterExpr) {
        const FilterExpression& e = *d->filterExpr;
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
    std::vector<qint32> view;
    view.reserve(d->rows.size());
    for (qint32 i = 0; i < qint32(d->rows.size()); ++i)
        if (d->rows[size_t(i)].live && i != pendingRowIndex() && rowAccepted(i))
            view.push_back(i);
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

// --- navigation ------------------------------------------------------------------------------

void Dataset::first()
{
    checkActive();
    checkBrowseMode();
    fire(m_events.beforeScroll, *this);
    const int old = d->cur;
    d->cur = d->view.empty() ? -1 : 0;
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
    if (d->cur < 0 || d->cur == d->pendingInsert)
        return 0;
    return Bookmark(d->view[size_t(d->cur)]) + 1;
}

bool Dataset::bookmarkValid(Bookmark b) const
{
    if (b <= 0 || b > Bookmark(d->rows.size()) || !d->rows[size_t(b - 1)].live)
        return false;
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
        if (r == d->pendingInsert)
            continue;
        bool match = true;
        for (int i = 0; i < fs.size() && match; ++i) {
            const QVariant v = valueAt(r, fs[i]);
            const QVariant& k = keys[i];
            if (k.isNull() || v.isNull()) {
                match = k.isNull() && v.isNull();
            } else if (transport::isTextType(fs[i]->dataType()) ||
                       k.typeId() == QMetaType::QString) {
                const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
                const QString vs = v.toString(), ks = k.toString();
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
    checkBrowseMode();
    const int r = findRow(keyFields, keyValues, options);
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
    const int r = findRow(keyFields, keyValues, 0);
    if (r < 0)
        return {};
    const QStringList names = splitNames(resultFields);
    if (names.size() == 1)
        return valueAt(r, fieldByName(names[0]));
    QVariantList out;
    for (const QString& n : names)
        out.append(valueAt(r, fieldByName(n)));
    return out;
}

// --- editing ---------------------------------------------------------------------------------

void Dataset::beginNewRecord(bool append)
{
    checkCanModify();
    checkBrowseMode();
    fire(m_events.beforeInsert, *this);
    fire(m_events.beforeScroll, *this);
    const int at = append ? int(d->view.size()) : std::max(d->cur, 0);
    d->rows.push_back(Private::Row{-1, -1, true});
    d->view.insert(d->view.begin() + at, qint32(d->rows.size() - 1));
    d->pendingInsert = at;
    d->curBeforeInsert = d->cur;
    d->cur = at;
    d->bof = d->eof = false;
    d->buf = QVariantList();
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
        dropPendingInsert();
        d->state = DataSetState::Browse;
        dataEvent(DataEvent::UpdateState);
        throw;
    }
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
    if (size_t(r) == d->rows.size() - 1)
        d->rows.pop_back();
    d->pendingInsert = -1;
    // The record buffer goes with the row: the dataset is browsing again before anyone hears of
    // the removal, so that a bound control reading the current record reads a real row.
    d->state = DataSetState::Browse;
    d->buf.clear();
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
    if (recordCount() == 0) {
        insert();
        return;
    }
    checkBrowseMode();
    fire(m_events.beforeEdit, *this);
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
        d->pendingInsert = -1;
    } else if (row.ovl >= 0) {
        Private::Overlay& o = d->overlay[size_t(row.ovl)];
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
    d->buf.clear();
    d->state = DataSetState::Browse;
    repositionCurrent();
}

void Dataset::repositionCurrent()
{
    // Keep the posted row where the index order and the filter want it.
    const qint32 r = d->view[size_t(d->cur)];
    bool moved = false;
    if (d->filtered && !rowAccepted(r)) {
        d->view.erase(d->view.begin() + d->cur);
        d->cur = std::min(d->cur, int(d->view.size()) - 1);
        moved = true;
    } else if (!d->indexFields.isEmpty()) {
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
            if (o.logged)
                --d->changes; // inserted, then deleted: nothing to send
        } else if (o.logged) {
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
    row.live = false;
    d->view.erase(d->view.begin() + at);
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
    if (packet.fields() != d->base.fields())
        throw EDatabaseError(QStringLiteral("%1: Los campos de los datos cambiaron; cierre y "
                                            "vuelva a abrir")
                                 .arg(objectName()));
    installData(std::move(packet));
    d->view.clear();
    rebuildView();
    Q_UNUSED(keep);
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

// --- controls --------------------------------------------------------------------------------

void Dataset::disableControls()
{
    if (d->disableCount++ == 0) {
        d->stateAtDisable = d->state;
        d->eventsPending = false;
    }
}

void Dataset::enableControls()
{
    if (d->disableCount == 0)
        return;
    if (--d->disableCount == 0 && d->eventsPending) {
        d->eventsPending = false;
        if (d->stateAtDisable != d->state)
            dataEvent(DataEvent::UpdateState);
        dataEvent(DataEvent::DataSetChange);
    }
}

bool Dataset::controlsDisabled() const
{
    return d->disableCount > 0;
}

// --- filter and order ------------------------------------------------------------------------

QString Dataset::filter() const
{
    return d->filterText;
}

void Dataset::setFilter(const QString& filter)
{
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
            d->indexFieldNames = old;
            resetView(true);
            throw;
        }
    }
}

// --- params ----------------------------------------------------------------------------------

Params& Dataset::params()
{
    return d->params;
}
const Params& Dataset::params() const
{
    return d->params;
}
Param* Dataset::paramByName(const QString& name)
{
    return &d->params.byName(name);
}

// --- values ----------------------------------------------------------------------------------

QVariant Dataset::valueAt(int row, const Field* field) const
{
    if (!active() || row < 0 || row >= int(d->view.size()) || field->dataset() != this)
        return {};
    const int fi = field->index();
    switch (field->fieldKind()) {
    case FieldKind::Data: {
        const int c = d->col[size_t(fi)];
        if (row == d->cur && d->editing())
            return d->buf[c];
        if (row == d->pendingInsert)
            return {};
        return d->rowValue(d->view[size_t(row)], c);
    }
    case FieldKind::Calculated:
        if (row == d->cur)
            return d->calc[fi];
        return const_cast<Dataset*>(this)->calculatedAt(row, fi);
    case FieldKind::Lookup:
        return lookupValue(field, [&](const Field* k) { return valueAt(row, k); });
    }
    return {};
}

QString Dataset::displayTextAt(int row, const Field* field) const
{
    return field->formatDisplay(valueAt(row, field));
}

QVariant Dataset::lookupValue(const Field* field,
                              const std::function<QVariant(const Field*)>& keyOf) const
{
    Dataset* ld = field->lookupDataSet();
    if (!ld || !ld->active())
        return {};
    const QStringList keys = splitNames(field->keyFields());
    QVariantList values;
    for (const QString& k : keys) {
        const Field* kf = findField(k);
        if (!kf)
            return {};
        const QVariant v = keyOf(kf);
        if (v.isNull())
            return {};
        values.append(v);
    }
    if (values.isEmpty())
        return {};
    return ld->lookup(field->lookupKeyFields(), values.size() == 1 ? values[0] : QVariant(values),
                      field->lookupResultField());
}

QVariant Dataset::currentValue(const Field* field) const
{
    if (!active())
        return {};
    const int fi = field->index();
    switch (field->fieldKind()) {
    case FieldKind::Data: {
        const int c = d->col[size_t(fi)];
        if (c < 0)
            return {};
        if (d->state == DataSetState::CalcFields) {
            if (d->calcRow >= 0)
                return d->rowValue(d->view[size_t(d->calcRow)], c);
            if (d->calcSaved == DataSetState::Edit || d->calcSaved == DataSetState::Insert)
                return d->buf[c];
            return d->cur >= 0 ? d->rowValue(d->view[size_t(d->cur)], c) : QVariant();
        }
        if (d->editing())
            return d->buf[c];
        if (d->cur < 0)
            return {};
        return d->rowValue(d->view[size_t(d->cur)], c);
    }
    case FieldKind::Calculated:
        return d->state == DataSetState::CalcFields ? d->calcBuf[fi] : d->calc[fi];
    case FieldKind::Lookup:
        if (d->state == DataSetState::CalcFields && d->calcRow >= 0)
            return lookupValue(field, [&](const Field* k) { return currentValue(k); });
        return lookupValue(field, [&](const Field* k) { return currentValue(k); });
    }
    return {};
}

QVariant Dataset::currentOldValue(const Field* field) const
{
    if (!active() || field->fieldKind() != FieldKind::Data || d->cur < 0)
        return currentValue(field);
    const int c = d->col[size_t(field->index())];
    if (d->cur == d->pendingInsert)
        return currentValue(field);
    const qint32 r = d->view[size_t(d->cur)];
    const QVariantList orig = d->origValues(r);
    if (orig.isEmpty())
        return d->rowValue(r, c);
    return orig[c];
}

void Dataset::setCurrentValue(Field* field, const QVariant& value)
{
    checkActive();
    const int fi = field->index();
    if (field->fieldKind() == FieldKind::Calculated) {
        if (d->state != DataSetState::CalcFields)
            throw EDatabaseError(
                QStringLiteral("No se puede modificar el campo '%1'").arg(field->displayLabel()));
        d->calcBuf[fi] = transport::coerceValue(value, field->dataType());
        return;
    }
    if (field->fieldKind() == FieldKind::Lookup)
        throw EDatabaseError(
            QStringLiteral("No se puede modificar el campo '%1'").arg(field->displayLabel()));
    if (!d->editing())
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    if (field->readOnly())
        throw EDatabaseError(
            QStringLiteral("No se puede modificar el campo '%1'").arg(field->displayLabel()));
    QVariant v = transport::coerceValue(value, field->dataType());
    if (field->size() > 0 &&
        (field->dataType() == FieldType::String || field->dataType() == FieldType::WideString)) {
        const QString s = v.toString();
        if (s.size() > field->size())
            v = s.left(field->size());
    }
    const int c = d->col[size_t(fi)];
    const QVariant old = d->buf[c];
    d->buf[c] = v;
    if (const auto& validate = field->onValidate()) {
        try {
            validate(*field);
        } catch (...) {
            d->buf[c] = old;
            throw;
        }
    }
    d->modified = true;
    calculateCurrent();
    dataEvent(DataEvent::RecordChange, reinterpret_cast<qintptr>(field));
    if (const auto& change = field->onChange())
        change(*field);
}

// --- calculated fields -----------------------------------------------------------------------

QVariant Dataset::calculatedAt(int row, int fieldIndex)
{
    if (!m_events.onCalcFields)
        return {};
    const DataSetState saved = d->state;
    const QVariantList savedBuf = d->calcBuf;
    d->calcSaved = saved;
    d->calcRow = row;
    d->calcBuf = QVariantList();
    for (int i = 0; i < d->fields.size(); ++i)
        d->calcBuf.append(QVariant());
    d->state = DataSetState::CalcFields;
    QVariant out;
    try {
        m_events.onCalcFields(*this);
        out = d->calcBuf[fieldIndex];
    } catch (...) {
        d->state = saved;
        d->calcRow = -1;
        d->calcBuf = savedBuf;
        return {};
    }
    d->state = saved;
    d->calcRow = -1;
    d->calcBuf = savedBuf;
    return out;
}

void Dataset::calculateCurrent()
{
    if (!d->hasCalc || !m_events.onCalcFields || d->state == DataSetState::CalcFields)
        return;
    for (QVariant& v : d->calc)
        v = QVariant();
    if (d->cur < 0)
        return;
    const DataSetState saved = d->state;
    d->calcSaved = saved;
    d->calcRow = -1;
    d->calcBuf = QVariantList();
    for (int i = 0; i < d->fields.size(); ++i)
        d->calcBuf.append(QVariant());
    d->state = DataSetState::CalcFields;
    try {
        m_events.onCalcFields(*this);
    } catch (...) {
        d->state = saved;
        throw;
    }
    d->state = saved;
    d->calc = d->calcBuf;
}

// --- data sources ----------------------------------------------------------------------------

void Dataset::attachDataSource(DataSource* source)
{
    if (!d->sources.contains(source))
        d->sources.append(source);
}

void Dataset::detachDataSource(DataSource* source)
{
    d->sources.removeAll(source);
}

void Dataset::dataEvent(DataEvent event, qintptr info)
{
    if (d->disableCount > 0) {
        d->eventsPending = true;
        return;
    }
    const QList<DataSource*> sources = d->sources;
    for (DataSource* s : sources)
        s->notify(event, info);
}

} // namespace orv::data
