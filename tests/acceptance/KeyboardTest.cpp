// The levels screen used from the keyboard: where the keys go after a dialog, what a new row may
// change, where typing starts, the record commands' keys and the menus' Alt letters, and a walk
// through insert, edit, query, save and close that uses keys only. The built module is loaded
// through its exports on the demo database (SQLite); every change is read back from the server.

#include "controls/DBLookupComboBox.h"
#include "controls/OrvaneGridDelegate.h"
#include "controls/TOrvaneDBgrid.h"
#include "controls/TQNavegador.h"
#include "data/PClientDataSet.h"
#include "host/HostLogin.h"
#include "host/HostWindow.h"
#include "host/ModuleLoader.h"
#include "platform/MessageService.h"
#include "query/TQsDBQbe.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"
#include "support/ui/Mnemonics.h"
#include "support/ui/QbeAnswers.h"
#include "transport/AppServerApi.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using orv::controls::NavigateBtn;
using orv::controls::TOrvaneDBgrid;
using orv::controls::TQNavegador;
using orv::data::DataSetState;
using orv::screens::TFrmBeNives;
using orv::testsupport::DemoDatabase;
using orv::testsupport::MessageAnswerer;
using orv::testsupport::TestHost;
namespace mb = orv::platform;

// Keys go where a real keyboard sends them: to the open list or menu, else to the focused
// control, else to the active window; shortcuts are tried first.
bool somewhereToType()
{
    if (QApplication::activePopupWidget() || QApplication::focusWidget() ||
        QApplication::activeWindow())
        return true;
    ADD_FAILURE() << "no window takes the keys";
    return false;
}

void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    if (!somewhereToType())
        return;
    QTest::keyClick(static_cast<QWidget*>(nullptr), k, mods);
    QApplication::processEvents();
}

void type(const QString& text)
{
    if (!somewhereToType())
        return;
    QTest::keyClicks(static_cast<QWidget*>(nullptr), text);
    QApplication::processEvents();
}

// BE_NIVES rows on the server as "empresa|nivel|grado|nombre|estado|usuario", read through a
// second connection logged in on its own.
QStringList serverRows(const DemoDatabase& demo, const QString& where)
{
    auto api = orv::transport::connect("EMBEDDED", demo.path());
    const QVariantList request = {QString(), "ADMIN",    demo.password(), "C",
                                  1,         "QBeNives", "127.0.0.1",     "EMBEDDED"};
    const auto login = api->call("ProgramLogin", {request, QVariant(), QString()});
    EXPECT_NE(login.result.toInt(), 1) << login.args.value(2).toString().toStdString();
    const orv::transport::DataPacket p = api->getRecords(
        "DtsPTemporal",
        "SELECT COD_EMPR, COD_NIVE, COD_GRAE, NOM_GRAE, ACT_ESTA, ACT_USUA FROM BE_NIVES WHERE " +
            where + " ORDER BY COD_EMPR, COD_NIVE, COD_GRAE",
        {});
    QStringList rows;
    for (qsizetype r = 0; r < p.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < p.fieldCount(); ++c)
            cells << p.value(r, c).toString();
        rows << cells.join('|');
    }
    return rows;
}

QString describe(const QWidget* w)
{
    if (!w)
        return QStringLiteral("nothing");
    QStringList path;
    for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget())
        path.prepend(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className())
                                               : p->objectName());
    return path.join('/') + (w->isVisible() ? "" : " (hidden)");
}

// The screen opened as ADMIN, its window active, every level of company 1 queried: the table
// of levels is in front with the first level current.
class KeysOnTheScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(demo.isValid());
        orv::testsupport::reportFailuresToGTest(answers);
        form = qobject_cast<TFrmBeNives*>(host.open(demo.loadTexts("ADMIN")));
        ASSERT_NE(form, nullptr);
        host.resize(host.centralArea()->height(), host.centralArea()->width());
        host.window()->show();
        QApplication::setActiveWindow(host.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.window()));
        orv::testsupport::answerQueryAll(answers);
        QTest::mouseClick(form->DBQbe1, Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_EQ(levels()->recordCount(), 4);
        ASSERT_FALSE(form->registroVisible());
    }
    void TearDown() override
    {
        host.close();
        EXPECT_TRUE(answers.unexpected().isEmpty())
            << answers.unexpected().join('\n').toStdString();
    }

    orv::data::PClientDataSet* levels() const { return form->DtmBeNives()->QryBeNives; }
    orv::data::PClientDataSet* grades() const { return form->DtmBeNives()->QryBeDnive; }
    QStringList rows(const QString& where) const { return serverRows(demo, where); }
    bool onScreen(const QWidget* w) const
    {
        return w && w->isVisible() && w->isEnabled() && form->isAncestorOf(w);
    }

public:
    // Also for the cases' own steps.
    void press(TQNavegador* nav, NavigateBtn b)
    {
        QToolButton* button = nav->button(b);
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << "button " << int(b);
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    void showRecordPanel()
    {
        if (!form->registroVisible())
            QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
        QApplication::processEvents();
    }
    void clickCell(TOrvaneDBgrid* grid, int row, int column)
    {
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
        QApplication::processEvents();
    }
    void queryAgain()
    {
        orv::testsupport::answerQueryAll(answers);
        QTest::mouseClick(form->DBQbe1, Qt::LeftButton);
        QApplication::processEvents();
    }

protected:
    DemoDatabase demo;
    MessageAnswerer answers;
    TestHost host;
    TFrmBeNives* form = nullptr;
};

// After any dialog the focus is on a control the clerk sees, and the keys he types then change
// nothing he cannot see: the grades hidden behind the table keep their names.
struct DialogCase
{
    const char* name;
    bool fromAGrade; // the record panel in front, the caret in a grade's name
    std::function<void(KeysOnTheScreen&, MessageAnswerer&, TFrmBeNives&)> open;
};

class KeysAfterADialog : public KeysOnTheScreen, public ::testing::WithParamInterface<DialogCase>
{
public:
    static std::vector<DialogCase> cases()
    {
        return {
            {"QueryByItsButton", true,
             [](KeysOnTheScreen& t, MessageAnswerer&, TFrmBeNives&) { t.queryAgain(); }},
            {"QueryByItsKey", true,
             [](KeysOnTheScreen&, MessageAnswerer& answers, TFrmBeNives&) {
                 orv::testsupport::answerQueryAll(answers);
                 key(Qt::Key_F, Qt::ControlModifier);
             }},
            {"RefusedDelete", false,
             [](KeysOnTheScreen& t, MessageAnswerer& answers, TFrmBeNives& form) {
                 answers.answer("Eliminar Registro ?", mb::IDOK, 1);
                 answers.answerMatching(QRegularExpression("^El Nivel de Escolaridad tiene "
                                                           "Grados Asociados"),
                                        mb::IDOK, 1);
                 t.press(form.QNvgdrFrm, NavigateBtn::Delete);
             }},
            {"ColourDialogCancelled", false,
             [](KeysOnTheScreen&, MessageAnswerer& answers, TFrmBeNives& form) {
                 answers.answerDialog(
                     "ColorGrilla", [](QDialog&) { return int(QDialog::Rejected); }, 1);
                 form.ColorFoco1->trigger();
                 QApplication::processEvents();
             }},
            {"GroupUpdateCancelled", false,
             [](KeysOnTheScreen&, MessageAnswerer& answers, TFrmBeNives& form) {
                 answers.answerDialog(
                     "FrmGnUpdate", [](QDialog&) { return int(QDialog::Rejected); }, 1);
                 form.MnuIActualizaLogRegistro->trigger();
                 QApplication::processEvents();
             }},
            {"AboutBox", false,
             [](KeysOnTheScreen&, MessageAnswerer& answers, TFrmBeNives& form) {
                 answers.answerDialog(
                     "FrmGnAcerc", [](QDialog&) { return int(QDialog::Accepted); }, 1);
                 form.AcercadeOrvane1->trigger();
                 QApplication::processEvents();
             }},
        };
    }
};

TEST_P(KeysAfterADialog, GoToAControlOnScreenAndChangeNothingHidden)
{
    const DialogCase& c = GetParam();
    const QStringList before = rows("COD_EMPR = 1");
    if (c.fromAGrade) {
        showRecordPanel();
        clickCell(form->OrvaneDBgrid1, 0, 1);
        ASSERT_TRUE(form->OrvaneDBgrid1->isAncestorOf(QApplication::focusWidget()));
    } else {
        clickCell(form->DBGFrm, 0, 0);
    }
    c.open(*this, answers, *form);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    ASSERT_FALSE(form->registroVisible()) << "the grades are hidden behind the table";
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(onScreen(focus)) << describe(focus).toStdString();

    type("ZZ");
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    key(Qt::Key_Down);
    EXPECT_NE(grades()->state(), DataSetState::Edit);
    EXPECT_NE(grades()->state(), DataSetState::Insert);
    EXPECT_EQ(rows("COD_EMPR = 1"), before);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, KeysAfterADialog, ::testing::ValuesIn(KeysAfterADialog::cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A new level left before it is posted: the table's level list then belongs to a saved level,
// whose key no key may change.
struct LeaveCase
{
    const char* name;
    bool choose; // a level chosen first (moving off a chosen level would post it)
    std::function<void(KeysOnTheScreen&, TFrmBeNives&)> leave;
};

class LeavingANewLevel : public KeysOnTheScreen, public ::testing::WithParamInterface<LeaveCase>
{};

TEST_P(LeavingANewLevel, LeavesTheSavedLevelsAsTheyWere)
{
    clickCell(form->DBGFrm, 2, 0); // "4. Secundaria"
    ASSERT_EQ(levels()->fieldByName("COD_NIVE")->asInteger(), 4);
    const QStringList before = rows("COD_EMPR = 1");
    press(form->QNvgdrFrm, NavigateBtn::Insert);
    ASSERT_EQ(levels()->state(), DataSetState::Insert);
    if (GetParam().choose) {
        type("9"); // "9. Pilotaje", chosen and not posted
        ASSERT_EQ(levels()->fieldByName("COD_NIVE")->asInteger(), 9);
    }
    GetParam().leave(*this, *form);
    ASSERT_EQ(levels()->state(), DataSetState::Browse);
    QWidget* list = form->DBGFrm->cellDelegate()->currentEditor();
    EXPECT_FALSE(list && list->isVisible()) << "a saved level offers no list of levels";

    // What the clerk does next with the list in front of him.
    key(Qt::Key_Down);
    if (levels()->state() != DataSetState::Browse)
        press(form->QNvgdrFrm, NavigateBtn::Post);
    EXPECT_EQ(levels()->state(), DataSetState::Browse);
    EXPECT_EQ(rows("COD_EMPR = 1"), before);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, LeavingANewLevel,
                         ::testing::Values(LeaveCase{"CancelledByItsButton", true,
                                                     [](KeysOnTheScreen& t, TFrmBeNives& f) {
                                                         t.press(f.QNvgdrFrm, NavigateBtn::Cancel);
                                                     }},
                                           LeaveCase{"CancelledByEsc", true,
                                                     [](KeysOnTheScreen&, TFrmBeNives&) {
                                                         key(Qt::Key_Escape);
                                                     }},
                                           LeaveCase{"LeftEmptyForTheFirstLevel", false,
                                                     [](KeysOnTheScreen& t, TFrmBeNives& f) {
                                                         t.press(f.QNvgdrFrm, NavigateBtn::First);
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A new grade takes its code first, whatever column the caret was in.
class ANewGrade : public KeysOnTheScreen,
                  public ::testing::WithParamInterface<std::pair<const char*, bool>>
{};

TEST_P(ANewGrade, StartsAtItsCode)
{
    const bool byKey = GetParam().second;
    showRecordPanel();
    clickCell(form->OrvaneDBgrid1, 0, 1); // the name of "Jardín"
    if (byKey)
        key(Qt::Key_Insert);
    else
        press(form->QNavegador1, NavigateBtn::Insert);
    ASSERT_EQ(grades()->state(), DataSetState::Insert);
    type("NE1");
    key(Qt::Key_Tab);
    type("Educacion inicial");
    press(form->QNavegador1, NavigateBtn::Post);
    EXPECT_EQ(rows("COD_EMPR = 1 AND COD_GRAE = 'NE1'"),
              QStringList{"1|1|NE1|Educacion inicial|A|ADMIN"});
}

INSTANTIATE_TEST_SUITE_P(Keyboard, ANewGrade,
                         ::testing::Values(std::pair{"ByItsButton", false},
                                           std::pair{"ByIns", true}),
                         [](const auto& info) { return std::string(info.param.first); });

// The server refuses a new level that exists already; the clerk chooses another one with the
// keys at once, in the table's list or in the record panel's chooser.
class ARefusedNewLevel : public KeysOnTheScreen,
                         public ::testing::WithParamInterface<std::pair<const char*, bool>>
{};

TEST_P(ARefusedNewLevel, IsChosenAgainWithTheKeys)
{
    if (GetParam().second)
        showRecordPanel();
    key(Qt::Key_Insert);
    ASSERT_EQ(levels()->state(), DataSetState::Insert);
    EXPECT_TRUE(onScreen(QApplication::focusWidget()))
        << describe(QApplication::focusWidget()).toStdString();
    key(Qt::Key_Down); // "1. Preescolar", which the company has
    ASSERT_EQ(levels()->fieldByName("COD_NIVE")->asInteger(), 1);
    answers.answerMatching(QRegularExpression("Ya existe el nivel 1"), mb::IDOK, 1);
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    ASSERT_EQ(levels()->state(), DataSetState::Insert);

    key(Qt::Key_Down);
    key(Qt::Key_Down); // "3. Primaria Internacional"
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(levels()->state(), DataSetState::Browse);
    EXPECT_EQ(rows("COD_EMPR = 1 AND COD_NIVE = 3"), QStringList{"1|3|-1|-1|A|ADMIN"});
}

INSTANTIATE_TEST_SUITE_P(Keyboard, ARefusedNewLevel,
                         ::testing::Values(std::pair{"InTheTable", false},
                                           std::pair{"InTheRecordPanel", true}),
                         [](const auto& info) { return std::string(info.param.first); });

// Esc first closes the list the clerk opened, and only then cancels the new level.
TEST_F(KeysOnTheScreen, EscClosesTheOpenListBeforeItCancels)
{
    key(Qt::Key_Insert);
    auto* list = qobject_cast<QComboBox*>(QApplication::focusWidget());
    ASSERT_NE(list, nullptr) << describe(QApplication::focusWidget()).toStdString();
    list->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    key(Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(levels()->state(), DataSetState::Insert);
    // The window manager gives the window back its activation when the list closes.
    QApplication::setActiveWindow(host.window());
    EXPECT_TRUE(onScreen(QApplication::focusWidget()))
        << describe(QApplication::focusWidget()).toStdString();
    key(Qt::Key_Escape);
    EXPECT_EQ(levels()->state(), DataSetState::Browse);
    EXPECT_EQ(levels()->recordCount(), 4);
}

// Tab goes round the record panel's data controls, never through a tool button (Enter or Space
// on one would run its command), and reaches the grades.
TEST_F(KeysOnTheScreen, TabGoesThroughTheDataControlsOnly)
{
    showRecordPanel();
    QStringList visited;
    bool grades = false;
    for (int i = 0; i < 8; ++i) {
        key(Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        if (qobject_cast<QToolButton*>(f))
            visited << describe(f);
        grades = grades || form->OrvaneDBgrid1->isAncestorOf(f) || f == form->OrvaneDBgrid1;
        if (grades)
            break;
    }
    EXPECT_TRUE(visited.isEmpty()) << visited.join('\n').toStdString();
    EXPECT_TRUE(grades) << describe(QApplication::focusWidget()).toStdString();
}

// The keys show where the buttons and the menu entry show their hints.
TEST_F(KeysOnTheScreen, TheHintsNameTheKeys)
{
    for (TQNavegador* nav : {form->QNvgdrFrm, form->QNavegador1}) {
        EXPECT_EQ(nav->button(NavigateBtn::Insert)->toolTip(), "Insertar (Ins)");
        EXPECT_EQ(nav->button(NavigateBtn::Post)->toolTip(), "Aplicar (Ctrl+Intro)");
        EXPECT_EQ(nav->button(NavigateBtn::Cancel)->toolTip(), "Cancelar (Esc)");
    }
    EXPECT_EQ(form->DBQbe1->toolTip(), "Query By Example (Ctrl+F)");
    EXPECT_EQ(form->QBE1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
}

// Every entry of the screen's menu has an Alt letter, and no two entries of one menu share it.
TEST_F(KeysOnTheScreen, EveryMenuEntryHasItsOwnAltLetter)
{
    QStringList problems;
    std::function<void(const QString&, const QList<QAction*>&)> walk =
        [&](const QString& where, const QList<QAction*>& actions) {
            QMap<QChar, QStringList> letters;
            for (QAction* a : actions) {
                if (a->isSeparator() || !a->isVisible() || a == form->InfoBde ||
                    a->text() == QLatin1String("?"))
                    continue;
                const QChar c = orv::testsupport::mnemonicOf(a->text());
                if (c.isNull())
                    problems << where + ": \"" + a->text() + "\" has no Alt letter";
                else
                    letters[c] << a->text();
                if (a->menu())
                    walk(where + " > " + a->text(), a->menu()->actions());
            }
            for (auto it = letters.cbegin(); it != letters.cend(); ++it)
                if (it.value().size() > 1)
                    problems << where + ": " + it.value().join(" | ");
        };
    walk("MMnFrm", form->MMnFrm->actions());
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

// "Tabla" is checked exactly while the table is in front, whichever way it came there.
struct ViewCase
{
    const char* name;
    std::function<void(TFrmBeNives&)> toggle;
};

class TheTableEntry : public KeysOnTheScreen, public ::testing::WithParamInterface<ViewCase>
{};

TEST_P(TheTableEntry, FollowsTheViewInFront)
{
    ASSERT_TRUE(form->Tabla1->isCheckable());
    EXPECT_TRUE(form->Tabla1->isChecked());
    GetParam().toggle(*form);
    QApplication::processEvents();
    EXPECT_TRUE(form->registroVisible());
    EXPECT_FALSE(form->Tabla1->isChecked());
    GetParam().toggle(*form);
    QApplication::processEvents();
    EXPECT_FALSE(form->registroVisible());
    EXPECT_TRUE(form->Tabla1->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Keyboard, TheTableEntry,
                         ::testing::Values(ViewCase{"ByTheButton",
                                                    [](TFrmBeNives& f) {
                                                        QTest::mouseClick(f.SpeedButton1,
                                                                          Qt::LeftButton);
                                                    }},
                                           ViewCase{"ByTheMenu",
                                                    [](TFrmBeNives& f) { f.Tabla1->trigger(); }},
                                           ViewCase{"ByTheMenusAltLetters",
                                                    [](TFrmBeNives&) {
                                                        key(Qt::Key_E, Qt::AltModifier);
                                                        key(Qt::Key_T);
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A clerk who uses no mouse: opens the screen from the host's menu, queries every level,
// inserts a level, moves to the record panel, inserts a grade and corrects its name, queries
// again, leaves a change pending and closes the host with Ctrl+Q, saying yes to saving it.
TEST(KeyboardOnly, InsertEditQuerySaveAndClose)
{
    DemoDatabase demo;
    ASSERT_TRUE(demo.isValid());
    MessageAnswerer answers;
    orv::testsupport::reportFailuresToGTest(answers);
    const orv::host::HostSession session =
        orv::host::hostLogin("EMBEDDED", demo.path(), "ADMIN", demo.password());
    orv::host::HostWindow window(session, demo.password(), TestHost::binDir());
    window.resize(1000, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto focusOnScreen = [](QWidget* screen) {
        QWidget* f = QApplication::focusWidget();
        return f && f->isVisible() && screen->isAncestorOf(f);
    };
    // The query's dialog takes Enter (its accept button), then the question takes Enter (yes).
    const auto answerQueryByEnter = [&] {
        answers.answerDialog(
            "QQBE",
            [&window](QDialog& d) {
                d.show();
                QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Return);
                // The window manager activates the host's window again when the dialog goes.
                QApplication::setActiveWindow(&window);
                return d.result();
            },
            1);
        answers.answer("Consulta Todos los Registros ?", mb::IDYES, 1);
    };

    key(Qt::Key_M, Qt::AltModifier); // "&Módulos"
    key(Qt::Key_Return);             // its first entry: the levels screen
    ASSERT_NE(window.module(), nullptr);
    auto* form = qobject_cast<TFrmBeNives*>(window.module()->screen());
    ASSERT_NE(form, nullptr);
    auto* levels = form->DtmBeNives()->QryBeNives;
    auto* grades = form->DtmBeNives()->QryBeDnive;

    answerQueryByEnter();
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(levels->recordCount(), 4);
    EXPECT_TRUE(focusOnScreen(form)) << describe(QApplication::focusWidget()).toStdString();

    // A level in the table: Ins, "9" chooses "9. Pilotaje" in the list, Ctrl+Intro saves it.
    key(Qt::Key_Insert);
    type("9");
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(serverRows(demo, "COD_EMPR = 1 AND COD_NIVE = 9"), QStringList{"1|9|-1|-1|A|ADMIN"});
    ASSERT_EQ(levels->fieldByName("COD_NIVE")->asInteger(), 9);

    // To the record panel ("&Edición" > "&Tabla") and on with Tab to the grades.
    key(Qt::Key_E, Qt::AltModifier);
    key(Qt::Key_T);
    ASSERT_TRUE(form->registroVisible());
    for (int i = 0; i < 10 && !form->OrvaneDBgrid1->isAncestorOf(QApplication::focusWidget()) &&
                    QApplication::focusWidget() != form->OrvaneDBgrid1;
         ++i)
        key(Qt::Key_Tab);
    ASSERT_TRUE(form->OrvaneDBgrid1->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == form->OrvaneDBgrid1)
        << describe(QApplication::focusWidget()).toStdString();

    // A grade, then its name corrected.
    key(Qt::Key_Insert);
    type("P1");
    key(Qt::Key_Tab);
    type("Piloto privado");
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(grades->state(), DataSetState::Browse);
    key(Qt::Key_A, Qt::ControlModifier);
    type("Piloto comercial");
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(serverRows(demo, "COD_EMPR = 1 AND COD_NIVE = 9"),
              (QStringList{"1|9|-1|-1|A|ADMIN", "1|9|P1|Piloto comercial|M|ADMIN"}));

    // The query again: the table in front, the keys on it, the grades untouched.
    answerQueryByEnter();
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(levels->recordCount(), 5);
    ASSERT_FALSE(form->registroVisible());
    EXPECT_TRUE(focusOnScreen(form)) << describe(QApplication::focusWidget()).toStdString();
    const QStringList before = serverRows(demo, "COD_EMPR = 1");
    type("ZZ");
    key(Qt::Key_Space);
    EXPECT_EQ(serverRows(demo, "COD_EMPR = 1"), before);

    // The first level's first grade renamed and left pending; Ctrl+Q asks, Enter says yes.
    key(Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(levels->fieldByName("COD_NIVE")->asInteger(), 1);
    key(Qt::Key_E, Qt::AltModifier);
    key(Qt::Key_T);
    for (int i = 0; i < 10 && !form->OrvaneDBgrid1->isAncestorOf(QApplication::focusWidget()) &&
                    QApplication::focusWidget() != form->OrvaneDBgrid1;
         ++i)
        key(Qt::Key_Tab);
    key(Qt::Key_Home, Qt::ControlModifier); // the first grade, its code
    key(Qt::Key_Tab);                       // its name
    key(Qt::Key_A, Qt::ControlModifier);
    type("Jardin infantil");
    answers.answerMatching(QRegularExpression("cambios sin guardar"), mb::mrYes, 1);
    key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_EQ(window.module(), nullptr);
    EXPECT_EQ(serverRows(demo, "COD_EMPR = 1 AND COD_NIVE = 1 AND COD_GRAE = 'JA'"),
              QStringList{"1|1|JA|Jardin infantil|M|ADMIN"});
    EXPECT_TRUE(answers.unexpected().isEmpty()) << answers.unexpected().join('\n').toStdString();
}

} // namespace
