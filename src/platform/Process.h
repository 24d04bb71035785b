#pragma once

#include <QString>
#include <QStringList>

namespace orv::platform {

/// A program and its arguments, as split from a command-line text.
struct CommandLine
{
    QString program;
    QStringList arguments;
    bool operator==(const CommandLine&) const = default;
};

/// Starting other programs, always without a shell: the arguments reach the program exactly as
/// given, so no text (a record's value, a file name) can turn into a second command.
class Process final
{
public:
    /// Splits a command-line text by the Windows rules that the suite's settings are written
    /// in: blanks separate arguments; double quotes group blanks ("c:\Program Files\x.exe");
    /// a backslash is literal except before a quote (2n backslashes + '"' give n backslashes and
    /// toggle quoting, 2n+1 give n backslashes and a literal '"'); "" inside quotes is a quote.
    /// The program name (first token) takes quotes only as grouping, backslashes stay as they are.
    static CommandLine splitCommandLine(const QString& text);

    /// Starts the program detached with the arguments (no shell). The program is looked up in
    /// PATH when it has no '/'. On failure returns false and, when given, fills *error with a
    /// Spanish message naming the program.
    static bool startDetached(const QString& program, const QStringList& arguments,
                              const QString& workingDirectory = {}, QString* error = nullptr,
                              qint64* pid = nullptr);
    /// splitCommandLine() then startDetached().
    static bool startCommandLine(const QString& commandLine, QString* error = nullptr);
};

} // namespace orv::platform
