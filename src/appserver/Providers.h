#pragma once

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

/// Every provider of the server.
const QList<ProviderDef>& providers();

/// The provider of that name (case-insensitive), or nullptr.
const ProviderDef* findProvider(const QString& name);

} // namespace orv::appserver
