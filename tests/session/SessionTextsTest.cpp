/*
 * Checks how the texts handed over at load become fields of the session record, from the small
 * parsers up to the full load. The first tests exercise the parsers on their own: the startup
 * filter, the version text and the integer conversion. The LoadTexts fixture then runs
 * storeLoadTexts, which uses the filter and version rules, against a temporary root directory, so
 * the settings file is present just when a test writes it. The last test checks that clearing the
 * record empties it again.
 */
#include "session/SessionTexts.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orv::session;

namespace {

struct FilterCase
{
    // Becomes the test's name suffix, so it may hold just letters, digits and underscores.
    const char* name;
    QString text;
    QStringList tokens;
    // The clause expected to be kept, empty when no token qualifies.
    QString filter;
};

// Makes GoogleTest show the case name instead of a dump of the structure's bytes.
void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartupFilter : public ::testing::TestWithParam<FilterCase>
{};

// Checks the tokens and the kept clause separately, so a failure tells whether the splitting or
// the choice went wrong.
TEST_P(StartupFilter, TokensAndKeptClause)
{
    const FilterCase& c = GetParam();
    EXPECT_EQ(tokenizeStartupText(c.text), c.tokens);
    EXPECT_EQ(parseStartupFilter(c.text), c.filter);
}

// Shared with the LoadTexts test below, which expects the same clause from a full load.
const QString kQuoted = QStringLiteral("-x \"AND COD_NIVE = 3\" -y");

// Blanks and tabs separate tokens unless quoted, and the last token starting with AND, in capitals
// or not, is kept whole.
INSTANTIATE_TEST_SUITE_P(
    Text7, StartupFilter,
    ::testing::Values(
        // Unquoted blanks split the clause: only the last bare "AND" survives.
        FilterCase{"Unquoted", "AND A=1 AND B=2", {"AND", "A=1", "AND", "B=2"}, "AND"},
        FilterCase{
            "QuotedBetweenSwitches", kQuoted, {"-x", "AND COD_NIVE = 3", "-y"}, "AND COD_NIVE = 3"},
        FilterCase{"QuotedFirst", "\"and x = 1\"", {"and x = 1"}, "and x = 1"},
        FilterCase{
            "LastAndWins", "\"AND A=1\" \"AND B=2\" -z", {"AND A=1", "AND B=2", "-z"}, "AND B=2"},
        FilterCase{"NoAnd", "-x -y", {"-x", "-y"}, ""},
        // An unterminated quote runs to the end of the text.
        FilterCase{"Unterminated", "-x \"AND C = 4", {"-x", "AND C = 4"}, "AND C = 4"},
        // Empty quotes give an empty token and the loop still ends.
        FilterCase{"EmptyQuotes", "\"\" -y", {"", "-y"}, ""},
        FilterCase{"Tabs", "-x\t\"AND D = 5\"", {"-x", "AND D = 5"}, "AND D = 5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartupFilterBlank, BlankTextIsKeptUnparsed)
{
    // Three blanks come back as three blanks: blank text is neither trimmed nor tokenized.
    EXPECT_EQ(parseStartupFilter("   "), "   ");
    EXPECT_EQ(parseStartupFilter(""), "");
}

TEST(VersionText, SplitsAtTheFirstSemicolon)
{
    // Each case is a pair of pairs: the first holds the input with an unused empty second half,
    // the second holds the expected version and date. "a;b;c" gives "a" and "b;c", since later
    // semicolons stay in the date.
    const std::pair<QString, QString> cases[][2] = {
        {{"14.0.1;01/02/2015 10:00:00", ""}, {"14.0.1", "01/02/2015 10:00:00"}},
        {{"a;b;c", ""}, {"a", "b;c"}},
        {{"14.0.1", ""}, {"14.0.1", ""}},
        {{";x", ""}, {"", "x"}},
        {{"", ""}, {"", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitVersionText(c[0].first), c[1]) << c[0].first.toStdString();
}

// Leading blanks, a sign and a $ prefix for hexadecimal are accepted ($1F is 31); a trailing blank
// is not.
TEST(StrToInt, ConvertsLikeTheToolkit)
{
    EXPECT_EQ(strToInt("600"), 600);
    EXPECT_EQ(strToInt("  -12"), -12);
    EXPECT_EQ(strToInt("+7"), 7);
    EXPECT_EQ(strToInt("$1F"), 31);
    EXPECT_EQ(strToInt("-2147483648"), -2147483648LL);
    // 2147483648 is one above the largest 32-bit integer. The last text has full-width digits,
    // which must not pass as ASCII ones.
    for (const char* bad : {"", " ", "12 ", "1.5", "abc", "-", "2147483648", "１２"}) {
        try {
            strToInt(QString::fromUtf8(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const orv::EConvertError& e) {
            // The message quotes the rejected text unchanged, blanks included.
            EXPECT_EQ(
                e.message(),
                QStringLiteral("'%1' no es un número entero válido").arg(QString::fromUtf8(bad)));
        }
    }
}

// The load keeps the texts in their fields, parses text 7 only when it is not blank and
// fixes the identity; the token comes from the settings file when it is there.
class LoadTexts : public ::testing::Test
{
protected:
    // Points the root at an empty directory, so the settings of the machine running the tests
    // cannot affect the result.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qputenv("ORVANE_ROOT", root.path().toUtf8());
    }
    void TearDown() override { qunsetenv("ORVANE_ROOT"); }
    // Each call replaces the previous file, because opening with WriteOnly truncates it. The file
    // is closed on return, so its content is on disk before the code under test reads it.
    void writeSettings(const QByteArray& content)
    {
        ASSERT_TRUE(QDir(root.path()).mkpath("Version"));
        QFile f(root.filePath("Version/textos.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QTemporaryDir root;
};

TEST_F(LoadTexts, StoresEveryText)
{
    TParamSesion s;
    storeLoadTexts(s, {"EMBEDDED", "opaque", "/tmp/db.sqlite", "ADMIN", "secret", "1C", kQuoted,
                       "14.0.1;01/02/2015 10:00:00"});
    EXPECT_EQ(s.gStProtocolo, "EMBEDDED");
    EXPECT_EQ(s.gStDatoSesion, "opaque");
    EXPECT_EQ(s.gStServidor, "/tmp/db.sqlite");
    EXPECT_EQ(s.gStCodUsua, "ADMIN");
    EXPECT_EQ(s.gStClave, "secret");
    EXPECT_EQ(s.gStPermisos, "1C");
    EXPECT_EQ(s.gStFiltroInicial, "AND COD_NIVE = 3");
    EXPECT_EQ(s.gStVersionCliente, "14.0.1");
    EXPECT_EQ(s.gStFechaCliente, "01/02/2015 10:00:00");
    EXPECT_EQ(s.identity.serverClassId, "{EA049BEA-E7C7-4D77-BE10-0CF0B04C030B}");
    EXPECT_EQ(s.identity.serverProgId, "QBeNives.QBeNivesDmr");
    EXPECT_EQ(s.identity.bridgeClassId, "{608D8653-DA61-43FE-98A4-C28273CA04FC}");
    EXPECT_EQ(s.identity.bridgeProgId, "QBeNivesBD.QBeNives");
    EXPECT_EQ(s.identity.publicKeyToken, "B77A5C561934E089");

    // Loads over the same record: a blank filter is kept as it is, and a version without a
    // semicolon empties the date left by the first load.
    storeLoadTexts(s, {"DCOM", "", "srv", "U", "", "", "  ", "x"});
    EXPECT_EQ(s.gStFiltroInicial, "  ");
    EXPECT_EQ(s.gStVersionCliente, "x");
    EXPECT_EQ(s.gStFechaCliente, "");
}

TEST_F(LoadTexts, PublicKeyTokenIsASetting)
{
    // Section and key are found whatever their letter case, and the blanks around key and value
    // are dropped. An empty value, written next, falls back to the built-in token.
    writeSettings("[Colores]\r\nA=1\r\n[servidor]\r\n publickeytoken = 0123456789ABCDEF \r\n");
    EXPECT_EQ(bridgePublicKeyToken(), "0123456789ABCDEF");
    writeSettings("[Servidor]\r\nPublicKeyToken=\r\n");
    EXPECT_EQ(bridgePublicKeyToken(), "B77A5C561934E089");
}

TEST(SessionRecord, ClearForgetsThePassword)
{
    TParamSesion s;
    s.gStClave = "secret";
    s.gStCodUsua = "ADMIN";
    s.gSmCodEmpr = 3;
    s.clear();
    EXPECT_TRUE(s.gStClave.isEmpty());
    EXPECT_TRUE(s.gStCodUsua.isEmpty());
    EXPECT_EQ(s.gSmCodEmpr, 0);
    // -1 marks that no permission text has been parsed, as in a new record.
    EXPECT_EQ(s.userTypePosition, -1);
}

} // namespace
