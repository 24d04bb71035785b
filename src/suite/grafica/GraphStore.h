#pragma once

#include "suite/grafica/GraphDefinition.h"

#include <QList>
#include <QString>

#include <optional>

namespace orv::data {
class PDCOMConnection;
}

namespace orv::suite::grafica {

/// The saved graphs of a program in GN_DGRAF, read and written through the provider
/// "DtsPDGraf" on the caller's connection (each change applied at once):
///
///     GraphStore store(form->DCOMCnction, "QBeNives", "ADMIN");
///     const int n = store.add(definition); // the next number of the program
///     for (const SavedGraph& g : store.list()) ...
///
/// Rows are stamped with the user (`ACT_USUA`, when known), the application server's time
/// (`ACT_HORA`) and "A" or "M" (`ACT_ESTA`).
struct SavedGraph
{
    int number = 0;
    QString name;
    GraphDefinition definition;
};

class GraphStore final
{
public:
    GraphStore(data::PDCOMConnection* connection, QString program, QString user);

    /// The program's graphs by number. A row whose definition cannot be read is listed with
    /// its name and an empty definition (it can still be deleted).
    QList<SavedGraph> list() const;
    std::optional<SavedGraph> find(int number) const;
    /// Saves a new graph with the program's next number (the highest plus one) and answers it.
    int add(const GraphDefinition& definition) const;
    /// Replaces a graph's name and definition; EDatabaseError when it is gone.
    void update(int number, const GraphDefinition& definition) const;
    /// Deletes the graphs with these numbers (those already gone are skipped).
    void remove(const QList<int>& numbers) const;

private:
    data::PDCOMConnection* m_connection;
    QString m_program;
    QString m_user;
};

} // namespace orv::suite::grafica
