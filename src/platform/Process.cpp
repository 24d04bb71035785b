/*
 * Splits a command-line text into a program and its arguments, and starts programs detached from
 * this one. The splitter is one left-to-right scan with a single index: it skips leading blanks
 * and line breaks, reads the program under its own quoting rule, then reads arguments until the
 * text ends. startCommandLine() passes that result to startDetached(), which reports failure
 * through its return value and an optional message.
 */
#include "platform/Process.h"

#include <QProcess>

namespace orv::platform {

CommandLine Process::splitCommandLine(const QString& text)
{
    CommandLine result;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (i < n && (isBlank(text.at(i)) || text.at(i) == QLatin1Char('\n') ||
                     text.at(i) == QLatin1Char('\r')))
        ++i;
    if (i >= n)
        return result;

    // The program: quotes only group, backslashes are part of the path.
    bool quoted = false;
    while (i < n && (quoted || !isBlank(text.at(i)))) {
        const QChar c = text.at(i++);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else
            result.program += c;
    }

    while (true) {
        while (i < n && isBlank(text.at(i)))
            ++i;
        if (i >= n)
            break;
        QString arg;
        quoted = false;
        while (i < n && (quoted || !isBlank(text.at(i)))) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\\')) {
                qsizetype slashes = 0;
                while (i < n && text.at(i) == QLatin1Char('\\')) {
                    ++slashes;
                    ++i;
                }
                if (i < n && text.at(i) == QLatin1Char('"')) {
                    // The run of backslashes is halved only when a quote follows it. a\\"b c" has
                    // two, so one is kept and the quote opens a group, giving a\b c; a\\\"b has
                    // three, so one is kept and the quote becomes text, giving a\"b.
                    arg += QString(slashes / 2, QLatin1Char('\\'));
                    if (slashes % 2 == 1) {
                        arg += QLatin1Char('"');
                        ++i;
                    }
                    // An even count leaves the quote to toggle quoting below.
                } else {
                    arg += QString(slashes, QLatin1Char('\\'));
                }
                continue;
            }
            if (c == QLatin1Char('"')) {
                if (quoted && i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    arg += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        // Appended even when empty, so "" in the text reaches the program as an empty argument.
        result.arguments.append(arg);
    }
    return result;
}

bool Process::startDetached(const QString& program, const QStringList& arguments,
                            const QString& workingDirectory, QString* error, qint64* pid)
{
    if (program.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("No se indicó el programa a ejecutar");
        return false;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    // The child reads end of file at once instead of sharing this process's standard input.
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached(pid))
        return true;
    if (error)
        *error =
            QStringLiteral("No se pudo ejecutar \"%1\": %2").arg(program, process.errorString());
    return false;
}

bool Process::startCommandLine(const QString& commandLine, QString* error)
{
    const CommandLine cl = splitCommandLine(commandLine);
    // The empty folder leaves the child in the current working directory. A blank text gives an
    // empty program, which startDetached() refuses.
    return startDetached(cl.program, cl.arguments, {}, error);
}

} // namespace orv::platform
