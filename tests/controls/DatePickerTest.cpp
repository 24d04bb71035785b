// The date button and its calendar window.

#include "ControlsFixture.h"

#include "controls/TOrvaneDate.h"
#include "controls/TQsFecha.h"
#include "platform/FormatSettings.h"
#include "support/ui/GTestAnswerer.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace orv::controls;
using namespace orv::controls::test;
using orv::data::DataSetState;
namespace platform = orv::platform;

namespace {

// The day, 15, is too large to be a month, so text or parsing that swaps day and month cannot pass
// for this date.
const QDate kPicked(2024, 3, 15);

// Drives the date button against a one-record dataset and a real calendar dialog. A test first
// queues an answer with pickNext or closeNext and then clicks the button, because the click stays
// inside the modal calendar until that answer closes it. The answer also stores the calendar's
// starting date in startedAt, so a test can check both ends of the exchange. The short date format
// is shared by the whole application, so it is set before each test and put back after it.
class DatePickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Read before the next line overwrites it, or TearDown would restore the test's own
        // format.
        previousFormat = platform::shortDateFormat();
        platform::setShortDateFormat(QStringLiteral("dd/mm/yyyy"));
        orv::testsupport::reportFailuresToGTest(answers);
        ds = std::make_unique<ClientDataSet>();
        ds->addField(QStringLiteral("FEC_ALER"), transport::FieldType::Date);
        ds->createDataSet();
        // This date is neither today nor kPicked, so a calendar that starts on it can only have
        // taken it from the field.
        ds->appendRecord({QDate(2020, 1, 2)});
        dts.setDataSet(ds.get());
    }
    void TearDown() override { platform::setShortDateFormat(previousFormat); }

    /// Answers the next calendar by choosing `date` and pressing "&Aceptar"; records the date
    /// the calendar started at.
    void pickNext(const QDate& date)
    {
        answers.answerDialog(
            QStringLiteral("OrvaneDate"),
            [this, date](QDialog& d) {
                // The cast is unchecked: it relies on the object name OrvaneDate being used by
                // TOrvaneDate dialogs.
                auto& cal = static_cast<TOrvaneDate&>(d);
                // Has to be read before the selection changes on the next line, or it would record
                // the picked date.
                startedAt = cal.selectedDate();
                cal.calendar()->setSelectedDate(date);
                cal.acceptButton()->click();
                return d.result();
            },
            1);
    }
    /// Answers the next calendar by closing it with "X".
    void closeNext()
    {
        answers.answerDialog(
            QStringLiteral("OrvaneDate"),
            [this](QDialog& d) {
                startedAt = static_cast<TOrvaneDate&>(d).selectedDate();
                // The button is found by its object name; a renamed button would give a null
                // pointer here. CalendarWindowLayoutAndStart asserts that the name exists.
                d.findChild<QToolButton*>(QStringLiteral("SpeedButton1"))->click();
                return d.result();
            },
            1);
    }

    QString previousFormat;
    orv::testsupport::MessageAnswerer answers;
    std::unique_ptr<ClientDataSet> ds;
    // Holds a plain pointer to the dataset, so it is declared after ds and is destroyed before it.
    DataSource dts;
    QDate startedAt;
};

TEST_F(DatePickerTest, UnboundPickKeepsTheDateAndTheClickHandlerSeesIt)
{
    TQsFecha btn;
    QString seen;
    // The handler reads Fecha itself, which proves that the new date is stored before the handler
    // is called.
    btn.setOnClick([&](TQsFecha& b) { seen = b.Fecha(); });
    pickNext(kPicked);
    QTest::mouseClick(&btn, Qt::LeftButton);
    EXPECT_EQ(btn.Fecha(), QStringLiteral("15/03/2024"));
    EXPECT_EQ(seen, QStringLiteral("15/03/2024"));
    EXPECT_EQ(startedAt, QDate::currentDate()) << "an empty Fecha starts at today";

    pickNext(QDate(2024, 4, 1));
    btn.click();
    EXPECT_EQ(startedAt, kPicked) << "the next pick starts at the last date";
}

TEST_F(DatePickerTest, CancelledPickLeavesTheFieldAloneAndTheNextOneStartsAtToday)
{
    TQsFecha btn;
    btn.setDataSource(&dts);
    btn.setDatField(QStringLiteral("FEC_ALER"));
    closeNext();
    btn.click();
    // Closing with "X" leaves a text that is not a date in Fecha, while the bound field and the
    // dataset's state stay as they were.
    EXPECT_EQ(btn.Fecha(), QStringLiteral("Unknown"));
    EXPECT_EQ(startedAt, QDate(2020, 1, 2)) << "a bound button starts at the field's date";
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("FEC_ALER"))->asDateTime().date(), QDate(2020, 1, 2));

    // An unbound button is needed here: a bound one would start at its field's date and hide what
    // the text "Unknown" leads to.
    TQsFecha unbound;
    unbound.setFecha(QStringLiteral("Unknown"));
    pickNext(kPicked);
    unbound.click();
    EXPECT_EQ(startedAt, QDate::currentDate());
}

struct BindingCase
{
    const char* name;
    bool autoEdit;
    DataSetState stateBefore;
    // Whether the field itself must receive the date; Fecha receives it in each case.
    bool written;
    DataSetState stateAfter;
};

class DateBinding : public DatePickerTest, public ::testing::WithParamInterface<BindingCase>
{};

TEST_P(DateBinding, WritesThePickedDateOnlyWhenTheSourceAllows)
{
    const BindingCase c = GetParam();
    dts.setAutoEdit(c.autoEdit);
    if (c.stateBefore == DataSetState::Edit)
        ds->edit();
    else if (c.stateBefore == DataSetState::Insert)
        ds->append();
    TQsFecha btn;
    btn.setDataSource(&dts);
    btn.setDatField(QStringLiteral("FEC_ALER"));
    // Read after edit or append, so in the Insert cases it is the new record's value and not the
    // one of the 2020 record.
    const QVariant before = ds->fieldByName(QStringLiteral("FEC_ALER"))->value();
    pickNext(kPicked);
    btn.click();
    EXPECT_EQ(btn.Fecha(), QStringLiteral("15/03/2024")) << "Fecha holds the date in every case";
    EXPECT_EQ(ds->state(), c.stateAfter);
    const QVariant after = ds->fieldByName(QStringLiteral("FEC_ALER"))->value();
    if (c.written)
        EXPECT_EQ(after.toDate(), kPicked);
    else
        EXPECT_EQ(after, before);
}

// With automatic edit a browsing dataset goes to Edit and takes the date. Without it the date is
// written only in Insert. The case names become part of the test names, so they must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    DatePicker, DateBinding,
    ::testing::Values(
        BindingCase{"AutoEditBrowse", true, DataSetState::Browse, true, DataSetState::Edit},
        BindingCase{"AutoEditInsert", true, DataSetState::Insert, true, DataSetState::Insert},
        BindingCase{"NoAutoEditBrowse", false, DataSetState::Browse, false, DataSetState::Browse},
        BindingCase{"NoAutoEditInsert", false, DataSetState::Insert, true, DataSetState::Insert},
        // Editing but not inserting, without automatic edit: the date is not written.
        BindingCase{"NoAutoEditEdit", false, DataSetState::Edit, false, DataSetState::Edit}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatePickerTest, BlankShortDateFormatBecomesDayMonthYearForTheWholeApplication)
{
    platform::setShortDateFormat(QString());
    TQsFecha btn;
    pickNext(kPicked);
    btn.click();
    // The pick replaces the blank format in the application-wide setting, not just in the button's
    // own text.
    EXPECT_EQ(platform::shortDateFormat(), QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(btn.Fecha(), QStringLiteral("15/03/2024"));
    platform::setShortDateFormat(QStringLiteral("yyyy-mm-dd"));
    pickNext(kPicked);
    btn.click();
    EXPECT_EQ(platform::shortDateFormat(), QStringLiteral("yyyy-mm-dd")) << "a set format stays";
    EXPECT_EQ(btn.Fecha(), QStringLiteral("2024-03-15"));
}

TEST_F(DatePickerTest, CalendarWindowLayoutAndStart)
{
    TOrvaneDate cal;
    EXPECT_EQ(cal.size(), QSize(220, 228));
    EXPECT_TRUE(cal.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(cal.windowTitle(), QStringLiteral("Orvane Calendario"));
    auto* close = cal.findChild<QToolButton*>(QStringLiteral("SpeedButton1"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("X"));
    auto* ok = cal.findChild<QPushButton*>(QStringLiteral("BtnAceptar"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("&Aceptar"));
    EXPECT_TRUE(ok->isDefault());
    ASSERT_NE(cal.findChild<QCalendarWidget*>(QStringLiteral("MnthClndrOrvane")), nullptr);
    // Rounded corners: the very corner is cut off, the middle of the edge is not.
    EXPECT_FALSE(cal.mask().contains(QPoint(0, 0)));
    // The window is 220 pixels wide, so x = 110 is the middle of its top edge.
    EXPECT_TRUE(cal.mask().contains(QPoint(110, 0)));

    cal.setStartText(QStringLiteral("31/02/2024")); // not a date
    EXPECT_EQ(cal.selectedDate(), QDate::currentDate());
    // Day and month are both valid the other way round, so a month-first reading would give 12
    // January instead of 1 December.
    cal.setStartText(QStringLiteral("01/12/2023"));
    EXPECT_EQ(cal.selectedDate(), QDate(2023, 12, 1));
}

// Weekend days and their header letters are painted in the window-text colour like the rest:
// no red anywhere on a month that has weekends on screen.
TEST_F(DatePickerTest, WeekendsUseTheWindowTextColour)
{
    TOrvaneDate cal;
    cal.setStartText(QStringLiteral("15/03/2024"));
    cal.show();
    pump();
    auto* month = cal.findChild<QCalendarWidget*>(QStringLiteral("MnthClndrOrvane"));
    ASSERT_NE(month, nullptr);
    const QImage shot = month->grab().toImage();
    int reddish = 0;
    for (QRgb c : colorsIn(shot, shot.rect())) {
        const QColor q(c);
        // Counts distinct colours, not pixels. The limits leave room for shades of red that text
        // smoothing produces.
        if (q.red() > 150 && q.green() < 100 && q.blue() < 100)
            ++reddish;
    }
    EXPECT_EQ(reddish, 0) << "weekend days or letters painted red";
}

TEST_F(DatePickerTest, DoubleClickOnADayAccepts)
{
    answers.answerDialog(QStringLiteral("OrvaneDate"), [](QDialog& d) {
        auto& cal = static_cast<TOrvaneDate&>(d);
        // Emitting the signal does not move the selection, so the day is selected first, as a real
        // double click would do.
        cal.calendar()->setSelectedDate(QDate(2024, 5, 20));
        emit cal.calendar()->activated(QDate(2024, 5, 20)); // what a double click emits
        return d.result();
    });
    TOrvaneDate cal;
    EXPECT_EQ(cal.GetDate(QStringLiteral("01/05/2024")), QStringLiteral("20/05/2024"));
}

} // namespace
