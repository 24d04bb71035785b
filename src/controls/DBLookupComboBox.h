#pragma once

#include "controls/BoundWidget.h"

#include <QComboBox>
#include <QStringList>

#include <memory>

class QStandardItemModel;

namespace orv::controls {

/// A combo box that chooses the value of a field from the records of a list dataset: the field
/// (dataField of dataSource) holds the list's keyField; the box shows the first of the
/// listFields of the matching list record, and its drop-down shows every list field in columns.
/// Choosing a record starts editing and writes its key into the field.
///
///     DBLookupComboBox cmb;
///     cmb.setObjectName("DBLkpCmbNomNive");
///     cmb.setDataSource(&dtsFrm);
///     cmb.setDataField("COD_NIVE");
///     cmb.setListSource(&DtsNivEsco);
///     cmb.setKeyField("COD_NIVE");
///     cmb.setListFields("NOM_NIVE;COD_NIVE");
class DBLookupComboBox : public BoundWidget<QComboBox>
{
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget* parent = nullptr);
    ~DBLookupComboBox() override;

    data::DataSource* listSource() const;
    void setListSource(data::DataSource* source);
    QString keyField() const { return m_keyField; }
    void setKeyField(const QString& name);
    /// Fields shown, separated by ";"; the first is the one shown in the box.
    QString listFields() const { return m_listFields; }
    void setListFields(const QString& names);

    /// The key of the current list record; null when none is chosen.
    QVariant keyValue() const;
    /// Re-reads the list dataset (after rows were added to it).
    void refreshList();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    class ListLink;
    void showField() override;
    void chosen(int index);
    std::unique_ptr<ListLink> m_listLink;
    QStandardItemModel* m_model;
    QString m_keyField;
    QString m_listFields;
    QVariantList m_keys;
    bool m_showing = false;
};

} // namespace orv::controls
