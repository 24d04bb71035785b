// The master form's own menu commands driven through the built module on both databases: the
// record clipboard across companies, the company flags, help, the about box from the logo and
// the grid's pop-up menu.

#include "controls/DataSetTableModel.h"
#include "controls/OrvaneGridDelegate.h"
#include "controls/TOrvaneDBgrid.h"
#include "controls/TQNavegador.h"
#include "controls/TQsCmbCodigo.h"
#include "data/PClientDataSet.h"
#include "dialogs/TDlgVexaflags.h"
#include "dialogs/TFrmGnAcerc.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "query/TQsDBQbe.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "session/TParamSesion.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/DesktopRecorder.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"
#include "support/ui/QbeAnswers.h"
#include "transport/AppServerApi.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using orv::controls::NavigateBtn;
using orv::data::DataSetState;
using orv::screens::TFrmBeNives;
using orv::testsupport::DemoBackend;
using orv::testsupport::DemoDatabase;

// Runs the screen's menu commands against a demo database, once per backend. SetUp opens the
// module as ADMIN and leaves the screen in form. The tests then press widgets found by object
// name, and queue in answers the reply to a dialog or question before the action that raises it,
// because a modal dialog is answered while that action is still running. Results are read from the
// levels dataset, or from the tables with SQL through demo.
class MenusAcceptance : public ::testing::TestWithParam<DemoBackend>
{
protected:
    void SetUp() override
    {
        // Without its server the Postgres variant is skipped rather than failed. The skip leaves
        // SetUp here, so the module is not opened and the test body does not run.
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo.isValid());
        // Wired up before the module opens, so the answerer already reports to the test when the
        // screen first has a chance to show a message.
        orv::testsupport::reportFailuresToGTest(answers);
        form = qobject_cast<TFrmBeNives*>(host.open(demo.loadTexts("ADMIN")));
        ASSERT_NE(form, nullptr);
        host.resize(host.centralArea()->height(), host.centralArea()->width());
        QApplication::processEvents();
    }
    // Also runs after a skip, a failed SetUp or a test that closed the host itself, so close() is
    // called on a host that may not be open.
    void TearDown() override { host.close(); }

    // A miss is reported with EXPECT because the fatal ASSERT macros can only be used in functions
    // returning void. The caller gets null in that case.
    template <typename T = QWidget> T* find(const char* name)
    {
        T* w = host.find<T>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Looks first among the window's actions and then in the form's parameters menu; the first
    // name that matches wins. A miss gives null without recording a failure, so the caller has to
    // check for it.
    QAction* action(const char* name)
    {
        for (QAction* a : host.window()->findChildren<QAction*>())
            if (a->objectName() == QLatin1String(name))
                return a;
        // The "&Parámetros" entries belong to the form's run-time list, not to a widget.
        for (QAction* a : form->MnuParametros->actions())
            if (a->objectName() == QLatin1String(name))
                return a;
        return nullptr;
    }
    // Selects the company by its code, not by its position in the list. A failed ASSERT leaves
    // this helper but not the test that called it.
    void chooseCompany(const QString& code)
    {
        auto* cmb = find<orv::controls::TQsCmbCodigo>("cmbEmpresa");
        const int i = cmb->indexOfCodigo(code);
        ASSERT_GE(i, 0);
        cmb->setCurrentIndex(i);
        // QComboBox emits activated for a user's choice and not for setCurrentIndex, so the signal
        // is sent by hand. Without it the handlers of a company change would not run.
        emit cmb->activated(i);
        QApplication::processEvents();
    }
    void click(const char* name)
    {
        auto* b = find<QToolButton>(name);
        // A disabled button ignores the mouse, so without this check the test would go on as if
        // the command had run and fail somewhere less clear.
        ASSERT_TRUE(b->isEnabled()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    }
    void screenshot(QWidget* w, const QString& name)
    {
        const QString dir = QString::fromLocal8Bit(qgetenv("ORV_BIN_DIR")) + "/../screenshots";
        QDir().mkpath(dir);
        w->grab().save(dir + "/" + name + ".png");
    }
    orv::data::PClientDataSet* levels() { return form->DtmBeNives()->QryBeNives; }

    // Declaration order matters: members are destroyed in reverse, so the host goes first, then
    // the answerer, and the database outlives both.
    DemoDatabase demo{GetParam()};
    orv::testsupport::MessageAnswerer answers;
    orv::testsupport::TestHost host;
    TFrmBeNives* form = nullptr;
};

// The copied record has to survive a change of company and a new query. It is taken in company 2
// with SpeedButton2, pasted in company 1 with SpeedButton4 and saved with the navigator's Post.
TEST_P(MenusAcceptance, ALevelCopiedInOneCompanyIsPastedAndPostedInAnother)
{
    chooseCompany("2");
    orv::testsupport::answerQueryAll(answers);
    click("DBQbe1");
    ASSERT_FALSE(levels()->isEmpty());
    const qint64 nivel = levels()->fieldByName("COD_NIVE")->asInteger();
    // Removes the same level from company 1, where the demo data may already have it. The paste
    // then cannot clash with an existing row, and the count of 1 at the end can only come from the
    // posted record.
    demo.exec(
        QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = %1").arg(nivel));
    click("SpeedButton2");

    chooseCompany("1");
    orv::testsupport::answerQueryAll(answers);
    click("DBQbe1");
    click("SpeedButton4");
    ASSERT_EQ(levels()->state(), DataSetState::Insert);
    // The pasted record still carries the company it was copied from. It becomes 1 on Post, which
    // the count in the table confirms.
    EXPECT_EQ(levels()->fieldByName("COD_EMPR")->asInteger(), 2);
    QTest::mouseClick(find<orv::controls::TQNavegador>("QNvgdrFrm")->button(NavigateBtn::Post),
                      Qt::LeftButton);
    EXPECT_EQ(levels()->state(), DataSetState::Browse);
    // The screen's rule put the new level under the current company.
    EXPECT_EQ(demo.scalar(QStringLiteral("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 1 AND "
                                         "COD_NIVE = %1 AND COD_GRAE = '-1' AND ACT_ESTA = 'A'")
                              .arg(nivel)),
              "1");
}

TEST_P(MenusAcceptance, FlagsHelpAndAboutFromTheModulesMenus)
{
    // Ties variable A1 to this program, then gives it two values: S under company 0 and N under
    // company 2. With company 1 chosen, the dialog must list S alone.
    demo.exec("INSERT INTO GN_DVEXA (COD_PROG, COD_VARI) VALUES ('QBeNives', 'A1')");
    demo.exec("INSERT INTO GN_VEXAF (COD_VARI, DES_VARI, VAL_VARI, EMP_VARI, PAI_VARI) "
              "VALUES ('A1', 'Redondeo de notas', 'S', 0, 0)");
    demo.exec("INSERT INTO GN_VEXAF (COD_VARI, DES_VARI, VAL_VARI, EMP_VARI, PAI_VARI) "
              "VALUES ('A1', 'Redondeo de notas', 'N', 2, 0)");
    chooseCompany("1");
    QAction* flags = action("MnuIGnVexaf");
    ASSERT_NE(flags, nullptr);
    ASSERT_TRUE(flags->isEnabled());
    QStringList valores;
    // Registered before the trigger, which does not return until the dialog is answered. The
    // handler walks the dialog's whole dataset without filtering, so a row of company 2 would show
    // up in valores.
    answers.answerDialog("DlgVexaflags", [&](QDialog& d) {
        auto& dlg = static_cast<orv::dialogs::TDlgVexaflags&>(d);
        for (dlg.QryGnVexaf->first(); !dlg.QryGnVexaf->eof(); dlg.QryGnVexaf->next())
            valores << dlg.QryGnVexaf->fieldByName("VAL_VARI")->asString();
        return int(QDialog::Accepted);
    });
    flags->trigger();
    EXPECT_EQ(valores, QStringList{"S"});

    // Help: the program's document from the local help folder.
    orv::testsupport::DesktopRecorder desktop;
    QDir().mkpath(demo.root() + "/Ayuda");
    // An empty file is enough: what is checked is the path handed to the desktop, not the
    // contents.
    QFile doc(demo.root() + "/Ayuda/QBeNives.rtf");
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.close();
    action("Ayuda1")->trigger();
    // Fatal, because the next line reads the first element of the list.
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened.at(0).toLocalFile(), QFileInfo(doc).absoluteFilePath());

    // The logo opens the about box with the screen's title after its last "-".
    QString titulo;
    answers.answerDialog("FrmGnAcerc", [&](QDialog& d) {
        d.show();
        titulo = static_cast<orv::dialogs::TFrmGnAcerc&>(d).LblTitulo->text();
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(find<QLabel>("ImgOrvane"), Qt::LeftButton);
    EXPECT_EQ(titulo, "Niveles Educativos");
    EXPECT_TRUE(answers.unexpected().isEmpty());
}

TEST_P(MenusAcceptance, ColumnSumOfANumericColumnOverTheScreensStatement)
{
    chooseCompany("2");
    orv::testsupport::answerQueryAll(answers);
    click("DBQbe1");
    ASSERT_FALSE(levels()->isEmpty());
    auto* grid = find<orv::controls::TOrvaneDBgrid>("DBGFrm");
    // Becomes the second column, which is why the current cell is set below at row 0, column 1.
    grid->columns().add("COD_NIVE"); // as a screen with a numeric column in its grid
    // The query left the grid in front, where the user focuses its column.
    ASSERT_TRUE(grid->isVisible());
    QApplication::setActiveWindow(host.window());
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 1));
    // Focus may arrive after a few events and may land on a child of the grid, so the wait accepts
    // the grid itself or a descendant.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return grid->isAncestorOf(QApplication::focusWidget()) ||
               QApplication::focusWidget() == grid;
    }));
    ASSERT_EQ(grid->selectedField()->fieldName(), "COD_NIVE");
    // The expected total comes from the database and not from the grid, restricted to the company
    // chosen above.
    const QString suma =
        demo.scalar("SELECT SUM(COD_NIVE) FROM BE_NIVES WHERE COD_EMPR = 2 AND COD_GRAE = '-1'");
    answers.answerMatching(QRegularExpression(" : "), orv::platform::IDOK, 1);
    // Taken after the query, so the one message added from here on has to be the column sum.
    const qsizetype before = answers.shown().size(); // the query's dialog and question
    form->SumatoriaColumna1Click();
    ASSERT_EQ(answers.shown().size(), before + 1);
    // Compares just the ending, from the separator on, and uses the form's own number format so
    // that both sides are written alike.
    EXPECT_TRUE(answers.shown().last().text.endsWith(
        " : " + orv::forms::maestro::formatoSumatoria(suma.toDouble())))
        << answers.shown().last().text.toStdString() << " / " << suma.toStdString();
}

TEST_P(MenusAcceptance, TheGridsPopUpOffersTheColoursAndItsColumn)
{
    QStringList textos;
    // Separators are written as "-" so that their place in the menu is compared too.
    for (QAction* a : form->PpMGrilla->actions())
        textos << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(textos, (QStringList{"Color Foco", "Desactivar Colores", "Colores Default",
                                   "Color Fila A", "Color Fila B", "-", "Nivel de Escolaridad"}))
        << textos.join('|').toStdString();
    form->ColoresDefault1->trigger();
    // Taken for one backend, since both would write the same file name.
    if (GetParam() == DemoBackend::Sqlite)
        screenshot(host.window(), "issue18-modulo");
    // Closing the module asks whether to keep the new colours; No writes nothing.
    answers.answer("Desea Guardar La Nueva Configuración de Colores de La Grilla",
                   orv::platform::mrNo, 1);
    // Closed here and not left to TearDown, so that the question comes up while the test can still
    // check that its rule was used.
    host.close();
    EXPECT_TRUE(answers.unusedRules().isEmpty());
    EXPECT_FALSE(QFile::exists(demo.root() + "/Version/textos.ini"));
}

// "Color Fila A" and "Color Fila B" paint the alternating rows of the levels grid (whose only
// column is read-only outside an insert), and closing asks to keep them; choosing a colour and
// then the one that was there before leaves nothing to ask.
TEST_P(MenusAcceptance, ChosenRowColoursPaintTheLevelsGridAndOnlyAChangeIsAsked)
{
    orv::testsupport::answerQueryAll(answers);
    click("DBQbe1");
    auto* grid = find<orv::controls::TOrvaneDBgrid>("DBGFrm");
    // With three rows and row 0 current, row 1 checks colour B and row 2 checks colour A. With
    // fewer rows one of the two colours would go unchecked.
    ASSERT_GE(grid->dataModel()->rowCount(), 3) << "the demo company has too few levels";
    const orv::controls::TColor antesA = grid->ColorFilaA();
    const QColor a(0x20, 0x60, 0xA0), b(0xA0, 0x40, 0x20);
    QColor elegido;
    // One rule serves each colour dialog of this test. It holds elegido by reference, so the
    // colour is the one assigned just before each trigger.
    answers.answerDialog("ColorGrilla", [&](QDialog& d) {
        static_cast<QColorDialog&>(d).setCurrentColor(elegido);
        return int(QDialog::Accepted);
    });
    elegido = a;
    form->ColorFilaA1->trigger();
    elegido = b;
    form->ColorFilaB1->trigger();
    grid->selectRow(0);
    const int actual = grid->dataModel()->currentRow();
    for (int row = 0; row < 4 && row < grid->dataModel()->rowCount(); ++row) {
        // The current row is left out of the comparison; the alternation is checked on the others.
        if (row == actual)
            continue;
        // Record numbers count from 1: odd ones take row A, even ones row B.
        EXPECT_EQ(grid->cellDelegate()->cellColors(row, 0).background, row % 2 == 0 ? a : b)
            << "row " << row;
    }
    // Back to the colour row A had: only row B differs, so closing asks.
    elegido = orv::controls::fromTColor(antesA);
    form->ColorFilaA1->trigger();
    answers.answer("Desea Guardar La Nueva Configuración de Colores de La Grilla",
                   orv::platform::mrNo, 1);
    host.close();
    // An unused rule would mean the close never asked, although row B still has its new colour.
    EXPECT_TRUE(answers.unusedRules().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, MenusAcceptance,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         [](const auto& info) {
                             // Names the variants, so a result reads as the test name followed by
                             // /Sqlite or /Postgres instead of an index.
                             return info.param == DemoBackend::Sqlite ? std::string("Sqlite")
                                                                      : std::string("Postgres");
                         });

} // namespace
