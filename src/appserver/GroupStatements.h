#pragma once

#include "appserver/SqlBackend.h"
#include "appserver/StatementText.h"
#include "transport/DataPacket.h"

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
    /// SELECT of the same rows, the table's columns in their order, ordered by its key (what a
    /// preview shows as the rows before the change).
    QString selectStatement;
    /// SELECT COUNT(*) of the rows the condition names in every company, the user's or not
    /// (empty for a table without companies): a preview tells how many it leaves out.
    QString unrestrictedCountStatement;
    /// The table's columns in their order, as a preview's reads name them (empty for a table
    /// the schema does not know).
    QStringList columns;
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

/// The most rows a preview answers; the counts are always whole.
inline constexpr int kPreviewRowLimit = 1000;

/// The answer of a preview (the second argument of VistaPreviaSQL): kind ("E" update, "D"
/// delete), the number of rows the statement changes, the number it leaves out because they
/// are of companies the user is not linked to, the columns' names, the rows (at most
/// kPreviewRowLimit, in key order; each a pair [before, after] of the columns' values, after
/// empty for a delete) and whether a reason is required for the run.
/// `changed` is the number of rows the statement changed, `before` the rows it names as they
/// were (in key order, at most the limit), `after` the same rows once it ran (any order); they
/// are paired by the table's key, which no group update changes.
QVariantList previewAnswer(const GroupStatement& g, qint64 changed,
                           const transport::DataPacket& before, const transport::DataPacket& after,
                           qint64 skipped, bool reasonRequired);

/// The rows of g's table whose keys are those of the rows of `rows` (whose columns are g's
/// columns), read by the server's own statements, a hundred keys at a time.
transport::DataPacket rowsByKey(SqlConnection& c, const GroupStatement& g,
                                const transport::DataPacket& rows);

} // namespace orv::appserver
