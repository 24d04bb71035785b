// The pure rules of the spreadsheet export: column letters, date pattern translation, the
// number format of each kind of column and the escape of texts that look like the file
// format's character codes.

#include "export/ExcelFormats.h"
#include "data/ClientDataSet.h"

#include <gtest/gtest.h>

namespace {

using namespace orv::exporting;
using orv::transport::FieldType;

// Checks the spreadsheet export's formatting rules by calling them directly, without writing a
// workbook. Most rules are driven by a table: a case struct holds the input and the expected text,
// an empty parameterised fixture hands it to a test body, and that body makes one call and
// compares. Each case also carries the text that becomes its test name, and a PrintTo overload
// next to the struct makes failures readable. Rules that depend on a limit or on a single setting
// are checked by plain tests between the tables.
struct LetterCase
{
    int column;
    // Doubles as the test's name, so it must stay unique and purely alphanumeric for googletest.
    const char* letters;
};

// Found by argument-dependent lookup. Without it googletest would print the struct's raw bytes,
// which for a pointer member say nothing about the case.
void PrintTo(const LetterCase& c, std::ostream* os)
{
    *os << c.column;
}

class ColumnLetters : public ::testing::TestWithParam<LetterCase>
{};

TEST_P(ColumnLetters, AreBase26WithAEqualToOne)
{
    // The limit equals the widest column in the table, so no case here can raise the column error.
    EXPECT_EQ(columnLetters(GetParam().column, 16384).toStdString(), GetParam().letters);
}

// The cases sit where a letter rolls over or is added: 26 is Z and 27 is AA, 702 is ZZ and 703 is
// AAA. For XFD, 24*676 + 6*26 + 4 = 16384. There is no zero digit, which plain base 26 would have.
INSTANTIATE_TEST_SUITE_P(Table, ColumnLetters,
                         ::testing::Values(LetterCase{1, "A"}, LetterCase{26, "Z"},
                                           LetterCase{27, "AA"}, LetterCase{52, "AZ"},
                                           LetterCase{53, "BA"}, LetterCase{702, "ZZ"},
                                           LetterCase{703, "AAA"}, LetterCase{16384, "XFD"}),
                         [](const auto& info) { return std::string(info.param.letters); });

TEST(ColumnLettersLimit, AColumnPastTheFormatsLastRaisesEMaxColumnsReached)
{
    try {
        // One past the limit of 256. A try block is used because the message is checked as well as
        // the type, and it must quote the limit, not the requested 257.
        columnLetters(257, restrictionsForVersion(11).MaxNumCols);
        FAIL() << "no error";
    } catch (const EMaxColumnsReached& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("El número máximo de columnas (256) ha sido alcanzado."));
    }
    EXPECT_EQ(columnLetters(256, 256), QStringLiteral("IV"));
    EXPECT_THROW(columnLetters(16385, restrictionsForVersion(99).MaxNumCols), EMaxColumnsReached);
}

TEST(Restrictions, FollowTheFileFormatOfTheVersion)
{
    EXPECT_EQ(restrictionsForVersion(11).MaxNumRows, 65536);
    // The text limit does not grow with the version: 9 allows 99999 characters while 10 allows
    // only 910, so the limits cannot be derived by comparing version numbers.
    EXPECT_EQ(restrictionsForVersion(9).MaxStringLength, 99999);
    EXPECT_EQ(restrictionsForVersion(10).MaxStringLength, 910);
    EXPECT_EQ(restrictionsForVersion(12).MaxNumRows, 1048576);
    EXPECT_EQ(restrictionsForVersion(99).MaxNumCols, 16384);
}

struct PatternCase
{
    const char* name;
    const char* pattern;
    // The character that separates date parts in the pattern. The result has a slash in its place,
    // as "DD-MM-YY" with '-' becoming "dd/mm/yy" shows.
    char dateSep;
    const char* expected;
};

void PrintTo(const PatternCase& c, std::ostream* os)
{
    *os << c.pattern;
}

class DatePatterns : public ::testing::TestWithParam<PatternCase>
{};

TEST_P(DatePatterns, BecomeTheWorkbooksCodes)
{
    ExportFormatSettings s;
    // Only the date separator changes from case to case; the other settings keep their defaults.
    s.dateSeparator = QChar::fromLatin1(GetParam().dateSep);
    EXPECT_EQ(translateDateTimePattern(QString::fromLatin1(GetParam().pattern), s).toStdString(),
              GetParam().expected);
}

// Minutes arrive as n and leave as m, so in "dd/mm/yyyy hh:nn:ss" the month's mm stays and nn
// becomes a second mm. Both spellings of the half-day marker end as "AM/PM", and its slash
// survives even though '/' is also the date separator.
INSTANTIATE_TEST_SUITE_P(
    Table, DatePatterns,
    ::testing::Values(PatternCase{"ShortDate", "dd/mm/yyyy", '/', "dd/mm/yyyy"},
                      PatternCase{"MinutesAreN", "dd/mm/yyyy hh:nn:ss", '/', "dd/mm/yyyy hh:mm:ss"},
                      PatternCase{"AmPmGoesLast", "hh:nn AMPM", '/', "hh:mm AM/PM"},
                      PatternCase{"AmSlashPm", "h:nn am/pm", '/', "h:mm AM/PM"},
                      PatternCase{"UpperCaseInput", "DD-MM-YY", '-', "dd/mm/yy"},
                      PatternCase{"MonthNames", "d mmm yyyy", '/', "d mmm yyyy"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FormatCase
{
    const char* name;
    const char* field;
    FieldType type;
    // Empty means that the field keeps the label it was created with.
    const char* label;
    const char* displayFormat;
    // Decides between date and date with time for a date-time column that has no format of its
    // own.
    bool currentHasTime;
    const char* expected;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.field;
}

class ColumnFormats : public ::testing::TestWithParam<FormatCase>
{};

TEST_P(ColumnFormats, FollowTheFieldsTypeNameAndLabel)
{
    const FormatCase& c = GetParam();
    // The dataset only supplies a field: it is never created or filled, because the format depends
    // on the field's definition and the flag passed in.
    orv::data::ClientDataSet ds;
    orv::data::Field* f = ds.addField(QString::fromLatin1(c.field), c.type, 20);
    if (*c.label)
        f->setDisplayLabel(QString::fromUtf8(c.label));
    f->setDisplayFormat(QString::fromLatin1(c.displayFormat));
    ExportFormatSettings s;
    // Set explicitly so that the expected codes do not depend on defaults. The time pattern uses
    // nn, so the result also shows that session formats are translated.
    s.shortDateFormat = QStringLiteral("dd/mm/yyyy");
    s.shortTimeFormat = QStringLiteral("hh:nn");
    EXPECT_EQ(columnFormat(*f, c.currentHasTime, s).code.toStdString(), c.expected);
}

// The rows fix the precedence. A float gets "#,##0.00", unless its name (in either case) or its
// label (with or without accent) marks it as a code, which gives "0". A display format of its own
// replaces the default, and for a date-time it applies even when the flag is false, after nn
// becomes mm. The currency row relies on the default symbol and decimals.
INSTANTIATE_TEST_SUITE_P(
    Table, ColumnFormats,
    ::testing::Values(
        FormatCase{"Text", "NOM_GRAE", FieldType::String, "", "", false, "@"},
        FormatCase{"Memo", "OBS_GRAE", FieldType::Memo, "", "", false, "@"},
        FormatCase{"Float", "SAL_EMPL", FieldType::Float, "", "", false, "#,##0.00"},
        FormatCase{"FloatKeepsItsFormat", "SAL_EMPL", FieldType::Float, "", "0.0%", false, "0.0%"},
        FormatCase{"CodEmplIsPlain", "COD_EMPL", FieldType::Float, "", "", false, "0"},
        FormatCase{"CodRespIsPlain", "cod_resp", FieldType::BCD, "", "", false, "0"},
        FormatCase{"IdentificationLabel", "NUM_DOCU", FieldType::Float, "Número de Identificación",
                   "", false, "0"},
        FormatCase{"IdentificationWithoutAccent", "NUM_DOCU", FieldType::Float, "identificacion",
                   "", false, "0"},
        FormatCase{"Currency", "BON_EMPL", FieldType::Currency, "", "", false, "\"$\" #,##0.00"},
        FormatCase{"Integer", "COD_NIVE", FieldType::Integer, "", "", false, "0"},
        FormatCase{"IntegerKeepsItsFormat", "COD_NIVE", FieldType::SmallInt, "", "000", false,
                   "000"},
        FormatCase{"Date", "FEC_INGR", FieldType::Date, "", "", false, "dd/mm/yyyy"},
        FormatCase{"Time", "HOR_INGR", FieldType::Time, "", "", false, "hh:mm"},
        FormatCase{"DateTimeWithTime", "ACT_HORA", FieldType::DateTime, "", "", true,
                   "dd/mm/yyyy hh:mm"},
        FormatCase{"DateTimeWithoutTime", "ACT_HORA", FieldType::DateTime, "", "", false,
                   "dd/mm/yyyy"},
        FormatCase{"DateTimeOwnFormat", "ACT_HORA", FieldType::DateTime, "", "yyyy-mm-dd hh:nn",
                   false, "yyyy-mm-dd hh:mm"},
        FormatCase{"BooleanHasNone", "ACT_IVO", FieldType::Boolean, "", "", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CurrencyFormat, QuotesTheSymbolAndDropsTheDotWithoutDecimals)
{
    ExportFormatSettings s;
    s.currencyString = QStringLiteral("Bs.");
    // With no decimals the point must go too, or the code would end in a dangling dot. The dot
    // inside the quoted symbol stays, because quoted text is literal.
    s.currencyDecimals = 0;
    EXPECT_EQ(currencyCode(s), QStringLiteral("\"Bs.\" #,##0"));
}

struct EscapeCase
{
    const char* name;
    const char* text;
    const char* written;
};

void PrintTo(const EscapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class CellTextEscape : public ::testing::TestWithParam<EscapeCase>
{};

TEST_P(CellTextEscape, GuardsEverySequenceAReaderWouldDecode)
{
    // The escape replaces the underscore that opens a code with that underscore's own code:
    // "_x0001_" becomes "_x005F_" followed by "x0001_", which a reader decodes back to the
    // original text.
    EXPECT_EQ(escapeCellText(QString::fromUtf8(GetParam().text)).toStdString(), GetParam().written);
}

// A code needs a lower-case x, exactly four hex digits in either case and a closing underscore;
// five digits or an upper-case X leave the text untouched. A text that already looks like the
// escape is escaped again, so it also survives a round trip.
INSTANTIATE_TEST_SUITE_P(
    Table, CellTextEscape,
    ::testing::Values(
        EscapeCase{"ControlCode", "_x0001_", "_x005F_x0001_"},
        EscapeCase{"InsideText", "a_x00E9_b y _x00e9_", "a_x005F_x00E9_b y _x005F_x00e9_"},
        EscapeCase{"TheEscapeItself", "_x005F_", "_x005F_x005F_"},
        // Two codes sharing an underscore: a reader that decoded the first would find the second.
        EscapeCase{"SharedUnderscore", "_x0041_x0042_", "_x005F_x0041_x005F_x0042_"},
        EscapeCase{"UpperCaseXIsNoCode", "_X0041_", "_X0041_"},
        EscapeCase{"NotHex", "_x00zz_ _x12345_", "_x00zz_ _x12345_"},
        EscapeCase{"TooShort", "_x123_ _x", "_x123_ _x"},
        EscapeCase{"PlainText", "Educación básica", "Educación básica"},
        EscapeCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
