#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace orv::data {
class Dataset;
}

namespace orv::suite::grafica {

/// A field of the dataset a graph was designed on, as the designer offered it.
struct GraphField
{
    QString name;  // column name ("COD_NIVE")
    QString label; // display label ("Nivel")
    bool numeric = false;
    bool operator==(const GraphField&) const = default;
};

enum class GraphKind
{
    Bars,
    Lines,
    Pie
};

enum class GraphAggregate
{
    Count,   // records per category
    Sum,     // sum of the value field per category
    Average, // mean of the value field per category
};

/// A saved graph: what is counted or added up, per which field, drawn how. Stored as JSON in
/// GN_DGRAF.DEF_DGRA; the row's NOM_DGRA carries the name, RMT_DGRA its number.
///
///     GraphDefinition d;
///     d.name = "Grados por nivel";
///     d.categoryField = "COD_NIVE";
///     d.aggregate = GraphAggregate::Count;
///     const QList<GraphPoint> points = summarize(levels, d);
struct GraphDefinition
{
    QString name;
    QString title; // shown above the graph; the name when empty
    GraphKind kind = GraphKind::Bars;
    QString categoryField;
    QString valueField; // empty with GraphAggregate::Count
    GraphAggregate aggregate = GraphAggregate::Count;
    QList<GraphField> fields; // the fields the designer offered, for editing later
    bool operator==(const GraphDefinition&) const = default;

    QByteArray toJson() const;
    /// Throws EConvertError "La definición de la gráfica no es válida" for a text that is not
    /// one of ours.
    static GraphDefinition fromJson(const QByteArray& json);
    /// Empty when the definition can be drawn; else the Spanish reason.
    QString problem() const;
};

struct GraphPoint
{
    QString category;
    double value = 0;
    bool operator==(const GraphPoint&) const = default;
};

/// The graph's points over every row of the dataset (read in place: the current record and the
/// controls are left alone), one per distinct category text in the order first met. A null
/// category counts as "(vacío)"; a null or non-numeric value adds nothing (and, for the average,
/// does not count). Throws EDatabaseError when a field is gone from the dataset.
QList<GraphPoint> summarize(const data::Dataset& dataset, const GraphDefinition& definition);

/// The dataset's fields as a designer offers them (calculated fields included, blobs left out).
QList<GraphField> graphFieldsOf(const data::Dataset& dataset);

QString kindCaption(GraphKind kind);
QString aggregateCaption(GraphAggregate aggregate);

} // namespace orv::suite::grafica
