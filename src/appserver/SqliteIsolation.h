#pragma once

#include "appserver/Schema.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orv::appserver {

/// Company and note isolation on SQLite. Each connection shadows every company table with a
/// temporary view of the same name that shows only the rows whose `COD_EMPR` the function
/// `orv_visible_company` accepts (in a client's statement: the session's companies; in the
/// server's own: every row), and guards the table itself with temporary triggers: an update or
/// delete skips the rows of other companies, an insert or an update that would leave a row in
/// another company is refused. The notes are shadowed the same way: the view of `GN_NOTAS`
/// shows the notes the function `orv_visible_note` lets the session's user read, and those of
/// a note's files and mail details only the rows whose note that view shows (no client's text
/// writes them: the authorizer refuses it). A client's text reaches the rows only through the
/// views: its authorizer refuses a direct read of a company table, and a text that names a schema
/// ("main.", "temp.") is refused before it is prepared, since that is the only way to name the
/// table behind its view.
///
///     for (const QString& s : sqliteIsolationStatements(*findTable("BE_NIVES")))
///         exec(s);
QStringList sqliteIsolationStatements(const TableDef& table);

/// The tables a connection shadows: the company tables and the notes store's.
QList<const TableDef*> sqliteShadowedTables();

/// Names of the SQL functions the views and triggers call.

/// The audit log's isolation on SQLite: a temporary view of the same name that shows a client's
/// statement the entries only when its session is an auditor's, and then only those of the
/// session's companies and those tied to no company (`COD_EMPR` null); the server's own
/// statements see every entry. No client text writes the log (the authorizer refuses it).
QStringList sqliteAuditLogIsolationStatements();

inline constexpr const char* kVisibleCompanyFunction = "orv_visible_company";
/// (USU_NOTA, TIP_ALER, USU_ALTE): whether the session's user may read that note: his own, a
/// generic one ("G") or one whose alternate user he is; nobody's session reads none, the
/// server's own statements every one.
inline constexpr const char* kVisibleNoteFunction = "orv_visible_note";

/// Names of the SQL functions that tell the views and triggers whose session a statement runs
/// for: in a client's text the session user's code (NULL for nobody's session) and 1 or 0 for
/// whether he is an auditor; in the server's own statements, which are not limited, both NULL.
inline constexpr const char* kSessionUserFunction = "orv_session_user";
inline constexpr const char* kSessionAuditorFunction = "orv_session_auditor";

/// Message of the triggers when a row would land in a company the session may not use.
QString otherCompanyMessage();

/// The schema a statement names as the qualifier of a table or column ("main" in
/// "main.BE_NIVES", also quoted or bracketed), or empty when it names none. Strings and
/// comments are skipped.
QString schemaQualifier(const QString& sql);

/// A writing statement with its target table qualified by "main." (so that it writes the table
/// and not the view that shadows it), and that table's name; the text unchanged and an empty
/// name when it does not start with INSERT, REPLACE, UPDATE or DELETE and a table name.
struct QualifiedWrite
{
    QString sql;
    QString table;
};
QualifiedWrite qualifyWriteTarget(const QString& sql);

/// An UPDATE or DELETE of a company table whose condition is judged only on rows of a company
/// the session may use: `WHERE c` becomes `WHERE COD_EMPR IN (companies) AND CASE WHEN
/// orv_visible_company(COD_EMPR) THEN (c) ELSE 0 END` (no WHERE: the two tests alone). SQLite
/// evaluates the terms of a WHERE, and the new values of the rows it selects, in an order of
/// its choosing, before the table's triggers: a condition or value that fails on some data
/// would otherwise be tried on another company's rows and tell by its error what they hold. A
/// CASE is the one order it keeps; the IN term, which holds nothing of the client's, lets the
/// index on COD_EMPR pick the rows. Other statements come back unchanged.
QString guardWriteRows(const QString& sql, const QList<int>& companies);

} // namespace orv::appserver
