#pragma once

#include "appserver/Rights.h"
#include "appserver/SqlBackend.h"

#include <QHash>
#include <QString>
#include <QVariantList>

#include <functional>

namespace orv::appserver {

/// What a remote function sees of the call: the session's connection, user and company, the
/// companies it is linked to and whether the user is an auditor (what a statement run for the
/// client may see, through a ClientStatementScope), the session's rights in its program, and
/// where the call came from (for the entries of the changes a function makes).
struct RemoteCallContext
{
    SqlConnection& connection;
    QString user;
    int company = 0;
    QList<int> companies;
    bool auditor = false;
    Rights rights;
    QString machine;    // the computer name the login reported (empty: none)
    QString addresses;  // the client's address as the audit entries write it
    QString dateFormat; // the session's date format (the toolkit's notation)
    QString program;    // the program the session logged in to

    StatementUser statementUser() const { return {user, auditor}; }
};

/// A named remote function of the Generic method: takes the input values (the envelope
/// without its name) and answers the result values. An orv::Exception it raises becomes the
/// error text of the output envelope and the failure result 1.
using RemoteFunction =
    std::function<QVariantList(RemoteCallContext& context, const QVariantList& inputs)>;

/// The registry of remote functions by name (case-insensitive).
///
///     RemoteFunctionRegistry r = RemoteFunctionRegistry::standard();
///     const RemoteFunction* f = r.find("FechaServidor");
class RemoteFunctionRegistry
{
public:
    void add(const QString& name, RemoteFunction function);
    const RemoteFunction* find(const QString& name) const;
    QStringList names() const;

    /// What calling a function needs of the session's rights to read the program's data: nothing
    /// for those that answer no data of it (the server's date, the user's own mailbox and print
    /// rights), the query right for every other one (whether a row exists answers what the rows
    /// hold), and for a name it does not know.
    static ReadRight readRight(const QString& name);

    /// The functions the suite's screens call:
    ///  - "FechaServidor": () -> (the server's date and time);
    ///  - "ExisteRegistro": (table, field, value[, field, value ...]) -> (true when a row with
    ///    those values exists); the pairs may also come as one array. Table and field names are
    ///    checked against the schema;
    ///  - "CuentaCorreo": () -> (name, mailbox, mailbox password) of the session's own user
    ///    (empty texts when the user has none), for the mail the user sends;
    ///  - "ProgramasUsuario": () -> (code, name, code, name, ...) of the programs whose reports
    ///    the session's user may print, by the rights the login of each program would give;
    ///  - "SiguienteNota": (form name) -> (the next number of a note of that form: the largest
    ///    of every note whose form name equals or matches it as a pattern, plus one);
    ///  - "OperacionesRecientes", "VistaPreviaDeshacer", "Deshacer": the logged operations and
    ///    their revert (addRevertFunctions).
    ///  - "CompararNivelesEmpresas" and "CopiarNivelesEmpresas": the levels and grades of two
    ///    companies compared and copied (addCompanyLevelFunctions).
    ///  - "ImportaNiveles": the preview and the apply of a file of levels and grades
    ///    (LevelImport.h).
    ///  - the levels screen's visits, changes of others and near-duplicate names
    ///    (addLevelsFunctions).
    ///  - "HistoriaRegistro" and "NivelesALaFecha": a record's history and the levels as of a
    ///    moment, from the change log (RecordHistory.h).
    ///  - "ExistenNotas": (author, form, field, key) -> (true when the form, or the record of
    ///    the field and key, has a note of the author's or a generic one that the session's
    ///    user may read; see noteCheckStatement).
    ///  - "MotivoObligatorio" and "BuscarMotivo" (see ChangeReasons.h).
    static RemoteFunctionRegistry standard();

private:
    QHash<QString, RemoteFunction> m_functions;
};

} // namespace orv::appserver
