/*
 * Converts graph definitions to and from JSON and computes the points a graph draws from a
 * dataset. A definition is built from the fields graphFieldsOf offers, checked with problem(),
 * stored through toJson and read back with fromJson, and then given to summarize with the rows to
 * group. The JSON keys and the captions shown to the user come from separate functions, so a
 * caption can change without affecting stored graphs. Apart from the dataset passed in, the
 * functions share no state.
 */
#include "suite/grafica/GraphDefinition.h"

#include "data/Dataset.h"
#include "data/Field.h"
#include "platform/Exceptions.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orv::suite::grafica {

namespace {

// Written by toJson and required to match by fromJson, so raising it makes the definitions already
// stored unreadable unless fromJson also accepts the old number.
constexpr int kFormatVersion = 1;

// These words are part of the stored format, and fromJson compares against this same function;
// changing one makes graphs saved with it fail to load. Bars leaves the switch and shares the
// final return.
QString kindKey(GraphKind k)
{
    switch (k) {
    case GraphKind::Lines:
        return QStringLiteral("lineas");
    case GraphKind::Pie:
        return QStringLiteral("torta");
    case GraphKind::Bars:
        break;
    }
    return QStringLiteral("barras");
}

QString aggregateKey(GraphAggregate a)
{
    switch (a) {
    case GraphAggregate::Sum:
        return QStringLiteral("suma");
    case GraphAggregate::Average:
        return QStringLiteral("promedio");
    case GraphAggregate::Count:
        break;
    }
    return QStringLiteral("cantidad");
}

// Being noreturn, it can end a branch of fromJson without a value having to be set after it.
[[noreturn]] void invalid()
{
    throw EConvertError(QStringLiteral("La definición de la gráfica no es válida"));
}

} // namespace

QByteArray GraphDefinition::toJson() const
{
    QJsonArray list;
    for (const GraphField& f : fields)
        list.append(QJsonObject{{QStringLiteral("campo"), f.name},
                                {QStringLiteral("titulo"), f.label},
                                {QStringLiteral("numerico"), f.numeric}});
    const QJsonObject o{{QStringLiteral("version"), kFormatVersion},
                        {QStringLiteral("nombre"), name},
                        {QStringLiteral("titulo"), title},
                        {QStringLiteral("tipo"), kindKey(kind)},
                        {QStringLiteral("categoria"), categoryField},
                        {QStringLiteral("valor"), valueField},
                        {QStringLiteral("calculo"), aggregateKey(aggregate)},
                        {QStringLiteral("campos"), list}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Strict about the version, the kind and the calculation, where an unknown value throws. Other
// missing entries become empty strings or an empty list, which problem() can detect for the name,
// category and value field.
GraphDefinition GraphDefinition::fromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Valid JSON whose root is an array is rejected as well.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        invalid();
    const QJsonObject o = doc.object();
    // A missing or non-numeric version reads as 0 and is therefore rejected.
    if (o.value(QStringLiteral("version")).toInt() != kFormatVersion)
        invalid();
    GraphDefinition d;
    d.name = o.value(QStringLiteral("nombre")).toString();
    d.title = o.value(QStringLiteral("titulo")).toString();
    const QString kind = o.value(QStringLiteral("tipo")).toString();
    if (kind == kindKey(GraphKind::Bars))
        d.kind = GraphKind::Bars;
    else if (kind == kindKey(GraphKind::Lines))
        d.kind = GraphKind::Lines;
    else if (kind == kindKey(GraphKind::Pie))
        d.kind = GraphKind::Pie;
    else
        invalid();
    const QString aggregate = o.value(QStringLiteral("calculo")).toString();
    if (aggregate == aggregateKey(GraphAggregate::Count))
        d.aggregate = GraphAggregate::Count;
    else if (aggregate == aggregateKey(GraphAggregate::Sum))
        d.aggregate = GraphAggregate::Sum;
    else if (aggregate == aggregateKey(GraphAggregate::Average))
        d.aggregate = GraphAggregate::Average;
    else
        invalid();
    d.categoryField = o.value(QStringLiteral("categoria")).toString();
    d.valueField = o.value(QStringLiteral("valor")).toString();
    for (const QJsonValue& v : o.value(QStringLiteral("campos")).toArray()) {
        const QJsonObject f = v.toObject();
        d.fields.push_back({f.value(QStringLiteral("campo")).toString(),
                            f.value(QStringLiteral("titulo")).toString(),
                            f.value(QStringLiteral("numerico")).toBool()});
    }
    return d;
}

// Returns the text for the first thing missing, or an empty string when the definition is
// complete. It does not look at a dataset, so a named field may still be absent there.
QString GraphDefinition::problem() const
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Digite el nombre de la gráfica.");
    if (categoryField.isEmpty())
        return QStringLiteral("Seleccione el campo de las categorías.");
    // Counting records needs no value field; adding up and averaging do.
    if (aggregate != GraphAggregate::Count && valueField.isEmpty())
        return QStringLiteral("Seleccione el campo de los valores.");
    return QString();
}

// Makes one pass over the rows, grouping them by category text, and returns the points in the
// order in which each category first appears.
QList<GraphPoint> summarize(const data::Dataset& dataset, const GraphDefinition& definition)
{
    const data::Field* category = dataset.fieldByName(definition.categoryField);
    const data::Field* value = definition.aggregate == GraphAggregate::Count
                                   ? nullptr
                                   : dataset.fieldByName(definition.valueField);
    QList<GraphPoint> points;
    QList<int> counted; // values that took part, per point (for the average)
    QHash<QString, int> indexOf;
    // A closed dataset counts as having no rows, so the result is an empty list.
    const int rows = dataset.active() ? dataset.rowCount() : 0;
    for (int row = 0; row < rows; ++row) {
        const QVariant key = dataset.valueAt(row, category);
        // Grouping goes by the displayed text, so different values shown alike fall into one
        // point, and null categories are gathered under a single label.
        const QString text = key.isNull() || !key.isValid() ? QStringLiteral("(vacío)")
                                                            : dataset.displayTextAt(row, category);
        auto it = indexOf.constFind(text);
        int i = 0;
        if (it == indexOf.cend()) {
            // The new index is the size before the insertion. points and counted must grow
            // together, since one index serves both.
            i = int(points.size());
            indexOf.insert(text, i);
            points.push_back({text, 0});
            counted.push_back(0);
        } else {
            i = *it;
        }
        // No value field means counting: each row adds 1, whatever its other columns hold.
        if (!value) {
            points[i].value += 1;
            continue;
        }
        const QVariant v = dataset.valueAt(row, value);
        bool ok = false;
        const double number = v.isNull() ? 0 : v.toDouble(&ok);
        if (!ok)
            continue;
        points[i].value += number;
        ++counted[i];
    }
    // The divisor is the number of values that took part, not the rows: 10, null and 20 give 30 /
    // 2 = 15. A category without values gets 0, avoiding a division by zero.
    if (definition.aggregate == GraphAggregate::Average)
        for (qsizetype i = 0; i < points.size(); ++i)
            points[i].value = counted[i] ? points[i].value / counted[i] : 0;
    return points;
}

QList<GraphField> graphFieldsOf(const data::Dataset& dataset)
{
    QList<GraphField> out;
    for (const data::Field* f : dataset.fields()) {
        const auto t = f->dataType();
        // Blobs and fields of unknown type are not offered; the rest are, with integer and
        // floating-point types marked numeric.
        if (t == transport::FieldType::Blob || t == transport::FieldType::Unknown)
            continue;
        out.push_back({f->fieldName(), f->displayLabel(),
                       transport::isIntegerType(t) || transport::isFloatType(t)});
    }
    return out;
}

// Text for the user only; the stored word comes from kindKey.
QString kindCaption(GraphKind kind)
{
    switch (kind) {
    case GraphKind::Lines:
        return QStringLiteral("Líneas");
    case GraphKind::Pie:
        return QStringLiteral("Torta");
    case GraphKind::Bars:
        break;
    }
    return QStringLiteral("Barras");
}

QString aggregateCaption(GraphAggregate aggregate)
{
    switch (aggregate) {
    case GraphAggregate::Sum:
        return QStringLiteral("Suma");
    case GraphAggregate::Average:
        return QStringLiteral("Promedio");
    case GraphAggregate::Count:
        break;
    }
    return QStringLiteral("Cantidad de registros");
}

} // namespace orv::suite::grafica
