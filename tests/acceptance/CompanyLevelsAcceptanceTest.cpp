// The comparison and copy of levels between companies, from the levels screen of the loaded
// module on the demo database of both engines: the window opened by its menu, its keys and its
// Alt letters, the tree of differences and its filter, a simulation that changes nothing, the
// copy read back from the database, and the screen's own list after a copy into its company.

#include "data/PClientDataSet.h"
#include "platform/MessageService.h"
#include "query/TQsDBQbe.h"
#include "screens/CompanyLevelsDialog.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"
#include "support/ui/QbeAnswers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using orv::screens::CompanyLevelsDialog;
using orv::screens::TFrmBeNives;
using orv::testsupport::DemoBackend;
using orv::testsupport::DemoDatabase;

// The tree's rows that show, as "code|source|target|difference", grades indented.
QStringList shownRows(const QTreeWidget* tree)
{
    QStringList out;
    const auto line = [](const QTreeWidgetItem* i, const QString& indent) {
        return indent + i->text(0) + u'|' + i->text(1) + u'|' + i->text(2) + u'|' + i->text(3);
    };
    // A hidden level is skipped together with its grades, whatever their own hidden flags say, as
    // the user sees none of them. The indent tells a grade row from a level row when both have the
    // same code.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* level = tree->topLevelItem(i);
        if (level->isHidden())
            continue;
        out << line(level, QString());
        for (int k = 0; k < level->childCount(); ++k)
            if (!level->child(k)->isHidden())
                out << line(level->child(k), QStringLiteral("  "));
    }
    return out;
}

// The plan is a flat list, so its top-level items are enough. Rows come out in display order,
// which lets a test check the order of the steps as well as their content.
QStringList planRows(const QTreeWidget* plan)
{
    QStringList out;
    for (int i = 0; i < plan->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* p = plan->topLevelItem(i);
        out << p->text(0) + u'|' + p->text(1) + u'|' + p->text(2) + u'|' + p->text(3);
    }
    return out;
}

// setCheckState() would also work on an item the user cannot check, so the flag is verified first.
// A failure leaves this helper and not the test that called it.
void check(QTreeWidgetItem* item)
{
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->flags() & Qt::ItemIsUserCheckable) << item->text(0).toStdString();
    item->setCheckState(0, Qt::Checked);
}

// A click on a disabled button does nothing, and the test would fail later for no clear reason.
// The assertion names the button at once.
void click(QPushButton* b)
{
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
}

class CompanyLevels : public ::testing::TestWithParam<DemoBackend>
{
protected:
    // The name in company 2 is changed before the module opens, so that whatever the screen reads
    // already includes the conflict. The answer to the query dialog is likewise set up before the
    // click that opens it.
    void SetUp() override
    {
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo.isValid());
        orv::testsupport::reportFailuresToGTest(answers);
        // Grade 2/02 is named apart in company 2: the copy meets a conflict there.
        demo.exec("UPDATE BE_NIVES SET NOM_GRAE = 'Segundo grado' WHERE COD_EMPR = 2 AND "
                  "COD_NIVE = 2 AND COD_GRAE = '02'");
        form = qobject_cast<TFrmBeNives*>(host.open(demo.loadTexts("ADMIN")));
        ASSERT_NE(form, nullptr);
        host.window()->show();
        QApplication::setActiveWindow(host.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.window()));
        orv::testsupport::answerQueryAll(answers);
        QTest::mouseClick(form->DBQbe1, Qt::LeftButton);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        host.close();
        EXPECT_TRUE(answers.unexpected().isEmpty())
            << answers.unexpected().join('\n').toStdString();
    }

    // Looked up by object name each time; the result is null when the action is missing, which
    // openAndWork() checks before triggering it.
    QAction* openAction() const
    {
        return form->findChild<QAction*>(QStringLiteral("MnuICompararEmpresas"));
    }

    // Opens the window by its menu item and works it with `work` while it is open.
    void openAndWork(const std::function<void(CompanyLevelsDialog&)>& work)
    {
        // The window is modal: trigger() returns after it has closed, and work runs in the
        // meantime. That is why the lambdas may hold references to local variables. The flag
        // catches a menu item that opens nothing, since work and its checks would then be skipped
        // in silence.
        bool opened = false;
        answers.answerDialog(
            QStringLiteral("CompanyLevelsDialog"),
            [&](QDialog& d) {
                opened = true;
                auto* dialog = qobject_cast<CompanyLevelsDialog*>(&d);
                EXPECT_NE(dialog, nullptr);
                if (dialog)
                    work(*dialog);
                d.accept();
                return d.result();
            },
            1);
        ASSERT_NE(openAction(), nullptr);
        openAction()->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(opened);
    }

    // Sums up a company as "level:rows" for levels 1 to 12, leaving out those without rows. The
    // level has a row of its own in the table, so level 1 with three grades reads "1:4".
    QString rows(int company)
    {
        QStringList out;
        for (int level = 1; level <= 12; ++level) {
            const QString grades = demo.scalar(
                QStringLiteral("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = %1 AND COD_NIVE = "
                               "%2")
                    .arg(company)
                    .arg(level));
            if (grades != u"0")
                out << QStringLiteral("%1:%2").arg(level).arg(grades);
        }
        return out.join(u' ');
    }

    void screenshot(QWidget& w, const char* name)
    {
        const QString dir = QStringLiteral("/tmp/shots/companies");
        QDir().mkpath(dir);
        // The engine is part of the file name so that the two runs of a test do not overwrite each
        // other's pictures.
        const QString engine = GetParam() == DemoBackend::Sqlite ? "sqlite" : "postgres";
        w.grab().save(dir + u'/' + QString::fromLatin1(name) + u'-' + engine + ".png");
    }

    // Declared first and so destroyed last, after the host that has the database in use.
    DemoDatabase demo{GetParam()};
    orv::testsupport::MessageAnswerer answers;
    orv::testsupport::TestHost host;
    TFrmBeNives* form = nullptr;
};

// Follows one selection through the whole window: compare, filter, check, simulate, copy. Each
// stage is checked against the one before it, and the database is read directly to see what was
// really written.
TEST_P(CompanyLevels, ComparesSimulatesAndCopiesFromTheScreen)
{
    const QString before2 = rows(2);
    const QString entriesBefore = demo.scalar("SELECT COUNT(*) FROM GN_LOGBO");
    // The six added rows are level 1, its grades JA, PJ and TR, level 4 and its grade 06. The
    // seventh selected row, grade 2/02, has another name in the target and is the one conflict
    // left out.
    const QString copied = QString::fromUtf8(
        "Copia terminada. Registros agregados: 6; nombres sobrescritos: 0; conflictos omitidos: "
        "1.");
    answers.answer(copied, orv::platform::mrOk, 1);

    openAndWork([&](CompanyLevelsDialog& d) {
        d.resize(980, 720);
        EXPECT_EQ(d.sourceCompany->currentData().toString(), "1");
        EXPECT_EQ(d.targetCompany->currentData().toString(), "2");
        const QStringList all = shownRows(d.levelsTree);
        EXPECT_TRUE(all.contains(QString::fromUtf8("1|1. Preescolar||Solo en origen")));
        EXPECT_TRUE(all.contains(QString::fromUtf8("2|2. Primaria|2. Primaria|")));
        EXPECT_TRUE(all.contains("  01|Primero|Primero|"));
        EXPECT_TRUE(all.contains("  02|Segundo|Segundo grado|Nombre distinto"));
        EXPECT_TRUE(all.contains(QString::fromUtf8("3||3. Primaria Internacional|Solo en "
                                                   "destino")));
        // Only in the target: nothing to copy from there.
        EXPECT_FALSE(d.itemOf(3)->flags() & Qt::ItemIsUserCheckable);

        QTest::mouseClick(d.onlyDifferences, Qt::LeftButton);
        const QStringList differences = shownRows(d.levelsTree);
        EXPECT_FALSE(differences.contains("  01|Primero|Primero|"));
        EXPECT_TRUE(differences.contains("  02|Segundo|Segundo grado|Nombre distinto"));
        // Level 2 stays for its differing grade, though the level itself is the same.
        EXPECT_TRUE(differences.contains(QString::fromUtf8("2|2. Primaria|2. Primaria|")));
        // The filter hides exactly one row, grade 2/01, which is the same in both companies. Level
        // 2 is equal too but stays as the parent of grade 02.
        EXPECT_EQ(differences.size() + 1, all.size());

        // Level 1 with its three grades, one grade of level 4 (which brings its level) and the
        // conflicting grade.
        check(d.itemOf(1));
        // Checking a level checks its grades with it.
        EXPECT_EQ(d.itemOf(1, "JA")->checkState(0), Qt::Checked);
        check(d.itemOf(4, "06"));
        // The level is checked in part because one of its grades is selected and others are not.
        // The copy still has to add the level's own row, as the plan below shows.
        EXPECT_EQ(d.itemOf(4)->checkState(0), Qt::PartiallyChecked);
        check(d.itemOf(2, "02"));
        // Copying stays disabled until a simulation of the current selection has been run.
        EXPECT_FALSE(d.copyButton->isEnabled());

        click(d.dryRunButton);
        // Level 4 was not selected as a whole, so its row is marked as needed by a grade. Level 2
        // has no row of its own because it already exists in the target. The six "Agregar" rows
        // and the single conflict match the figures in the summary.
        EXPECT_EQ(planRows(d.planTree).join(u'\n').toStdString(),
                  "Agregar|1. Preescolar||\n"
                  "Agregar|1. Preescolar|JA|Jardín\n"
                  "Agregar|1. Preescolar|PJ|Pre-jardín\n"
                  "Agregar|1. Preescolar|TR|Transición\n"
                  "Conflicto: se omite|2. Primaria|02|Segundo\n"
                  "Agregar (lo necesita un grado)|4. Secundaria||\n"
                  "Agregar|4. Secundaria|06|Sexto");
        EXPECT_TRUE(d.summaryLabel->text().startsWith(QString::fromUtf8(
            "Simulación: registros a agregar: 6; nombres a sobrescribir: 0; conflictos que se "
            "omiten: 1.")))
            << d.summaryLabel->text().toStdString();
        // Both the level rows and the log are compared with their values from before the window
        // opened, so a simulation that wrote and then undid its work in the levels table alone
        // would still be noticed.
        EXPECT_EQ(rows(2), before2);
        EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM GN_LOGBO"), entriesBefore);
        screenshot(d, "simulacion");

        // A change after the simulation asks for another one before the copy.
        d.overwriteNames->setChecked(true);
        EXPECT_FALSE(d.copyButton->isEnabled());
        // The option is set back so that the copy keeps the target's names, and the simulation is
        // run again because changing the option had disabled the copy button.
        d.overwriteNames->setChecked(false);
        click(d.dryRunButton);
        click(d.copyButton);
        EXPECT_EQ(d.summaryLabel->text(), copied);
        screenshot(d, "copia");
    });
    EXPECT_EQ(answers.count(copied), 1);
    // Levels 1 and 4 are the ones the copy touches: 1:4 is the level with three grades, and 4:2 is
    // the level with grade 06.
    EXPECT_EQ(rows(2), "1:4 2:3 3:3 4:2 8:3");
    EXPECT_EQ(demo.scalar("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 2 AND COD_NIVE = 2 AND "
                          "COD_GRAE = '02'"),
              "Segundo grado");
    EXPECT_EQ(demo.scalar("SELECT ACT_USUA FROM BE_NIVES WHERE COD_EMPR = 2 AND COD_NIVE = 4 AND "
                          "COD_GRAE = '06'"),
              "ADMIN");
    // One insert entry in the log for each of the six added rows. The skipped conflict leaves
    // none.
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM GN_LOGBO WHERE LOG_TIPO = 'I' AND COD_EMPR = 2"),
              "6");
}

// A copy into the screen's own company shows in its list once the window closes.
TEST_P(CompanyLevels, ACopyIntoTheCurrentCompanyShowsOnTheScreen)
{
    // The same dataset is read before and after the window, with no new query by the test in
    // between. The fifth level can thus appear only if the screen refreshes itself.
    orv::data::PClientDataSet* levels = form->DtmBeNives()->QryBeNives;
    ASSERT_EQ(levels->recordCount(), 4);
    answers.answerMatching(QRegularExpression("^Copia terminada"), orv::platform::mrOk, 1);
    openAndWork([&](CompanyLevelsDialog& d) {
        // The window starts with company 1 as the source. Swapping makes it the target, which is
        // the company the screen is showing.
        click(d.swapButton);
        EXPECT_EQ(d.sourceCompany->currentData().toString(), "2");
        check(d.itemOf(3, "01"));
        click(d.dryRunButton);
        click(d.copyButton);
    });
    EXPECT_EQ(levels->recordCount(), 5);
    // 3:2 is level 3, which company 1 did not have, together with the one grade that was checked.
    EXPECT_EQ(rows(1), "1:4 2:6 3:2 4:7 7:3");
}

// The window comes by mouse, by its key and by the menus' Alt letters; a refusal of the
// server reaches the user in its words and nothing changes.
TEST_P(CompanyLevels, OpensByItsKeysAndTellsTheServersRefusal)
{
    ASSERT_NE(openAction(), nullptr);
    EXPECT_EQ(openAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    int opened = 0;
    // The rule serves two openings, one by shortcut and one by menu, and closes the window at once
    // each time. With both uses spent, the rule that openAndWork() adds later is the one that
    // handles the third.
    answers.answerDialog(
        QStringLiteral("CompanyLevelsDialog"),
        [&](QDialog& d) {
            ++opened;
            d.reject();
            return d.result();
        },
        2);
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_E,
                    Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(opened, 1);
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_M, Qt::AltModifier);
    QApplication::processEvents();
    // Alt+M opens the menu as a popup, and the letter is sent to that popup directly. The null
    // check matters because QTest would send a key without a target somewhere else.
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_C);
    QApplication::processEvents();
    EXPECT_EQ(opened, 2);

    const QString before = rows(2);
    answers.answer("No ha seleccionado niveles ni grados para copiar", orv::platform::IDOK, 1);
    openAndWork([&](CompanyLevelsDialog& d) {
        // The simulation button is enabled even with nothing checked; the request is turned down
        // with the message registered above, and the copy button stays disabled.
        click(d.dryRunButton);
        EXPECT_FALSE(d.copyButton->isEnabled());
        // The space bar checks the current row; the same company on both sides asks for another.
        d.levelsTree->setCurrentItem(d.itemOf(1, "PJ"));
        QTest::keyClick(d.levelsTree, Qt::Key_Space);
        EXPECT_EQ(d.itemOf(1, "PJ")->checkState(0), Qt::Checked);
        // Choosing the same company on both sides empties the tree, and the selection made just
        // before goes with it. The simulation is disabled too, so neither step can start from a
        // comparison of a company with itself.
        d.targetCompany->setCurrentIndex(d.sourceCompany->currentIndex());
        EXPECT_EQ(d.levelsTree->topLevelItemCount(), 0);
        EXPECT_FALSE(d.dryRunButton->isEnabled());
        EXPECT_EQ(d.summaryLabel->text(), "Elija dos empresas distintas para compararlas.");
    });
    EXPECT_EQ(answers.count("No ha seleccionado niveles ni grados para copiar"), 1);
    EXPECT_EQ(rows(2), before);
}

// Gives each engine its own set of tests, with the engine's name at the end of the test name.
INSTANTIATE_TEST_SUITE_P(Engines, CompanyLevels,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         [](const ::testing::TestParamInfo<DemoBackend>& i) {
                             return i.param == DemoBackend::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace
