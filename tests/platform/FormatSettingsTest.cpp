/*
 * Checks how the process-wide date and time settings turn dates into text and text back into
 * dates. Format strings are converted to Qt's notation, in which the month is a capital M, and the
 * same short date format then drives both formatting and parsing. The settings are global state,
 * so the fixture resets them around each test, and the parameterised parsing cases inherit that
 * reset. A refused text shows up as an invalid date, not as an exception.
 */
#include "platform/FormatSettings.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace fs = orv::platform;

namespace {

// The settings are process-wide: each test starts from the defaults and leaves them so.
class FormatSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        // Also restores the date separator, which follows the short date format: after
        // "yyyy-mm-dd" it reads '-'.
        fs::setShortDateFormat("dd/mm/yyyy");
        fs::setLongTimeFormat("hh:nn:ss");
        fs::setDecimalSeparator('.');
    }
};

TEST_F(FormatSettingsTest, Defaults)
{
    EXPECT_EQ(fs::shortDateFormat(), "dd/mm/yyyy");
    EXPECT_EQ(fs::longTimeFormat(), "hh:nn:ss");
    EXPECT_EQ(fs::dateSeparator(), '/');
    EXPECT_EQ(fs::decimalSeparator(), '.');
}

TEST_F(FormatSettingsTest, ConvertsSystemFormatsToQtFormats)
{
    struct Case
    {
        const char* system;
        const char* qt;
    };
    // The letter m is ambiguous in the system notation: it is the month in "dd/mm/yyyy" but the
    // minute after an hour, while n is always the minute. Hours become HH unless an am/pm mark is
    // present. The "ddddd" row relies on the default short date set by the fixture.
    const Case cases[] = {
        {"dd/mm/yyyy", "dd/MM/yyyy"},
        {"d/m/yy", "d/M/yy"},
        {"hh:nn:ss", "HH:mm:ss"},
        {"hh:mm", "HH:mm"},        // m after an hour is the minute
        {"h:mm am/pm", "h:mm AP"}, // a 12-hour clock
        {"yyyy-mm-dd", "yyyy-MM-dd"},
        {"dd-mmm-yyyy", "dd-MMM-yyyy"},
        {"dddd d 'de' mmmm", "dddd d 'de' MMMM"},
        {"dd.mm.yyyy hh:nn:ss.zzz", "dd.MM.yyyy HH:mm:ss.zzz"},
        {"\"Fecha\" dd", "'Fecha' dd"},
        {"ddddd", "dd/MM/yyyy"}, // the short date format itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(fs::toQtFormat(c.system).toStdString(), c.qt) << c.system;
}

TEST_F(FormatSettingsTest, FormatsDatesInTheCurrentSettings)
{
    EXPECT_EQ(fs::formatDate(QDate(2024, 3, 5)), "05/03/2024");
    EXPECT_EQ(fs::formatDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))),
              "05/03/2024 14:07:09");
    // A time of exactly midnight is left out of the text. Nothing is lost, because parseDateTime
    // reads a date alone as midnight.
    EXPECT_EQ(fs::formatDateTime(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), "05/03/2024");
    EXPECT_EQ(fs::formatDate(QDate()), "");

    fs::setShortDateFormat("yyyy-mm-dd");
    EXPECT_EQ(fs::dateSeparator(), '-');
    EXPECT_EQ(fs::formatDate(QDate(2024, 3, 5)), "2024-03-05");
    fs::setShortDateFormat("dd/mmm/yyyy");
    EXPECT_EQ(fs::formatDate(QDate(2024, 1, 5)), "05/ene/2024"); // Spanish month names
}

struct ParseCase
{
    const char* format;
    const char* text;
    QDate expected; // invalid: the text must be refused
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the same
// namespace as ParseCase; without it a failing case would be printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.format << " \"" << c.text << '"';
}

class ParseDate : public FormatSettingsTest, public ::testing::WithParamInterface<ParseCase>
{};

TEST_P(ParseDate, ReadsTextInTheShortDateFormat)
{
    fs::setShortDateFormat(GetParam().format);
    // Invalid QDate values compare equal, so this one comparison covers both the accepted texts
    // and the refused ones.
    EXPECT_EQ(fs::parseDate(GetParam().text), GetParam().expected)
        << GetParam().format << " " << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseDate,
    ::testing::Values(ParseCase{"dd/mm/yyyy", "05/03/2024", QDate(2024, 3, 5)},
                      ParseCase{"dd/mm/yyyy", " 5/3/2024 ", QDate(2024, 3, 5)},
                      ParseCase{"dd/mm/yyyy", "29/02/2024", QDate(2024, 2, 29)},
                      ParseCase{"dd/mm/yyyy", "29/02/2023", QDate()}, // no such day
                      ParseCase{"dd/mm/yyyy", "31/04/2024", QDate()},
                      ParseCase{"dd/mm/yyyy", "12/13/2024", QDate()},
                      ParseCase{"dd/mm/yyyy", "2024/01/05", QDate()}, // wrong order
                      ParseCase{"dd/mm/yyyy", "05/03/2024x", QDate()},
                      ParseCase{"dd/mm/yyyy", "05-03-2024", QDate()},
                      ParseCase{"dd/mm/yyyy", "05/03/202", QDate()},
                      ParseCase{"dd/mm/yyyy", "-5/03/2024", QDate()},
                      ParseCase{"dd/mm/yyyy", "", QDate()}, ParseCase{"dd/mm/yyyy", "hoy", QDate()},
                      ParseCase{"dd/mm/yyyy", "05/03/2024 10:00", QDate()},
                      ParseCase{"mm/dd/yyyy", "03/05/2024", QDate(2024, 3, 5)},
                      ParseCase{"yyyy-mm-dd", "2024-03-05", QDate(2024, 3, 5)},
                      ParseCase{"yyyy-mm-dd", "05-03-2024", QDate()},
                      ParseCase{"dd.mm.yyyy", "05.03.2024", QDate(2024, 3, 5)},
                      ParseCase{"dd/mmm/yyyy", "05/mar/2024", QDate(2024, 3, 5)}),
    [](const auto& info) {
        // GoogleTest names cannot hold the slashes and blanks found in these formats and texts,
        // and must be unique within the suite, hence the index beside them.
        return orv::testsupport::caseName(info.index,
                                          std::string(info.param.format) + " " + info.param.text);
    });

TEST_F(FormatSettingsTest, TwoDigitYearsAndMissingYears)
{
    const int thisYear = QDate::currentDate().year();
    // Two-digit years fall within fifty years of today.
    const int base = thisYear - 50;
    // The window spans a hundred consecutive years, so each two-digit value fits exactly one of
    // them. If this year were 2024, the window would be 1974 to 2073: 49 gives 2049 and 75 gives
    // 1975.
    for (int yy : {0, 24, 49, 50, 75, 99}) {
        const QDate d = fs::parseDate(QStringLiteral("01/01/%1").arg(yy, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(d.isValid()) << yy;
        EXPECT_EQ(d.year() % 100, yy);
        EXPECT_GE(d.year(), base);
        EXPECT_LT(d.year(), base + 100);
    }
    EXPECT_EQ(fs::parseDate("05/03"), QDate(thisYear, 3, 5));
}

TEST_F(FormatSettingsTest, ParsesDateTimes)
{
    EXPECT_EQ(fs::parseDateTime("05/03/2024"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(fs::parseDateTime("05/03/2024 14:07:09"),
              QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    EXPECT_EQ(fs::parseDateTime("05/03/2024 14:07"), QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    // An am/pm mark is accepted although the long time format in force is a 24-hour one; 12:00 am
    // is midnight.
    EXPECT_EQ(fs::parseDateTime("05/03/2024 2:07 pm"), QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    EXPECT_EQ(fs::parseDateTime("05/03/2024 12:00 am"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(fs::parseDateTime("05/03/2024 10:00:00.250"),
              QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0, 250)));
    // A bad part refuses the whole text: an impossible day fails even with a good time. An hour
    // without minutes is not a time, and 13 cannot go with pm.
    for (const char* bad : {"05/03/2024 25:00", "05/03/2024 10:60", "05/03/2024 10",
                            "05/03/2024 13:00 pm", "31/02/2024 10:00", "05/03/2024 a:b"})
        EXPECT_FALSE(fs::parseDateTime(bad).isValid()) << bad;
}

TEST_F(FormatSettingsTest, RoundTripsThroughTextInEveryFormat)
{
    // Day and month are both at most 12, so swapping them would yield another valid date, 12
    // September, and fail the comparison instead of passing unnoticed. There are no milliseconds
    // because "hh:nn:ss" would drop them.
    const QDateTime value(QDate(2031, 12, 9), QTime(8, 5, 3));
    for (const char* format : {"dd/mm/yyyy", "mm/dd/yyyy", "yyyy-mm-dd", "d.m.yyyy"}) {
        fs::setShortDateFormat(format);
        EXPECT_EQ(fs::parseDateTime(fs::formatDateTime(value)), value) << format;
    }
}

} // namespace
