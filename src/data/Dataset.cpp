// The dataset: construction, open and close, state and the checks every operation makes.
// Navigation, editing, fields and values, the view (filter and order) and the notifications
// of data sources are in Dataset<Concern>.cpp, all on the private state of DatasetPrivate.h.
#include "data/Dataset.h"

#include "data/DataSource.h"
#include "data/detail/DatasetPrivate.h"
#include "platform/Exceptions.h"

namespace orv::data {

using detail::fire;
using transport::DataPacket;
using transport::FieldDesc;

namespace {

const QString kClosed =
    QStringLiteral("No se puede realizar esta operación en un conjunto de datos cerrado");
const QString kReadOnly =
    QStringLiteral("No se puede modificar un conjunto de datos de sólo lectura");

} // namespace

// Finds a row's values from before its logged change, trying the overlay first and the base packet
// last. An empty list means there is no original, as for a logged insert.
QVariantList Dataset::Private::origValues(qint32 rowIndex) const
{
    const Row& r = rows[size_t(rowIndex)];
    if (r.ovl >= 0) {
        const Overlay& o = overlay[size_t(r.ovl)];
        // Without a log entry the overlay values are already accepted data, so they serve as the
        // original themselves.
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
    // Must come before the fields are deleted: clearing the dataset sends ActiveChange to the
    // links, and a field link then drops its Field pointer. The copy is needed because each source
    // removes itself from d->sources.
    const QList<DataSource*> sources = d->sources; // each detaches itself
    for (DataSource* s : sources)
        s->setDataSet(nullptr);
    for (Field* f : std::as_const(d->fields))
        delete f;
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
    // The packet has columns but no rows, so the declared data fields find their columns when open
    // binds them.
    return DataPacket(fieldDescs());
}

void Dataset::open()
{
    if (active())
        return;
    // A handler that throws here, or a failure in fetchData, leaves the dataset closed with
    // nothing installed.
    fire(m_events.beforeOpen, *this);
    DataPacket packet = fetchData();
    // Bind the fields: declared data fields to their columns, and fields for the rest.
    const QList<FieldDesc>& descs = packet.fields();
    for (int i = 0; i < d->fields.size(); ++i) {
        Field* f = d->fields[i];
        // Calculated and lookup fields have no column in the packet.
        if (f->fieldKind() != FieldKind::Data)
            continue;
        const int c = packet.indexOf(f->fieldName());
        if (c < 0)
            throw EDatabaseError(
                QStringLiteral("%1: Field '%2' not found").arg(objectName(), f->fieldName()));
        d->col[size_t(i)] = c;
        // The packet can only add the key and required flags; one set in the declaration is kept
        // when the packet lacks it.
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
        // fields, col, dynamic and calc are parallel lists sharing one index, so an entry is added
        // to each of them together.
        d->fields.append(f);
        d->col.push_back(c);
        d->dynamic.push_back(true);
        d->calc.append(QVariant());
    }
    // The packet is moved away here, so the binding above, which reads its descriptions, has to be
    // finished first.
    installData(std::move(packet));
    d->state = DataSetState::Browse;
    rebuildView();
    // With three rows the cursor is 0, bof is true and eof false; with none it is -1 and both
    // flags are true.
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

// Starts each row as a plain reference to the packet row of the same number, so three rows get
// base 0, 1 and 2, and clears the change log. The view still describes the old rows until the
// caller rebuilds it.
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
    // A handler can stop the close by throwing, as nothing has been released yet. After this point
    // an unposted edit is discarded with the buffer, and so are the logged changes.
    fire(m_events.beforeClose, *this);
    d->state = DataSetState::Inactive;
    d->buf.clear();
    d->pendingInsert = -1;
    d->modified = false;
    d->base = DataPacket();
    d->rows.clear();
    // clear() alone keeps the vector's capacity; this asks for the memory of a large result to be
    // given back.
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
            // The declared field stays but loses its column, which the next open looks up again by
            // name.
            d->col[size_t(i)] = -1;
        }
    }
    // Calculated results belong to the record that has just gone.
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
    // Tested first, so a closed dataset that is also read-only reports being closed.
    checkActive();
    if (d->readOnly)
        throw EDatabaseError(kReadOnly);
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
    // Points into the dataset's own parameter list, so the caller must not delete it.
    return &d->params.byName(name);
}

} // namespace orv::data
