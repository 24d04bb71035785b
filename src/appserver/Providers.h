#pragma once

#include "appserver/Rights.h"
#include "transport/DataPacket.h"

#include <QList>
#include <QString>

namespace orv::appserver {

/// How a provider may change a table.
enum class WritePolicy
{
    ProgramRights, // the program's insert, edit and delete rights decide
    AppendOnly,    // the audit log: rows are added, never changed or removed
    // The program's saved definitions (dynamic reports, graphs, merges): written only by a
    // session with the print and export right (which every one of them needs), only rows of the
    // session's program.
    SavedDefinitions,
    // A note: added, changed and removed only by its author (USU_NOTA, the session's user).
    NoteAuthor,
    // A note's files and mail details: they follow their note (FOR_NOTA, RMT_NOTA), which must
    // be the session user's own.
    NoteParts,
};

struct ProviderTable
{
    QString table;
    WritePolicy policy = WritePolicy::ProgramRights;
};

/// A named provider of the server: the table it resolves to, the tables it may write, and the
/// statement it runs (`fixedStatement` always; `defaultStatement` when the client sends none).
/// Every provider runs reading statements read-only.
struct ProviderDef
{
    QString name;
    QString table; // main table, empty for ad-hoc providers
    QList<ProviderTable> writable;
    QString fixedStatement;
    QString defaultStatement;

    /// The write rule of a table for this provider, or nullptr when it may not write it.
    const ProviderTable* writeRule(const QString& table) const;
};

/// Whether a provider's reads may be served by a standby (ServerConfig::standbyDatabase): it
/// reads only tables that no session of the program writes (the companies, the users' links
/// and their directory), so a change of the clerk's own is never among what replication lag may
/// still hide; what he may see late is a change an administrator made elsewhere.
bool readsFromStandby(const ProviderDef& provider);

/// Every provider of the server.
const QList<ProviderDef>& providers();

/// The provider of that name (case-insensitive), or nullptr.
const ProviderDef* findProvider(const QString& name);

/// A read that a provider answers to a session without its read right: one that the screens
/// make whatever the user may query (the selected company, the list of a program's saved
/// definitions, the user's own notes). The client's statement must be this one, blanks and case
/// aside; the server then runs its own copy, so that only the parameters' values come from the
/// client.
struct FreeRead
{
    QString statement;
    QString userParam; // a parameter that must name the session's user; empty: none
};

/// What a provider answers, without its read right, to a read that is no free read.
enum class WithoutRight
{
    Refuse,
    // The columns of the provider's table and no rows, to a statement that asks for none: one
    // whose last condition is the never-true "1=0", as the screens open their main dataset
    // before (or instead of) a query. Any other statement is refused.
    EmptyOpen,
    // The columns and no rows, to every read: the provider's rows follow the row of another
    // dataset that the session could only have added itself (the grades of a level).
    Empty,
};

/// How the reads of a provider follow the session's rights in its program: the right they need,
/// and what the provider answers without it (ProviderDef names the statements it runs).
struct ReadRule
{
    ReadRight right = ReadRight::Query;
    WithoutRight withoutRight = WithoutRight::Refuse;
    QList<FreeRead> freeReads;
};

/// The read rule of a provider of providers(); a provider without one of its own needs the query
/// right and answers nothing without it.
const ReadRule& readRule(const ProviderDef& p);

/// The statement that a read of provider `p` runs for a session of `user` with `rights`: the
/// provider's fixed statement, else the client's text, else the provider's default; or, when the
/// rights do not allow the provider's reads, the server's own copy of a free read, of the empty
/// answer the provider gives (ReadRule), or of the columns of a table asked for with
/// "SELECT * FROM table WHERE 1=0". Raises EInvalidOperation with the refusal (readRefusal) for
/// any other read, and EDatabaseError when there is no statement at all.
///
///     readStatement(*findProvider("DtsPBeNives"), noQuery, "CONSULTA",
///                   "SELECT * FROM BE_NIVES WHERE COD_EMPR = 1 AND 1=0", {})
///         == "SELECT * FROM BE_NIVES WHERE 1=0"
QString readStatement(const ProviderDef& p, const Rights& rights, const QString& user,
                      const QString& commandText, const transport::ParamList& params);

} // namespace orv::appserver
