/*
 * Checks how a command line text is split into program and arguments by the Windows quoting rules,
 * and how programs are started without a shell. A table covers the splitting; the other tests
 * start the real touch program and look for the file it creates. A detached start does not wait
 * for the program to finish, so those tests poll for the file instead of checking at once.
 */
#include "platform/Process.h"
#include "support/CaseName.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using orv::platform::CommandLine;
using orv::platform::Process;

namespace {

struct SplitCase
{
    const char* text;
    CommandLine expected;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << "[" << c.text << "]";
}

class SplitCommandLine : public ::testing::TestWithParam<SplitCase>
{};

TEST_P(SplitCommandLine, FollowsTheWindowsQuotingRules)
{
    const CommandLine got = Process::splitCommandLine(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(got.program, GetParam().expected.program) << GetParam().text;
    EXPECT_EQ(got.arguments, GetParam().expected.arguments) << GetParam().text;
}

// Backslashes before a quote count in pairs. In a\\"b c" the pair gives one backslash and the
// quote opens a section that keeps its blank: a\b c. In a\\\"b the pair gives one backslash and
// the third makes the quote literal: a\"b. Inside quotes, a doubled quote gives one quote, and an
// unclosed section runs to the end of the text. Blank text gives an empty program and no
// arguments.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitCommandLine,
    ::testing::Values(SplitCase{"", {}}, SplitCase{"   ", {}},
                      SplitCase{"notepad", {"notepad", {}}},
                      SplitCase{"  calc.exe  a   b ", {"calc.exe", {"a", "b"}}},
                      SplitCase{
                          R"("c:\Program Files\Office\winword.exe" "c:\Orvane\carta 1.doc")",
                          {R"(c:\Program Files\Office\winword.exe)", {R"(c:\Orvane\carta 1.doc)"}}},
                      // Backslashes are literal unless they come before a quote.
                      SplitCase{R"(prog c:\dir\ a\\b)", {"prog", {R"(c:\dir\)", R"(a\\b)"}}},
                      SplitCase{R"(prog a\"b)", {"prog", {R"(a"b)"}}},
                      SplitCase{R"(prog a\\"b c")", {"prog", {R"(a\b c)"}}},
                      SplitCase{R"(prog a\\\"b)", {"prog", {R"(a\"b)"}}},
                      SplitCase{R"(prog "dijo ""hola""")", {"prog", {R"(dijo "hola")"}}},
                      SplitCase{R"(prog "" x)", {"prog", {"", "x"}}}, // an empty argument is kept
                      SplitCase{R"(prog "sin cerrar)", {"prog", {"sin cerrar"}}},
                      SplitCase{"prog\tuno\tdos", {"prog", {"uno", "dos"}}},
                      SplitCase{R"(prog a"b c"d)", {"prog", {"ab cd"}}},
                      // The program name keeps its backslashes even before a quote.
                      SplitCase{R"("c:\dir\"x y)", {R"(c:\dir\x)", {"y"}}}),
    [](const auto& info) { return orv::testsupport::caseName(info.index, info.param.text); });

// Looks every 20 ms for up to 20 seconds and returns false if the file has not appeared by then.
bool waitForFile(const QString& path)
{
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QThread::msleep(20);
    // Asked once more because the file may have appeared just as the deadline passed.
    return QFile::exists(path);
}

TEST(Process, PassesArgumentsVerbatimWithoutAShell)
{
    QTemporaryDir dir;
    // Shell syntax in an argument reaches the program as text: the file gets that very name
    // and no second command runs.
    const QString name = QStringLiteral("a b; touch pwned $(id) `x`");
    // Starts at zero so that a positive value afterwards shows the call filled it in.
    qint64 pid = 0;
    QString error;
    // The name is relative, so the file lands in the working folder passed as the third argument.
    ASSERT_TRUE(Process::startDetached("touch", {name}, dir.path(), &error, &pid))
        << error.toStdString();
    EXPECT_GT(pid, 0);
    ASSERT_TRUE(waitForFile(dir.filePath(name)));
    // The listing must hold that one file: a shell would have split the name and created others,
    // such as "pwned".
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({name}));
}

TEST(Process, StartsACommandLineText)
{
    QTemporaryDir dir;
    // The blank in the name makes the quotes in the command line necessary; without them touch
    // would get two arguments.
    const QString target = dir.filePath("con espacio.txt");
    QString error;
    ASSERT_TRUE(Process::startCommandLine(QStringLiteral("touch \"%1\"").arg(target), &error))
        << error.toStdString();
    EXPECT_TRUE(waitForFile(target));
}

TEST(Process, ReportsAProgramThatCannotStart)
{
    QString error;
    EXPECT_FALSE(Process::startDetached("/no/existe/programa", {}, {}, &error));
    EXPECT_TRUE(error.contains("/no/existe/programa")) << error.toStdString();
    // Blank text splits into an empty program, so there is nothing to start and the call reports
    // failure.
    EXPECT_FALSE(Process::startCommandLine("   ", &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
