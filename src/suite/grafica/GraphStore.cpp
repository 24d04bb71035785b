/*
 * Keeps a program's graphs as rows of GN_DGRAF, with the definition stored as JSON. Each operation
 * opens its own dataset through openGraphs, works on it and discards it, so no rows are cached
 * between calls. As that query is limited to the program, a number is looked up only among that
 * program's graphs.
 */
#include "suite/grafica/GraphStore.h"

#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <memory>

namespace orv::suite::grafica {

namespace {

// The caller owns the dataset, already open and sorted by number.
std::unique_ptr<data::PClientDataSet> openGraphs(data::PDCOMConnection* cn, const QString& program)
{
    auto ds = std::make_unique<data::PClientDataSet>();
    ds->setObjectName(QStringLiteral("CdsGnDgraf"));
    ds->setRemoteServer(cn);
    ds->setProviderName(QStringLiteral("DtsPDGraf"));
    ds->setPMainTable(QStringLiteral("GN_DGRAF"));
    ds->setCommandText(
        QStringLiteral("SELECT * FROM GN_DGRAF WHERE FOR_DGRA = :P_FOR_DGRA ORDER BY RMT_DGRA"));
    ds->params().add(QStringLiteral("P_FOR_DGRA"), transport::FieldType::String).setValue(program);
    ds->open();
    return ds;
}

SavedGraph current(const data::PClientDataSet& ds)
{
    SavedGraph g;
    g.number = int(ds.fieldByName(QStringLiteral("RMT_DGRA"))->asInteger());
    g.name = ds.fieldByName(QStringLiteral("NOM_DGRA"))->asString();
    // An unreadable definition must not hide the rest of the list, so only this conversion error
    // is caught and the graph gets a default definition.
    try {
        g.definition = GraphDefinition::fromJson(
            ds.fieldByName(QStringLiteral("DEF_DGRA"))->value().toByteArray());
    } catch (const EConvertError&) {
        g.definition = GraphDefinition();
    }
    // The name column wins over the name inside the JSON, and it also names a definition that
    // could not be read.
    g.definition.name = g.name;
    return g;
}

bool locateNumber(data::PClientDataSet& ds, int number)
{
    return ds.locate(QStringLiteral("RMT_DGRA"), number);
}

} // namespace

GraphStore::GraphStore(data::PDCOMConnection* connection, QString program, QString user)
    : m_connection(connection), m_program(std::move(program)), m_user(std::move(user))
{}

QList<SavedGraph> GraphStore::list() const
{
    auto ds = openGraphs(m_connection, m_program);
    QList<SavedGraph> out;
    for (ds->first(); !ds->eof(); ds->next())
        out.push_back(current(*ds));
    return out;
}

std::optional<SavedGraph> GraphStore::find(int number) const
{
    auto ds = openGraphs(m_connection, m_program);
    if (!locateNumber(*ds, number))
        return std::nullopt;
    return current(*ds);
}

int GraphStore::add(const GraphDefinition& definition) const
{
    auto ds = openGraphs(m_connection, m_program);
    // Numbers 1, 2 and 5 give 6: gaps are not filled. A program without graphs starts at 1, and
    // deleting the highest graph frees its number for the next one.
    int number = 0;
    for (ds->first(); !ds->eof(); ds->next())
        number = std::max(number, int(ds->fieldByName(QStringLiteral("RMT_DGRA"))->asInteger()));
    ++number;
    const QDateTime now = m_connection->BuscarFechaServidor();
    ds->append();
    ds->fieldByName(QStringLiteral("FOR_DGRA"))->setAsString(m_program);
    ds->fieldByName(QStringLiteral("RMT_DGRA"))->setAsInteger(number);
    ds->fieldByName(QStringLiteral("NOM_DGRA"))->setAsString(definition.name.trimmed());
    ds->fieldByName(QStringLiteral("DEF_DGRA"))->setValue(definition.toJson());
    ds->fieldByName(QStringLiteral("ACT_USUA"))->setAsString(m_user.left(8));
    ds->fieldByName(QStringLiteral("ACT_HORA"))->setAsDateTime(now);
    ds->fieldByName(QStringLiteral("ACT_ESTA"))->setAsString(QStringLiteral("A"));
    ds->post();
    return number;
}

void GraphStore::update(int number, const GraphDefinition& definition) const
{
    auto ds = openGraphs(m_connection, m_program);
    // update never creates a row: a graph deleted in the meantime raises the error before anything
    // is edited.
    if (!locateNumber(*ds, number))
        throw EDatabaseError(QStringLiteral("La gráfica %1 ya no existe").arg(number));
    const QDateTime now = m_connection->BuscarFechaServidor();
    ds->edit();
    ds->fieldByName(QStringLiteral("NOM_DGRA"))->setAsString(definition.name.trimmed());
    ds->fieldByName(QStringLiteral("DEF_DGRA"))->setValue(definition.toJson());
    // With no known user the earlier stamp is kept instead of being blanked.
    if (!m_user.isEmpty())
        ds->fieldByName(QStringLiteral("ACT_USUA"))->setAsString(m_user.left(8));
    ds->fieldByName(QStringLiteral("ACT_HORA"))->setAsDateTime(now);
    ds->fieldByName(QStringLiteral("ACT_ESTA"))->setAsString(QStringLiteral("M"));
    ds->post();
}

void GraphStore::remove(const QList<int>& numbers) const
{
    // One query serves the whole list; each number is located in the rows that remain.
    auto ds = openGraphs(m_connection, m_program);
    for (int n : numbers)
        if (locateNumber(*ds, n))
            ds->deleteRecord();
}

} // namespace orv::suite::grafica
