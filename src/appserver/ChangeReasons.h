#pragma once

#include "appserver/SqlBackend.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace orv::appserver {

class RemoteFunctionRegistry;

/// The reason a user gives for a delete, a group update or delete, or a revert, and the
/// companies that require one. A company's requirement is kept in the server's own table
/// orv_company_rule (never readable by a client's statement); the server checks it on every
/// such change, whatever the client asked or skipped.
///
///     requireReason(c, {row company}, delta.reason); // throws when the company requires one
///     ChangeRecorder rec(...); rec.setReason(delta.reason);

/// The longest reason kept; a longer one is cut (the change log's column holds 255).
inline constexpr int kReasonLength = 255;

/// The reason as it is kept: trimmed and cut to kReasonLength.
QString normalizedReason(const QString& reason);

/// The companies among `companies` that require a reason for their changes, ascending.
QList<int> companiesRequiringReason(SqlConnection& c, const QList<QVariant>& companies);

/// True when company `company` requires a reason.
bool reasonRequired(SqlConnection& c, int company);

/// The refusal of a change without a reason in a company that requires one.
QString reasonRefusal(int company);

/// Raises orv::EInvalidOperation with reasonRefusal() when `reason` is blank and one of
/// `companies` requires a reason.
void requireReason(SqlConnection& c, const QList<QVariant>& companies, const QString& reason);

/// Sets or clears a company's requirement (administration and the demo data; the server's
/// own statement).
void setReasonRequired(SqlConnection& c, int company, bool required);

/// The pattern of a "contains" search of a reason for LIKE with ESCAPE '\': the trimmed text
/// with its %, _ and \ escaped, between two %. The search upper-cases both sides with the
/// database's own UPPER, so that they compare alike.
QString reasonContainsPattern(const QString& text);

/// The remote functions of reasons:
///  - "MotivoObligatorio": ([company]) -> (true when the company, by default the session's,
///    requires a reason); a company the session is not linked to is refused;
///  - "BuscarMotivo": (table, text) -> (the keys of the rows of that table, in the session's
///    companies, whose logged changes carry a reason containing the text, case-insensitive;
///    each key an array of the key columns' values in table order).
void addReasonFunctions(RemoteFunctionRegistry& registry);

} // namespace orv::appserver
