// The tools menu of the master form on the levels screen: its positions, the lists of saved
// definitions, the sibling libraries and the column sum, on SQLite and PostgreSQL.

#include "controls/TOrvaneDBgrid.h"
#include "forms/TfrmFormaMaestro.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/LibraryLoader.h"
#include "platform/MessageService.h"
#include "reports/TfrxPreviewWindow.h"
#include "reports/TfrxReport.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"
#include "support/ui/QbeAnswers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using orv::screens::TFrmBeNives;
using orv::testsupport::DemoDatabase;

QStringList captions(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QString("-") : a->text());
    return out;
}

class ToolsMenu : public ::testing::TestWithParam<orv::testsupport::DemoBackend>
{
protected:
    void SetUp() override
    {
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo.isValid());
        orv::testsupport::reportFailuresToGTest(answers);
    }
    void TearDown() override
    {
        host.close();
        EXPECT_TRUE(answers.unexpected().isEmpty())
            << answers.unexpected().join('\n').toStdString();
    }
    void open()
    {
        form = qobject_cast<TFrmBeNives*>(host.open(demo.loadTexts("ADMIN")));
        ASSERT_NE(form, nullptr);
        QApplication::processEvents();
    }
    void queryAll()
    {
        orv::testsupport::answerQueryAll(answers);
        QTest::mouseClick(host.find<QWidget>("DBQbe1"), Qt::LeftButton);
        QApplication::processEvents();
    }
    void addDefinition(const char* table, const char* program, int number, const char* name)
    {
        const QString t = QString::fromLatin1(table);
        const QString prefix = t == "GN_DREPO" ? "DREP" : t == "GN_DGRAF" ? "DGRA" : "CWOR";
        demo.exec(QString("INSERT INTO %1 (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_%2, RMT_%2, NOM_%2) "
                          "VALUES ('ADMIN', CURRENT_TIMESTAMP, 'A', '%3', %4, '%5')")
                      .arg(t, prefix, program)
                      .arg(number)
                      .arg(name));
    }

    DemoDatabase demo{GetParam()};
    orv::testsupport::MessageAnswerer answers;
    orv::testsupport::TestHost host;
    TFrmBeNives* form = nullptr;
};

TEST_P(ToolsMenu, HasItsEightPositionsAndTheExportItems)
{
    open();
    EXPECT_EQ(captions(form->MnuHerramientas),
              (QStringList{"&Correo", "-", "&Reportes", "&Graficas", "Combinacion con &Word", "-",
                           "&Sumatoria Columna", "Calculadora"}));
    EXPECT_EQ(captions(form->MnuExportar),
              (QStringList{"Texto", "XML", "&Exportar a Excel", "Exportar a MS Acces&s"}));
    // The calculator under "?" is hidden with the separator above it.
    const QList<QAction*> ayuda = form->MnuAyuda->actions();
    for (qsizetype i = 0; i < ayuda.size(); ++i)
        if (ayuda[i]->objectName() == "zzz1") {
            EXPECT_FALSE(ayuda[i]->isVisible());
            EXPECT_FALSE(ayuda[i - 1]->isVisible());
        }
    // ADMIN may print and export: the menus follow their buttons.
    EXPECT_TRUE(form->MnuGraficas->isEnabled());
    EXPECT_EQ(form->MnuIExportarExcel->isEnabled(), form->SpExportaExcel->isEnabled());
    // The module serves the dynamic reports; the merges are off until their service exists,
    // and say why.
    for (QAction* a : form->MnuReportes->actions())
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    for (QAction* a : form->MnuWord->actions()) {
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        EXPECT_FALSE(a->toolTip().isEmpty());
    }
}

TEST_P(ToolsMenu, ListsTheProgramsDefinitionsOnceTheQueryButtonFirstRuns)
{
    addDefinition("GN_DREPO", "qbenives", 12, "Niveles por empresa"); // case differs: listed
    addDefinition("GN_DGRAF", "QBeNives", 3, "Grados por nivel");
    addDefinition("GN_DGRAF", "qbenives", 4, "Otra forma"); // case differs: not listed
    addDefinition("GN_CWORD", "OTRO", 1, "De otro programa");
    open();
    const QStringList fijos{"&Insertar", "&Eliminar", "E&ditar"};
    EXPECT_EQ(captions(form->MnuReportes), fijos);
    queryAll();
    EXPECT_EQ(captions(form->MnuReportes), (fijos + QStringList{"-", "&12 Niveles por empresa"}));
    EXPECT_EQ(captions(form->MnuGraficas), (fijos + QStringList{"-", "&3 Grados por nivel"}));
    EXPECT_EQ(captions(form->MnuWord), fijos);
    // The lists are read once: a new definition shows after the next rebuild only.
    addDefinition("GN_DGRAF", "QBeNives", 5, "Nueva");
    queryAll();
    EXPECT_EQ(captions(form->MnuGraficas).size(), 5);
    form->construirListaGraficas();
    EXPECT_EQ(captions(form->MnuGraficas).last(), "&5 Nueva");
}

TEST_P(ToolsMenu, SiblingLibrariesThatCannotBeLoadedSayWhich)
{
    open();
    // The graphs library is built beside the tests; where it is missing, the menu says so.
    if (!orv::platform::LibraryLoader::load(QStringLiteral("QOprGrafica.dll"))) {
        try {
            form->graficaInsertar();
            FAIL() << "no error";
        } catch (const orv::Exception& e) {
            EXPECT_EQ(e.message(),
                      QString::fromUtf8(
                          "No se ha sido posible cargar la librería Gráficos: QOprGrafica.dll."));
        }
    }
    try {
        form->MnuIGenerarReportesClick();
        FAIL() << "no error";
    } catch (const orv::Exception& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("No se ha sido posible cargar la librería de "
                                                 "Reportes: QOpManRepo.dll."));
    }
    EXPECT_EQ(captions(form->MnuGraficas), (QStringList{"&Insertar", "&Eliminar", "E&ditar"}));
}

TEST_P(ToolsMenu, TheColumnSumRefusesATextColumn)
{
    open();
    queryAll();
    form->SpeedButton1Click(); // the grid in place of the record panel, focused
    form->window()->activateWindow();
    QApplication::setActiveWindow(form->window());
    form->DBGFrm->setFocus();
    QApplication::processEvents();
    if (QApplication::focusWidget() != static_cast<QWidget*>(form->DBGFrm))
        GTEST_SKIP() << "the offscreen platform gave the grid no focus";
    try {
        form->sumatoriaColumna();
        FAIL() << "no error";
    } catch (const orv::Exception& e) {
        EXPECT_EQ(e.message(), "Funcionalidad No Aplica Para Este Tipo de Dato!!!");
    }
}

TEST_P(ToolsMenu, TheGraphsEntryOfTheMenuShowsTheLoadFailureAndLeavesTheMenu)
{
    open();
    const bool present =
        orv::platform::LibraryLoader::load(QStringLiteral("QOprGrafica.dll")).isLoaded();
    if (present) { // the designer opens; the user closes it without saving
        answers.answerDialog(QStringLiteral("FrmGrafica"), [](QDialog& d) {
            d.reject();
            return d.result();
        });
    } else {
        answers.answerMatching(QRegularExpression("QOprGrafica\\.dll"), orv::platform::IDOK);
    }
    form->MnuGraficas->actions().first()->trigger(); // "&Insertar"
    QTest::mouseClick(form->SpdBttnGraph, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(answers.shownTexts().filter("QOprGrafica.dll").size(), present ? 0 : 2);
    if (present) {
        EXPECT_EQ(answers.shown().size(), 2) << "the designer, once for each entry";
    }
    EXPECT_EQ(captions(form->MnuGraficas), (QStringList{"&Insertar", "&Eliminar", "E&ditar"}));
}

TEST_P(ToolsMenu, PrintingFromTheToolButtonNeverAsksForAPrinter)
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a default printer; the test would print";
    open();
    answers.answerMatching(QRegularExpression("impresora predeterminada"), orv::platform::IDOK);
    QTest::mouseClick(form->spbReporte, Qt::LeftButton);
    QApplication::processEvents();
    // No dialog, only the clear message that there is nothing to print on.
    EXPECT_EQ(answers.shownTexts().filter("impresora predeterminada").size(), 1);
    for (const auto& shown : answers.shown())
        EXPECT_NE(shown.kind, orv::platform::MessageRequest::Kind::Dialog)
            << shown.caption.toStdString();
}

TEST_P(ToolsMenu, ThePreviewEventGivesTheWindowOnlyItsSystemMenuAndTheApplicationsTitle)
{
    open();
    auto* rpt = form->DtmBeNives()->frxRptBeNives;
    form->TlAsignarRptPreview({form->DtmBeNives()});
    ASSERT_TRUE(rpt->OnPreview());
    orv::platform::Application::instance().setTitle("Orvane - Niveles");
    QTest::mouseClick(form->spbPreview, Qt::LeftButton);
    QApplication::processEvents();
    auto* w = rpt->previewWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Orvane - Niveles");
    EXPECT_TRUE(w->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    w->close();
}

// With the suite's graphs library (its own, built beside the tests) and a stand-in report
// manager that records its calls: each is loaded once and kept, the graph list follows the
// library's operations, and a listed graph opens by its number, also with the ampersand moved.
TEST_P(ToolsMenu, SiblingLibrariesAreLoadedOnceAndGetTheProgramTheUserAndTheNumber)
{
    orv::platform::LibraryLoader::addSearchFolder(ORV_SIBLING_PROBES);
    struct Quitar
    {
        ~Quitar() { orv::platform::LibraryLoader::removeSearchFolder(ORV_SIBLING_PROBES); }
    } quitar;
    open();
    answers.answerDialog(
        QStringLiteral("FrmGrafica"),
        [](QDialog& d) {
            d.findChild<QLineEdit*>(QStringLiteral("EdtNombre"))->setText("Grados por nivel");
            auto* cat = d.findChild<QComboBox*>(QStringLiteral("CmbCategoria"));
            cat->setCurrentIndex(cat->findData(QStringLiteral("COD_NIVE")));
            d.findChild<QPushButton*>(QStringLiteral("BtnGuardar"))->click();
            return d.result();
        },
        1);
    form->graficaInsertar();
    const orv::platform::Library* primera = form->gHQOprGrafica.get();
    ASSERT_NE(primera, nullptr);
    EXPECT_EQ(captions(form->MnuGraficas).last(), "&1 Grados por nivel"); // rebuilt after
    EXPECT_EQ(demo.scalar("SELECT ACT_USUA FROM GN_DGRAF WHERE FOR_DGRA = 'QBeNives' AND "
                          "RMT_DGRA = 1"),
              "ADMIN")
        << "the library got the program and the user";
    addDefinition("GN_DGRAF", "QBeNives", 13, "Otra");
    answers.answerDialog(
        QStringLiteral("FrmGrafica"),
        [](QDialog& d) {
            d.reject();
            return d.result();
        },
        1);
    QTest::mouseClick(form->SpdBttnGraph, Qt::LeftButton); // the same as "&Insertar"
    EXPECT_EQ(form->gHQOprGrafica.get(), primera);
    EXPECT_EQ(captions(form->MnuGraficas).last(), "&13 Otra");
    // The saved graph's item passes its number, also with the ampersand moved.
    QAction* uno = form->MnuGraficas->actions().at(4);
    ASSERT_EQ(uno->text(), "&1 Grados por nivel");
    uno->setText("1& Grados por nivel");
    QString abierta;
    answers.answerDialog(
        QStringLiteral("FrmVerGrafica"),
        [&](QDialog& d) {
            abierta = d.windowTitle();
            d.accept();
            return d.result();
        },
        1);
    uno->trigger();
    EXPECT_EQ(abierta, "Grados por nivel");
    answers.answerDialog(
        QStringLiteral("FrmListaGraficas"),
        [](QDialog& d) {
            d.reject();
            return d.result();
        },
        2);
    form->graficaEditar();
    form->graficaEliminar();
    form->MnuIGenerarReportes->trigger();
    auto manager = form->gHQOpManRepo->resolveAs<const QStringList* (*)()>("SiblingCalls");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(*manager(), QStringList{"MostrarPantalla"});
}

INSTANTIATE_TEST_SUITE_P(Backends, ToolsMenu,
                         ::testing::Values(orv::testsupport::DemoBackend::Sqlite,
                                           orv::testsupport::DemoBackend::Postgres),
                         [](const ::testing::TestParamInfo<orv::testsupport::DemoBackend>& info) {
                             return info.param == orv::testsupport::DemoBackend::Sqlite
                                        ? "Sqlite"
                                        : "Postgres";
                         });

} // namespace
