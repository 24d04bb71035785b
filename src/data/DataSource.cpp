/*
 * Carries events from a dataset to the controls bound to it and brings control edits back into the
 * record. An event enters DataSource::notify, which passes it to the registered links and then to
 * the source's own handlers; DataLink::dataEvent turns it into a virtual hook and tracks whether
 * editing is on. FieldDataLink builds on those hooks to keep one field pointer and a modified
 * flag, and calls back to its control. Source and link hold plain pointers to each other, so both
 * destructors undo the registration.
 */
#include "data/DataSource.h"

namespace orv::data {

// --- DataSource ------------------------------------------------------------------------------

DataSource::DataSource(QObject* owner) : QObject(owner) {}

DataSource::~DataSource()
{
    if (m_dataSet)
        m_dataSet->detachDataSource(this);
    // setDataSource(nullptr) calls back into removeLink and shrinks m_links, so the loop walks a
    // copy.
    const QList<DataLink*> links = m_links;
    for (DataLink* l : links)
        l->setDataSource(nullptr);
}

void DataSource::setDataSet(Dataset* ds)
{
    if (ds == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->detachDataSource(this);
    m_dataSet = ds;
    if (m_dataSet)
        m_dataSet->attachDataSource(this);
    // Recorded before the links hear of the change, so a later UpdateState with this same state
    // does not call the state handler again.
    m_lastState = state();
    const QList<DataLink*> links = m_links;
    for (DataLink* l : links)
        l->dataEvent(DataEvent::ActiveChange, 0);
    if (m_onStateChange)
        m_onStateChange(*this);
}

void DataSource::setEnabled(bool v)
{
    if (m_enabled == v)
        return;
    m_enabled = v;
    const QList<DataLink*> links = m_links;
    for (DataLink* l : links)
        l->dataEvent(DataEvent::ActiveChange, 0);
}

DataSetState DataSource::state() const
{
    // A disabled source reports Inactive even over an open dataset, which makes its links inactive
    // and their field pointers null.
    return m_dataSet && m_enabled ? m_dataSet->state() : DataSetState::Inactive;
}

void DataSource::edit()
{
    if (m_autoEdit && m_dataSet && m_dataSet->state() == DataSetState::Browse)
        m_dataSet->edit();
}

void DataSource::addLink(DataLink* link)
{
    if (!m_links.contains(link))
        m_links.append(link);
}

void DataSource::removeLink(DataLink* link)
{
    m_links.removeAll(link);
}

void DataSource::notify(DataEvent event, qintptr info)
{
    if (!m_enabled)
        return;
    if (event == DataEvent::UpdateState || event == DataEvent::ActiveChange) {
        // Opening a dataset sends ActiveChange and then UpdateState, both seen here as Browse;
        // comparing with m_lastState makes the handler run once, not twice.
        const DataSetState now = state();
        if (now != m_lastState) {
            m_lastState = now;
            if (m_onStateChange)
                m_onStateChange(*this);
        }
    }
    // A hook may remove links while the event is being delivered: the copy keeps the iteration
    // valid and the contains test skips a link that has gone.
    const QList<DataLink*> links = m_links;
    for (DataLink* l : links)
        if (m_links.contains(l))
            l->dataEvent(event, info);
    switch (event) {
    case DataEvent::RecordChange:
        if (m_onDataChange)
            m_onDataChange(*this, reinterpret_cast<Field*>(info));
        break;
    case DataEvent::DataSetChange:
    case DataEvent::DataSetScroll:
    case DataEvent::ActiveChange:
    case DataEvent::RowInserted:
    case DataEvent::RowDeleted:
        if (m_onDataChange)
            m_onDataChange(*this, nullptr);
        break;
    case DataEvent::UpdateData:
        if (m_onUpdateData)
            m_onUpdateData(*this);
        break;
    default:
        break;
    }
}

// --- DataLink --------------------------------------------------------------------------------

DataLink::DataLink() = default;

DataLink::~DataLink()
{
    // Unregisters directly, since the virtual hooks that setDataSource calls would not reach the
    // derived class from this destructor.
    if (m_source)
        m_source->removeLink(this);
}

void DataLink::setDataSource(DataSource* source)
{
    if (source == m_source)
        return;
    if (m_source)
        m_source->removeLink(this);
    m_source = source;
    if (m_source)
        m_source->addLink(this);
    m_editing = false;
    activeChanged();
    editingChanged();
}

Dataset* DataLink::dataSet() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

bool DataLink::active() const
{
    return m_source && m_source->state() != DataSetState::Inactive;
}

bool DataLink::editing() const
{
    return m_editing;
}

bool DataLink::edit()
{
    if (m_readOnly || !m_source)
        return false;
    // The flag is not set here: it changes when the dataset's notification comes back through
    // dataEvent during this call. With auto-edit off, a browsing dataset stays as it is and the
    // answer is false.
    if (!m_editing)
        m_source->edit();
    return m_editing;
}

void DataLink::updateRecord()
{
    m_updating = true;
    try {
        updateData();
    } catch (...) {
        // Cleared on failure too, otherwise the link would go on ignoring RecordChange and
        // UpdateData; the rethrow lets the caller see the error.
        m_updating = false;
        throw;
    }
    m_updating = false;
}

void DataLink::dataEvent(DataEvent event, qintptr info)
{
    const DataSetState st = m_source ? m_source->state() : DataSetState::Inactive;
    const bool nowEditing = !m_readOnly && (st == DataSetState::Edit || st == DataSetState::Insert);
    switch (event) {
    case DataEvent::ActiveChange:
        activeChanged();
        break;
    case DataEvent::DataSetChange:
        dataSetChanged();
        break;
    case DataEvent::RecordChange:
        // Writing the control's text into a field can itself raise RecordChange; reloading the
        // control then would overwrite the text being saved.
        if (!m_updating)
            recordChanged(reinterpret_cast<Field*>(info));
        break;
    case DataEvent::DataSetScroll:
        dataSetScrolled(int(info));
        break;
    case DataEvent::LayoutChange:
        layoutChanged();
        break;
    case DataEvent::UpdateData:
        if (!m_updating)
            updateRecord();
        break;
    case DataEvent::CheckBrowse:
        checkBrowseMode();
        break;
    case DataEvent::RowInserted:
        rowInserted(int(info));
        break;
    case DataEvent::RowDeleted:
        rowDeleted(int(info));
        break;
    // Needs no hook, because the comparison after the switch picks up the new editing state.
    case DataEvent::UpdateState:
        break;
    }
    if (nowEditing != m_editing) {
        m_editing = nowEditing;
        editingChanged();
    }
}

// --- FieldDataLink ---------------------------------------------------------------------------

void FieldDataLink::setFieldName(const QString& name)
{
    if (m_fieldName == name)
        return;
    m_fieldName = name;
    updateField();
}

bool FieldDataLink::canModify() const
{
    return !readOnly() && m_field && m_field->canModify();
}

void FieldDataLink::reset()
{
    m_modified = false;
    if (m_onDataChange)
        m_onDataChange();
}

void FieldDataLink::updateField()
{
    Dataset* ds = dataSet();
    m_field = ds && active() && !m_fieldName.isEmpty() ? ds->findField(m_fieldName) : nullptr;
    m_modified = false;
    if (m_onDataChange)
        m_onDataChange();
}

void FieldDataLink::activeChanged()
{
    updateField();
    if (m_onActiveChange)
        m_onActiveChange();
}

void FieldDataLink::dataSetChanged()
{
    recordChanged(nullptr);
}

void FieldDataLink::recordChanged(Field* field)
{
    // A null field stands for the whole record, so only a change to some other field is ignored.
    if (field && field != m_field)
        return;
    if (!m_field && active())
        m_field = dataSet()->findField(m_fieldName);
    m_modified = false;
    if (m_onDataChange)
        m_onDataChange();
}

void FieldDataLink::layoutChanged()
{
    updateField();
}

void FieldDataLink::editingChanged()
{
    if (m_onEditingChange)
        m_onEditingChange();
}

void FieldDataLink::updateData()
{
    if (m_modified && m_field) {
        if (m_onUpdateData)
            m_onUpdateData();
        // Cleared after the callback, so a callback that throws leaves the control's text marked
        // as still to be written.
        m_modified = false;
    }
}

} // namespace orv::data
