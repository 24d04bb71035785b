// The data grid: painting rules, colour switch, cursor following, in-place editing and links.

#include "ControlsFixture.h"
#include "support/CaseName.h"

#include "controls/DataSetTableModel.h"
#include "controls/GridLinks.h"
#include "controls/OrvaneGridDelegate.h"
#include "controls/TOrvaneDBgrid.h"
#include "controls/TQNavegador.h"
#include "platform/Exceptions.h"
#include "platform/LibraryLoader.h"
#include "support/ui/GTestAnswerer.h"

#include "support/ui/DesktopRecorder.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

using namespace orv::controls;
using namespace orv::controls::test;

namespace {

// Checks the data grid on three levels: single cells painted by its delegate into images, the
// cursor and the cell editor working on a dataset, and links started from the column titles. The
// fixture shows a grid with two columns over thirty records; cursor moves, typing and posts then
// pass between editor, grid, data source and dataset, and the tests compare both ends. Layout
// changes, editors and focus settle through queued events, so tests call pump() before they look
// at the result. The link tests also cover the scrambled parameter block and what the launched
// program or opened address receives.
class GridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        orv::testsupport::reportFailuresToGTest(answers);
        // With the company flag each record also gets COD_EMPR 7. The grid has no column for it or
        // for EST_NIVE; tests reach them through the dataset.
        ds = makeLevels(30, true);
        dts.setDataSet(ds.get());
        grid.setObjectName(QStringLiteral("OrvaneDBgrid1"));
        QFont f = grid.font();
        f.setStyleStrategy(QFont::NoAntialias); // text pixels in exactly the text colour
        grid.setFont(f);
        grid.columns().add(QStringLiteral("COD_NIVE")).setWidth(60);
        grid.columns().add(QStringLiteral("NOM_NIVE")).setWidth(200);
        grid.setDataSource(&dts);
        grid.resize(320, 240);
        // The grid has to be on screen: a hidden one opens no cell editor, and many tests here
        // type into that editor.
        grid.show();
        pump();
    }

    /// Paints one cell with the grid's delegate into an image.
    QImage paintCell(int row, int column)
    {
        QImage img(120, 18, QImage::Format_RGB32);
        // Magenta is none of the expected colours, so a pixel the delegate leaves unpainted shows
        // up as a wrong colour.
        img.fill(Qt::magenta);
        QPainter p(&img);
        QStyleOptionViewItem opt;
        opt.rect = img.rect();
        opt.font = grid.font();
        opt.fontMetrics = QFontMetrics(opt.font);
        // The option says neither selected nor focused. The row and focus colours the tests find
        // must therefore come from the grid and its dataset, not from this state.
        opt.state = QStyle::State_Enabled;
        grid.cellDelegate()->paint(&p, opt, grid.model()->index(row, column));
        return img;
    }

    // Members are destroyed from the last to the first: the grid goes before the data source and
    // the source before the dataset, so none outlives what it is bound to.
    orv::testsupport::MessageAnswerer answers;
    std::unique_ptr<ClientDataSet> ds;
    DataSource dts;
    TOrvaneDBgrid grid;
};

// Background at the cell's corner, and every other colour in it must be the text colour.
void expectCell(const QImage& img, const QColor& background, const QColor& text)
{
    // Pixel (1, 1) lies in the corner, outside the text, and so gives the background.
    EXPECT_EQ(hex(img.pixel(1, 1)), background.name());
    QSet<QRgb> seen = colorsIn(img, img.rect());
    // The alpha byte is forced to full on both sides, here and in colorsIn, or equal colours could
    // differ as numbers and the background would stay in the set.
    seen.remove(background.rgb() | 0xFF000000u);
    // Without this check a cell with no text would pass, because the loop below would have nothing
    // to compare.
    ASSERT_FALSE(seen.isEmpty()) << "no text painted";
    for (QRgb c : seen)
        EXPECT_EQ(hex(c), text.name());
}

TEST_F(GridTest, RowsAlternateByRecordNumberAndTheCurrentRowTakesTheFocusColour)
{
    // Colours are written as $BBGGRR. FBFBFB reads the same both ways, but the focus colour FF8000
    // means blue FF, green 80, red 00.
    grid.setColorFilaA(0xFBFBFB);
    grid.setColorFilaB(colors::InfoBk);
    grid.setColorFoco(0xFF8000);
    // Record numbers start at 1 and grid rows at 0, so record 5 is row 4. Rows 0 to 2 stay
    // ordinary rows and show the alternation.
    ds->setRecNo(5);

    expectCell(paintCell(0, 1), QColor(0xFB, 0xFB, 0xFB), fromTColor(colors::WindowText));
    expectCell(paintCell(1, 1), fromTColor(colors::InfoBk), fromTColor(colors::WindowText));
    expectCell(paintCell(2, 1), QColor(0xFB, 0xFB, 0xFB), fromTColor(colors::WindowText));
    // $FF8000 is $BBGGRR: a medium blue.
    expectCell(paintCell(4, 1), QColor(0x00, 0x80, 0xFF), fromTColor(colors::HighlightText));
}

// The cell the keys go to is framed while the grid has the focus; in a column that keeps its
// own grey the current row would not show it otherwise.
TEST_F(GridTest, TheCurrentCellIsFramedWhileTheGridHasTheFocus)
{
    grid.columns().at(1).setColor(0xE9E9E9);
    grid.columns().at(1).setReadOnly(true); // no editor: the grid itself keeps the focus
    QApplication::setActiveWindow(&grid);
    ds->setRecNo(3);
    grid.setCurrentIndex(grid.model()->index(2, 1));
    grid.clearFocus();
    pump();
    const QString grey = QColor(0xE9, 0xE9, 0xE9).name();
    // Pixel (1, 9) is at the left edge, halfway down the 18 pixel high cell, away from the text
    // and where a frame would cross.
    EXPECT_EQ(hex(paintCell(2, 1).pixel(1, 9)), grey) << "no frame without the focus";
    grid.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.hasFocus(); }, 2000));
    EXPECT_NE(hex(paintCell(2, 1).pixel(1, 9)), grey);
    // Row 1 has the same column colour, so a changed pixel there would mean that the whole column
    // is framed and not the current cell.
    EXPECT_EQ(hex(paintCell(1, 1).pixel(1, 9)), grey) << "only the current cell is framed";
}

// A dark desktop palette makes the palette's text light: on a row of a fixed light colour it
// turns dark, and navy meant for a light background turns light on a dark one.
TEST_F(GridTest, DarkPaletteKeepsTheTextOfEveryRowReadable)
{
    const QPalette before = QGuiApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Base, QColor(0x23, 0x26, 0x29));
    dark.setColor(QPalette::Window, QColor(0x31, 0x36, 0x3b));
    dark.setColor(QPalette::Text, QColor(0xef, 0xf0, 0xf1));
    dark.setColor(QPalette::WindowText, QColor(0xef, 0xf0, 0xf1));
    QApplication::setPalette(dark);
    // Row colour A is a fixed white while B follows the window colour. With record 5 current, rows
    // 0, 1 and 4 cover a fixed colour, a system colour and the focus colour.
    grid.setColorFilaA(colors::White);
    grid.setColorFilaB(colors::Window);
    ds->setRecNo(5);
    for (int row : {0, 1, 4}) {
        const QImage img = paintCell(row, 1);
        const QColor background = QColor::fromRgb(img.pixel(1, 1));
        QSet<QRgb> seen = colorsIn(img, img.rect());
        seen.remove(background.rgb() | 0xFF000000u);
        ASSERT_FALSE(seen.isEmpty()) << "row " << row << ": no text painted";
        // Lightness runs from 0 to 255. Asking for a gap of more than 100 tests readability
        // without fixing which colours the grid chooses.
        for (QRgb c : seen)
            EXPECT_GT(std::abs(QColor::fromRgb(c).lightness() - background.lightness()), 100)
                << "row " << row << ": " << hex(c).toStdString() << " on "
                << background.name().toStdString();
    }
    QApplication::setPalette(before);

    // Three cases of the helper: navy on white is returned as it is, navy on a dark background is
    // made light, and a text that is already light on a dark background is left alone.
    EXPECT_EQ(readableOn(Qt::white, fromTColor(colors::Navy)), fromTColor(colors::Navy));
    EXPECT_GT(readableOn(QColor(0x31, 0x36, 0x3b), fromTColor(colors::Navy)).lightness(), 150);
    EXPECT_EQ(readableOn(QColor(0x31, 0x36, 0x3b), QColor(0xef, 0xf0, 0xf1)),
              QColor(0xef, 0xf0, 0xf1));
}

// A screen's column-cell handler colours the text of its own cells; the background stays the
// grid's and the current row keeps the highlight text.
TEST_F(GridTest, TheColumnCellHandlerColoursTheTextOfItsCells)
{
    // Record 3 is row 2, the current one. Rows 1 and 3 are records 2 and 4, whose EST_NIVE is "N".
    ds->setRecNo(3);
    const QColor red(0xC0, 0, 0);
    QList<int> rows;
    grid.setOnDrawColumnCell([&](TOrvaneDBgrid& g, const QRect&, int row, GridColumn& column,
                                 TOrvaneDBgrid::CellStyle& style) {
        EXPECT_EQ(&g, &grid);
        rows << row;
        // The row passed in is not the dataset's current record, so the value is read for that row
        // with displayTextAt and the cursor does not have to move.
        if (column.fieldName() == QStringLiteral("NOM_NIVE") &&
            ds->displayTextAt(row, ds->fieldByName(QStringLiteral("EST_NIVE"))) == "N")
            style.text = red;
    });
    expectCell(paintCell(1, 1), fromTColor(colors::InfoBk), red); // "N"
    expectCell(paintCell(0, 1), fromTColor(colors::White), fromTColor(colors::WindowText));
    expectCell(paintCell(3, 1), fromTColor(colors::InfoBk), red); // "N"
    // Same row but the other column: the handler leaves the style alone there, so the text keeps
    // the normal colour.
    expectCell(paintCell(3, 0), fromTColor(colors::InfoBk), fromTColor(colors::WindowText));
    expectCell(paintCell(2, 1), fromTColor(colors::Highlight), fromTColor(colors::HighlightText));
    EXPECT_TRUE(rows.contains(1) && rows.contains(2));
}

TEST_F(GridTest, AColumnFontPaintsItsCells)
{
    // Counts the pixels that differ from the corner pixel, which is background. Bold strokes are
    // wider, so the same text must give a higher count.
    auto textPixels = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != img.pixel(0, 0))
                    ++n;
        return n;
    };
    const int plain = textPixels(paintCell(1, 1));
    QFont bold = grid.font();
    bold.setBold(true);
    grid.columns().at(1).setFont(bold);
    const int heavy = textPixels(paintCell(1, 1));
    EXPECT_GT(heavy, plain) << "the column's bold font was not used";
    // Setting a font on one column must not mark its neighbour as having one.
    EXPECT_FALSE(grid.columns().at(0).hasFont());
}

TEST_F(GridTest, ScrollingByOneRowSwapsTheColoursOfTheRowsThatStay)
{
    grid.setColorFilaA(colors::White);
    grid.setColorFilaB(colors::Yellow);
    ds->last(); // the current row is far below the rows compared
    grid.verticalScrollBar()->setValue(0);
    // A point 2 pixels right and 1 pixel below the corner of the cell, chosen to hit background
    // and not text.
    const int x = grid.columnViewportPosition(1) + 2;
    const int y0 = grid.rowViewportPosition(0) + 1;
    const int y1 = grid.rowViewportPosition(1) + 1;
    QImage before = grid.viewport()->grab().toImage();
    EXPECT_EQ(hex(before.pixel(x, y0)), QColor(Qt::white).name());
    EXPECT_EQ(hex(before.pixel(x, y1)), QColor(Qt::yellow).name());

    // Now record 2 is at the top. It keeps its yellow there, and record 3 below it is white,
    // because the colour goes with the record number and not with the place on screen. Rows that
    // were merely shifted without the right repaint would fail here.
    grid.verticalScrollBar()->setValue(1);
    QImage after = grid.viewport()->grab().toImage();
    EXPECT_EQ(hex(after.pixel(x, y0)), QColor(Qt::yellow).name());
    EXPECT_EQ(hex(after.pixel(x, y1)), QColor(Qt::white).name());
}

class FixedColumnColour : public GridTest, public ::testing::WithParamInterface<TColor>
{};

// Runs for colours that the grid treats as fixed: they win over alternation and over the focus
// colour, and the text of the current row stays the window text colour and not the highlight one.
TEST_P(FixedColumnColour, KeepsItsColourInEveryRowWithWindowTextOnTheCurrentOne)
{
    const TColor colour = GetParam();
    grid.columns().at(1).setColor(colour);
    grid.setColorFoco(0xFF8000);
    // Makes row 2 the current one, so rows 0 and 1 below are checked as ordinary rows of both
    // alternating colours.
    ds->setRecNo(3);
    expectCell(paintCell(2, 1), fromTColor(colour), fromTColor(colors::WindowText));
    EXPECT_EQ(hex(paintCell(0, 1).pixel(1, 1)), fromTColor(colour).name());
    EXPECT_EQ(hex(paintCell(1, 1).pixel(1, 1)), fromTColor(colour).name());
    // The other column of the current row still shows the focus colour.
    EXPECT_EQ(hex(paintCell(2, 0).pixel(1, 1)), QColor(0x00, 0x80, 0xFF).name());
}

INSTANTIATE_TEST_SUITE_P(Grid, FixedColumnColour,
                         ::testing::Values(colors::LightGray, colors::Gray, colors::InactiveCaption,
                                           colors::ScrollBar),
                         [](const auto& info) {
                             // The parameter is a bare number, so the names are given here.
                             // GoogleTest needs them to be unique, and the default branch serves
                             // the one remaining value, ScrollBar.
                             switch (info.param) {
                             case colors::LightGray:
                                 return std::string("LightGray");
                             case colors::Gray:
                                 return std::string("Gray");
                             case colors::InactiveCaption:
                                 return std::string("InactiveCaption");
                             default:
                                 return std::string("ScrollBar");
                             }
                         });

TEST_F(GridTest, AnOrdinaryColumnColourGivesWayToAlternationAndFocus)
{
    grid.columns().at(1).setColor(colors::InfoBk);
    grid.setColorFilaA(colors::White);
    grid.setColorFoco(colors::Red);
    // Record 2 is row 1: its cell must be red, the focus colour, and row 0 must be white, colour
    // A. InfoBk, set on the column, shows in neither.
    ds->setRecNo(2);
    EXPECT_EQ(hex(paintCell(0, 1).pixel(1, 1)), QColor(Qt::white).name());
    EXPECT_EQ(hex(paintCell(1, 1).pixel(1, 1)), QColor(Qt::red).name());
}

struct ColourCase
{
    bool byDefault;
    // Names the colour to set: A, B or F for one of them, G for all of them together.
    char item;
    TColor colour;
    TColor a, b, f; // expected after the call
};

class EstablecerColores : public GridTest, public ::testing::WithParamInterface<ColourCase>
{};

// Starts from three distinct marker colours, so that an expected value equal to its marker shows
// that the call left that colour untouched.
TEST_P(EstablecerColores, SetsOrResetsTheRowColours)
{
    const ColourCase c = GetParam();
    grid.setColorFilaA(0x111111);
    grid.setColorFilaB(0x222222);
    grid.setColorFoco(0x333333);
    grid.EstablecerColores(c.byDefault, QChar(c.item), QVariant(c.colour));
    EXPECT_EQ(grid.ColorFilaA(), c.a);
    EXPECT_EQ(grid.ColorFilaB(), c.b);
    EXPECT_EQ(grid.ColorFoco(), c.f);
}

// For A, B and F the default flag makes no difference: the given colour is set, as in the B case
// with the flag on. The flag matters for G: on, both row colours become InfoBk; off, all three go
// to White, InfoBk and Highlight. An unknown letter or a lower case one changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Grid, EstablecerColores,
    ::testing::Values(ColourCase{false, 'A', 0x0000FF, 0x0000FF, 0x222222, 0x333333},
                      ColourCase{true, 'B', 0x00FF00, 0x111111, 0x00FF00, 0x333333},
                      ColourCase{false, 'F', 0xFF8000, 0x111111, 0x222222, 0xFF8000},
                      // "G" with the default flag: no alternation, focus untouched.
                      ColourCase{true, 'G', 0, colors::InfoBk, colors::InfoBk, 0x333333},
                      ColourCase{false, 'G', 0, colors::White, colors::InfoBk, colors::Highlight},
                      ColourCase{false, 'X', 0x0000FF, 0x111111, 0x222222, 0x333333},
                      ColourCase{false, 'a', 0x0000FF, 0x111111, 0x222222, 0x333333}),
    [](const auto& info) {
        // Letters repeat among the cases, for instance G with and without the flag, so the index
        // is passed along with the text to build the name.
        return orv::testsupport::caseName(info.index, std::string(1, info.param.item) +
                                                          (info.param.byDefault ? " Default" : ""));
    });

TEST_F(GridTest, CurrentRowAndDatasetCursorFollowEachOther)
{
    ds->setRecNo(12);
    // Record 12 is row 11: records count from 1, rows from 0. The next step goes the other way,
    // from row 3 to record 4, and the Down key takes it on to 5.
    EXPECT_EQ(grid.currentIndex().row(), 11);
    grid.setCurrentIndex(grid.model()->index(3, 1));
    EXPECT_EQ(ds->recNo(), 4);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(ds->recNo(), 5);
    ds->last();
    EXPECT_EQ(grid.currentIndex().row(), 29);
    // Scrolled so that the current row is on screen.
    EXPECT_GE(grid.rowViewportPosition(29), 0);
    // Together with the check above this asks that the top of row 29 lies inside the viewport.
    EXPECT_LT(grid.rowViewportPosition(29), grid.viewport()->height());
}

TEST(GridReading, OnlyTheRowsOnScreenAreRead)
{
    // A calculated column counts how many rows the grid asks for.
    ClientDataSet big;
    big.addField(QStringLiteral("COD_NIVE"), FieldType::Integer);
    // Its value is worked out from COD_NIVE in the handler below, so each time the handler runs a
    // record has been read. That makes the number of reads visible from outside.
    big.addField(QStringLiteral("DOBLE"), FieldType::Integer, 0, orv::data::FieldKind::Calculated);
    int calculated = 0;
    big.setOnCalcFields([&](orv::data::Dataset& d) {
        ++calculated;
        d.fieldByName(QStringLiteral("DOBLE"))
            ->setAsInteger(d.fieldByName(QStringLiteral("COD_NIVE"))->asInteger() * 2);
    });
    big.createDataSet();
    // Notifications are held back during the 20000 appends and resumed afterwards, before the grid
    // is bound.
    big.disableControls();
    for (int i = 1; i <= 20000; ++i)
        big.appendRecord({i});
    big.enableControls();
    big.first();
    DataSource src;
    src.setDataSet(&big);
    TOrvaneDBgrid grid;
    grid.resize(300, 200);
    grid.setDataSource(&src);
    grid.show();
    pump();
    // Counting starts again after the first show, so what counts is two paints and one page down.
    calculated = 0;
    grid.viewport()->grab();
    QTest::keyClick(&grid, Qt::Key_PageDown);
    grid.viewport()->grab();
    // One is added for a row that is partly visible at the bottom. With a viewport of 180 pixels
    // and rows of 20, for example, that gives 10 rows and a limit of 60 reads out of 20000
    // records.
    const int rowsOnScreen =
        grid.viewport()->height() / grid.verticalHeader()->defaultSectionSize() + 1;
    EXPECT_GT(calculated, 0);
    EXPECT_LE(calculated, 6 * rowsOnScreen) << "the grid read far more rows than it shows";
    // Row 1 is the record with COD_NIVE 2, so its calculated value is 4: reading few rows must not
    // leave wrong values behind.
    EXPECT_EQ(grid.model()->index(1, 1).data().toString(), QStringLiteral("4"));
}

TEST_F(GridTest, DefaultColumnsAreTheVisibleFields)
{
    // This second grid gets no columns of its own, so it makes them from the dataset's fields in
    // field order. Of the four fields EST_NIVE is hidden, which leaves three.
    TOrvaneDBgrid plain;
    ds->fieldByName(QStringLiteral("EST_NIVE"))->setVisible(false);
    plain.setDataSource(&dts);
    ASSERT_EQ(plain.visibleColumnCount(), 3);
    EXPECT_EQ(plain.columnField(0)->fieldName(), QStringLiteral("COD_NIVE"));
    EXPECT_EQ(plain.columnField(1)->fieldName(), QStringLiteral("NOM_NIVE"));
    EXPECT_EQ(plain.columnField(2)->fieldName(), QStringLiteral("COD_EMPR"));
    // Without a display label the title falls back to the field's name.
    EXPECT_EQ(plain.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("NOM_NIVE"));
}

TEST_F(GridTest, TypingInTheCellStartsEditingAndPostWritesTheField)
{
    ds->setRecNo(2);
    grid.setCurrentIndex(grid.model()->index(1, 1));
    pump();
    // The editor belongs to the delegate and may be replaced when the grid rebuilds, so tests
    // fetch it from there after events have run. The cast also checks that a text field is edited
    // in a line edit.
    auto* editor = qobject_cast<QLineEdit*>(grid.cellDelegate()->currentEditor());
    ASSERT_NE(editor, nullptr) << "the current cell shows no editor";
    EXPECT_EQ(editor->text(), QStringLiteral("Nivel 2"));
    editor->setFocus();
    // Drops the selection and goes to the end, so the b is added to "Nivel 2".
    editor->end(false);
    QTest::keyClicks(editor, QStringLiteral("b"));
    EXPECT_EQ(ds->state(), orv::data::DataSetState::Edit);
    ds->post();
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NOM_NIVE"))->asString(), QStringLiteral("Nivel 2b"));
}

// The cell shows its text selected, as when the editor opens on it; typing over it must bring
// every typed character into the record, also the one that starts the edit.
struct TypeOverCase
{
    const char* name;
    int column; // 0: COD_NIVE (integer), 1: NOM_NIVE (text)
    // The value stored and posted before the editor opens; it is what the typing replaces.
    const char* shown;
    const char* typed;
    const char* posted;
};

class TypeOverCell : public GridTest, public ::testing::WithParamInterface<TypeOverCase>
{};

TEST_P(TypeOverCell, EveryTypedCharacterArrives)
{
    const TypeOverCase c = GetParam();
    orv::data::Field* field = grid.columnField(c.column);
    ds->setRecNo(2);
    ds->edit();
    // Written through the field as text, so the same code serves the integer and the text column.
    field->setAsString(QString::fromUtf8(c.shown));
    ds->post();
    grid.setCurrentIndex(grid.model()->index(1, c.column));
    pump();
    auto* editor = qobject_cast<QLineEdit*>(grid.cellDelegate()->currentEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->text(), QString::fromUtf8(c.shown));
    editor->setFocus();
    editor->selectAll();
    // The first character changes the dataset's state, and the grid reacts to that. If the
    // reaction reloaded the editor or selected its text again, the first character would be lost:
    // "gr1" would arrive as "r1".
    QTest::keyClicks(editor, QString::fromUtf8(c.typed));
    pump();
    EXPECT_EQ(ds->state(), orv::data::DataSetState::Edit);
    // Same pointer as before: starting the edit must keep the editor in place, or the remaining
    // keys would go to a widget no longer in use.
    EXPECT_EQ(grid.cellDelegate()->currentEditor(), editor) << "the editor was replaced";
    EXPECT_EQ(editor->text(), QString::fromUtf8(c.typed));
    ds->post();
    EXPECT_EQ(field->asString(), QString::fromUtf8(c.posted));
}

// The negative case types a minus sign first, which an integer cell has to accept before any digit
// follows. The single key case shows that one character is enough to replace a longer text.
INSTANTIATE_TEST_SUITE_P(Grid, TypeOverCell,
                         ::testing::Values(TypeOverCase{"Text", 1, "-1", "gr1", "gr1"},
                                           TypeOverCase{"Number", 0, "-1", "42", "42"},
                                           TypeOverCase{"NegativeNumber", 0, "7", "-15", "-15"},
                                           TypeOverCase{"OneKey", 1, "Nivel 2", "x", "x"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridTest, TypingSurvivesTheGridRebuildingWhenTheEditStarts)
{
    // A handler that changes the dataset's layout when the edit starts makes the grid rebuild
    // its rows and give the cell a new editor; the typed text goes on in it.
    ds->setAfterEdit([](orv::data::Dataset& d) {
        orv::data::Field* hidden = d.fieldByName(QStringLiteral("EST_NIVE"));
        hidden->setVisible(!hidden->visible());
    });
    ds->setRecNo(3);
    grid.setCurrentIndex(grid.model()->index(2, 1));
    pump();
    auto* editor = qobject_cast<QLineEdit*>(grid.cellDelegate()->currentEditor());
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_G);
    EXPECT_EQ(ds->state(), orv::data::DataSetState::Edit);
    EXPECT_EQ(ds->recNo(), 3) << "the rebuild moved the dataset's cursor";
    EXPECT_EQ(grid.currentIndex(), grid.model()->index(2, 1)) << "the rebuild moved the cursor";
    // The old pointer must not be used after the key, since the rebuild may have given the cell a
    // new editor.
    auto* now = qobject_cast<QLineEdit*>(grid.cellDelegate()->currentEditor());
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->text(), QStringLiteral("g"));
    // An editor that opens selects its text. After the rebuild that would be wrong: the r would
    // replace the g and the post would store "r1".
    EXPECT_TRUE(now->selectedText().isEmpty()) << "the next key would replace the first";
    QTest::keyClicks(now, QStringLiteral("r1"));
    EXPECT_EQ(now->text(), QStringLiteral("gr1"));
    ds->post();
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NOM_NIVE"))->asString(), QStringLiteral("gr1"));
}

TEST_F(GridTest, RefusedEditShowsTheRecordsValueAgain)
{
    ErrorCatcher errors;
    int asked = 0;
    // EAbort stops the edit without being reported, so the user sees the old value again and no
    // error message.
    ds->setBeforeEdit([&](orv::data::Dataset&) {
        ++asked;
        throw orv::EAbort();
    });
    grid.setCurrentIndex(grid.model()->index(0, 1));
    pump();
    auto* editor = qobject_cast<QLineEdit*>(grid.cellDelegate()->currentEditor());
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("gr1"));
    pump();
    // Counted with "at least" because each of the three keys may ask for the edit again after the
    // refusal.
    EXPECT_GE(asked, 1);
    EXPECT_EQ(ds->state(), orv::data::DataSetState::Browse);
    // Fetched again, because the refusal may have replaced the editor. Neither the cell, the
    // record nor the change log may keep anything of the typed text.
    auto* shown = qobject_cast<QLineEdit*>(grid.cellDelegate()->currentEditor());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), QStringLiteral("Nivel 1"));
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NOM_NIVE"))->asString(), QStringLiteral("Nivel 1"));
    EXPECT_EQ(ds->changeCount(), 0);
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(u'\n').toStdString();
}

TEST_F(GridTest, EscapeInTheCellDropsTheRecordsChanges)
{
    grid.setCurrentIndex(grid.model()->index(0, 1));
    pump();
    auto* editor = qobject_cast<QLineEdit*>(grid.cellDelegate()->currentEditor());
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->end(false);
    QTest::keyClicks(editor, QStringLiteral("zz"));
    // The Escape test means something only once the record is really being edited.
    ASSERT_EQ(ds->state(), orv::data::DataSetState::Edit);
    // One Escape cancels the whole record edit, not just the text in the cell; the dataset goes
    // back to Browse and the cell shows the stored value.
    QTest::keyClick(editor, Qt::Key_Escape);
    pump();
    EXPECT_EQ(ds->state(), orv::data::DataSetState::Browse);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NOM_NIVE"))->asString(), QStringLiteral("Nivel 1"));
    auto* again = qobject_cast<QLineEdit*>(grid.cellDelegate()->currentEditor());
    ASSERT_NE(again, nullptr) << "the editor stays visible";
    EXPECT_EQ(again->text(), QStringLiteral("Nivel 1"));
}

// Escape in a browsing grid is not the grid's: a dialog holding the grid closes on it, and the
// second Escape after a cancelled edit does so too.
TEST(GridInADialog, EscapeWhileBrowsingClosesTheDialog)
{
    orv::testsupport::MessageAnswerer answers;
    orv::testsupport::reportFailuresToGTest(answers);
    auto ds = makeLevels(3);
    DataSource dts;
    dts.setDataSet(ds.get());
    // The dataset and its source are shared by both rounds, and the first leaves them in Browse.
    // The dialog and its grid are new in each round.
    for (const bool editFirst : {false, true}) {
        SCOPED_TRACE(editFirst ? "after a cancelled edit" : "browsing");
        QDialog dialog;
        auto* grid = new TOrvaneDBgrid(&dialog);
        grid->columns().add(QStringLiteral("NOM_NIVE")).setWidth(200);
        grid->setDataSource(&dts);
        grid->resize(300, 150);
        dialog.show();
        pump();
        auto* editor = qobject_cast<QLineEdit*>(grid->cellDelegate()->currentEditor());
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        if (editFirst) {
            QTest::keyClicks(editor, QStringLiteral("x"));
            ASSERT_EQ(ds->state(), orv::data::DataSetState::Edit);
            // The key goes to the editor that is current now, not to the one fetched before the
            // typing.
            QTest::keyClick(grid->cellDelegate()->currentEditor(), Qt::Key_Escape);
            pump();
            ASSERT_EQ(ds->state(), orv::data::DataSetState::Browse);
            EXPECT_TRUE(dialog.isVisible()) << "the first Escape only drops the edit";
            // Cancelling may have given the cell a new editor, so it is fetched again before the
            // second Escape is sent to it.
            editor = qobject_cast<QLineEdit*>(grid->cellDelegate()->currentEditor());
            ASSERT_NE(editor, nullptr);
            editor->setFocus();
        }
        QTest::keyClick(editor, Qt::Key_Escape);
        pump();
        EXPECT_FALSE(dialog.isVisible());
        // Rejected is what a dialog returns when Escape closes it, so the key reached the dialog
        // and not just a handler that hides it.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
}

TEST_F(GridTest, WithoutAutoEditTheCellEditorTakesNoTyping)
{
    // With automatic editing off, typing may not start an edit. The cell still shows an editor,
    // but the keys leave its text as it was.
    dts.setAutoEdit(false);
    grid.setCurrentIndex(grid.model()->index(0, 1));
    pump();
    auto* editor = qobject_cast<QLineEdit*>(grid.cellDelegate()->currentEditor());
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("zz"));
    EXPECT_EQ(ds->state(), orv::data::DataSetState::Browse);
    EXPECT_EQ(editor->text(), QStringLiteral("Nivel 1"));
}

TEST_F(GridTest, ReadOnlyColumnOpensNoEditor)
{
    grid.columns().at(1).setReadOnly(true);
    // The model's flags decide this: the read-only column loses the editable flag, while the
    // column beside it keeps it.
    EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(grid.model()->flags(grid.model()->index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(GridTest, KeyHandlersSeeKeysTypedIntoTheCellEditor)
{
    QList<int> keys;
    grid.setOnKeyDown([&](TOrvaneDBgrid&, QKeyEvent& e) {
        keys.append(e.key());
        // Returning true tells the grid that the key is used up. F5 is reported as consumed and F2
        // is not, and both must be seen by the handler.
        return e.key() == Qt::Key_F5; // consumed
    });
    grid.setCurrentIndex(grid.model()->index(0, 1));
    pump();
    auto* editor = qobject_cast<QLineEdit*>(grid.cellDelegate()->currentEditor());
    ASSERT_NE(editor, nullptr);
    // This key goes to the editor and the next one to the grid itself; the list must hold both,
    // once each and in that order.
    QTest::keyClick(editor, Qt::Key_F5);
    QTest::keyClick(&grid, Qt::Key_F2);
    EXPECT_EQ(keys, (QList<int>{Qt::Key_F5, Qt::Key_F2}));
}

TEST(GridLookupColumn, ChoosingALevelWritesTheKeyField)
{
    orv::testsupport::MessageAnswerer answers;
    orv::testsupport::reportFailuresToGTest(answers);
    ClientDataSet levels;
    levels.addField(QStringLiteral("COD_NIVE"), FieldType::Integer);
    levels.addField(QStringLiteral("NOM_NIVE"), FieldType::String, 128);
    levels.createDataSet();
    levels.appendRecord({1, QStringLiteral("1. Preescolar")});
    levels.appendRecord({2, QStringLiteral("2. Primaria")});

    ClientDataSet main;
    main.addField(QStringLiteral("COD_NIVE"), FieldType::Integer);
    // The lookup field stores nothing of its own: it takes COD_NIVE from this record, finds the
    // same COD_NIVE in levels and shows that record's NOM_NIVE.
    main.addLookupField(QStringLiteral("DtfNmbNive"), QStringLiteral("COD_NIVE"), &levels,
                        QStringLiteral("COD_NIVE"), QStringLiteral("NOM_NIVE"), FieldType::String,
                        128);
    main.createDataSet();
    main.appendRecord({1});
    DataSource dtsFrm;
    dtsFrm.setDataSet(&main);

    TOrvaneDBgrid grid;
    grid.setDataSource(&dtsFrm);
    grid.columns().add(QStringLiteral("DtfNmbNive")).setWidth(350);
    grid.show();
    EXPECT_EQ(grid.model()->index(0, 0).data().toString(), QStringLiteral("1. Preescolar"));

    main.append();
    pump();
    // One stored record and the one being added make two rows, and the cursor is on the second.
    EXPECT_EQ(grid.model()->rowCount(), 2) << "the record being added shows as a row";
    EXPECT_EQ(grid.currentIndex().row(), 1);
    auto* editor = qobject_cast<QComboBox*>(grid.cellDelegate()->currentEditor());
    ASSERT_NE(editor, nullptr) << "a lookup column edits with a list of its values";
    const int index = editor->findText(QStringLiteral("2. Primaria"));
    ASSERT_GE(index, 0);
    editor->setCurrentIndex(index);
    // Sent by hand, since setting the index from code does not count as a choice by the user in
    // Qt. The grid then writes the key 2 into COD_NIVE, and the lookup text follows from it.
    emit editor->activated(index);
    main.post();
    EXPECT_EQ(main.fieldByName(QStringLiteral("COD_NIVE"))->asInteger(), 2);
    EXPECT_EQ(main.fieldByName(QStringLiteral("DtfNmbNive"))->asString(),
              QStringLiteral("2. Primaria"));
}

// A grid whose only column is the lookup of the level's name, over two browsed records.
class GridLookupBrowse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        orv::testsupport::reportFailuresToGTest(answers);
        levels.addField(QStringLiteral("COD_NIVE"), FieldType::Integer);
        levels.addField(QStringLiteral("NOM_NIVE"), FieldType::String, 128);
        levels.createDataSet();
        levels.appendRecord({1, QStringLiteral("1. Preescolar")});
        levels.appendRecord({2, QStringLiteral("2. Primaria")});
        levels.appendRecord({3, QStringLiteral("3. Secundaria")});
        main.addField(QStringLiteral("COD_NIVE"), FieldType::Integer);
        main.addLookupField(QStringLiteral("DtfNmbNive"), QStringLiteral("COD_NIVE"), &levels,
                            QStringLiteral("COD_NIVE"), QStringLiteral("NOM_NIVE"),
                            FieldType::String, 128);
        main.createDataSet();
        main.appendRecord({1});
        main.appendRecord({3});
        // Clears the change log after the set-up, so that a change count of 0 in the tests means
        // that the test itself wrote nothing.
        main.mergeChangeLog();
        main.first();
        dtsFrm.setDataSet(&main);
        grid.columns().add(QStringLiteral("DtfNmbNive")).setWidth(200);
        grid.setDataSource(&dtsFrm);
        grid.resize(320, 200);
        grid.show();
        // Puts the grid on its single column in the first record, so that the combo editor is open
        // when the test starts.
        grid.setCurrentIndex(grid.model()->index(0, 0));
        pump();
    }

    // Gives the combo open at this moment, or null if there is none or it is of another kind.
    // Tests call it again after events, because the editor can change.
    QComboBox* editor() { return qobject_cast<QComboBox*>(grid.cellDelegate()->currentEditor()); }

    orv::testsupport::MessageAnswerer answers;
    ClientDataSet levels;
    ClientDataSet main;
    DataSource dtsFrm;
    TOrvaneDBgrid grid;
};

TEST_F(GridLookupBrowse, TheKeyThatStartsTheEditChoosesTheValue)
{
    QComboBox* combo = editor();
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->currentText(), QStringLiteral("1. Preescolar"));
    combo->setFocus();
    // The combo finds the entry that starts with the typed character: "2" picks "2. Primaria". The
    // same key also starts the edit, and the choice has to survive that.
    QTest::keyClicks(combo, QStringLiteral("2"));
    pump();
    EXPECT_EQ(main.state(), orv::data::DataSetState::Edit);
    ASSERT_EQ(editor(), combo) << "the editor was replaced";
    EXPECT_EQ(combo->currentText(), QStringLiteral("2. Primaria"));
    main.post();
    EXPECT_EQ(main.fieldByName(QStringLiteral("COD_NIVE"))->asInteger(), 2);
    EXPECT_EQ(main.fieldByName(QStringLiteral("DtfNmbNive"))->asString(),
              QStringLiteral("2. Primaria"));
    // The other record keeps its level.
    main.next();
    // The next record still has level 3, so the value went into the edited record and not into the
    // row the cursor moved to.
    EXPECT_EQ(main.fieldByName(QStringLiteral("COD_NIVE"))->asInteger(), 3);
}

TEST_F(GridLookupBrowse, RefusedEditShowsTheRecordsLevelAgain)
{
    ErrorCatcher errors;
    // The edit is refused without a message. The combo has already moved to "2. Primaria" by the
    // key, so it must go back to the record's own level.
    main.setBeforeEdit([](orv::data::Dataset&) { throw orv::EAbort(); });
    QComboBox* combo = editor();
    ASSERT_NE(combo, nullptr);
    combo->setFocus();
    QTest::keyClicks(combo, QStringLiteral("2"));
    pump();
    EXPECT_EQ(main.state(), orv::data::DataSetState::Browse);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->currentText(), QStringLiteral("1. Preescolar"));
    EXPECT_EQ(main.fieldByName(QStringLiteral("COD_NIVE"))->asInteger(), 1);
    EXPECT_EQ(main.changeCount(), 0);
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(u'\n').toStdString();
}

// A new record left before its level is chosen (cancelled, or the cursor moved off it) while
// the cell editor of the lookup column is open, or in a hidden grid, which opens none: nothing
// is written into the browsing dataset and no error reaches the user.
class GridLookupLeaveNew : public GridLookupBrowse,
                           public ::testing::WithParamInterface<std::tuple<bool, bool>>
{};

TEST_P(GridLookupLeaveNew, WritesNothingAndStaysSilent)
{
    // Four combinations: grid shown or hidden, new record cancelled or left by moving to the last
    // one.
    const auto [shown, cancel] = GetParam();
    ErrorCatcher errors;
    if (!shown)
        grid.hide();
    main.insert(); // before the first record: the row that takes its place has a level
    pump();
    if (shown)
        ASSERT_NE(editor(), nullptr);
    else
        ASSERT_EQ(editor(), nullptr) << "a grid off screen opens no editor";
    if (cancel)
        main.cancel();
    else
        main.last();
    pump();
    // Moves the grid to another row after the new record is gone; a value still waiting in a
    // closing editor would be written at this point.
    grid.setCurrentIndex(grid.model()->index(1, 0));
    pump();
    EXPECT_EQ(main.state(), orv::data::DataSetState::Browse);
    EXPECT_EQ(main.recordCount(), 2);
    // No pending change and two records: the new row left no trace, whether it was cancelled or
    // simply abandoned.
    EXPECT_EQ(main.changeCount(), 0);
    main.first();
    EXPECT_EQ(main.fieldByName(QStringLiteral("COD_NIVE"))->asInteger(), 1);
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(u'\n').toStdString();
}

// The name is built from both flags, for example ShownCancelled or HiddenMovedOff.
INSTANTIATE_TEST_SUITE_P(Grid, GridLookupLeaveNew,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Shown" : "Hidden") +
                                    (std::get<1>(info.param) ? "Cancelled" : "MovedOff");
                         });

// --- Links -------------------------------------------------------------------------------------

TEST_F(GridTest, LinksNeedOneTargetPerField)
{
    // Two fields but one target: the lists do not pair up, so no link is made at all, not even for
    // the first field.
    grid.CrearVinculos({QStringLiteral("NOM_NIVE"), QStringLiteral("COD_NIVE")},
                       {QStringLiteral("prog")});
    EXPECT_FALSE(grid.linksActive());
    EXPECT_TRUE(grid.linkFields().isEmpty());
    grid.CrearVinculos({QStringLiteral("NOM_NIVE")}, {QStringLiteral("prog")});
    EXPECT_TRUE(grid.linksActive());
    EXPECT_EQ(grid.linkTargets(), QStringList{QStringLiteral("prog")});
}

TEST_F(GridTest, HoveringTheTitlesShowsLinkedOnesBlueUnderlined)
{
    grid.CrearVinculos({QStringLiteral("NOM_NIVE")}, {QStringLiteral("prog")});
    QHeaderView* header = grid.horizontalHeader();
    // The pointer is over the first title, which has no link, yet both titles take their new look:
    // bold for each, and blue with an underline just for the linked one.
    QTest::mouseMove(header->viewport(), QPoint(header->sectionViewportPosition(0) + 5, 5));
    pump();
    const GridColumn* plain = grid.visibleColumn(0);
    const GridColumn* linked = grid.visibleColumn(1);
    EXPECT_TRUE(plain->titleFont().bold());
    EXPECT_FALSE(plain->titleFont().underline());
    EXPECT_EQ(plain->titleColor(), colors::Black);
    EXPECT_TRUE(linked->titleFont().bold());
    EXPECT_TRUE(linked->titleFont().underline());
    EXPECT_EQ(linked->titleColor(), colors::Blue);
}

struct CommandCase
{
    const char* name;
    int column;         // 0: COD_NIVE (integer), 1: NOM_NIVE (text)
    const char* value;  // written into the current record; nullptr: null
    const char* expect; // the one argument the program gets
};

class CommandLink : public GridTest, public ::testing::WithParamInterface<CommandCase>
{};

// Puts a small script in place of the linked program; the script writes down the arguments it got,
// and the test reads them back from the file.
TEST_P(CommandLink, RightClickStartsTheProgramWithTheConditionAsOneArgument)
{
    const CommandCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("args.sh"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script first writes the number of arguments, then each one between angle brackets,
        // so that an empty argument can be told from none. It works on a temporary name and
        // renames it at the end; the test, which waits for the final name, then finds a complete
        // file.
        f.write("#!/bin/sh\n"
                "out=\"$(dirname \"$0\")/args.txt\"\n"
                "printf '%s\\n' \"$#\" > \"$out.tmp\"\n"
                "for a in \"$@\"; do printf '<%s>\\n' \"$a\" >> \"$out.tmp\"; done\n"
                "mv \"$out.tmp\" \"$out\"\n");
        // The script must be executable to be started directly. The file object closes at the end
        // of this block, so the contents are on disk before the click.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ds->setRecNo(3);
    ds->edit();
    auto* field = grid.columnField(c.column);
    if (c.value)
        field->setAsString(QString::fromUtf8(c.value));
    else
        field->clear();
    ds->post();

    // Each target is put in quotation marks, so that the path counts as one word. Both columns
    // lead to the same script, and the clicked title decides which field gives the condition.
    grid.CrearVinculos({QStringLiteral("COD_NIVE"), QStringLiteral("NOM_NIVE")},
                       {QVariant(QLatin1Char('"') + script + QLatin1Char('"')),
                        QVariant(QLatin1Char('"') + script + QLatin1Char('"'))});
    QHeaderView* header = grid.horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::RightButton, {},
                      QPoint(header->sectionViewportPosition(c.column) + 5, 5));

    const QString out = dir.filePath(QStringLiteral("args.txt"));
    // The program runs on its own after the click, so the test has to wait for its output, up to
    // ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out); }, 10000))
        << "the program did not run";
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString got = QString::fromUtf8(f.readAll());
    // For the integer case the file reads 1 on the first line and <AND COD_NIVE=3> on the second.
    EXPECT_EQ(got, QStringLiteral("1\n<") + QString::fromUtf8(c.expect) + QStringLiteral(">\n"));
}

// The third text has a quotation mark, blanks and a semicolon. It must reach the program as part
// of the single argument, with nothing split off or run by a shell. Text fields compare through
// UPPER, the integer field directly.
INSTANTIATE_TEST_SUITE_P(
    Grid, CommandLink,
    ::testing::Values(
        // An empty value passes an empty condition: the two quotation marks side by side.
        CommandCase{"EmptyText", 1, nullptr, ""},
        CommandCase{"Text", 1, "Nivel 3", "AND UPPER(NOM_NIVE) = UPPER (Nivel 3)"},
        CommandCase{"TextWithQuoteAndBlanks", 1, "O\"Brien; rm -rf x",
                    "AND UPPER(NOM_NIVE) = UPPER (O\"Brien; rm -rf x)"},
        CommandCase{"Integer", 0, "3", "AND COD_NIVE=3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinkScrambler, RoundTripsWithAnyOffsetAndInterleaving)
{
    const QString text = QStringLiteral("EMP=15&USU=ADMIN&Año=ñ \"x\"&&");
    // The widest case still fits three digits: ñ has code 241, and with an offset of 200 it
    // becomes 441. An interleave of 1 and one longer than the text are included as the two ends.
    for (int offset : {0, 13, 200})
        for (int interleave : {1, 2, 3, 7, 100}) {
            const LinkScrambler s{offset, interleave};
            const QString block = s.scramble(text);
            // Each character is written as exactly three digits, so the block is three times as
            // long as the text.
            EXPECT_EQ(block.size(), text.size() * 3);
            EXPECT_TRUE(
                std::all_of(block.begin(), block.end(), [](QChar c) { return c.isDigit(); }));
            EXPECT_EQ(s.unscramble(block), text) << offset << "/" << interleave;
        }
    // Interleaving really reorders: "ab" with k = 2 writes a, then b; "abc" writes a, c, b.
    EXPECT_EQ((LinkScrambler{0, 2}.scramble(QStringLiteral("abc"))), QStringLiteral("097099098"));
}

TEST(LinkScrambler, RefusesMalformedBlocks)
{
    const LinkScrambler s;
    // Four digits do not divide into groups of three; in the next case the length is right but one
    // character is not a digit.
    EXPECT_THROW(s.unscramble(QStringLiteral("1234")), orv::EConvertError);
    EXPECT_THROW(s.unscramble(QStringLiteral("12a")), orv::EConvertError);
    EXPECT_THROW(s.scramble(QString(QChar(0x4E2D))), orv::EConvertError); // beyond three digits
}

struct WebCase
{
    const char* name;
    const char* block;
    const char* condition;
    const char* expect;
};

class WebLink : public ::testing::TestWithParam<WebCase>
{};

// Scrambles the block, puts it between other parameters, lets webLink rewrite it and unscrambles
// the result. The text before and after the block must come back unchanged.
TEST_P(WebLink, RewritesTheBlockAfterK)
{
    const WebCase c = GetParam();
    const LinkScrambler s{20, 3};
    const QString target = QStringLiteral("http://srv/app.aspx?x=1&k=") +
                           s.scramble(QString::fromUtf8(c.block)) + QStringLiteral("&z=9");
    // The 7 is the company number that has to take the place of the one in the block.
    const QString out = webLink(target, QString::fromUtf8(c.condition), 7, s);
    ASSERT_TRUE(out.startsWith(QStringLiteral("http://srv/app.aspx?x=1&k=")));
    ASSERT_TRUE(out.endsWith(QStringLiteral("&z=9")));
    // 26 is the length of the address up to and including "k=", and 4 is the length of "&z=9";
    // what lies between them is the rewritten block.
    const QString block = out.mid(26, out.size() - 26 - 4);
    EXPECT_EQ(s.unscramble(block), QString::fromUtf8(c.expect));
}

// The number at the start of the third parameter is the company, and it is replaced wherever it
// occurs in that parameter: 15xx15 becomes 7xx7. If the parameter does not start with a digit, as
// in E15, it stays. The condition is added in quotation marks after an ampersand, even when empty,
// but after a blank if the block already has six ampersands.
INSTANTIATE_TEST_SUITE_P(
    Grid, WebLink,
    ::testing::Values(WebCase{"CompanyInThirdParameter", "P=a&U=b&15xx15&D", "AND X=1",
                              "P=a&U=b&7xx7&D&\"AND X=1\""},
                      WebCase{"EmptyCondition", "P=a&U=b&99", "", "P=a&U=b&7&\"\""},
                      WebCase{"NoLeadingDigits", "P=a&U=b&E15", "", "P=a&U=b&E15&\"\""},
                      WebCase{"SixAmpersandsTakeABlank", "a&b&15&d&e&f&g", "AND X=1",
                              "a&b&7&d&e&f&g \"AND X=1\""}),
    [](const auto& info) { return std::string(info.param.name); });

/// Receives the addresses the desktop is asked to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Called by name through Qt's meta-object system, so it has to be a slot of a class with
    // Q_OBJECT; the generated code is included further down for that reason.
    void open(const QUrl& url) { urls.append(url); }
};

TEST_F(GridTest, WebLinkLoadsTheParameterLibraryThenOpensTheAddress)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The grid's link settings are looked up below this folder, so the test brings its own file
    // and does not depend on an installation.
    qputenv("ORVANE_ROOT", root.path().toUtf8());
    QDir(root.path()).mkpath(QStringLiteral("Version"));
    {
        QFile ini(root.filePath(QStringLiteral("Version/textos.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Offset 31 and interleave 4, the same pair the test's scrambler uses below. With other
        // settings the grid could not read the block it is given.
        ini.write("[Vinculos]\r\nDesplazamiento=31\r\nIntercalado=4\r\n");
    }
    const orv::testsupport::DesktopPrograms programs; // a desktop with a browser
    UrlCatcher catcher;
    // Requests to open http addresses now go to the catcher, so no browser starts and the test can
    // read the address.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");

    const LinkScrambler s{31, 4};
    grid.CrearVinculos({QStringLiteral("COD_NIVE")},
                       {QStringLiteral("http://srv/app?K=") + s.scramble(QStringLiteral("a&b&1"))});
    ds->setRecNo(2);

    // This part runs only if the library cannot be found yet. The click must then report one error
    // and open nothing; if it can already be loaded, the test goes on to the successful case.
    if (!orv::platform::LibraryLoader::load(QStringLiteral("QOpParams.dll"))) {
        ErrorCatcher errors;
        QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::RightButton, {}, QPoint(5, 5));
        EXPECT_EQ(errors.messages,
                  QStringList{QStringLiteral(
                      "No ha sido posible encontrar la librería de parámetros Orvane Mirabel: "
                      "QOpParams.dll\rVerifique con el administrador del sistema por favor.")});
        EXPECT_TRUE(catcher.urls.isEmpty()) << "the page must not open without the library";
    }

    // The suite's own parameter library, built beside the tests.
    orv::platform::LibraryLoader::addSearchFolder(QStringLiteral(ORV_SUITE_DIR));
    ErrorCatcher errors;
    // The session's company is 5 and the record's is 7, so the result shows which of them was
    // used.
    TOrvaneDBgrid::setCompanyNumberSource([] { return 5; });
    QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    // A record whose COD_EMPR is null still gives its own company (0), not the session's.
    ds->edit();
    ds->fieldByName(QStringLiteral("COD_EMPR"))->clear();
    ds->post();
    QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    TOrvaneDBgrid::setCompanyNumberSource({});
    // Removes the handler before the catcher, a local object, is destroyed; the environment
    // variable is cleared along with it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    qunsetenv("ORVANE_ROOT");

    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
    orv::platform::Library params =
        orv::platform::LibraryLoader::load(QStringLiteral("QOpParams.dll"));
    orv::platform::LibraryLoader::removeSearchFolder(QStringLiteral(ORV_SUITE_DIR));
    // Asks the library itself for its text, which shows that the click not only loaded it but also
    // handed the parameters over.
    auto getParams = params.resolveAs<QString (*)()>("GetParams");
    ASSERT_NE(getParams, nullptr) << params.errorString().toStdString();
    EXPECT_EQ(getParams(), QStringLiteral("Orvane by Mirabel V14.0"));
    // Two successful clicks, two addresses; a click in the failing part above must not have added
    // one.
    ASSERT_EQ(catcher.urls.size(), 2);
    const QString url = catcher.urls.first().toString();
    ASSERT_TRUE(url.startsWith(QStringLiteral("http://srv/app?K=")));
    // The record's COD_EMPR (7) replaced the company; the settings' scrambler was used.
    EXPECT_EQ(s.unscramble(url.mid(17)), QStringLiteral("a&b&7&\"AND COD_NIVE=2\""));
    EXPECT_EQ(s.unscramble(catcher.urls.at(1).toString().mid(17)),
              QStringLiteral("a&b&0&\"AND COD_NIVE=2\""));
}

} // namespace

#include "GridTest.moc"

// A new row typed in the grid's cell, refused on the navigator's post with the error shown in a
// modal box, then cancelled: the grid shows the rows the dataset has and the cursor goes back to
// the row it left, not to the one after it. A deleted row leaves the cursor on the next one, not
// on the one after that.
TEST_F(GridTest, ARowThatGoesLeavesTheCursorWhereTheDatasetPutsIt)
{
    auto& app = orv::platform::Application::instance();
    const auto previous = app.errorHandler();
    QStringList errores;
    // The box runs its own event loop while the post is still failing, so queued grid updates are
    // handled in the middle of it. That is the situation this test is after; the timer closes the
    // box after 30 milliseconds.
    app.setErrorHandler([&](const std::exception* e) {
        const auto* oe = dynamic_cast<const orv::Exception*>(e);
        errores.append(oe ? oe->message() : QString());
        QDialog box(&grid);
        box.setModal(true);
        QTimer::singleShot(30, &box, &QDialog::accept);
        box.exec();
    });
    TQNavegador nav(&grid);
    nav.setDataSource(&dts);
    nav.show();
    // The primary index on COD_NIVE is what makes a repeated code fail on post.
    ds->addIndex(QStringLiteral("PK"), QStringLiteral("COD_NIVE"),
                 int(orv::data::IndexOption::Primary));
    ds->first();
    ds->next();
    grid.setFocus();
    // Inserts before the current record, the second one, so the new row is row 1 and the grid has
    // 31 rows for 30 stored records.
    nav.button(NavigateBtn::Insert)->click();
    pump();
    ASSERT_EQ(grid.model()->rowCount(), 31);
    grid.setCurrentIndex(grid.model()->index(1, 1));
    pump();
    // Goes to the other column and back, so that the editor opened for the new row is the one of
    // COD_NIVE.
    grid.setCurrentIndex(grid.model()->index(1, 0));
    pump();
    auto* editor = qobject_cast<QLineEdit*>(grid.cellDelegate()->currentEditor());
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    // Record 1 already has code 1, so the post that follows is refused as a duplicate and reports
    // exactly one error.
    QTest::keyClicks(editor, QStringLiteral("1"));
    pump();
    nav.button(NavigateBtn::Post)->click();
    pump();
    EXPECT_EQ(errores.size(), 1);
    nav.button(NavigateBtn::Cancel)->click();
    pump();
    // The handler refers to the list and the grid of this test, so the previous one is put back as
    // soon as the last error has been shown.
    app.setErrorHandler(previous);
    EXPECT_EQ(ds->recordCount(), 30);
    EXPECT_EQ(grid.model()->rowCount(), 30);
    // The insert was made from record 2, and after the cancel the cursor is there again. The last
    // grid row must also still read "Nivel 30", or the grid would have lost a row of its own.
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NOM_NIVE"))->asString(), QStringLiteral("Nivel 2"));
    EXPECT_EQ(grid.model()->index(29, 1).data().toString(), QStringLiteral("Nivel 30"));

    // Without the confirmation the click deletes at once, and no box has to be answered.
    nav.setConfirmDelete(false);
    nav.button(NavigateBtn::Delete)->click();
    pump();
    EXPECT_EQ(ds->recordCount(), 29);
    // Record 2 is gone and the cursor stands on the one that followed it. The grid's row has to
    // agree with the dataset: row 1 for record number 2.
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NOM_NIVE"))->asString(), QStringLiteral("Nivel 3"));
    EXPECT_EQ(grid.currentIndex().row(), ds->recNo() - 1);
}

// A closed dataset (a query that failed) keeps the columns' titles: the fields' labels, not the
// column names.
TEST_F(GridTest, AClosedDatasetKeepsTheColumnTitles)
{
    // A label that differs from the field's name, so the check after the close can tell which of
    // the two the title shows.
    ds->fieldByName(QStringLiteral("NOM_NIVE"))->setDisplayLabel(QStringLiteral("Nivel"));
    pump();
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nivel"));
    ds->close();
    pump();
    // Closing removes the rows but not the columns.
    EXPECT_EQ(grid.model()->rowCount(), 0);
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nivel"));
}
