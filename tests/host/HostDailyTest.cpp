// The host as a daily program: modules listed by their titles without being loaded, the module
// used last opened again, the window put back where it was (on the screens that exist now),
// Ctrl+Q and closing honouring the screen's closing questions, and the login dialog's memory of
// a server per protocol.

#include "controls/OrvaneGridDelegate.h"
#include "controls/TOrvaneDBgrid.h"
#include "data/DataSource.h"
#include "data/Dataset.h"
#include "forms/TfrmFormaMaestro.h"
#include "host/HostLogin.h"
#include "host/HostSettings.h"
#include "host/HostState.h"
#include "host/HostWindow.h"
#include "host/LoginDialog.h"
#include "host/ModuleCatalog.h"
#include "host/ServerText.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using orv::host::HostState;
using orv::host::HostWindow;
using orv::host::ModuleInfo;
using orv::testsupport::DemoDatabase;
using orv::testsupport::TestHost;

// The ASSERT needs a function returning void, and its failure leaves only this helper, not the
// test that called it. The file is closed, and so flushed, when f goes out of scope, so the
// content is on disk once the call returns.
void writeFile(const QString& path, const QByteArray& content)
{
    // QFile does not create missing folders, so opening a path in a folder that is not there yet
    // would fail without this.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Every test starts with no remembered window or module (the test's settings folder is a
// temporary one, set in main).
class HostDaily : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(HostState::defaultFileName());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // database that could not be prepared.
        ASSERT_TRUE(demo.isValid());
        session = orv::host::hostLogin("EMBEDDED", demo.path(), "ADMIN", demo.password());
    }
    // Declared before session, so it is destroyed after it: the session never outlives the
    // database it was opened on.
    DemoDatabase demo;
    orv::host::HostSession session;
};

// One module folder and what ModuleInfo::read must make of it. The descriptor and the picture are
// written separately, so each can be missing while the other is there.
struct DescriptorCase
{
    const char* name;
    // NotAnIniFile gives its length explicitly (2 + 1 + 7 = 10 bytes), because a zero byte inside
    // the literal would end it early if the length were measured.
    QByteArray descriptor; // empty: no descriptor
    bool withIcon;
    QString title;
    // Tells whether the icon path must be filled in, which is not the same as withIcon: a picture
    // that lies beside the module but is not named by a descriptor does not count.
    bool iconFound;
};

// GoogleTest finds PrintTo by the type of its argument, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes instead of by its name.
void PrintTo(const DescriptorCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModuleDescriptor : public ::testing::TestWithParam<DescriptorCase>
{};

TEST_P(ModuleDescriptor, GivesTheTitleAndPictureOrFallsBackToTheFileName)
{
    const DescriptorCase& c = GetParam();
    QTemporaryDir dir;
    // Only the base name of this path feeds the fallback: with no usable Titulo the expected title
    // is "Modulo".
    const QString module = dir.filePath("Modulo.qmod");
    writeFile(module, "not a library: it is never loaded");
    // An empty array means that no file is written at all, which is a different case from a
    // descriptor with an empty Titulo.
    if (!c.descriptor.isEmpty())
        writeFile(ModuleInfo::descriptorPath(module), c.descriptor);
    if (c.withIcon)
        writeFile(dir.filePath("Modulo.svg"), "<svg xmlns='http://www.w3.org/2000/svg'/>");
    const ModuleInfo m = ModuleInfo::read(module);
    EXPECT_EQ(m.name, "Modulo");
    EXPECT_EQ(m.title, c.title);
    EXPECT_EQ(!m.iconPath.isEmpty(), c.iconFound) << m.iconPath.toStdString();
}

// Title and picture fall back independently. "Complete" expects the spaces round the title
// trimmed; "EmptyTitle" takes the file name but keeps its picture; "PictureMissing" keeps its
// title without one. In "PictureOutsideTheFolder" Modulo.svg does exist beside the module, yet a
// path leading out of the folder must give no picture rather than the one of the same name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleDescriptor,
    ::testing::Values(
        DescriptorCase{"Complete", "[Modulo]\nTitulo= Niveles Educativos \nIcono=Modulo.svg\n",
                       true, "Niveles Educativos", true},
        DescriptorCase{"NoDescriptor", {}, true, "Modulo", false},
        DescriptorCase{"EmptyTitle", "[Modulo]\nTitulo=\nIcono=Modulo.svg\n", true, "Modulo", true},
        DescriptorCase{"PictureMissing", "[Modulo]\nTitulo=Cargos\nIcono=Modulo.svg\n", false,
                       "Cargos", false},
        DescriptorCase{"PictureOutsideTheFolder",
                       "[Modulo]\nTitulo=Cargos\nIcono=../../etc/Modulo.svg\n", true, "Cargos",
                       false},
        DescriptorCase{"NotAnIniFile", QByteArray("\xff\xfe\x00garbage", 10), false, "Modulo",
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

// The menu names the built module by its screen's title with its picture, the file name in the
// tooltip, and nothing is loaded until the user picks it; the title is the loaded screen's.
TEST_F(HostDaily, MenuNamesModulesByTitleWithoutLoadingThem)
{
    HostWindow window(session, demo.password(), TestHost::binDir());
    // The action is looked up by object name, which is "MnuI" followed by the module's file name
    // without its extension.
    auto* item = window.findChild<QAction*>("MnuIQBeNives");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QString::fromUtf8("Niveles Educativos"));
    EXPECT_EQ(item->toolTip(), "QBeNives.qmod");
    EXPECT_FALSE(item->icon().isNull());
    // An icon can be non-null although its picture cannot be drawn. Asking for a pixmap forces the
    // SVG to be rendered, so a missing SVG plugin or a bad file shows up here.
    EXPECT_FALSE(item->icon().pixmap(QSize(64, 64)).isNull()) << "the SVG picture did not load";
    EXPECT_EQ(window.module(), nullptr);

    // Loading happens inside trigger(), with no return to the event loop, so the module can be
    // checked on the next line.
    item->trigger();
    ASSERT_NE(window.module(), nullptr);
    ASSERT_NE(window.module()->screen(), nullptr);
    // Compares the descriptor's title with the one the loaded screen gives itself, so the two
    // cannot drift apart unnoticed.
    EXPECT_TRUE(window.module()->screen()->windowTitle().endsWith(" - " + item->text()))
        << window.module()->screen()->windowTitle().toStdString();
    window.closeModule();
}

// Which module opens after the login: --module, else the user's last one while it is still
// installed, else the only one.
TEST_F(HostDaily, StartModuleIsTheRequestedTheLastOrTheOnlyOne)
{
    QTemporaryDir dir;
    // One byte is enough for an installed module here: startModule only chooses which one to open,
    // and nothing in this test loads it.
    writeFile(dir.filePath("Cargos.qmod"), "x");
    writeFile(dir.filePath("QBeNives.qmod"), "x");
    {
        HostWindow two(session, {}, dir.path());
        EXPECT_EQ(two.startModule(), "") << "two modules and no memory: the user chooses";
        // A requested name comes back exactly as given, even though no Otro.qmod exists in the
        // folder; the choice does not check it.
        EXPECT_EQ(two.startModule("Otro"), "Otro");
    }
    HostState state = HostState::load();
    // Stored as "admin" but expected back for the session logged in as ADMIN, so the lookup must
    // not depend on the case of the user name.
    state.setLastModule("admin", "QBeNives");
    // No Retirado.qmod is in the folder, so this entry stands for a remembered module that has
    // since been removed.
    state.setLastModule("CONSULTA", "Retirado");
    state.save();
    {
        HostWindow two(session, {}, dir.path());
        EXPECT_EQ(two.startModule(), dir.filePath("QBeNives.qmod"));
        // The request wins over the memory, and is returned as the bare name, while a remembered
        // module comes back as a full path.
        EXPECT_EQ(two.startModule("Cargos"), "Cargos");
    }
    // Only the user name of the copied session changes. That is enough to select another user's
    // memory without a second login.
    orv::host::HostSession consulta = session;
    consulta.user = "CONSULTA";
    HostWindow uninstalled(consulta, {}, dir.path());
    EXPECT_EQ(uninstalled.startModule(), "") << "the remembered module is gone";
    // With one file left the rule of the only module applies, although CONSULTA's memory still
    // names the missing one: a stale memory must not block that last choice.
    QFile::remove(dir.filePath("Cargos.qmod"));
    HostWindow one(consulta, {}, dir.path());
    EXPECT_EQ(one.startModule(), dir.filePath("QBeNives.qmod"));
}

// Opening a module through the menu makes it the user's last one for the next start.
TEST_F(HostDaily, OpeningAModuleRemembersItForTheUser)
{
    {
        HostWindow window(session, demo.password(), TestHost::binDir());
        window.show();
        window.findChild<QAction*>("MnuIQBeNives")->trigger();
        ASSERT_NE(window.module(), nullptr);
        window.close();
    }
    // Read from disk after the window has been destroyed, so this checks what was really saved and
    // not a value held in memory.
    EXPECT_EQ(HostState::load().lastModule("ADMIN"), "QBeNives");
    EXPECT_EQ(HostState::load().lastModule("CONSULTA"), "");
}

// One remembered window state, the screens that exist now and the rectangle to be restored. saved
// and expected are both without the frame; the margins are added to them to find out whether the
// title bar and edges fit.
struct FitCase
{
    const char* name;
    QRect saved; // null: nothing remembered
    // The screen scale at which the place was saved. A value differing from the screen's makes the
    // saved size unusable, but 0 means unknown and keeps it, as in
    // "UnknownFrameGetsRoomForATitleBar".
    double scale;
    // All zeros mean the frame was never measured; the default frame is then used in its place.
    QMargins frame;
    QList<HostState::Screen> screens;
    QRect expected;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.name;
}

class FitToScreens : public ::testing::TestWithParam<FitCase>
{};

TEST_P(FitToScreens, RestoresOnlyWhatFitsTheScreenItLandsOnTitleBarIncluded)
{
    const FitCase& c = GetParam();
    HostState saved;
    saved.geometry = c.saved;
    saved.scale = c.scale;
    saved.frame = c.frame;
    // The last argument is the size for when nothing usable was saved. It is shrunk if the screen
    // is smaller, as the 845 x 478 of the scaled screen shows.
    const QRect r = HostState::fitToScreens(saved, c.screens, QSize(1000, 700));
    EXPECT_EQ(r, c.expected);
    // Whatever happens, the frame (title bar included) lies on one screen.
    const QMargins frame = c.frame.top() > 0 ? c.frame : HostState::defaultFrame();
    // Adding margins to a rectangle grows it on each side. The whole framed window has to lie on a
    // single screen, so one that straddles two screens fails even if every part of it is visible.
    EXPECT_TRUE(std::any_of(c.screens.cbegin(), c.screens.cend(), [&](const HostState::Screen& s) {
        return s.available.contains(r + frame);
    })) << "the title bar or an edge is off every screen";
}

const HostState::Screen kLaptop{QRect(0, 0, 1366, 740), 1};      // primary, panel below
const HostState::Screen kMonitor{QRect(1366, 0, 1920, 1050), 1}; // right of it
const HostState::Screen kScaled{QRect(0, 0, 853, 512), 1.5};     // 1280 x 768 at scale 1.5
// Left, top, right and bottom; the 24 at the top is the title bar. On kLaptop this leaves 1362 x
// 714 for the window itself, starting at (2, 24).
const QMargins kFrame(2, 24, 2, 2);

// A place that does not fit is centred in the area left by the frame. For 800 x 500 on kLaptop, x
// = 2 + (1362 - 800) / 2 = 283 and y = 24 + (714 - 500) / 2 = 131. A saved height of 800 exceeds
// 714, so 1000 x 700 is used at (183, 31). "MostlyOnTheMonitor" has 166 of its 800 pixels of width
// on the laptop and 634 on the monitor, so it is centred on the monitor. The cases with an unknown
// frame come out with margins of 4, and 30 at the top.
INSTANTIATE_TEST_SUITE_P(Cases, FitToScreens,
                         ::testing::Values(FitCase{"Inside",
                                                   QRect(100, 60, 1000, 600),
                                                   1,
                                                   kFrame,
                                                   {kLaptop},
                                                   QRect(100, 60, 1000, 600)},
                                           FitCase{"OnTheSecondScreen",
                                                   QRect(1500, 100, 1200, 800),
                                                   1,
                                                   kFrame,
                                                   {kLaptop, kMonitor},
                                                   QRect(1500, 100, 1200, 800)},
                                           FitCase{"TitleBarAboveTheScreen",
                                                   QRect(100, 0, 800, 500),
                                                   1,
                                                   kFrame,
                                                   {kLaptop},
                                                   QRect(283, 131, 800, 500)},
                                           FitCase{"SecondScreenUnplugged",
                                                   QRect(1500, 100, 1200, 800),
                                                   1,
                                                   kFrame,
                                                   {kLaptop},
                                                   QRect(183, 31, 1000, 700)},
                                           FitCase{"LargerThanTheScreen",
                                                   QRect(-20, -10, 3000, 2000),
                                                   1,
                                                   kFrame,
                                                   {kLaptop},
                                                   QRect(183, 31, 1000, 700)},
                                           FitCase{"PartlyOffTheRightEdge",
                                                   QRect(900, 100, 1000, 500),
                                                   1,
                                                   kFrame,
                                                   {kLaptop},
                                                   QRect(183, 131, 1000, 500)},
                                           FitCase{"MostlyOnTheMonitor",
                                                   QRect(1200, 200, 800, 600),
                                                   1,
                                                   kFrame,
                                                   {kLaptop, kMonitor},
                                                   QRect(1926, 236, 800, 600)},
                                           FitCase{"SavedAtAnotherScale",
                                                   QRect(0, 0, 683, 370),
                                                   2,
                                                   kFrame,
                                                   {kLaptop},
                                                   QRect(183, 31, 1000, 700)},
                                           FitCase{"NothingRememberedOnAScaledScreen",
                                                   QRect(),
                                                   0,
                                                   QMargins(),
                                                   {kScaled},
                                                   QRect(4, 30, 845, 478)},
                                           FitCase{"UnknownFrameGetsRoomForATitleBar",
                                                   QRect(100, 10, 800, 500),
                                                   0,
                                                   QMargins(),
                                                   {kLaptop},
                                                   QRect(283, 133, 800, 500)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window comes back where it was closed, maximised or not; a place on a screen that is no
// longer there puts it on the screen that is.
TEST_F(HostDaily, WindowComesBackWhereItWasLeftOnAnExistingScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Half the screen's size and a little inside its corner, so the place fits with its frame and
    // must come back unchanged instead of being centred.
    const QRect place(screen.x() + 40, screen.y() + 30, screen.width() / 2, screen.height() / 2);
    {
        HostWindow window(session, {}, TestHost::binDir());
        window.showWithRememberedState();
        // Set after showing, so that it replaces whatever place the window was given at the start.
        window.setGeometry(place);
        window.close();
    }
    {
        HostWindow window(session, {}, TestHost::binDir());
        window.showWithRememberedState();
        EXPECT_EQ(window.geometry(), place);
        EXPECT_FALSE(window.isMaximized());
        // Maximising must not overwrite the normal place: the file has to hold both the flag and
        // the rectangle to return to.
        window.showMaximized();
        window.close();
    }
    const HostState afterMaximised = HostState::load();
    EXPECT_TRUE(afterMaximised.maximized);
    EXPECT_EQ(afterMaximised.geometry, place) << "the normal place is kept under the maximised";

    // Copying the saved state keeps its real scale and frame. Only the position is then unusable,
    // which is why the 500 x 400 size is expected to survive below; with another scale it would be
    // replaced by the default size.
    HostState gone = afterMaximised;
    gone.maximized = false;
    gone.geometry = QRect(screen.right() + 2000, screen.y() + 100, 500, 400);
    gone.save();
    HostWindow window(session, {}, TestHost::binDir());
    window.showWithRememberedState();
    // The rectangle ends up inside the screen captured at the start, since the saved one began
    // 2000 pixels beyond its right edge.
    EXPECT_TRUE(screen.contains(window.geometry())) << "the window is off every screen";
    EXPECT_EQ(window.size(), QSize(500, 400));
}

// Ctrl+Q closes the host only after the screen's closing question has been answered; a screen
// that refuses to close keeps the host and the module open.
TEST_F(HostDaily, CtrlQClosesAfterTheScreensQuestions)
{
    const QString colores =
        QString::fromUtf8("Desea Guardar La Nueva Configuración de Colores de La Grilla");
    orv::testsupport::MessageAnswerer answers;
    orv::testsupport::reportFailuresToGTest(answers);
    // Prepared before the question can appear, because it comes up in the middle of the close and
    // is answered from this list by its exact text.
    answers.answer(colores, orv::platform::mrNo);

    HostWindow window(session, demo.password(), TestHost::binDir());
    window.show();
    // A QPointer turns null when its widget is destroyed, so it tells whether the host unloaded
    // the module without touching a dangling pointer.
    QPointer<QWidget> screen = window.openModule("QBeNives");
    ASSERT_FALSE(screen.isNull());

    // Stands in for a screen that will not close. Ignoring the event makes the close count as
    // refused, and returning true keeps it from the screen's own handler, so no question is asked
    // at this stage.
    struct Refuse : QObject
    {
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() != QEvent::Close)
                return false;
            e->ignore();
            return true;
        }
    } refuse;
    screen->installEventFilter(&refuse);
    // The host's close must depend on the screen's: a refusal there has to come back as false
    // here, with the window still visible.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(screen.isNull()) << "the host unloaded a screen that refused to close";
    // Has to be removed before Ctrl+Q is tried, or the filter would refuse that close as well.
    screen->removeEventFilter(&refuse);

    // The flag is shared by all the screens and not held by this one. Together with the colour set
    // on the grid it gives the closing code something to ask about.
    orv::forms::TfrmFormaMaestro::coloresCambiados() = true;
    screen->findChild<orv::controls::TOrvaneDBgrid*>("DBGFrm")->EstablecerColores(
        false, 'A', QVariant(0x12AB34));
    window.activateWindow();
    // Focus is only given to a widget of the active window, so without this wait focusWidget()
    // could be null or belong elsewhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(screen->isAncestorOf(focus)) << "the key is not typed inside the module";
    // Sent to the widget with the focus inside the module, not to the host window, so the shortcut
    // has to work from where the user is typing.
    QTest::keyClick(focus, Qt::Key_Q, Qt::ControlModifier);
    QApplication::processEvents();
    // Exactly one: closing the host must not ask once for itself and again for the screen.
    EXPECT_EQ(answers.count(colores), 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(screen.isNull()) << "the module was not unloaded";
    EXPECT_EQ(window.module(), nullptr);
    // Put back because the flag outlives this window; left on, it could bring up the colour
    // question in a later test.
    orv::forms::TfrmFormaMaestro::coloresCambiados() = false;
}

// One answer to the question about unsaved changes and its outcome: whether the host closes and
// how many rows of level 11 are in the table at the end.
struct PendingCase
{
    const char* name;
    int answer;
    bool closes;
    int rowsSaved;
};

void PrintTo(const PendingCase& c, std::ostream* os)
{
    *os << c.name;
}

// HostDaily already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base and make the fixture ambiguous.
class PendingChanges : public HostDaily, public ::testing::WithParamInterface<PendingCase>
{};

// A level being added when the user presses Ctrl+Q: Yes saves it and closes, No drops it and
// closes, Cancel keeps the host open with the typing.
TEST_P(PendingChanges, CtrlQAsksAboutTheRecordBeingEdited)
{
    const PendingCase& c = GetParam();
    const QString question =
        QString::fromUtf8("Hay cambios sin guardar. ¿Desea guardarlos antes de cerrar?");
    orv::testsupport::MessageAnswerer answers;
    orv::testsupport::reportFailuresToGTest(answers);
    answers.answer(question, c.answer, 1);

    HostWindow window(session, demo.password(), TestHost::binDir());
    window.setStartupFilter("AND COD_NIVE = 11"); // no such level: the screen starts adding it
    window.show();
    QPointer<QWidget> screen = window.openModule("QBeNives");
    ASSERT_FALSE(screen.isNull());
    auto* grid = screen->findChild<orv::controls::TOrvaneDBgrid*>("DBGFrm");
    ASSERT_NE(grid, nullptr);
    orv::data::Dataset* levels = grid->dataSource()->dataSet();
    // The rest relies on a record being added at this point; without one there would be no pending
    // change and no question.
    ASSERT_EQ(levels->state(), orv::data::DataSetState::Insert);

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(answers.count(question), 1);
    EXPECT_EQ(!window.isVisible(), c.closes);
    // On Yes and No the screen must be gone together with the host. The levels pointer belongs to
    // the screen's data, so it is used again only in the branch where the screen stayed open.
    EXPECT_EQ(screen.isNull(), c.closes);
    if (!c.closes) {
        EXPECT_EQ(levels->state(), orv::data::DataSetState::Insert) << "the typing was lost";
        // Opening another module asks the same and, refused, keeps this one.
        answers.answer(question, orv::platform::mrCancel, 1);
        // The refusal arrives as EAbort, thrown out of openModule before the current screen is
        // replaced.
        EXPECT_THROW(window.openModule("QBeNives"), orv::EAbort);
        EXPECT_FALSE(screen.isNull());
        // Answering No lets the window really close and drops the record, so the count of 0
        // expected for Cancel is taken after the edit has ended.
        answers.answer(question, orv::platform::mrNo, 1);
        window.close();
    }
    // Counted in the database itself and not through the screen's dataset, so a record only held
    // in memory does not pass as saved.
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 11"),
              QString::number(c.rowsSaved));
}

INSTANTIATE_TEST_SUITE_P(Answers, PendingChanges,
                         ::testing::Values(PendingCase{"Yes", orv::platform::mrYes, true, 1},
                                           PendingCase{"No", orv::platform::mrNo, true, 0},
                                           PendingCase{"Cancel", orv::platform::mrCancel, false,
                                                       0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A grade's new name still in the grades grid's cell (not yet written to the record) when the
// user presses Ctrl+Q is a pending change like any other: the host asks, and Yes saves it.
TEST_F(HostDaily, CtrlQAsksAboutAGradeStillBeingTypedInItsCell)
{
    const QString question =
        QString::fromUtf8("Hay cambios sin guardar. ¿Desea guardarlos antes de cerrar?");
    orv::testsupport::MessageAnswerer answers;
    orv::testsupport::reportFailuresToGTest(answers);
    answers.answer(question, orv::platform::mrYes, 1);

    HostWindow window(session, demo.password(), TestHost::binDir());
    window.setStartupFilter("AND COD_NIVE = 2");
    window.show();
    QPointer<QWidget> screen = window.openModule("QBeNives");
    ASSERT_FALSE(screen.isNull());
    auto* grades = screen->findChild<orv::controls::TOrvaneDBgrid*>("OrvaneDBgrid1");
    ASSERT_NE(grades, nullptr);
    orv::data::Dataset* rows = grades->dataSource()->dataSet();
    ASSERT_GT(rows->recordCount(), 0);
    // Kept now because the dataset goes away with the screen, and the code is needed afterwards to
    // find the edited row.
    const QString code = rows->fieldByName("COD_GRAE")->asString();

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    grades->setFocus();
    // Column 1 of the first row is the grade's name, the NOM_GRAE read back at the end. Making the
    // cell current is what opens its editor.
    grades->setCurrentIndex(grades->model()->index(0, 1));
    // Gives the grid the chance to create the editor before it is asked for.
    QApplication::processEvents();
    auto* editor = qobject_cast<QLineEdit*>(grades->cellDelegate()->currentEditor());
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    // Selecting the old name makes the typed text replace it instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Nombre nuevo"));
    // No Enter or Tab comes first, so the text is still only in the cell's editor when the host
    // decides whether there is something to save.
    QTest::keyClick(editor, Qt::Key_Q, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(answers.count(question), 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(demo.scalar("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 "
                          "AND COD_GRAE = '" +
                          code + "'"),
              "Nombre nuevo");
}

// Every menu of the host opens with Alt and its underlined letter.
TEST_F(HostDaily, EveryMenuHasAnAltLetter)
{
    HostWindow window(session, {}, TestHost::binDir());
    const QList<QAction*> menus = window.menuBar()->actions();
    ASSERT_FALSE(menus.isEmpty());
    for (QAction* menu : menus) {
        const QString text = menu->text();
        const qsizetype amp = text.indexOf('&');
        // The ampersand must have a character after it, and not a second ampersand: "&&" is how Qt
        // writes a plain "&" and gives no shortcut letter.
        EXPECT_TRUE(amp >= 0 && amp + 1 < text.size() && text[amp + 1] != '&')
            << text.toStdString();
        for (QAction* item : menu->menu()->actions()) {
            // The module's entry is left out because its text is the screen's title as written in
            // the descriptor, where no letter is marked.
            if (!item->isSeparator() && item->objectName() != "MnuIQBeNives") {
                EXPECT_TRUE(item->text().contains('&')) << item->text().toStdString();
            }
        }
    }
}

// A database password inside the server text is neither kept in the settings file nor shown
// in the host's status bar; what else the server text says stays as written.
TEST_F(HostDaily, TheServersDatabasePasswordIsNeitherKeptNorShown)
{
    // Each server text with its two forms: kept drops the password altogether, while shown puts
    // four asterisks in its place, whatever its length. In the keyword form the whole password
    // pair goes, with its space. The file path contains both ":" and "@" but is not a database
    // URL, so it must stay untouched.
    const struct
    {
        const char* server;
        const char* kept;
        const char* shown;
    } cases[] = {
        {"postgresql://orv:s3cr3t@db:5432/orvane", "postgresql://orv@db:5432/orvane",
         "postgresql://orv:****@db:5432/orvane"},
        {"postgres://orv:p%40ss@db/orvane?sslmode=require",
         "postgres://orv@db/orvane?sslmode=require",
         "postgres://orv:****@db/orvane?sslmode=require"},
        {"postgresql://orv@db/orvane", "postgresql://orv@db/orvane", "postgresql://orv@db/orvane"},
        {"host=db dbname=orvane password=s3cr3t user=orv", "host=db dbname=orvane user=orv",
         "host=db dbname=orvane password=**** user=orv"},
        {"/datos/orv:1@copia.sqlite", "/datos/orv:1@copia.sqlite", "/datos/orv:1@copia.sqlite"},
        {"srv-rrhh:7201", "srv-rrhh:7201", "srv-rrhh:7201"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        EXPECT_EQ(orv::host::serverWithoutPassword(c.server), c.kept);
        EXPECT_EQ(orv::host::serverForDisplay(c.server), c.shown);
    }

    orv::host::HostSettings s;
    s.user = "ADMIN";
    s.protocol = "EMBEDDED";
    s.server = "postgresql://orv:s3cr3t@db:5432/orvane";
    s.save();
    QFile file(orv::host::HostSettings::fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw file is searched, since a check through load() alone would miss a password written
    // under another key.
    EXPECT_FALSE(file.readAll().contains("s3cr3t"));
    EXPECT_EQ(orv::host::HostSettings::load().server, "postgresql://orv@db:5432/orvane");

    // The session is copied and only its server text changed, so the status line can be checked
    // without connecting to that server.
    orv::host::HostSession pg = session;
    pg.server = "postgresql://orv:s3cr3t@db:5432/orvane";
    HostWindow window(pg, demo.password(), TestHost::binDir());
    auto* line = window.findChild<QLabel*>("LblSesion");
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->text().contains("s3cr3t")) << line->text().toStdString();
    EXPECT_TRUE(line->text().contains("postgresql://orv:****@db:5432/orvane"));
}

// The dialog brings back the server last used with each protocol, keeps what was typed when
// the user switches back and forth, and remembers both after a good login.
TEST_F(HostDaily, LoginDialogRemembersAServerPerProtocol)
{
    // The older layout, with a single Servidor key and no server per protocol; reading it must
    // assign that server to the protocol named beside it.
    writeFile(orv::host::HostSettings::fileName(),
              "[Host]\nUsuario=ADMIN\nProtocolo=DCOM\nServidor=srv-rrhh:50051\n");
    orv::host::HostSettings old = orv::host::HostSettings::load();
    EXPECT_EQ(old.server, "srv-rrhh:50051") << "a file of one server reads as the last protocol's";

    orv::host::LoginDialog dlg(old);
    EXPECT_EQ(dlg.CmbProtocolo->currentText(), "DCOM");
    EXPECT_EQ(dlg.EdtServidor->text(), "srv-rrhh:50051");
    dlg.CmbProtocolo->setCurrentText("EMBEDDED");
    // No server has been used with EMBEDDED yet, so the field is emptied instead of keeping the
    // DCOM server, which would be wrong for it.
    EXPECT_EQ(dlg.EdtServidor->text(), "");
    dlg.EdtServidor->setText(demo.path());
    dlg.CmbProtocolo->setCurrentText("DCOM");
    EXPECT_EQ(dlg.EdtServidor->text(), "srv-rrhh:50051");
    // Nothing has been saved at this point: the path typed before the switch must come from the
    // dialog's own memory.
    dlg.CmbProtocolo->setCurrentText("EMBEDDED");
    EXPECT_EQ(dlg.EdtServidor->text(), demo.path());

    // Only the password is typed; the user name has to come from the settings given to the dialog.
    dlg.EdtClave->setText(demo.password());
    // Called directly, without exec(), so no modal loop runs; a successful login shows as the
    // Accepted result.
    dlg.tryLogin();
    ASSERT_EQ(dlg.result(), QDialog::Accepted) << dlg.LblError->text().toStdString();

    orv::host::HostSettings again = orv::host::HostSettings::load();
    EXPECT_EQ(again.protocol, "EMBEDDED");
    EXPECT_EQ(again.server, demo.path());
    // The login was made with EMBEDDED, yet saving it must not lose the server of the protocol
    // that was not used.
    EXPECT_EQ(again.serverFor("DCOM"), "srv-rrhh:50051");
    // Changing the protocol also changes the current server to the one remembered for it, so the
    // two fields stay a matching pair.
    again.setProtocol("DCOM");
    EXPECT_EQ(again.server, "srv-rrhh:50051");
    QFile ini(orv::host::HostSettings::fileName());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains(demo.password().toUtf8()));
}

} // namespace
