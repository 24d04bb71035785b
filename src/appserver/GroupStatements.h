#pragma once

#include "appserver/StatementText.h"

#include <QString>
#include <QVariantList>

namespace orv::appserver {

/// A group delete or group update of the master form, as the server runs it: the statement
/// narrowed to the companies the session's user is linked to, the count of the records it
/// will change, and its general entry of the audit log. Both are built before anything runs.
///
///     GroupStatement g = planGroupStatement("DELETE FROM BE_NIVES WHERE COD_NIVE = 3", {});
///     // g.statement: "DELETE FROM BE_NIVES WHERE (COD_NIVE = 3) AND COD_EMPR IN (...)"
struct GroupStatement
{
    StatementKind kind = StatementKind::Empty;
    QString table;
    /// The statement to execute (parameters PST_COD_USUA, PDT_ACT_HORA, PST_ACT_ESTA of the
    /// update and kUserParam of the company restriction).
    QString statement;
    /// SELECT COUNT(*) of the same rows.
    QString countStatement;
    /// SELECT DISTINCT COD_EMPR of the same rows (empty for a table without companies).
    QString companiesStatement;
    /// SELECT of every column of the same rows, in the table's column order (empty for a table
    /// the schema does not define).
    QString rowsStatement;
    /// The columns an update sets, upper-cased, in the statement's order.
    QStringList assigned;
    /// The general entry: kind "D" or "E", table and text.
    QString logKind, logTable, logText;
};

/// The parameter that carries the session's user into the company restriction.
inline constexpr char16_t kUserParam[] = u"PST_ORV_USUA_GRUPO";

/// The condition part of a writing statement: the text after its WHERE at the outer level
/// (outside string constants, quoted names and parentheses); `head` receives what stands
/// before. Empty condition (and the whole text as head) when it has none. Raises
/// orv::EInvalidOperation when the text holds more than one statement.
QString splitCondition(const QString& sql, QString& head);

/// The columns the SET list of an UPDATE assigns (the text before each top-level "=", without
/// a qualifier or quotes), upper-cased; empty when `head` has no SET.
QStringList assignedColumns(const QString& head);

/// The text with its comments ("--" to the end of the line, "/* */") turned into blanks;
/// string constants and quoted names keep theirs.
QString withoutComments(const QString& sql);

/// The columns a client's INSERT names, upper-cased; "*" when it names none (every column).
/// Empty for any other text.
QStringList insertedColumns(const QString& sql);

/// Plans a group statement. `entry` is the general entry the client proposes (kind, table,
/// text; may be empty): its kind and table must be the statement's, its text is kept as the
/// entry's description; without one the statement itself is logged. Raises
/// orv::EInvalidOperation for anything but a single DELETE or UPDATE, an update that sets a
/// key column of its table, or an entry that does not describe the statement.
GroupStatement planGroupStatement(const QString& sql, const QVariantList& entry);

} // namespace orv::appserver
