// A mail merge defined on the levels screen of the loaded module: the tool button found by
// object name, the definition form worked by mouse, the data file read back, and the saved
// merge run again as the tools menu runs it; on SQLite and PostgreSQL.

#include "controls/TQsCmbCodigo.h"
#include "controls/TQsListCodigo.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "platform/MessageService.h"
#include "query/TQsDBQbe.h"
#include "reports/merge/MergeTestSupport.h"
#include "reports/merge/TFrmCrearWord.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"
#include "support/ui/QbeAnswers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using orv::testsupport::DemoDatabase;
using orv::testsupport::MessageAnswerer;
using orv::testsupport::TestHost;

using orv::reports::merge::testing::escribir;
using orv::reports::merge::testing::leer;

// The two helpers are held by pointer because they are built from the demo's folder, which is used
// only once SetUp has found the database valid. After a skip they are still null.
class LevelsMerge : public ::testing::TestWithParam<orv::testsupport::DemoBackend>
{
protected:
    void SetUp() override
    {
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo.isValid());
        orv::testsupport::reportFailuresToGTest(answers);
        desktop = std::make_unique<orv::reports::merge::testing::Escritorio>(demo.root());
        // The processor is a script inside the demo's folder, with a second file beside it; the
        // test later asks this object which documents were received.
        procesador = std::make_unique<orv::reports::merge::testing::Procesador>(
            demo.root() + "/procesador.sh", demo.root() + "/abiertos.txt");
        procesador->configurar();
    }
    // The screen is closed while the desktop helper still exists. After a skipped SetUp the
    // pointer is null and reset does nothing.
    void TearDown() override
    {
        host.close();
        desktop.reset();
    }

    DemoDatabase demo{GetParam()};
    MessageAnswerer answers;
    TestHost host;
    std::unique_ptr<orv::reports::merge::testing::Escritorio> desktop;
    std::unique_ptr<orv::reports::merge::testing::Procesador> procesador;
};

TEST_P(LevelsMerge, AMergeDefinedOnTheLevelsScreenWritesTheRowsOnScreenAndRunsAgain)
{
    QWidget* screen = host.open(demo.loadTexts("ADMIN", {}));
    auto* form = qobject_cast<orv::screens::TFrmBeNives*>(screen);
    ASSERT_NE(form, nullptr);
    auto* cmb = host.find<orv::controls::TQsCmbCodigo>("cmbEmpresa");
    const int i = cmb->indexOfCodigo("2");
    ASSERT_GE(i, 0);
    cmb->setCurrentIndex(i);
    // setCurrentIndex alone does not emit activated, so without this line the screen would not be
    // told of the change of company.
    emit cmb->activated(i);
    orv::testsupport::answerQueryAll(answers);
    QTest::mouseClick(host.find<orv::query::TQsDBQbe>("DBQbe1"), Qt::LeftButton);
    QApplication::processEvents();
    orv::data::PClientDataSet* levels = form->DtmBeNives()->QryBeNives;
    ASSERT_GT(levels->recordCount(), 0);

    const QString carpeta = desktop->carpetaCombinaciones();
    // The names join the folder directly, so carpeta must end in a separator. Both carry the
    // number 01 and the form's name, as expected for the first merge of this screen.
    const QString datos = carpeta + "CW_Data01_FrmBeNives.txt";
    const QString plantilla = carpeta + "CW_Plan01_FrmBeNives.docx";
    QStringList codigos, titulos;
    answers.answer("Desea Guardar Esta Definición de Combinación con Word?", orv::platform::IDYES,
                   1);
    // The handler runs inside the click on SpBAyuda, so codigos and titulos are filled by the time
    // that click returns.
    answers.answerDialog("FrmCrearWord", [&](QDialog& d) {
        auto& f = static_cast<orv::reports::merge::TFrmCrearWord&>(d);
        f.show();
        EXPECT_EQ(f.LblDireDatos->text(), carpeta);
        EXPECT_EQ(f.EdtFileDatos->text(), "CW_Data01_FrmBeNives.txt");
        QTest::mouseClick(f.SpbSeleTodos, Qt::LeftButton);
        // Read after everything was selected. Codes and titles come from the same list, so
        // position r means the same column in both.
        codigos = f.QLCSele->Codigos();
        for (int r = 0; r < f.QLCSele->count(); ++r)
            titulos << f.QLCSele->item(r)->text();
        // The data file is generated before the template is opened and the definition saved; the
        // form is left last, and its own result is passed on.
        QTest::mouseClick(f.BitBtnGenerar, Qt::LeftButton);
        QTest::mouseClick(f.BitBtnPlantilla, Qt::LeftButton);
        QTest::mouseClick(f.BitBtnGuardar, Qt::LeftButton);
        QTest::mouseClick(f.BitBtnSalir, Qt::LeftButton);
        return d.result();
    });
    QTest::mouseClick(host.find<QToolButton>("SpBAyuda"), Qt::LeftButton);
    EXPECT_TRUE(answers.unexpected().isEmpty()) << answers.unexpected().join('\n').toStdString();
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    // Without chosen columns the expected file would be lines with a lone tab, and the comparison
    // would prove very little.
    ASSERT_FALSE(codigos.isEmpty());
    // The definition is stored under the program's name, QBeNives, whereas the file names use the
    // form's, FrmBeNives. Number 1 is the one run again below.
    EXPECT_EQ(demo.scalar("SELECT NOM_CWOR FROM GN_CWORD WHERE FOR_CWOR = 'QBeNives' AND "
                          "RMT_CWOR = 1")
                  .trimmed(),
              "Combinación Word 1");
    EXPECT_EQ(demo.scalar("SELECT RUT_DATA FROM GN_CWORD").trimmed(), datos);

    // The data file holds the chosen columns of the rows on screen, in the screen's order.
    auto contenido = [&] {
        // Each line ends in a tab before its line break: titles A and B give "A", tab, "B", tab,
        // CR LF, encoded as UTF-8.
        QByteArray r = (titulos.join('\t') + '\t').toUtf8() + "\r\n";
        // Rows are read by index, so building the expected text does not depend on the current
        // record.
        for (int fila = 0; fila < levels->rowCount(); ++fila) {
            QStringList v;
            // A tab or a line feed inside a value would split it into another column or row, so
            // each becomes a space.
            for (const QString& c : codigos)
                v << levels->displayTextAt(fila, levels->fieldByName(c))
                         .replace('\t', ' ')
                         .replace('\n', ' ');
            r += (v.join('\t') + '\t').toUtf8() + "\r\n";
        }
        return r;
    };
    EXPECT_EQ(leer(datos), contenido());
    // The whole first pass, from generating to leaving the form, must hand the processor the
    // template exactly once.
    EXPECT_EQ(procesador->recibidos(1), QStringList{plantilla});

    // Run again as the tools menu does: the data file is written afresh, the template opened.
    escribir(datos, "viejo");
    // The question arises because the data file already exists, this time with the text "viejo".
    // Answering yes lets the merge replace it.
    answers.answer("Desea Sobreescribir el Archivo de Datos Existente?", orv::platform::IDYES, 1);
    // The argument is the number the definition was saved under, RMT_CWOR = 1.
    form->CombinacionWordEjecutar(1);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    // The expected text is built again from the rows now on screen. Equality also shows that
    // "viejo" was replaced and not added to.
    EXPECT_EQ(leer(datos), contenido());
    // The record is cumulative: the first opening is still in it, so the second run makes two
    // entries of the same template.
    EXPECT_EQ(procesador->recibidos(2), (QStringList{plantilla, plantilla}));
}

INSTANTIATE_TEST_SUITE_P(Backends, LevelsMerge,
                         ::testing::Values(orv::testsupport::DemoBackend::Sqlite,
                                           orv::testsupport::DemoBackend::Postgres),
                         [](const auto& info) {
                             // The suffix tells the backends apart in the results, as in /Sqlite,
                             // and must be unique within the suite.
                             return info.param == orv::testsupport::DemoBackend::Sqlite
                                        ? std::string("Sqlite")
                                        : std::string("Postgres");
                         });

} // namespace
