/*
 * Keeps a combo box in step with two datasets: the list that supplies its rows and the record
 * whose field it edits. refreshList() copies the list into the item model and stores each row's
 * key in m_keys at the same index. showField() then searches those keys for the field's value, and
 * chosen() goes the other way, from row index to key to field. The two lists must therefore be
 * filled and cleared together.
 */
#include "controls/DBLookupComboBox.h"

#include "data/Dataset.h"
#include "data/Field.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTableView>

namespace orv::controls {

// Forwards notices from the list dataset to the box. Each one rebuilds the whole list rather than
// patching a row, which keeps model and keys aligned.
class DBLookupComboBox::ListLink final : public data::DataLink
{
public:
    explicit ListLink(DBLookupComboBox* box) : m_box(box) {}

protected:
    void activeChanged() override { m_box->refreshList(); }
    void dataSetChanged() override { m_box->refreshList(); }
    void layoutChanged() override { m_box->refreshList(); }
    void rowInserted(int) override { m_box->refreshList(); }
    void rowDeleted(int) override { m_box->refreshList(); }
    void editingChanged() override
    {
        if (!editing())
            m_box->refreshList(); // a list record was posted
    }

private:
    DBLookupComboBox* m_box;
};

DBLookupComboBox::DBLookupComboBox(QWidget* parent)
    : BoundWidget(parent), m_listLink(std::make_unique<ListLink>(this)),
      m_model(new QStandardItemModel(this))
{
    setEditable(false);
    setModel(m_model);
    auto* view = new QTableView(this);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setShowGrid(false);
    view->horizontalHeader()->setStretchLastSection(true);
    setView(view);
    // Qt emits activated only for a choice by the user, not for setCurrentIndex(), so showing a
    // value does not write it back.
    connect(this, &QComboBox::activated, this, [this](int index) { chosen(index); });
}

DBLookupComboBox::~DBLookupComboBox()
{
    // Detached while the other members still exist: m_listLink is declared before m_keys and so
    // destroyed after it, and a late notice would run refreshList() on dead members.
    m_listLink->setDataSource(nullptr);
}

data::DataSource* DBLookupComboBox::listSource() const
{
    return m_listLink->dataSource();
}

void DBLookupComboBox::setListSource(data::DataSource* source)
{
    m_listLink->setDataSource(source);
    refreshList();
}

void DBLookupComboBox::setKeyField(const QString& name)
{
    m_keyField = name;
    refreshList();
}

void DBLookupComboBox::setListFields(const QString& names)
{
    m_listFields = names;
    refreshList();
}

void DBLookupComboBox::refreshList()
{
    // While this is set, chosen() ignores selections.
    m_showing = true;
    m_model->clear();
    m_keys.clear();
    data::Dataset* list = m_listLink->active() ? m_listLink->dataSet() : nullptr;
    data::Field* key = list && !m_keyField.isEmpty() ? list->findField(m_keyField) : nullptr;
    if (list && key) {
        QList<data::Field*> shown;
        // Unknown names are skipped; if none is left, the key itself is shown.
        for (const QString& name : m_listFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (data::Field* f = list->findField(name.trimmed()))
                shown.append(f);
        if (shown.isEmpty())
            shown.append(key);
        m_model->setColumnCount(int(shown.size()));
        const int rows = list->recordCount();
        for (int row = 0; row < rows; ++row) {
            QList<QStandardItem*> items;
            for (data::Field* f : std::as_const(shown))
                items.append(new QStandardItem(list->displayTextAt(row, f)));
            m_model->appendRow(items);
            m_keys.append(list->valueAt(row, key));
        }
        if (auto* view = qobject_cast<QTableView*>(this->view()))
            view->resizeColumnsToContents();
    }
    // This and showField() run even without a usable list; the keys are then empty and the box
    // shows no choice.
    setModelColumn(0);
    m_showing = false;
    showField();
}

QVariant DBLookupComboBox::keyValue() const
{
    const int i = currentIndex();
    return i >= 0 && i < m_keys.size() ? m_keys.at(i) : QVariant();
}

void DBLookupComboBox::showField()
{
    data::Field* f = field();
    int found = -1;
    if (f && !f->isNull()) {
        // Keys are compared as text, so a numeric 5 matches the string "5"; with duplicate keys
        // the first row wins.
        const QString text = f->value().toString();
        for (int i = 0; i < m_keys.size(); ++i)
            if (m_keys.at(i).toString() == text) {
                found = i;
                break;
            }
    }
    m_showing = true;
    setCurrentIndex(found);
    m_showing = false;
}

void DBLookupComboBox::chosen(int index)
{
    if (m_showing)
        return;
    m_binding.write([&](data::Field& f) {
        // The key is written as the list supplied it, not as the displayed text.
        if (index >= 0 && index < m_keys.size())
            f.setValue(m_keys.at(index));
    });
}

void DBLookupComboBox::keyPressEvent(QKeyEvent* event)
{
    // The event is accepted so that Escape restores the field without also closing a surrounding
    // dialog.
    if (field() && event->key() == Qt::Key_Escape) {
        m_binding.reset();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

} // namespace orv::controls
