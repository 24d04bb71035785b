#pragma once

#include "data/Field.h"
#include "data/Params.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace orv::data {

class DataSource;

enum class DataSetState : quint8
{
    Inactive,
    Browse,
    Edit,
    Insert,
    CalcFields
};

/// Notifications a dataset sends to its data sources (and they to their links).
enum class DataEvent : quint8
{
    ActiveChange,  // opened or closed
    DataSetChange, // rows or their order changed wholesale (open, refresh, filter, sort)
    RecordChange,  // the current record's data changed (info: the Field*, or null for all)
    DataSetScroll, // the current record moved (info: the distance)
    LayoutChange,  // fields added, removed, shown or hidden
    UpdateData,    // about to post: controls write their pending text into the fields
    UpdateState,   // state changed (browse, edit, insert)
    CheckBrowse,   // the dataset is leaving edit or insert state
    RowInserted,   // a row was inserted before the current position (info: row index)
    RowDeleted,    // a row was removed (info: row index it had)
};

enum class LocateOption : quint8
{
    CaseInsensitive = 1,
    PartialKey = 2
};
using LocateOptions = int; // combination of LocateOption bits

/// The dataset of the data layer: an ordered set of records with fields, a current record,
/// a state machine (inactive, browse, edit, insert), navigation, editing, bookmarks, locate,
/// filters and sorting by index fields, and the toolkit's events. Every event is a replaceable
/// handler: a component can read the handler a screen installed, install its own and call the
/// remembered one (that is how the master form guards a screen's dataset).
///
/// Handlers veto an operation by throwing orv::EAbort (orv::Abort()); the dataset keeps its
/// state. Errors are exceptions of the orv::Exception family.
///
///     auto previous = ds.beforeDelete();
///     ds.setBeforeDelete([previous](Dataset& d) {
///         if (!allowed) orv::Abort();
///         if (previous) previous(d);
///     });
///
/// Rows can also be read by position without moving the cursor (valueAt), which is what the
/// grid's model does to paint the rows on screen.
class Dataset : public QObject
{
    Q_OBJECT
public:
    using Event = std::function<void(Dataset&)>;
    using FilterRecordEvent = std::function<void(Dataset&, bool& accept)>;

    explicit Dataset(QObject* owner = nullptr);
    ~Dataset() override;

    // Fields. Fields added before open are persistent (calculated and lookup fields are always
    // declared so); at open the data fields missing from the declaration are created from the
    // data's own field descriptions.
    const QList<Field*>& fields() const;
    int fieldCount() const;
    Field* field(int index) const;
    Field* findField(const QString& name) const; // case-insensitive; nullptr when absent
    Field*
    fieldByName(const QString& name) const; // throws EDatabaseError "<name>: Field 'X' not found"
    Field* addField(const QString& name, FieldType type, int size = 0,
                    FieldKind kind = FieldKind::Data);
    Field* addLookupField(const QString& name, const QString& keyFields, Dataset* lookupDataSet,
                          const QString& lookupKeyFields, const QString& lookupResultField,
                          FieldType type = FieldType::String, int size = 0);
    void removeFields(); // only while inactive
    /// Field descriptions of the data (also used by local datasets before CreateDataSet).
    virtual QList<transport::FieldDesc> fieldDescs() const;

    // Open and close.
    bool active() const;
    void setActive(bool active);
    void open();
    void close();
    DataSetState state() const;
    bool isEmpty() const;
    bool modified() const; // the current record was changed since edit/insert began
    bool readOnly() const;
    void setReadOnly(bool v);
    bool canModify() const;

    // Navigation. recNo() is 1-based, 0 when there is no current record.
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    bool eof() const;
    bool bof() const;
    int recNo() const;
    void setRecNo(int recNo);
    /// The records a view shows, the one being inserted included (a grid shows it as a row).
    int recordCount() const;
    /// The same as recordCount(), under the name item views use.
    int rowCount() const;
    /// 0-based position of the current record among those rows, -1 when none.
    int currentRow() const;

    using Bookmark = qint64; // stable identity of a row while the dataset stays open
    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark b) const;
    void gotoBookmark(Bookmark b);

    /// keyFields: names separated by ";"; keyValues: one value, or a QVariantList for several.
    bool locate(const QString& keyFields, const QVariant& keyValues, LocateOptions options = 0);
    QVariant lookup(const QString& keyFields, const QVariant& keyValues,
                    const QString& resultFields) const;

    // Editing.
    void append();
    void insert();
    void edit();
    virtual void post();
    void cancel();
    void deleteRecord();
    void checkBrowseMode(); // posts a pending edit (or cancels an unmodified insert)
    virtual void refresh();
    /// Appends and posts a whole record, values in field order.
    void appendRecord(const QVariantList& values);

    // Controls.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;

    // Filter ("COD_NIVE = 3 AND NOM_GRAE = 'x'" expressions over fields) and the record filter.
    QString filter() const;
    void setFilter(const QString& filter);
    bool filtered() const;
    void setFiltered(bool on);
    FilterRecordEvent onFilterRecord() const;
    void setOnFilterRecord(FilterRecordEvent e);

    /// Sort order: field names separated by ";" (the local index of the client dataset).
    QString indexFieldNames() const;
    void setIndexFieldNames(const QString& names);

    /// Statement parameters (for provider datasets; kept but unused by local ones).
    Params& params();
    const Params& params() const;
    Param* paramByName(const QString& name); // throws EDatabaseError "Parameter 'X' not found"

    // Reading rows by position in the current order (0-based), for views.
    QVariant valueAt(int row, const Field* field) const;
    QString displayTextAt(int row, const Field* field) const;

    // Events.
#define ORV_DATASET_EVENT(getter, setter)                                                          \
    Event getter() const                                                                           \
    {                                                                                              \
        return m_events.getter;                                                                    \
    }                                                                                              \
    void setter(Event e)                                                                           \
    {                                                                                              \
        m_events.getter = std::move(e);                                                            \
    }
    ORV_DATASET_EVENT(beforeOpen, setBeforeOpen)
    ORV_DATASET_EVENT(afterOpen, setAfterOpen)
    ORV_DATASET_EVENT(beforeClose, setBeforeClose)
    ORV_DATASET_EVENT(afterClose, setAfterClose)
    ORV_DATASET_EVENT(beforeInsert, setBeforeInsert)
    ORV_DATASET_EVENT(afterInsert, setAfterInsert)
    ORV_DATASET_EVENT(beforeEdit, setBeforeEdit)
    ORV_DATASET_EVENT(afterEdit, setAfterEdit)
    ORV_DATASET_EVENT(beforePost, setBeforePost)
    ORV_DATASET_EVENT(afterPost, setAfterPost)
    ORV_DATASET_EVENT(beforeCancel, setBeforeCancel)
    ORV_DATASET_EVENT(afterCancel, setAfterCancel)
    ORV_DATASET_EVENT(beforeDelete, setBeforeDelete)
    ORV_DATASET_EVENT(afterDelete, setAfterDelete)
    ORV_DATASET_EVENT(beforeScroll, setBeforeScroll)
    ORV_DATASET_EVENT(afterScroll, setAfterScroll)
    ORV_DATASET_EVENT(beforeRefresh, setBeforeRefresh)
    ORV_DATASET_EVENT(afterRefresh, setAfterRefresh)
    ORV_DATASET_EVENT(onNewRecord, setOnNewRecord)
    ORV_DATASET_EVENT(onCalcFields, setOnCalcFields)
#undef ORV_DATASET_EVENT

    // Data sources register themselves here.
    void attachDataSource(DataSource* source);
    void detachDataSource(DataSource* source);
    /// Sends a notification to every data source (unless controls are disabled; then one
    /// DataSetChange is sent when they are enabled again).
    void dataEvent(DataEvent event, qintptr info = 0);

    /// Internal: the field machinery reads and writes the current record through these.
    QVariant currentValue(const Field* field) const;
    void setCurrentValue(Field* field, const QVariant& value);
    QVariant currentOldValue(const Field* field) const;

protected:
    /// The rows of a new open: the client dataset asks its provider (or keeps its local data).
    /// The base gives an empty packet with the fields' descriptions.
    virtual transport::DataPacket fetchData();
    /// Removes the current record (logging the delete); PClientDataSet applies after it.
    virtual void internalDelete();
    /// Writes the edited or inserted record into the rows (logging the change).
    virtual void internalPost();

    /// Required fields of the record being posted (EDatabaseError "Se requiere un valor para el
    /// campo '<label>'").
    void checkRequired();
    void checkActive() const;
    void checkCanModify() const;
    /// Replaces the rows with a packet (no change log); the view is rebuilt by the caller.
    virtual void installData(transport::DataPacket packet);
    /// Rebuilds the order and filter of the rows, keeping the current record when it stays.
    void resetView(bool keepPosition);

    friend class ClientDataSet;

private:
    struct Events
    {
        Event beforeOpen, afterOpen, beforeClose, afterClose, beforeInsert, afterInsert, beforeEdit,
            afterEdit, beforePost, afterPost, beforeCancel, afterCancel, beforeDelete, afterDelete,
            beforeScroll, afterScroll, beforeRefresh, afterRefresh, onNewRecord, onCalcFields;
    };
    QVariantList rowValues(int viewRow) const;
    bool rowAccepted(qint32 rowIndex);
    bool rowLess(qint32 a, qint32 b) const;
    void rebuildView();
    qint32 pendingRowIndex() const;
    int findRow(const QString& keyFields, const QVariant& keyValues, LocateOptions options) const;
    void beginNewRecord(bool append);
    void dropPendingInsert();
    void repositionCurrent();
    QVariant lookupValue(const Field* field,
                         const std::function<QVariant(const Field*)>& keyOf) const;
    QVariant calculatedAt(int row, int fieldIndex);
    void calculateCurrent();

    Events m_events;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv::data
