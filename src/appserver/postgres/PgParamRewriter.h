#pragma once

#include <QString>
#include <QStringList>

namespace orv::appserver {

/// A command text with its `:NAME` parameters replaced by PostgreSQL's positional `$n`.
struct PgStatement
{
    QString text;
    QStringList names; // names[n - 1] is the parameter bound to $n (a name used twice keeps one n)
};

/// Rewrites `:NAME` parameters (a letter or underscore, then letters, digits or underscores) to
/// `$1`, `$2`, ... Text inside quoted literals ('...', E'...', $tag$...$tag$), quoted identifiers
/// ("..."), comments (-- and nested /* */) and the `::` cast operator is left untouched. Names
/// match without regard to case; the first spelling is kept.
///
///     rewriteNamedParams("SELECT * FROM BE_NIVES WHERE COD_EMPR = :PSM_COD_EMPR AND X = ':Y'")
///     // text: "... COD_EMPR = $1 AND X = ':Y'", names: {"PSM_COD_EMPR"}
PgStatement rewriteNamedParams(const QString& sql);

/// The first keyword of a statement in upper case, after blanks, comments and opening
/// parentheses ("" when there is none).
QString leadingKeyword(const QString& sql);

/// The text without trailing blanks and semicolons (a client text often ends in ";").
QString withoutTrailingSemicolons(const QString& sql);

} // namespace orv::appserver
