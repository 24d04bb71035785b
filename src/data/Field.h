#pragma once

#include "transport/DataPacket.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

namespace orv::data {

using transport::FieldType;

class Dataset;

enum class FieldKind : quint8
{
    Data,
    Calculated,
    Lookup
};

/// A field of a dataset: the typed value of one column in the dataset's current record, plus
/// the column's presentation (label, width, format, visibility) and editing rules. Fields are
/// owned by their dataset. Reading and writing go to the current record; writing needs the
/// dataset in edit or insert state (EDatabaseError "Dataset not in edit or insert mode").
///
///     ds.edit();
///     ds.fieldByName("NOM_GRAE")->setAsString("Primero");
///     ds.post();
class Field
{
public:
    Field(Dataset* dataset, QString name, FieldType type, int size = 0,
          FieldKind kind = FieldKind::Data);
    virtual ~Field();
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    Dataset* dataset() const { return m_dataset; }
    const QString& fieldName() const { return m_name; }
    FieldType dataType() const { return m_type; }
    FieldKind fieldKind() const { return m_kind; }
    bool isCalculated() const { return m_kind == FieldKind::Calculated; }
    bool isLookup() const { return m_kind == FieldKind::Lookup; }
    int size() const { return m_size; }
    int index() const; // position in the dataset's field list

    // Presentation and rules.
    bool required() const { return m_required; }
    void setRequired(bool v) { m_required = v; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool v) { m_readOnly = v; }
    bool visible() const { return m_visible; }
    void setVisible(bool v);
    int tag() const { return m_tag; }
    void setTag(int v) { m_tag = v; }
    QString displayLabel() const { return m_displayLabel.isEmpty() ? m_name : m_displayLabel; }
    void setDisplayLabel(const QString& v) { m_displayLabel = v; }
    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString& v) { m_displayFormat = v; }
    int displayWidth() const; // characters; defaults from the size or the type
    void setDisplayWidth(int v) { m_displayWidth = v; }
    bool isKey() const { return m_key; } // part of the provider's key
    void setKey(bool v) { m_key = v; }

    // Lookup definition (kind Lookup): the value is lookupDataSet's lookupResultField of the
    // record whose lookupKeyFields equal this dataset's keyFields.
    QString keyFields() const { return m_keyFields; }
    void setKeyFields(const QString& v) { m_keyFields = v; }
    Dataset* lookupDataSet() const;
    void setLookupDataSet(Dataset* v);
    QString lookupKeyFields() const { return m_lookupKeyFields; }
    void setLookupKeyFields(const QString& v) { m_lookupKeyFields = v; }
    QString lookupResultField() const { return m_lookupResultField; }
    void setLookupResultField(const QString& v) { m_lookupResultField = v; }

    // Value of the current record.
    QVariant value() const;
    void setValue(const QVariant& value);
    QVariant oldValue() const; // the value as read from the server (current value for new rows)
    bool isNull() const;
    void clear();
    QString asString() const;
    void setAsString(const QString& v);
    qint64 asInteger() const;
    void setAsInteger(qint64 v);
    double asFloat() const;
    void setAsFloat(double v);
    QDateTime asDateTime() const;
    void setAsDateTime(const QDateTime& v);
    bool asBoolean() const;
    void setAsBoolean(bool v);

    /// Text for display (display format; dates in the process's short date format).
    QString displayText() const;
    /// Text for editing, and its assignment (converted to the type; EConvertError when not).
    QString text() const;
    void setText(const QString& text);
    /// Whether a typed character may enter this field (digits and sign for integers, ...).
    bool isValidChar(QChar c) const;
    /// Whether the field may be written now (not read-only, not calculated/lookup, dataset
    /// modifiable).
    bool canModify() const;

    /// Formats a value of this field for display, as displayText() does for the current record.
    QString formatDisplay(const QVariant& value) const;

    // Events.
    using FieldEvent = std::function<void(Field&)>;
    FieldEvent onChange() const { return m_onChange; }
    void setOnChange(FieldEvent e) { m_onChange = std::move(e); }
    FieldEvent onValidate() const { return m_onValidate; }
    void setOnValidate(FieldEvent e) { m_onValidate = std::move(e); }

private:
    friend class Dataset;
    Dataset* m_dataset;
    QString m_name;
    FieldType m_type;
    int m_size;
    FieldKind m_kind;
    bool m_required = false;
    bool m_readOnly = false;
    bool m_visible = true;
    bool m_key = false;
    int m_tag = 0;
    int m_displayWidth = 0;
    QString m_displayLabel;
    QString m_displayFormat;
    QString m_keyFields;
    // Guarded: the list a lookup reads often belongs to another form or data module, which
    // may be destroyed first.
    QPointer<Dataset> m_lookupDataSet;
    QString m_lookupKeyFields;
    QString m_lookupResultField;
    FieldEvent m_onChange;
    FieldEvent m_onValidate;
};

} // namespace orv::data
