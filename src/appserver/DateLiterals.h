#pragma once

#include <QString>

namespace orv::appserver {

/// Rewrites the quoted literals of a statement that are dates typed in the session's date
/// format ('01/02/2020' with "dd/mm/yyyy", optionally followed by a time "10:30[:15]") into ISO
/// text ('2020-02-01', '2020-02-01 10:30:15'), so that they compare correctly with the stored
/// dates on every engine. Only a literal that matches the format exactly and names a real date
/// is rewritten; anything else (other texts, identifiers in double quotes, comments) is left as
/// it is. Format letters: d/dd day, m/mm month (M too), yy/yyyy year; other characters are
/// literal separators.
///
///     normalizeDateLiterals("WHERE F >= '01/02/2020'", "dd/mm/yyyy") == "WHERE F >= '2020-02-01'"
QString normalizeDateLiterals(const QString& sql, const QString& dateFormat);

} // namespace orv::appserver
