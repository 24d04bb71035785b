// The employees' studies on the levels screen: the "Empleados" count of the level and the
// column of its grades, and the delete of a used grade, which moves its studies to the grade the
// user chooses, driven through the built module on the demo database.

#include "controls/DBText.h"
#include "controls/GridColumns.h"
#include "controls/TOrvaneDBgrid.h"
#include "controls/TQNavegador.h"
#include "controls/TQsCmbCodigo.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "platform/MessageService.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "screens/TFrmTrasladoEstudios.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"
#include "support/ui/QbeAnswers.h"
#include "support/ui/ReasonAnswers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using orv::controls::NavigateBtn;
using orv::controls::TQNavegador;
using orv::screens::TFrmBeNives;
using orv::screens::TFrmTrasladoEstudios;
using orv::testsupport::DemoBackend;
using orv::testsupport::DemoDatabase;
using orv::testsupport::MessageAnswerer;
using orv::testsupport::TestHost;
namespace mb = orv::platform;

// Drives the levels screen through its real window and compares what it shows with what the
// database holds, once per demo backend. A test sets the current level and grade, registers
// answers for the prompts it expects, and then triggers the delete or query, because those prompts
// come up while the action is running. Results are checked twice: through the screen's two
// datasets and by SQL run on the demo database. The database, answerer and host are shared fixture
// state, declared so that the host is destroyed first and the database last.
class LevelStudies : public ::testing::TestWithParam<DemoBackend>
{
protected:
    // A skip or failed assertion here keeps the test body from running, but GoogleTest still calls
    // TearDown, which therefore must not use form: it may still be null.
    void SetUp() override
    {
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo.isValid());
        orv::testsupport::reportFailuresToGTest(answers);
        // Every level of the company from the start.
        form = qobject_cast<TFrmBeNives*>(
            host.open(demo.loadTexts("ADMIN", "--filter \"AND COD_NIVE > 0\"")));
        ASSERT_NE(form, nullptr);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Closing comes before the check below, so a prompt raised by the closing itself is also
        // counted as unexpected.
        host.close();
        EXPECT_TRUE(answers.unexpected().isEmpty())
            << answers.unexpected().join('\n').toStdString();
    }

    orv::data::PClientDataSet* levels() { return form->DtmBeNives()->QryBeNives; }
    orv::data::PClientDataSet* grades() { return form->DtmBeNives()->QryBeDnive; }
    // The assertions return from this helper only, so after a failed locate the calling test
    // carries on with whatever row is current. The grade is sought by its code alone, which is why
    // the level is placed first and the events are processed in between.
    void goTo(int level, const char* grade = nullptr)
    {
        ASSERT_TRUE(levels()->locate(QStringLiteral("COD_NIVE"), level));
        QApplication::processEvents();
        if (grade) {
            ASSERT_TRUE(grades()->locate(QStringLiteral("COD_GRAE"), QString::fromLatin1(grade)));
        }
    }
    // Reads the current row, so call goTo first. The same field name serves both datasets: on a
    // level it gives the level's total, on a grade that grade's own count.
    qint64 shown(orv::data::PClientDataSet* ds)
    {
        return ds->fieldByName("DtfNumEmpl")->asInteger();
    }
    QString db(const QString& sql) { return demo.scalar(sql); }
    // Counts in the table itself, bypassing the screen, and only for company 1. The result is
    // text, so callers compare it with "0" or "4". Grade "-1" counts the studies that name the
    // level itself.
    QString studiesAt(int level, const char* grade)
    {
        return db(QStringLiteral("SELECT COUNT(*) FROM BI_ESTUD WHERE COD_EMPR = 1 AND COD_NIVE = "
                                 "%1 AND COD_GRAE = '%2'")
                      .arg(level)
                      .arg(QLatin1String(grade)));
    }
    // Does nothing unless ORV_SCREENSHOT_DIR is set, and then saves for Sqlite only, so the
    // Postgres run does not overwrite the same file names.
    void saveShot(QWidget* w, const QString& name)
    {
        const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
        if (dir.isEmpty() || GetParam() != DemoBackend::Sqlite)
            return;
        QDir().mkpath(dir);
        w->grab().save(QDir(dir).filePath(name + ".png"));
    }

    DemoDatabase demo{GetParam()};
    MessageAnswerer answers;
    TestHost host;
    TFrmBeNives* form = nullptr;
};

TEST_P(LevelStudies, TheEmpleadosColumnShowsTheStudiesOfEachLevelAndGrade)
{
    auto* g = host.find<orv::controls::TOrvaneDBgrid>(QStringLiteral("OrvaneDBgrid1"));
    ASSERT_NE(g, nullptr);
    const orv::controls::GridColumn* c = g->columns().byFieldName("DtfNumEmpl");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->readOnly());
    EXPECT_EQ(grades()->fieldByName("DtfNumEmpl")->displayLabel(), QStringLiteral("Empleados"));
    struct Case
    {
        int level;
        const char* grade;
        qint64 studies;
    };
    // A null grade reads the level's row instead of a grade's. Level 7 shows the sum: 3 on S1 plus
    // 1 on S2 gives 4. The zero rows check that an unused level or grade shows 0.
    const Case cases[] = {{7, nullptr, 4}, {7, "S1", 3}, {7, "S2", 1},
                          {2, nullptr, 0}, {2, "05", 0}, {1, "PJ", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + (c.grade ? c.grade : ""));
        goTo(c.level, c.grade);
        EXPECT_EQ(shown(c.grade ? grades() : levels()), c.studies);
    }
    goTo(7, "S1");
    EXPECT_EQ(form->DBTxtNumEmpl->text(), QStringLiteral("4")) << "the level's, beside its name";
    saveShot(host.window(), "levels-usage-column");

    // Another company's levels come with that company's counts.
    auto* empresa = host.find<orv::controls::TQsCmbCodigo>(QStringLiteral("cmbEmpresa"));
    ASSERT_NE(empresa, nullptr);
    const int i = empresa->indexOfCodigo(QStringLiteral("2"));
    ASSERT_GE(i, 0);
    empresa->setCurrentIndex(i);
    // Changing the index from code does not make QComboBox emit activated, which it keeps for a
    // user's choice, so the signal is sent by hand.
    emit empresa->activated(i);
    QApplication::processEvents();
    orv::testsupport::answerQueryAll(answers);
    QTest::mouseClick(host.find<QWidget>(QStringLiteral("DBQbe1")), Qt::LeftButton);
    QApplication::processEvents();
    // Level 2 showed 0 in company 1; here it shows 3, of which 2 are on grade 02, so a count that
    // ignored the company would fail.
    goTo(2, "02");
    EXPECT_EQ(shown(grades()), 2);
    EXPECT_EQ(shown(levels()), 3);
}

TEST_P(LevelStudies, DeletingAUsedGradeMovesItsStudiesToTheChosenGrade)
{
    goTo(7, "S1");
    // Filled inside the dialog's answer and checked after the click, since the dialog is gone by
    // then.
    QString told;
    answers.answer("Eliminar Registro ?", mb::IDOK, 1);
    answers.answerDialog(
        "FrmTrasladoEstudios",
        [&](QDialog& d) {
            auto& f = static_cast<TFrmTrasladoEstudios&>(d);
            told = f.LblOrigen->text();
            EXPECT_TRUE(f.elegir(7, QStringLiteral("S2")));
            // The outer spaces are deliberate: the stored reason is expected without them further
            // down.
            f.EdtMotivo->setText(QStringLiteral("  Semestres unificados "));
            saveShot(&d, "move-studies-dialog");
            d.accept();
            return d.result();
        },
        1);
    QToolButton* del = host.find<TQNavegador>("QNavegador1")->button(NavigateBtn::Delete);
    QTest::mouseClick(del, Qt::LeftButton);
    QApplication::processEvents();
    // No rule left unused proves that both the confirmation and the chooser really appeared.
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_EQ(told, QStringLiteral("El grado S1 - Semestre 1 del nivel 7. Universitario tiene 3 "
                                   "estudios de empleados. Elija el nivel o grado al que pasarán; "
                                   "luego se borrará el grado."));

    EXPECT_EQ(studiesAt(7, "S1"), "0");
    // The 3 studies of S1 join the 1 already on S2.
    EXPECT_EQ(studiesAt(7, "S2"), "4");
    EXPECT_EQ(db("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 7 AND "
                 "COD_GRAE = 'S1'"),
              "0");
    EXPECT_EQ(db("SELECT COUNT(*) FROM GN_LOGBO WHERE LOG_TIPO = 'D' AND LOG_TABL = 'BE_NIVES' "
                 "AND COD_EMPR = 1"),
              "1");
    EXPECT_EQ(db("SELECT reason FROM orv_change_op WHERE op_kind = 'T' AND cod_usua = 'ADMIN'"),
              "Semestres unificados");
    // The lists were read again: the grade is gone and its studies show on the one chosen.
    EXPECT_FALSE(grades()->locate(QStringLiteral("COD_GRAE"), QStringLiteral("S1")));
    goTo(7, "S2");
    EXPECT_EQ(shown(grades()), 4);
    // The move stayed inside level 7, so its total is still 4.
    EXPECT_EQ(shown(levels()), 4);
}

// A level without grades whose studies name the level itself goes the same way from the levels'
// navigator: its studies pass to the level chosen, which may not be the level itself.
TEST_P(LevelStudies, DeletingAUsedLevelMovesItsStudiesToTheChosenLevel)
{
    // The row with grade '-1' stands for the level itself, and no other grade is added under it.
    demo.exec("INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_NIVE, COD_GRAE, "
              "NOM_GRAE) VALUES ('ADMIN', CURRENT_TIMESTAMP, 'A', 1, 9, '-1', '-1')");
    demo.exec("INSERT INTO BI_ESTUD (COD_EMPR, COD_EMPL, NRO_ESTU, COD_NIVE, COD_GRAE) VALUES "
              "(1, 1010, 5, 9, '-1'), (1, 1020, 5, 9, '-1')");
    // The rows were inserted behind the dataset's back, so it must read again before level 9 can
    // be located.
    levels()->refresh();
    goTo(9);
    EXPECT_EQ(form->DBTxtNumEmpl->text(), QStringLiteral("2"));
    QStringList offered;
    answers.answer("Eliminar Registro ?", mb::IDOK, 1);
    answers.answerDialog(
        "FrmTrasladoEstudios",
        [&](QDialog& d) {
            auto& f = static_cast<TFrmTrasladoEstudios&>(d);
            for (int i = 0; i < f.CmbDestino->count(); ++i)
                offered << f.CmbDestino->itemText(i);
            EXPECT_TRUE(f.elegir(7, QStringLiteral("-1")));
            d.accept();
            return d.result();
        },
        1);
    QTest::mouseClick(host.find<TQNavegador>("QNvgdrFrm")->button(NavigateBtn::Delete),
                      Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_TRUE(offered.contains(QStringLiteral("7. Universitario (4 estudios)")))
        << offered.join('\n').toStdString();
    EXPECT_FALSE(offered.filter(QStringLiteral("9. Pilotaje")).size() > 0);

    EXPECT_EQ(db("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 9"), "0");
    // The two studies land on level 7 itself, not on one of its grades.
    EXPECT_EQ(studiesAt(7, "-1"), "2");
    EXPECT_FALSE(levels()->locate(QStringLiteral("COD_NIVE"), 9));
    goTo(7);
    // The 4 studies on the level's grades plus the 2 moved ones make 6.
    EXPECT_EQ(shown(levels()), 6);
}

// The keyboard's way to the same delete, given up in the chooser: nothing changes. A grade
// without studies is deleted as before, with no chooser.
TEST_P(LevelStudies, ACancelledMoveKeepsTheGradeAndAnUnusedGradeDeletesPlainly)
{
    goTo(7, "S2");
    // No count is given, unlike in the other tests, because this confirmation has to serve both
    // deletes below.
    answers.answer("Eliminar Registro ?", mb::IDOK);
    answers.answerDialog(
        "FrmTrasladoEstudios",
        [](QDialog& d) {
            d.reject();
            return d.result();
        },
        1);
    ASSERT_EQ(form->MnuIBorrarGrado->shortcut(),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));
    host.window()->show();
    host.window()->activateWindow();
    // Qt delivers a window's shortcuts only while that window is active, so the key press has to
    // wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.window()));
    QSignalSpy triggered(form->MnuIBorrarGrado, &QAction::triggered);
    // With a null widget, QTest picks the target from the current focus, as for a real key press.
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Delete,
                    Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(triggered.count(), 1) << "the menu's shortcut took the keys";
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_EQ(studiesAt(7, "S2"), "1");
    EXPECT_TRUE(grades()->locate(QStringLiteral("COD_GRAE"), QStringLiteral("S2")));

    goTo(4, "06");
    EXPECT_EQ(shown(grades()), 0);
    orv::testsupport::answerReason(answers, QString(), 1); // optional in company 1
    // The chooser's rule was for one use and is spent, so a chooser opening here would have no
    // answer waiting.
    form->MnuIBorrarGrado->trigger();
    QApplication::processEvents();
    EXPECT_EQ(db("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 4 AND "
                 "COD_GRAE = '06'"),
              "0");
}

INSTANTIATE_TEST_SUITE_P(Backends, LevelStudies,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         [](const auto& info) {
                             // These names end each test's full name, as in
                             // Backends/LevelStudies.<test>/Sqlite; GoogleTest needs them unique
                             // and made of letters, digits or underscores.
                             return info.param == DemoBackend::Sqlite ? std::string("Sqlite")
                                                                      : std::string("Postgres");
                         });

} // namespace
