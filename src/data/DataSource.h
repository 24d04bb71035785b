#pragma once

#include "data/Dataset.h"

#include <QList>
#include <QObject>

#include <functional>

namespace orv::data {

class DataLink;

/// Connects a dataset to data-aware controls. Carries the auto-edit switch (typing into a bound
/// control puts a browsing dataset into edit state) and the state-change and data-change
/// notifications that screens hook (`dtsFrmStateChange`, `dtsFrmDataChange`).
class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(QObject* owner = nullptr);
    ~DataSource() override;

    Dataset* dataSet() const { return m_dataSet; }
    void setDataSet(Dataset* ds);
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool v) { m_autoEdit = v; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool v);
    DataSetState state() const;
    /// Puts the dataset into edit state when auto-edit allows it and it is browsing.
    void edit();

    using StateChangeEvent = std::function<void(DataSource&)>;
    using DataChangeEvent = std::function<void(DataSource&, Field*)>;
    StateChangeEvent onStateChange() const { return m_onStateChange; }
    void setOnStateChange(StateChangeEvent e) { m_onStateChange = std::move(e); }
    DataChangeEvent onDataChange() const { return m_onDataChange; }
    void setOnDataChange(DataChangeEvent e) { m_onDataChange = std::move(e); }
    StateChangeEvent onUpdateData() const { return m_onUpdateData; }
    void setOnUpdateData(StateChangeEvent e) { m_onUpdateData = std::move(e); }

    /// Companion property of the suite's data source: a navigator bound to it (not used here).
    QObject* navigator() const { return m_navigator; }
    void setNavigator(QObject* n) { m_navigator = n; }

    // Links register themselves; the dataset calls notify().
    void addLink(DataLink* link);
    void removeLink(DataLink* link);
    const QList<DataLink*>& links() const { return m_links; }
    void notify(DataEvent event, qintptr info);

private:
    Dataset* m_dataSet = nullptr;
    bool m_autoEdit = true;
    bool m_enabled = true;
    DataSetState m_lastState = DataSetState::Inactive;
    QObject* m_navigator = nullptr;
    QList<DataLink*> m_links;
    StateChangeEvent m_onStateChange;
    DataChangeEvent m_onDataChange;
    StateChangeEvent m_onUpdateData;
};

/// Base of the binding objects between a data source and a control. Override the hooks you
/// need; the link keeps itself registered with its data source.
class DataLink
{
public:
    DataLink();
    virtual ~DataLink();
    DataLink(const DataLink&) = delete;
    DataLink& operator=(const DataLink&) = delete;

    DataSource* dataSource() const { return m_source; }
    void setDataSource(DataSource* source);
    Dataset* dataSet() const; // null without a source
    bool active() const;      // the source has an open dataset
    bool editing() const;     // the dataset is in edit or insert state (through this link)
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool v) { m_readOnly = v; }
    /// Asks the source to start editing (auto-edit); answers whether the dataset now edits.
    bool edit();
    /// Writes pending control data into the record (before a post).
    void updateRecord();

    /// Called by DataSource::notify.
    void dataEvent(DataEvent event, qintptr info);

protected:
    virtual void activeChanged() {}
    virtual void dataSetChanged() {}
    virtual void recordChanged(Field* field) {}
    virtual void dataSetScrolled(int distance) { dataSetChanged(); }
    virtual void layoutChanged() {}
    virtual void editingChanged() {}
    virtual void updateData() {}
    virtual void checkBrowseMode() {}
    virtual void rowInserted(int row) { dataSetChanged(); }
    virtual void rowDeleted(int row) { dataSetChanged(); }

private:
    DataSource* m_source = nullptr;
    bool m_readOnly = false;
    bool m_editing = false;
    bool m_updating = false;
};

/// A link to one field, with callbacks: what a data-aware edit, check box or combo uses.
///
///     FieldDataLink link;
///     link.setOnDataChange([&] { edit->setText(link.field() ? link.field()->text() : QString());
///     }); link.setOnUpdateData([&] { link.field()->setText(edit->text()); });
///     link.setDataSource(&dts); link.setFieldName("NOM_GRAE");
class FieldDataLink final : public DataLink
{
public:
    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString& name);
    Field* field() const { return m_field; }
    bool canModify() const; // not read-only, field modifiable
    /// The control's text was changed by the user: start editing and mark it modified.
    void modified() { m_modified = true; }
    bool isModified() const { return m_modified; }
    void reset(); // drop the control's changes and show the field's value again

    using Callback = std::function<void()>;
    void setOnDataChange(Callback c) { m_onDataChange = std::move(c); }
    void setOnEditingChange(Callback c) { m_onEditingChange = std::move(c); }
    void setOnUpdateData(Callback c) { m_onUpdateData = std::move(c); }
    void setOnActiveChange(Callback c) { m_onActiveChange = std::move(c); }

protected:
    void activeChanged() override;
    void dataSetChanged() override;
    void recordChanged(Field* field) override;
    void layoutChanged() override;
    void editingChanged() override;
    void updateData() override;

private:
    void updateField();
    QString m_fieldName;
    Field* m_field = nullptr;
    bool m_modified = false;
    Callback m_onDataChange, m_onEditingChange, m_onUpdateData, m_onActiveChange;
};

} // namespace orv::data
