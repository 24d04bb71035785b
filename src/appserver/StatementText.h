#pragma once

#include <QString>

namespace orv::appserver {

/// What a statement does, from its first keyword.
enum class StatementKind
{
    Empty,
    Select,
    Insert,
    Update,
    Delete,
    Other
};

/// The kind of a statement: its first word after blanks, comments and opening parentheses
/// ("WITH" counts as a query; a WITH that writes is refused by the read-only execution).
StatementKind classifyStatement(const QString& sql);

/// The table a writing statement targets: the name after INSERT INTO, UPDATE or DELETE
/// [FROM]; empty when it cannot be read.
QString targetTable(const QString& sql);

/// The group statement of the master form as the engines accept it: "DELETE <table> WHERE"
/// (the suite's form without FROM) becomes "DELETE FROM <table> WHERE"; anything else is kept.
QString withDeleteFrom(const QString& sql);

} // namespace orv::appserver
