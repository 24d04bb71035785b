// The preview of a group update and the reasons of deletes, driven through the module as a user
// works the levels screen: the preview cancelled changes nothing, accepted it runs what it
// showed; a delete in a company that requires a reason needs one, which the server keeps and
// the screen finds again by its text.
#include "controls/TQNavegador.h"
#include "controls/TQsCmbCodigo.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "forms/PedirMotivo.h"
#include "query/TQsDBQbe.h"
#include "screens/RecentOperationsDialog.h"
#include "screens/RevertPreviewDialog.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"
#include "support/ui/ReasonAnswers.h"
#include "update/TFrmGnUpdate.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Stays in the global namespace because GoogleTest finds PrintTo through the namespace of its
// argument's type, and QString lives there; inside the anonymous namespace below it would not be
// picked up. With it, a failed comparison prints the text itself in quotes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using orv::controls::NavigateBtn;
using orv::screens::TFrmBeNives;
using orv::testsupport::DemoBackend;
namespace mb = orv::platform;

// Each test runs once per backend on a fixture built anew. The pattern is to bring the screen to a
// company, level or query, register the answers for the coming dialogs, and only then click or
// trigger, because the dialogs are answered while that action is still running. Results are mostly
// read back with demo.scalar(), so they show what the database holds and not merely what the
// screen displays.
class Reasons : public ::testing::TestWithParam<DemoBackend>
{
protected:
    void SetUp() override
    {
        // The availability check comes first so that a missing backend counts as skipped, not
        // failed. GTEST_SKIP returns from SetUp and the test body does not run, but TearDown still
        // does, with form null.
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo.isValid());
        orv::testsupport::reportFailuresToGTest(answers);
        form = qobject_cast<TFrmBeNives*>(host.open(demo.loadTexts("ADMIN")));
        ASSERT_NE(form, nullptr);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The query hook is set through a free function and not held by the fixture, so it is
        // cleared here to keep one test's criteria out of the next.
        orv::query::setFboGn_LlamarQBE({});
        host.close();
        // Checked after close(), so a message raised while the screen closes counts too.
        EXPECT_TRUE(answers.unexpected().isEmpty())
            << answers.unexpected().join('\n').toStdString();
    }

    // Reads through form at each call, so it relies on SetUp having asserted that form is not
    // null.
    orv::data::PClientDataSet* levels() { return form->DtmBeNives()->QryBeNives; }
    orv::data::PClientDataSet* grades() { return form->DtmBeNives()->QryBeDnive; }
    void company(const QString& code)
    {
        auto* cmb = host.find<orv::controls::TQsCmbCodigo>("cmbEmpresa");
        const int i = cmb->indexOfCodigo(code);
        // A failed ASSERT in a helper leaves only the helper; the calling test is marked as failed
        // but goes on.
        ASSERT_GE(i, 0);
        cmb->setCurrentIndex(i);
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is
        // raised by hand for the screen to react as it would to a user.
        emit cmb->activated(i);
        QApplication::processEvents();
    }
    void query(const QString& criteria)
    {
        // The hook stands in for the query dialog: it fills in the criteria and returns true as an
        // accepted dialog would. It captures the text by value because it stays installed after
        // this method returns, until another call or TearDown replaces it.
        orv::query::setFboGn_LlamarQBE([criteria](QWidget*, orv::query::TQbeDialogo& d) {
            d.consulta = criteria;
            return true;
        });
        QTest::mouseClick(host.find<orv::query::TQsDBQbe>("DBQbe1"), Qt::LeftButton);
        QApplication::processEvents();
    }
    void trigger(const char* item)
    {
        auto* a = host.find<QAction>(QString::fromLatin1(item));
        ASSERT_NE(a, nullptr) << item;
        // QAction::trigger() does nothing on a disabled action, so without this check a disabled
        // item would show up only later, as missing effects.
        ASSERT_TRUE(a->isEnabled()) << item;
        a->trigger();
        QApplication::processEvents();
    }
    /// Types a new name into the group update dialog and says "Si".
    void renameInUpdateDialog(const QString& name)
    {
        // Only registers the answer; the lambda runs when the dialog opens, after this method has
        // returned, hence the copy of name. The rule must therefore be in place before the action
        // that opens the dialog.
        answers.answerDialog(
            "FrmGnUpdate",
            [name](QDialog& d) {
                auto& f = static_cast<orv::update::TFrmGnUpdate&>(d);
                // The row is found by the field name in column 1 and the new value goes into
                // column 3, so the order of the offered fields does not matter.
                for (int r = 0; r < f.StrngGrdUpdate->rowCount(); ++r)
                    if (f.StrngGrdUpdate->item(r, 1)->text() == u"NOM_GRAE")
                        f.StrngGrdUpdate->item(r, 3)->setText(name);
                QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
                return d.result();
            },
            1);
    }
    void screenshot(QWidget& w, const QString& name)
    {
        // Without the variable nothing is written and the tests run the same. File names do not
        // include the backend, so a later run overwrites the pictures of an earlier one.
        const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        w.grab().save(QDir(dir).filePath(name + ".png"));
    }
    QStringList names(int company, int level)
    {
        QStringList out;
        // Fetches one name per query, since scalar() gives a single value, and stops at the first
        // empty one. For a level with five grades, offsets 0 to 4 give names and offset 5 ends the
        // loop. ORDER BY keeps the offsets consistent between queries; an empty name in the table
        // would also end the list.
        for (int row = 0;; ++row) {
            const QString name = demo.scalar(
                QStringLiteral("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = %1 AND COD_NIVE = "
                               "%2 AND COD_GRAE <> '-1' ORDER BY COD_GRAE LIMIT 1 OFFSET %3")
                    .arg(company)
                    .arg(level)
                    .arg(row));
            if (name.isEmpty())
                return out;
            out << name;
        }
    }

    // Members are destroyed in reverse order, so the host goes before the answers and the database
    // that its screen uses.
    orv::testsupport::DemoDatabase demo{GetParam()};
    orv::testsupport::MessageAnswerer answers;
    orv::testsupport::TestHost host;
    TFrmBeNives* form = nullptr;
};

TEST_P(Reasons, GroupUpdateRunsOnlyOnceItsPreviewIsAccepted)
{
    // The levels screen offers no column of a level to a group update (a level is its key and
    // its marker): its query is pointed at the grades of one level, as a user's query could.
    query(QString());
    // The dataset is closed and reopened around the new text so that its records come from the
    // replaced query. The five it returns are the 5 expected below in the summary, the preview
    // rows and the final names.
    levels()->close();
    levels()->setCommandText(QStringLiteral(
        "SELECT * FROM BE_NIVES WHERE (COD_GRAE <> '-1') AND COD_NIVE = 2 AND COD_EMPR = 1"));
    levels()->open();
    ASSERT_EQ(levels()->recordCount(), 5);
    form->Lista.append(
        {QStringLiteral("NOM_GRAE"), QStringLiteral("Nombre"), QStringLiteral("S"), QString()});
    const QStringList before = names(1, 2);
    const QString operations = QStringLiteral("SELECT COUNT(*) FROM orv_change_op");

    // The same update runs twice, cancelled first: the zero counts of operations and log entries
    // below hold only while nothing has been applied.
    renameInUpdateDialog(QStringLiteral("Grado único"));
    orv::testsupport::ShownPreview cancelled;
    orv::testsupport::answerPreview(answers, false, &cancelled);
    trigger("MnuIActualizaLogGeneral");
    EXPECT_EQ(cancelled.summary, QString::fromUtf8("Se actualizarán 5 registros."));
    ASSERT_EQ(cancelled.rows.size(), 5);
    EXPECT_TRUE(cancelled.rows[0].join('|').contains(QString::fromUtf8("Primero → Grado único")))
        << cancelled.rows[0].join('|').toStdString();
    EXPECT_EQ(names(1, 2), before) << "a cancelled preview changes nothing";
    EXPECT_EQ(demo.scalar(operations), "0");
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM GN_LOGBO"), "0");
    EXPECT_TRUE(levels()->active());

    // The rename is registered again because the first rule was meant for a single dialog.
    renameInUpdateDialog(QStringLiteral("Grado único"));
    answers.answerDialog(
        "FrmVistaPrevia",
        [this](QDialog& d) {
            d.resize(d.width(), 330);
            screenshot(d, "vista-previa-actualizacion");
            d.findChild<QDialogButtonBox*>("BtnsVistaPrevia")
                ->button(QDialogButtonBox::Ok)
                ->click();
            return d.result();
        },
        1);
    answers.answerDialog(
        "FrmMotivo",
        [this](QDialog& d) {
            d.findChild<QLineEdit*>("EdtMotivo")->setText("Nombres según la resolución 12");
            screenshot(d, "motivo-opcional");
            d.findChild<QDialogButtonBox*>("BtnsMotivo")->button(QDialogButtonBox::Ok)->click();
            return d.result();
        },
        1);
    trigger("MnuIActualizaLogGeneral");
    // Five copies of the same name: every grade of the level was renamed, none left out.
    EXPECT_EQ(names(1, 2), QStringList(5, QString::fromUtf8("Grado único")));
    EXPECT_EQ(demo.scalar("SELECT op_kind || '|' || reason FROM orv_change_op"),
              QString::fromUtf8("G|Nombres según la resolución 12"));
    // A rule left unused means an expected dialog or message never appeared. TearDown checks the
    // opposite case, something that appeared without a rule.
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
}

TEST_P(Reasons, ADeleteInACompanyThatRequiresAReasonKeepsItAndFindsItsLevelAgain)
{
    company("2");
    query(QString());
    // The level is located first and events are processed before the grade is searched, so that
    // "02" is looked up among the grades of level 3.
    ASSERT_TRUE(levels()->locate("COD_NIVE", 3));
    QApplication::processEvents();
    ASSERT_TRUE(grades()->locate("COD_GRAE", "02"));
    auto* navigator = host.find<orv::controls::TQNavegador>("QNavegador1");

    // Company 2 requires the reason: "Aceptar" waits for one, and cancelling keeps the grade.
    answers.answer(QString::fromUtf8("Eliminar Registro ?"), mb::IDOK, 2);
    // Starts as true so that the check below also fails if the dialog never opens. The button's
    // state is read with no text and again with two blanks; being enabled either time leaves it
    // true. The confirmation registered above is meant for both Delete clicks, the one cancelled
    // here and the one that goes through.
    bool acceptEnabled = true;
    answers.answerDialog(
        "FrmMotivo",
        [&](QDialog& d) {
            auto* ok = d.findChild<QDialogButtonBox*>("BtnsMotivo")->button(QDialogButtonBox::Ok);
            acceptEnabled = ok->isEnabled();
            d.findChild<QLineEdit*>("EdtMotivo")->setText("  ");
            acceptEnabled = acceptEnabled || ok->isEnabled();
            screenshot(d, "motivo-obligatorio");
            d.reject();
            return d.result();
        },
        1);
    QTest::mouseClick(navigator->button(NavigateBtn::Delete), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(acceptEnabled) << "no reason, no delete";
    const QString grade = QStringLiteral(
        "SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 2 AND COD_NIVE = 3 AND COD_GRAE = '02'");
    EXPECT_EQ(demo.scalar(grade), "1");

    orv::testsupport::answerReason(answers, QString::fromUtf8("Grado cerrado por la Secretaría"),
                                   1);
    // Nothing is located again: the cancelled delete must have left grade "02" as the current
    // record.
    QTest::mouseClick(navigator->button(NavigateBtn::Delete), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(demo.scalar(grade), "0");
    EXPECT_EQ(demo.scalar("SELECT reason FROM orv_change_op WHERE op_kind = 'A'"),
              QString::fromUtf8("Grado cerrado por la Secretaría"));

    // The filter bar's button finds the level of the deleted grade by a piece of the reason.
    answers.answerDialog(
        "FrmBuscarMotivo",
        [](QDialog& d) {
            // Lower case on purpose: the stored reason says "Secretaría", so the search must
            // ignore case as well as accept a fragment.
            static_cast<QInputDialog&>(d).setTextValue(QString::fromUtf8("secretaría"));
            d.accept();
            return d.result();
        },
        1);
    QTest::mouseClick(host.find<QToolButton>("SpFiltroMotivo"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(levels()->recordCount(), 1);
    EXPECT_EQ(levels()->fieldByName("COD_NIVE")->asInteger(), 3);

    // A text no reason holds says so and leaves the levels shown.
    answers.answerDialog(
        "FrmBuscarMotivo",
        [](QDialog& d) {
            static_cast<QInputDialog&>(d).setTextValue("traslado");
            d.accept();
            return d.result();
        },
        1);
    answers.answer(QString::fromUtf8("Ningún nivel de esta empresa tiene cambios con un motivo "
                                     "que contenga «traslado»."),
                   mb::IDOK, 1);
    // This time from the keyboard: Ctrl+Mayús+M, as the menu item says.
    host.window()->show();
    // A key sent to no particular widget goes to the focused widget or active window, and a
    // window's shortcuts work only while it is active, so the window is shown and activated first.
    QApplication::setActiveWindow(host.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.window()));
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_M,
                    Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    // Still the single level found by the earlier search, not an empty list.
    EXPECT_EQ(levels()->recordCount(), 1);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();

    // The user's setting for optional reasons, from the same menu.
    auto* ask = host.find<QAction>("MnuIPreguntarMotivo");
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(ask->isChecked()) << "asked by default";
    // Triggered twice: the first turns the setting off, the second back on, so the test ends with
    // the setting it started with.
    ask->trigger();
    EXPECT_FALSE(orv::forms::preguntarMotivos());
    ask->trigger();
    EXPECT_TRUE(orv::forms::preguntarMotivos());
}

TEST_P(Reasons, ARevertInACompanyThatRequiresAReasonAsksForIt)
{
    company("2");
    const QString sql = QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = 'Grado' WHERE COD_EMPR = "
                                       "2 AND COD_NIVE = 3 AND COD_GRAE <> '-1'");
    QVariant out;
    QString error;
    // Creates the operation to be reverted by calling the connection directly, without the screen.
    // Its last argument is the reason that company 2 requires, and 0 means success.
    ASSERT_EQ(form->DCOMCnction->EjecutarSQL(
                  {sql, QVariant(), QVariant(), QVariant(),
                   QVariantList{QStringLiteral("E"), QStringLiteral("BE_NIVES"), sql},
                   QStringLiteral("Nombres provisionales")},
                  out, error),
              0)
        << error.toStdString();

    // The revert window's reason left empty: the question comes before the server refuses.
    answers.answerDialog(
        "FrmOperacionesRecientes",
        [](QDialog& d) {
            auto& w = static_cast<orv::screens::RecentOperationsDialog&>(d);
            w.GrdOperaciones->selectRow(0);
            // The preview and the reason dialog open and are answered inside this click, so the
            // close button is pressed only after the revert has finished. That is why their rules
            // are registered before the menu item is triggered.
            QTest::mouseClick(w.BtnDeshacer, Qt::LeftButton);
            QTest::mouseClick(w.BtnCerrar, Qt::LeftButton);
            return d.result();
        },
        1);
    answers.answerDialog(
        "DlgVistaPreviaDeshacer",
        [](QDialog& d) {
            auto& p = static_cast<orv::screens::RevertPreviewDialog&>(d);
            EXPECT_TRUE(p.EdtMotivo->text().isEmpty());
            QTest::mouseClick(p.BtnAplicar, Qt::LeftButton);
            return d.result();
        },
        1);
    orv::testsupport::answerReason(answers, QStringLiteral("Se cambió la empresa equivocada"), 1);
    trigger("MnuIOperacionesRecientes");
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_EQ(demo.scalar("SELECT reason FROM orv_change_op WHERE op_kind = 'R'"),
              QStringLiteral("Se cambió la empresa equivocada"));
    // The update had set both names to "Grado"; having them distinct again shows that the revert
    // restored each grade's own value.
    EXPECT_EQ(names(2, 3), (QStringList{"Grade 1", "Grade 2"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, Reasons,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         [](const ::testing::TestParamInfo<DemoBackend>& i) {
                             // Names the runs by backend instead of by index; GoogleTest requires
                             // these suffixes to be unique and made of letters, digits or
                             // underscores.
                             return i.param == DemoBackend::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace
