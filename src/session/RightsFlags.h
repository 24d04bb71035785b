#pragma once

#include <QString>

#include <array>

namespace orv::session {

/// The nine rights of the permission text, in their order in the text.
enum class Right : int
{
    Edit = 0,
    Insert,
    Delete,
    Query,
    Print, // print and export
    GroupUpdateRecordLog,
    GroupUpdateGeneralLog,
    GroupDeleteRecordLog,
    GroupDeleteGeneralLog,
};
inline constexpr int kRightCount = 9;

/// The user's effective rights: nine one-character flags, "S" granted or "N" refused.
/// When `applied` is false (a type "C" text with fewer than nine flags) nothing is restricted:
/// the screen keeps every control as designed, and every flag reads "S".
///
///     RightsFlags r = rightsFromPermissionText("12C" "SSNSSSSSS", 2, 'C');
///     if (r.refused(Right::Delete)) ... // remove the Delete button
struct RightsFlags
{
    bool applied = false;
    std::array<QChar, kRightCount> flags{'S', 'S', 'S', 'S', 'S', 'S', 'S', 'S', 'S'};

    /// The flag as a one-character text ("S", "N", or what the server wrote).
    QString flag(Right r) const { return QString(flags[size_t(r)]); }
    /// The flag is exactly "S" (rights 6 to 9 are shown only then).
    bool granted(Right r) const { return flags[size_t(r)] == QLatin1Char('S'); }
    /// The flag is exactly "N" (rights 1 to 5 take controls away only then).
    bool refused(Right r) const { return flags[size_t(r)] == QLatin1Char('N'); }
    void set(Right r, QChar c) { flags[size_t(r)] = c; }

    friend bool operator==(const RightsFlags&, const RightsFlags&) = default;
};

} // namespace orv::session
