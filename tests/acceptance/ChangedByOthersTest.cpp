// What other users changed since the clerk's last visit, and grade names that nearly repeat
// another, end to end: the built module loaded through its exports on the demo database (SQLite
// and PostgreSQL), another user's changes made through the application server in a session of
// his own, the screen's marks, preset and list read from its controls, and a near-duplicate
// name warned of on save with the keys only, in the real message box.

#include "controls/TOrvaneDBgrid.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "platform/FormatSettings.h"
#include "platform/MessageService.h"
#include "query/TQsDBQbe.h"
#include "screens/CambiosDeOtros.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "support/db/GradesDelta.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"
#include "support/ui/QbeAnswers.h"
#include "transport/AppServerApi.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHelpEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

using orv::data::DataSetState;
using orv::screens::TFrmBeNives;
using orv::testsupport::DemoBackend;
using orv::testsupport::DemoDatabase;
using orv::testsupport::MessageAnswerer;
using orv::testsupport::TestHost;
using orv::transport::FieldType;
namespace mb = orv::platform;

// With no widget given, QTest picks the target itself: an open popup menu first, otherwise the
// window with the focus. The test window must therefore be active before any key is sent, which
// open() waits for. Events are processed afterwards so that queued work is done before the next
// check.
void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(static_cast<QWidget*>(nullptr), k, mods);
    QApplication::processEvents();
}

void type(const QString& text)
{
    QTest::keyClicks(static_cast<QWidget*>(nullptr), text);
    QApplication::processEvents();
}

// Another user of the demo working through the application server in a session of his own.
class OtherUser
{
public:
    // Connects to the same demo database as the screen but through an API object of its own, so
    // the changes carry this user's name and not the clerk's. A result of 0 means the login was
    // accepted; the third argument comes back with the text printed when it was not.
    OtherUser(const DemoDatabase& demo, const QString& user)
        : m_api(orv::transport::connect(QStringLiteral("EMBEDDED"), demo.path()))
    {
        const auto login =
            m_api->call(QStringLiteral("ProgramLogin"),
                        {QVariantList{QStringLiteral("host"), user, demo.password(),
                                      QStringLiteral("C"), 1, QStringLiteral("QBeNives"),
                                      QStringLiteral("127.0.0.1"), QStringLiteral("EMBEDDED")},
                         QVariant(), QString()});
        EXPECT_EQ(login.result.toInt(), 0) << login.args.value(2).toString().toStdString();
    }
    // Reads the row as the server holds it now, changes the name and sends both versions. A
    // missing grade fails here, but ASSERT returns from this method only, so the test that called
    // it runs on.
    void rename(int level, const QString& code, const QString& name)
    {
        QVariantList old = current(level, code);
        ASSERT_FALSE(old.isEmpty()) << "no grade " << code.toStdString();
        QVariantList now = old;
        // Index 6 is the name in the field order of gradesDelta(), the order in which current()
        // builds the row. The seventh flag below marks the same field as the changed one, so the
        // index and the flags must move together if the fields do.
        now[6] = name;
        orv::transport::Delta d = orv::testsupport::gradesDelta();
        d.rows = {{orv::transport::UpdateKind::Modify,
                   old,
                   now,
                   {false, false, false, false, false, false, true}}};
        apply(d);
    }
    void remove(int level, const QString& code)
    {
        QVariantList old = current(level, code);
        ASSERT_FALSE(old.isEmpty()) << "no grade " << code.toStdString();
        orv::transport::Delta d = orv::testsupport::gradesDelta();
        // A deletion carries the old values alone; the new row and the changed flags stay empty.
        d.rows = {{orv::transport::UpdateKind::Delete, old, {}, {}}};
        apply(d);
    }
    void insert(int level, const QString& code, const QString& name)
    {
        apply(orv::testsupport::newGradeDelta(1, level, code, name));
    }

private:
    // Fetches the grades of one level of company 1 and returns the row with this code, its values
    // put in the order of the delta's fields and not of the packet's. The result is empty when the
    // code is not there. The code must be unique within the level, because a second match would be
    // appended to the same list.
    QVariantList current(int level, const QString& code)
    {
        const orv::transport::DataPacket p =
            m_api->getRecords(QStringLiteral("DtsPBeDNive"), QString(),
                              {{QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt, 1},
                               {QStringLiteral("PIN_COD_NIVE"), FieldType::Integer, level}});
        QVariantList row;
        for (qsizetype r = 0; r < p.rowCount(); ++r)
            if (p.value(r, p.indexOf(QStringLiteral("COD_GRAE"))).toString() == code)
                for (const auto& f : orv::testsupport::gradesDelta().fields)
                    row << p.value(r, p.indexOf(f.name));
        return row;
    }
    // Sends the delta through the grades provider and fails with the server's first error text.
    // value(0) gives an empty error when the list is empty, so building the message cannot go out
    // of range.
    void apply(const orv::transport::Delta& d)
    {
        const auto r = m_api->applyUpdates(QStringLiteral("DtsPBeDNive"), d, {});
        ASSERT_EQ(r.errorCount, 0) << r.errors.value(0).message.toStdString();
    }
    std::unique_ptr<orv::transport::AppServerApi> m_api;
};

class ChangedByOthers : public ::testing::TestWithParam<DemoBackend>
{
protected:
    // The PostgreSQL run is skipped when its database is not configured. TearDown still runs after
    // a skip, so it has to cope with a host that never opened anything.
    void SetUp() override
    {
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo.isValid());
        orv::testsupport::reportFailuresToGTest(answers);
    }
    // The host is closed before the check, so that a message raised while closing counts too. A
    // message no rule had foreseen fails the test here even if its body passed.
    void TearDown() override
    {
        host.close();
        EXPECT_TRUE(answers.unexpected().isEmpty())
            << answers.unexpected().join('\n').toStdString();
    }
    // Starts one visit of the clerk, ADMIN. A test calls it again after host.close() to make the
    // next visit, and form is then replaced by the new screen, so pointers taken from the earlier
    // form must not be kept.
    void open()
    {
        form = qobject_cast<TFrmBeNives*>(host.open(demo.loadTexts(QStringLiteral("ADMIN"))));
        ASSERT_NE(form, nullptr);
        host.resize(600, 900);
        host.window()->show();
        QApplication::setActiveWindow(host.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.window()));
        QApplication::processEvents();
    }
    // The answer to the query dialog is set up before Ctrl+F, because the dialog opens and is
    // answered inside that key press. The demo data gives four levels for company 1.
    void queryAll()
    {
        orv::testsupport::answerQueryAll(answers);
        key(Qt::Key_F, Qt::ControlModifier);
        ASSERT_EQ(levels()->recordCount(), 4);
    }
    orv::data::PClientDataSet* levels() const { return form->DtmBeNives()->QryBeNives; }
    orv::data::PClientDataSet* grades() const { return form->DtmBeNives()->QryBeDnive; }
    // Compares as text, so the number 2 matches "2" while the code "03" keeps its zero. The row
    // returned counts from 0, whereas setRecNo counts from 1, hence the + 1 in the callers. A
    // missing value records a failure and gives -1.
    int rowOf(orv::data::PClientDataSet* ds, const char* field, const QVariant& value) const
    {
        for (int r = 0; r < ds->recordCount(); ++r)
            if (ds->valueAt(r, ds->fieldByName(QString::fromLatin1(field))).toString() ==
                value.toString())
                return r;
        ADD_FAILURE() << "no row with " << field << " = " << value.toString().toStdString();
        return -1;
    }
    /// The tooltip the grid shows over a row, as a real help event brings it up.
    static QString tooltipOver(orv::controls::TOrvaneDBgrid* grid, int row)
    {
        // A tooltip hides a moment after it is told to: the last one must be gone first.
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        // The event needs the point twice: within the viewport, where the grid looks up the row,
        // and on the screen, where the tooltip is placed. An empty result means that the grid
        // showed no tooltip for the row.
        QHelpEvent help(QEvent::ToolTip, cell.center(),
                        grid->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
    /// The grades grid with the keys on it, in the record panel ("&Edición" > "&Tabla").
    void toTheGrades()
    {
        if (!form->registroVisible()) {
            key(Qt::Key_E, Qt::AltModifier);
            key(Qt::Key_T);
        }
        // Tab is pressed until the focus is on the grid or on a child of it, such as a cell
        // editor. The limit of ten keeps a broken tab order from looping for ever; the assertion
        // below then reports it.
        for (int i = 0; i < 10 && QApplication::focusWidget() != form->OrvaneDBgrid1 &&
                        !form->OrvaneDBgrid1->isAncestorOf(QApplication::focusWidget());
             ++i)
            key(Qt::Key_Tab);
        ASSERT_TRUE(QApplication::focusWidget() == form->OrvaneDBgrid1 ||
                    form->OrvaneDBgrid1->isAncestorOf(QApplication::focusWidget()));
    }
    // Gives an empty path unless ORV_SCREENSHOT_DIR is set, and screenshot() then saves nothing.
    // Ordinary runs leave no image files behind.
    QString shotPath(const QString& name) const
    {
        const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return {};
        QDir().mkpath(dir);
        return QDir(dir).filePath(name + QStringLiteral(".png"));
    }
    void screenshot(QWidget& w, const QString& name) const
    {
        if (const QString path = shotPath(name); !path.isEmpty())
            w.grab().save(path);
    }
    // The server's clock moves on between a visit and the changes that follow it.
    static void tick() { QThread::msleep(5); }

    // Members are destroyed in reverse order, so the host and the answerer go before the database
    // they work on. Keep demo declared first.
    DemoDatabase demo{GetParam()};
    MessageAnswerer answers;
    TestHost host;
    TFrmBeNives* form = nullptr;
};

} // namespace

// Three visits by ADMIN. The first sets the starting point, the second must show what DIRECTOR did
// in between, and the third must show nothing because those changes were already presented.
// Closing the host is what ends a visit.
TEST_P(ChangedByOthers, AGradeAnotherUserChangedIsMarkedOnTheNextVisitAndThePresetShowsItsLevel)
{
    // The first visit marks nothing: everything is new to the clerk.
    open();
    queryAll();
    EXPECT_FALSE(form->Cambios->visitaAnterior().isValid());
    EXPECT_FALSE(form->Cambios->BtnCambiosOtros->isVisible());
    for (int r = 0; r < levels()->recordCount(); ++r)
        EXPECT_EQ(form->Cambios->marcaNivel(r), QString()) << r;
    host.close();

    tick();
    OtherUser director(demo, QStringLiteral("DIRECTOR"));
    // Three changes fall between the visits: DIRECTOR renames 2/03 and deletes 7/S2, and ADMIN
    // renames 2/04. Two of them count as changes by others, one of these a deletion, which gives
    // the button text "2 cambios de otros (1 eliminado)" checked below.
    director.rename(2, QStringLiteral("03"), QStringLiteral("Tercer grado"));
    tick();
    director.remove(7, QStringLiteral("S2"));
    OtherUser admin(demo, QStringLiteral("ADMIN")); // the clerk himself, elsewhere
    admin.rename(2, QStringLiteral("04"), QStringLiteral("Cuarto grado"));
    tick();

    open();
    ASSERT_TRUE(form->Cambios->visitaAnterior().isValid());
    EXPECT_TRUE(form->Cambios->BtnCambiosOtros->isVisible());
    EXPECT_EQ(form->Cambios->BtnCambiosOtros->text(),
              QStringLiteral("2 cambios de otros (1 eliminado)"));
    queryAll();
    const int level2 = rowOf(levels(), "COD_NIVE", 2);
    const int level7 = rowOf(levels(), "COD_NIVE", 7);
    for (int r = 0; r < levels()->recordCount(); ++r) {
        const QString tip = tooltipOver(form->DBGFrm, r);
        EXPECT_EQ(tip, form->Cambios->marcaNivel(r));
        // The expected text stops before the date, which the test cannot know, so just that many
        // characters of the tooltip are compared. For an unchanged level the expected text is
        // empty and that comparison passes whatever the tooltip says; the check on isEmpty() is
        // the one that proves there is no mark.
        const QString expected =
            r == level2 ? QString::fromUtf8("Grado 03 «Tercer grado»: modificado por DIRECTOR el ")
            : r == level7 ? QString::fromUtf8("Grado S2 «Semestre 2»: eliminado por DIRECTOR el ")
                          : QString();
        EXPECT_EQ(tip.left(expected.size()), expected) << r;
        EXPECT_EQ(tip.isEmpty(), expected.isEmpty()) << r;
    }
    screenshot(*host.window(), QStringLiteral("cambios-marcas-niveles"));
    // Moving to level 2 makes the grades grid show that level's grades, so rowOf(grades(), ...)
    // must come after it.
    levels()->setRecNo(level2 + 1);
    QApplication::processEvents();
    toTheGrades();
    const int tercero = rowOf(grades(), "COD_GRAE", "03");
    const QString tip = tooltipOver(form->OrvaneDBgrid1, tercero);
    EXPECT_TRUE(tip.startsWith(QStringLiteral("Modificado por DIRECTOR el "))) << tip.toStdString();
    // Qt shows tooltips in a private widget class, QTipLabel, which can be found by its class name
    // and not through a public type. The loop is there for the picture alone.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            screenshot(*w, QStringLiteral("cambios-tooltip-grado"));
    // The clerk's own change, made after the visit, is not marked.
    EXPECT_EQ(tooltipOver(form->OrvaneDBgrid1, rowOf(grades(), "COD_GRAE", "04")), QString());
    screenshot(*host.window(), QStringLiteral("cambios-marcas-grados"));

    // The preset of the filter bar's menu: only the levels that were changed.
    form->TBtnFiltro->menu()->aboutToShow();
    ASSERT_TRUE(form->PpFiltro->actions().contains(form->Cambios->PpFiltroCambiadosOtros));
    EXPECT_EQ(form->PpFiltro->actions().first()->text(),
              QString::fromUtf8("Cambiados por otros desde mi última visita"));
    form->PpFiltro->adjustSize();
    screenshot(*form->PpFiltro, QStringLiteral("cambios-menu-filtro"));
    form->Cambios->PpFiltroCambiadosOtros->trigger();
    QApplication::processEvents();
    // Levels 2 and 7 remain out of four. Level 7 is kept although its changed grade no longer
    // exists, so the filter cannot be working from the surviving grade rows alone.
    ASSERT_EQ(levels()->recordCount(), 2);
    EXPECT_EQ(levels()->valueAt(0, levels()->fieldByName(QStringLiteral("COD_NIVE"))).toInt(), 2);
    EXPECT_EQ(levels()->valueAt(1, levels()->fieldByName(QStringLiteral("COD_NIVE"))).toInt(), 7);
    EXPECT_FALSE(form->registroVisible()) << "the preset shows the table of levels";
    screenshot(*host.window(), QStringLiteral("cambios-preset"));

    // The list, from "&Edición" with the keys: the change, its user; "Cerrar" by Esc.
    QStringList listed;
    // The rule is registered before the keys that open the dialog, since the handler runs while
    // the dialog is being shown. It is good for one use, and the empty unusedRules() afterwards
    // proves that the dialog did open.
    answers.answerDialog(
        QStringLiteral("FrmCambiosOtros"),
        [&](QDialog& d) {
            d.show();
            QApplication::processEvents();
            screenshot(d, QStringLiteral("cambios-lista"));
            auto* t = d.findChild<QTableWidget*>(QStringLiteral("TblCambiosOtros"));
            // If the table is not found the loop is skipped and listed stays empty, so the
            // comparison below fails instead of the test crashing on a null pointer.
            for (int r = 0; t && r < t->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < 4; ++c)
                    cells << t->item(r, c)->text();
                listed << cells.join(u'|');
            }
            return int(QDialog::Rejected);
        },
        1);
    key(Qt::Key_E, Qt::AltModifier);
    key(Qt::Key_V);
    EXPECT_TRUE(answers.unusedRules().isEmpty());
    EXPECT_EQ(listed,
              (QStringList{
                  QString::fromUtf8("2. Primaria|Grado 03 «Tercer grado»|Modificado|DIRECTOR"),
                  QString::fromUtf8("7. Universitario|Grado S2 «Semestre 2»|Eliminado|DIRECTOR")}));

    // Seen now: the visit after this one lists nothing.
    host.close();
    open();
    EXPECT_FALSE(form->Cambios->BtnCambiosOtros->isVisible());
    // The expected message holds the time of the previous visit, which has changed with this
    // opening. The rule can therefore be built only after open(), and before the keys that bring
    // the message up.
    answers.answer(QString::fromUtf8("Ningún registro fue cambiado por otros usuarios desde su "
                                     "última visita (") +
                       mb::formatDateTime(form->Cambios->visitaAnterior()) + QStringLiteral(")."),
                   mb::IDOK, 1);
    key(Qt::Key_E, Qt::AltModifier);
    key(Qt::Key_O);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
}

// Goes through three cases: a similar name known to the server but not to the screen, a similar
// name already loaded, and a grade compared with itself. In the first two the answer decides
// whether the grade is written.
TEST_P(ChangedByOthers, ANearDuplicateGradeNameIsWarnedOfOnSaveWithTheKeysOnly)
{
    open();
    queryAll();
    key(Qt::Key_Down); // "2. Primaria"
    ASSERT_EQ(levels()->fieldByName(QStringLiteral("COD_NIVE"))->asInteger(), 2);
    toTheGrades();
    // Added by another user after the screen read the grades: only the server knows it.
    OtherUser(demo, QStringLiteral("DIRECTOR"))
        .insert(2, QStringLiteral("BA"), QStringLiteral("Bachillerato"));

    // The real box: Enter takes its default, "No", back to the grade being written.
    key(Qt::Key_Insert);
    type(QStringLiteral("NU"));
    key(Qt::Key_Tab);
    // The trailing space is deliberate. It is left out of the name quoted in the warning but is
    // still there in the value stored at the end, so the comparison ignores it without altering
    // what the user typed.
    type(QStringLiteral("bachillerato "));
    // Taking the answerer away lets the real message box appear. The earlier one is kept and put
    // back after the save, because the later cases depend on its rules.
    const auto previous = mb::MessageService::setAnswerer({});
    QString shown;
    QTimer watch;
    watch.setInterval(20);
    // The save key does not return while the box is open, so the box has to be answered from
    // within its own event loop. The timer looks every 20 ms for a visible message box, and stops
    // itself before pressing Enter so that it cannot fire again on the same box.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        watch.stop();
        shown = box->text();
        screenshot(*box, QStringLiteral("nombre-parecido-aviso"));
        QTest::keyClick(box, Qt::Key_Return);
    });
    watch.start();
    key(Qt::Key_Return, Qt::ControlModifier);
    // Needed for the case in which no box came up; the timer would otherwise go on and answer a
    // later one. shown is then still empty and the text check fails.
    watch.stop();
    mb::MessageService::setAnswerer(previous);
    // The box took the activation with it. The window is made active again so that the following
    // keys, sent without a target, reach the screen.
    QApplication::setActiveWindow(host.window());
    EXPECT_EQ(shown, QString::fromUtf8("El nombre «bachillerato» solo se diferencia en tildes, "
                                       "mayúsculas o espacios del grado BA «Bachillerato» que "
                                       "ya existe en este nivel.\n\n¿Desea guardarlo de todas "
                                       "formas? Responda No para volver y corregirlo."));
    EXPECT_EQ(grades()->state(), DataSetState::Insert) << "the grade is still being written";
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM BE_NIVES WHERE COD_GRAE = 'NU'"), "0");

    // Saved anyway the second time ("Sí").
    answers.answerMatching(QRegularExpression("^El nombre «bachillerato» solo se diferencia"),
                           mb::IDYES, 1);
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_EQ(grades()->state(), DataSetState::Browse);
    // The second save of the same pending grade goes through after "Sí", and the name is stored
    // exactly as typed, with its space.
    EXPECT_EQ(demo.scalar("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_GRAE = 'NU'"),
              "bachillerato ");

    // A loaded grade's name with another accent: warned of, "No", then Esc drops the grade.
    key(Qt::Key_Insert);
    type(QStringLiteral("NX"));
    key(Qt::Key_Tab);
    type(QString::fromUtf8("TÉRCERO"));
    // "TÉRCERO" differs from "Tercero", the name of grade 2/03, in case and in one accent. This
    // time the other grade is among those already on screen.
    answers.answerMatching(QRegularExpression(QString::fromUtf8("^El nombre «TÉRCERO».*grado 03 "
                                                                "«Tercero» que ya existe")),
                           mb::IDNO, 1);
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    ASSERT_EQ(grades()->state(), DataSetState::Insert);
    key(Qt::Key_Escape);
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM BE_NIVES WHERE COD_GRAE = 'NX'"), "0");

    // A grade renamed with only its own accents changed is no near-duplicate of itself.
    const int quinto = rowOf(grades(), "COD_GRAE", "05");
    grades()->setRecNo(quinto + 1);
    QApplication::processEvents();
    // The edit goes through the dataset and not the keys, as the rule on post is what matters
    // here. No answer is registered, so a warning raised by mistake would be caught by TearDown's
    // check for unexpected messages.
    grades()->edit();
    grades()->fieldByName(QStringLiteral("NOM_GRAE"))->setAsString(QStringLiteral("QUINTO"));
    grades()->post();
    EXPECT_EQ(demo.scalar("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 AND "
                          "COD_GRAE = '05'"),
              "QUINTO");
}

// Runs every test of the fixture once per database engine. The function supplies the readable
// ending of the test name, which may contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, ChangedByOthers,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         [](const auto& info) {
                             return info.param == DemoBackend::Sqlite ? std::string("Sqlite")
                                                                      : std::string("Postgres");
                         });
