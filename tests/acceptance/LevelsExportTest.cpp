// The levels view leaves the screen of the loaded module: the spreadsheet export started from
// the tool button found by object name, the chooser and the save dialog answered as the user
// would, the workbook read back with openpyxl; on SQLite and PostgreSQL.

#include "export/ExportFixture.h"

#include "controls/TQsCmbCodigo.h"
#include "controls/TQsListCodigo.h"
#include "data/PClientDataSet.h"
#include "dialogs/TFrmEspera.h"
#include "export/TFrmExcelex.h"
#include "export/TvxExcelExport.h"
#include "platform/MessageService.h"
#include "query/TQsDBQbe.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"
#include "support/ui/QbeAnswers.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using orv::exporting::test::DesktopRecorder;
using orv::exporting::test::haveOpenpyxl;
using orv::exporting::test::readWorkbook;
using orv::testsupport::DemoDatabase;
using orv::testsupport::MessageAnswerer;
using orv::testsupport::TestHost;

// Unlike a fixture that opens the screen in SetUp, this one leaves that to the test and supplies
// the database, the answers, a temporary folder for the workbook and the record of what the
// desktop was asked to open.
class LevelsExport : public ::testing::TestWithParam<orv::testsupport::DemoBackend>
{
protected:
    // The test is skipped, not failed, when the PostgreSQL server or openpyxl is absent, since
    // without either the result could not be checked.
    void SetUp() override
    {
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        if (!haveOpenpyxl())
            GTEST_SKIP() << "python3-openpyxl no instalado";
        ASSERT_TRUE(demo.isValid());
        orv::testsupport::reportFailuresToGTest(answers);
    }
    void TearDown() override { host.close(); }
    // Does nothing unless ORV_SCREENSHOT_DIR is set. A repeated name overwrites the earlier
    // picture, so of the wait form's many shots the last one remains.
    void screenshot(QWidget* w, const QString& name)
    {
        const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        w->grab().save(QDir(dir).filePath(name + ".png"));
    }

    DemoDatabase demo{GetParam()};
    MessageAnswerer answers;
    TestHost host;
    QTemporaryDir dir;
    DesktopRecorder desktop;
};

TEST_P(LevelsExport, TheLevelsViewGoesToAWorkbookFromTheToolButton)
{
    QWidget* screen = host.open(demo.loadTexts("ADMIN", {}));
    auto* form = qobject_cast<orv::screens::TFrmBeNives*>(screen);
    ASSERT_NE(form, nullptr);
    auto* cmb = host.find<orv::controls::TQsCmbCodigo>("cmbEmpresa");
    const int i = cmb->indexOfCodigo("2");
    ASSERT_GE(i, 0);
    cmb->setCurrentIndex(i);
    // Qt emits activated only when the user picks an entry, not on setCurrentIndex, so the signal
    // is sent by hand to make the screen react to company "2".
    emit cmb->activated(i);
    orv::testsupport::answerQueryAll(answers);
    QTest::mouseClick(host.find<orv::query::TQsDBQbe>("DBQbe1"), Qt::LeftButton);
    QApplication::processEvents();
    orv::data::PClientDataSet* levels = form->DtmBeNives()->QryBeNives;
    // The check of the workbook's row 2 reads the view's row 0, which needs at least one level.
    ASSERT_GT(levels->recordCount(), 0);

    const QString file = dir.filePath("niveles.xlsx");
    QStringList offered;
    answers.answerDialog("FrmExcelex", [&](QDialog& d) {
        auto& c = static_cast<orv::exporting::TFrmExcelex&>(d);
        // The codes are taken before everything is chosen, in the chooser's order; that order
        // later gives the position of each column in the workbook.
        offered = c.LstCdgDatos->Codigos();
        c.show();
        QTest::mouseClick(c.SpdBttnAsociaTodo, Qt::LeftButton);
        screenshot(&c, "export-chooser");
        // The wait form as the user sees it while the rows are written.
        c.vxExcelExport1->setOnProgress([this](qint64) {
            // This runs during the click on BitBtnAceptar below, while the rows are being written.
            // The wait form is looked up among the top-level windows because the test holds no
            // pointer to it.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* espera = qobject_cast<orv::dialogs::TFrmEspera*>(w);
                    espera && espera->isVisible())
                    screenshot(espera, "export-wait-form");
        });
        QTest::mouseClick(c.BitBtnAceptar, Qt::LeftButton);
        return d.result();
    });
    // The file name and the closing message are answered by rules set up before the tool button is
    // clicked, because the whole export runs inside that click.
    orv::exporting::test::answerSaveDialog(answers, file);
    answers.answer("Se ha generado el archivo Excel correctamente.\nValide por favor.",
                   orv::platform::IDOK, 1);
    QTest::mouseClick(host.find<QToolButton>("SpExportaExcel"), Qt::LeftButton);
    EXPECT_TRUE(answers.unexpected().isEmpty()) << answers.unexpected().join('\n').toStdString();
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    // Comparing the whole list shows that the workbook was opened once and that nothing else was.
    EXPECT_EQ(desktop.opened, QStringList{file});

    const QJsonObject wb = readWorkbook(file);
    EXPECT_EQ(wb.value("sheets").toArray().first().toString(), "Orvane - QryBeNives");
    // One row more than the levels, for the labels: 4 levels make 5 rows.
    EXPECT_EQ(wb.value("max_row").toInt(), levels->recordCount() + 1);
    // Every offered field was chosen, so there is one column for each.
    EXPECT_EQ(wb.value("max_column").toInt(), offered.size());
    const QJsonObject cells = wb.value("cells").toObject();
    // Row 1 holds the labels of the chosen fields; row 2 the first level of the view.
    const int nombre = int(offered.indexOf("DtfNmbNive"));
    // indexOf gives -1 for a field that was not offered, which would turn into a wrong column
    // letter below.
    ASSERT_GE(nombre, 0) << offered.join(',').toStdString();
    // Turns the position into a column letter: 0 gives "A" and 2 gives "C". A single letter
    // reaches as far as position 25, "Z".
    const QString col = QString(QChar('A' + nombre));
    EXPECT_EQ(cells.value(col + "1").toObject().value("v").toString(),
              levels->fieldByName("DtfNmbNive")->displayLabel());
    EXPECT_EQ(cells.value(col + "2").toObject().value("v").toString(),
              levels->displayTextAt(0, levels->fieldByName("DtfNmbNive")).trimmed());
    // "@" is the spreadsheet format for text, which keeps a program from reading the level's name
    // as a number or a date.
    EXPECT_EQ(cells.value(col + "2").toObject().value("f").toString(), "@");
}

INSTANTIATE_TEST_SUITE_P(Backends, LevelsExport,
                         ::testing::Values(orv::testsupport::DemoBackend::Sqlite,
                                           orv::testsupport::DemoBackend::Postgres),
                         [](const auto& info) {
                             // Names the two runs, giving for example a test that ends in
                             // /Postgres, so that one backend can be picked with a filter.
                             return info.param == orv::testsupport::DemoBackend::Sqlite
                                        ? std::string("Sqlite")
                                        : std::string("Postgres");
                         });

} // namespace
