#pragma once

#include "appserver/Rights.h"
#include "appserver/SqlBackend.h"

#include <QHash>
#include <QString>
#include <QVariantList>

#include <functional>

namespace orv::appserver {

/// What a remote function sees of the call: the session's connection, user and company, and
/// the companies it is linked to (what a statement run for the client may see, through a
/// ClientStatementScope).
struct RemoteCallContext
{
    SqlConnection& connection;
    QString user;
    int company = 0;
    QList<int> companies;
};

/// A named remote function of the Generic method: takes the input values (the envelope
/// without its name) and answers the result values. An orv::Exception it raises becomes the
/// error text of the output envelope and the failure result 1.
using RemoteFunction =
    std::function<QVariantList(RemoteCallContext& context, const QVariantList& inputs)>;

/// The registry of remote functions by name (case-insensitive), each with the right to read the
/// program's data that a session needs to call it.
///
///     RemoteFunctionRegistry r = RemoteFunctionRegistry::standard();
///     const RemoteFunction* f = r.find("FechaServidor");
class RemoteFunctionRegistry
{
public:
    void add(const QString& name, RemoteFunction function, ReadRight readRight);
    const RemoteFunction* find(const QString& name) const;
    /// What calling the function needs (ReadRight::Query for an unknown name).
    ReadRight readRight(const QString& name) const;
    QStringList names() const;

    /// The functions the suite's screens call:
    ///  - "FechaServidor": () -> (the server's date and time); any session;
    ///  - "ExisteRegistro": (table, field, value[, field, value ...]) -> (true when a row with
    ///    those values exists); the pairs may also come as one array. Table and field names are
    ///    checked against the schema. Needs the query right;
    ///  - "CuentaCorreo": () -> (name, mailbox, mailbox password) of the session's own user
    ///    (empty texts when the user has none), for the mail the user sends; any session;
    ///  - "ProgramasUsuario": () -> (code, name, code, name, ...) of the programs whose reports
    ///    the session's user may print, by the rights the login of each program would give; any
    ///    session (it answers the user's own rights, no data of the program).
    static RemoteFunctionRegistry standard();

private:
    struct Entry
    {
        RemoteFunction function;
        ReadRight readRight = ReadRight::Query;
    };
    QHash<QString, Entry> m_functions;
};

} // namespace orv::appserver
