// The tools menu of the master form on the levels screen: its positions, the lists of saved
// definitions, the sibling libraries and the column sum, on SQLite and PostgreSQL.

#include "controls/TOrvaneDBgrid.h"
#include "data/PClientDataSet.h"
#include "forms/TfrmFormaMaestro.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/LibraryLoader.h"
#include "platform/MessageService.h"
#include "reports/HouseTemplate.h"
#include "reports/TfrxPreviewWindow.h"
#include "reports/TfrxReport.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "suite/manrepo/TFrmManRepo.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"
#include "support/ui/QbeAnswers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using orv::screens::TFrmBeNives;
using orv::testsupport::DemoDatabase;

// Exercises the tools menu and the windows it opens, on both database engines, with dialogs and
// messages answered by scripted rules. A test first inserts the definitions, reports or rights it
// needs, then opens the screen, runs the query when rows are needed, registers answers and
// triggers menu entries or buttons. Menus are compared as flat lists of captions in which a
// separator reads "-", so one comparison covers order, text and grouping. Results are read from
// the menus, the database or the PDF produced, and tear-down fails on any dialog no rule expected.
QStringList captions(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QString("-") : a->text());
    return out;
}

// SetUp prepares only the database and the answers. Each test calls open() itself, because some
// rows and rights have to be in the database before the screen opens.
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
    // The screen is closed before the unexpected messages are read, so those raised on closing
    // count too.
    void TearDown() override
    {
        host.close();
        EXPECT_TRUE(answers.unexpected().isEmpty())
            << answers.unexpected().join('\n').toStdString();
    }
    // Opens the levels screen for the given user and lets pending events run, so that a test
    // starts from a settled form. Call it after preparing the data and before queryAll().
    void open(const QString& user = "ADMIN")
    {
        form = qobject_cast<TFrmBeNives*>(host.open(demo.loadTexts(user)));
        ASSERT_NE(form, nullptr);
        QApplication::processEvents();
    }
    // The answer to the query dialog is registered before the click that opens it. The first run
    // also fills the lists of saved definitions in the menus. Each call registers its own answer,
    // so it can be repeated.
    void queryAll()
    {
        orv::testsupport::answerQueryAll(answers);
        QTest::mouseClick(host.find<QWidget>("DBQbe1"), Qt::LeftButton);
        QApplication::processEvents();
    }
    void addDefinition(const char* table, const char* program, int number, const char* name)
    {
        const QString t = QString::fromLatin1(table);
        // The column suffix follows the table: GN_DREPO gives DREP, GN_DGRAF gives DGRA and any
        // other name gives CWOR. With "GN_DGRAF", "QBeNives", 3 the row is written to FOR_DGRA,
        // RMT_DGRA and NOM_DGRA as 'QBeNives', 3 and the name.
        const QString prefix = t == "GN_DREPO" ? "DREP" : t == "GN_DGRAF" ? "DGRA" : "CWOR";
        demo.exec(QString("INSERT INTO %1 (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_%2, RMT_%2, NOM_%2) "
                          "VALUES ('ADMIN', CURRENT_TIMESTAMP, 'A', '%3', %4, '%5')")
                      .arg(t, prefix, program)
                      .arg(number)
                      .arg(name));
    }

    // A saved dynamic report; `plan` is the design's SQL literal (NULL: none).
    void addReport(const char* program, int number, const char* name, const QString& plan)
    {
        // The plan goes into the statement without quotes, so that both NULL and a binary
        // expression from blobLiteral() work. The name is quoted here and must not contain an
        // apostrophe.
        demo.exec(QString("INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, "
                          "RMT_DREP, NOM_DREP, RUT_DREP, REP_PLAN) VALUES ('ADMIN', "
                          "CURRENT_TIMESTAMP, 'A', '%1', %2, '%3', 'PLANTILLA DINAMICA "
                          "FASTREPORTS', %4)")
                      .arg(program)
                      .arg(number)
                      .arg(QString::fromUtf8(name), plan));
    }
    // Writes bytes as an SQL expression the current engine understands. The two bytes "AB" become
    // X'4142' on SQLite and decode('4142', 'hex') on PostgreSQL.
    QString blobLiteral(const QByteArray& bytes) const
    {
        const QString hex = QString::fromLatin1(bytes.toHex());
        return GetParam() == orv::testsupport::DemoBackend::Sqlite
                   ? QStringLiteral("X'%1'").arg(hex)
                   : QStringLiteral("decode('%1', 'hex')").arg(hex);
    }

    // The database is declared first and so destroyed last, after the host and the answers.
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
                           "&Sumatoria Columna", "Ca&lculadora"}));
    EXPECT_EQ(captions(form->MnuExportar),
              (QStringList{"&Texto", "&XML", "&Exportar a Excel", "Exportar a MS Acces&s"}));
    // The calculator under "?" is hidden with the separator above it.
    const QList<QAction*> ayuda = form->MnuAyuda->actions();
    // The calculator is recognised by its object name, zzz1, and the separator is the action just
    // before it.
    for (qsizetype i = 0; i < ayuda.size(); ++i)
        if (ayuda[i]->objectName() == "zzz1") {
            EXPECT_FALSE(ayuda[i]->isVisible());
            EXPECT_FALSE(ayuda[i - 1]->isVisible());
        }
    // ADMIN may print and export: the menus follow their buttons.
    EXPECT_TRUE(form->MnuGraficas->isEnabled());
    // The two states are compared with each other, not with a fixed value: the rule is that the
    // menu entry agrees with its button.
    EXPECT_EQ(form->MnuIExportarExcel->isEnabled(), form->SpExportaExcel->isEnabled());
    // The module serves the dynamic reports and the merges' own operations answer theirs.
    for (QMenu* m : {form->MnuReportes, form->MnuWord})
        for (QAction* a : m->actions())
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
}

TEST_P(ToolsMenu, ListsTheProgramsDefinitionsOnceTheQueryButtonFirstRuns)
{
    addDefinition("GN_DREPO", "qbenives", 12, "Niveles por empresa"); // case differs: listed
    addDefinition("GN_DGRAF", "QBeNives", 3, "Grados por nivel");
    addDefinition("GN_DGRAF", "qbenives", 4, "Otra forma"); // case differs: not listed
    addDefinition("GN_CWORD", "OTRO", 1, "De otro programa");
    open();
    const QStringList fijos{"&Insertar", "&Eliminar", "E&ditar"};
    // Before the first query the menu has its three fixed entries only, although matching
    // definitions are already stored.
    EXPECT_EQ(captions(form->MnuReportes), fijos);
    queryAll();
    // A listed definition appears after a separator as an ampersand, its number, a space and its
    // name: number 12 gives "&12 Niveles por empresa".
    EXPECT_EQ(captions(form->MnuReportes), (fijos + QStringList{"-", "&12 Niveles por empresa"}));
    EXPECT_EQ(captions(form->MnuGraficas), (fijos + QStringList{"-", "&3 Grados por nivel"}));
    // The only stored merge belongs to the program OTRO, so this menu gets neither an item nor a
    // separator.
    EXPECT_EQ(captions(form->MnuWord), fijos);
    // The lists are read once: a new definition shows after the next rebuild only.
    addDefinition("GN_DGRAF", "QBeNives", 5, "Nueva");
    queryAll();
    // Five entries are three fixed ones, the separator and graph 3. Graph 5 is stored but the
    // second query did not read the list again; the explicit rebuild below brings it in.
    EXPECT_EQ(captions(form->MnuGraficas).size(), 5);
    form->construirListaGraficas();
    EXPECT_EQ(captions(form->MnuGraficas).last(), "&5 Nueva");
}

// The merge entries of "Herramientas" open the merge's own forms, and a listed merge runs by
// its number.
TEST_P(ToolsMenu, TheMergeEntriesOpenTheMergeForms)
{
    open();
    QStringList abiertos;
    // One rule per form, each recording the name of the dialog it met and rejecting it, so that no
    // merge is created, deleted or edited.
    for (const char* nombre : {"FrmCrearWord", "FrmEliminarWord", "FrmEditarWord"})
        answers.answerDialog(
            QString::fromLatin1(nombre),
            [&abiertos](QDialog& d) {
                abiertos << d.objectName();
                d.reject();
                return d.result();
            },
            1);
    const QList<QAction*> acciones = form->MnuWord->actions();
    ASSERT_GE(acciones.size(), 3);
    for (int i = 0; i < 3; ++i)
        acciones[i]->trigger();
    QApplication::processEvents();
    // The order of the names shows that each entry leads to its own form, not just that three
    // dialogs opened.
    EXPECT_EQ(abiertos, (QStringList{"FrmCrearWord", "FrmEliminarWord", "FrmEditarWord"}));
}

// Each half runs only where its library cannot be loaded. The methods are called directly so that
// the exception reaches the test; from the menu the same failure is shown as a message.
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
    if (!orv::platform::LibraryLoader::load(QStringLiteral("QOpManRepo.dll"))) {
        try {
            form->MnuIGenerarReportesClick();
            FAIL() << "no error";
        } catch (const orv::Exception& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8("No se ha sido posible cargar la librería de "
                                                     "Reportes: QOpManRepo.dll."));
        }
    }
    // A failed load must leave the menu with its fixed entries, with nothing half added.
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
    // The case depends on the grid having the focus. Where the platform does not grant it, the
    // test is skipped, since the refusal could then not be put down to the column's type.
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
    // The outcome of this load decides what is expected: a designer that opens, or a message
    // naming the library file.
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
    // The same operation is reached by two routes, the menu entry and then the tool button, so
    // every expected count below is two.
    form->MnuGraficas->actions().first()->trigger(); // "&Insertar"
    QTest::mouseClick(form->SpdBttnGraph, Qt::LeftButton);
    QApplication::processEvents();
    // With the library present no message may name it; without it each route shows one, which
    // makes 2.
    EXPECT_EQ(answers.shownTexts().filter("QOprGrafica.dll").size(), present ? 0 : 2);
    if (present) {
        EXPECT_EQ(answers.shown().size(), 2) << "the designer, once for each entry";
    }
    // Neither a rejected designer nor a failed load may add a graph to the menu.
    EXPECT_EQ(captions(form->MnuGraficas), (QStringList{"&Insertar", "&Eliminar", "E&ditar"}));
}

TEST_P(ToolsMenu, PrintingFromTheToolButtonNeverAsksForAPrinter)
{
    // With a default printer the click would send a real page, so the test runs only on machines
    // without one.
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a default printer; the test would print";
    open();
    answers.answerMatching(QRegularExpression("impresora predeterminada"), orv::platform::IDOK);
    QTest::mouseClick(form->spbReporte, Qt::LeftButton);
    QApplication::processEvents();
    // No dialog, only the clear message that there is nothing to print on.
    EXPECT_EQ(answers.shownTexts().filter("impresora predeterminada").size(), 1);
    // The message is allowed, but nothing of kind Dialog may have been shown, which rules out a
    // printer chooser.
    for (const auto& shown : answers.shown())
        EXPECT_NE(shown.kind, orv::platform::MessageRequest::Kind::Dialog)
            << shown.caption.toStdString();
}

TEST_P(ToolsMenu, ThePreviewEventGivesTheWindowOnlyItsSystemMenuAndTheApplicationsTitle)
{
    open();
    auto* rpt = form->DtmBeNives()->frxRptBeNives;
    // Connects the preview event of the reports in the given data module. It has to come before
    // the click, and the next line makes sure that the handler is set.
    form->TlAsignarRptPreview({form->DtmBeNives()});
    ASSERT_TRUE(rpt->OnPreview());
    // Set before the preview opens, because the window takes its title from the application.
    orv::platform::Application::instance().setTitle("Orvane - Niveles");
    QTest::mouseClick(form->spbPreview, Qt::LeftButton);
    QApplication::processEvents();
    auto* w = rpt->previewWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Orvane - Niveles");
    EXPECT_TRUE(w->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    // The preview is still open once the click has returned, so the test closes it itself.
    w->close();
}

// With the suite's graphs library (its own, built beside the tests): it is loaded once and
// kept, the graph list follows the library's operations, and a listed graph opens by its
// number, also with the ampersand moved.
TEST_P(ToolsMenu, SiblingLibrariesAreLoadedOnceAndGetTheProgramTheUserAndTheNumber)
{
    open();
    // Saves a real graph through the designer. The category is chosen by its stored value,
    // COD_NIVE, so the test does not depend on the text the list shows.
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
    // Kept only to compare identity later; the form goes on owning the library.
    const orv::platform::Library* primera = form->gHQOprGrafica.get();
    ASSERT_NE(primera, nullptr);
    EXPECT_EQ(captions(form->MnuGraficas).last(), "&1 Grados por nivel"); // rebuilt after
    // The first graph of the program gets number 1, and the row carries both the program and the
    // user that were handed to the library.
    EXPECT_EQ(demo.scalar("SELECT ACT_USUA FROM GN_DGRAF WHERE FOR_DGRA = 'QBeNives' AND "
                          "RMT_DGRA = 1"),
              "ADMIN")
        << "the library got the program and the user";
    // Written directly to the table, so the menu does not know it yet. It appears after the next
    // designer call even though that one is rejected: the list is rebuilt after the operation, not
    // only after a save.
    addDefinition("GN_DGRAF", "QBeNives", 13, "Otra");
    answers.answerDialog(
        QStringLiteral("FrmGrafica"),
        [](QDialog& d) {
            d.reject();
            return d.result();
        },
        1);
    QTest::mouseClick(form->SpdBttnGraph, Qt::LeftButton); // the same as "&Insertar"
    // The same pointer after a second call means that the library was kept and not loaded again.
    EXPECT_EQ(form->gHQOprGrafica.get(), primera);
    EXPECT_EQ(captions(form->MnuGraficas).last(), "&13 Otra");
    // The saved graph's item passes its number, also with the ampersand moved.
    QAction* uno = form->MnuGraficas->actions().at(4);
    ASSERT_EQ(uno->text(), "&1 Grados por nivel");
    // The number must be found whatever the place of the ampersand: "1& Grados por nivel" still
    // has to open graph 1.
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
    // One rule serves two openings, since editing and deleting both start from the same list of
    // graphs. Rejecting it leaves the graphs as they are.
    answers.answerDialog(
        QStringLiteral("FrmListaGraficas"),
        [](QDialog& d) {
            d.reject();
            return d.result();
        },
        2);
    form->graficaEditar();
    form->graficaEliminar();
}

// A dynamic report's design as the generator saves it: the house header with the title the
// report asks for, then one line per row of the screen's dataset.
QByteArray levelsDesign()
{
    using orv::reports::engine::ReportObject;
    orv::reports::engine::Report r;
    r.setDesign(std::make_unique<ReportObject>(QStringLiteral("TfrxReport")));
    // The template returns the page it prepared, and the band is added to that page. The title is
    // left as the expression [gStTitulo], to be filled in when the report runs.
    ReportObject& page = orv::reports::aplicarPlantilla(r, {QStringLiteral("[gStTitulo]")});
    ReportObject* band = page.add(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"));
    // The band and its memo are both 16 high, so each row of data takes one line of text. The
    // width comes from the template's usable width.
    band->setNumber(QStringLiteral("Top"), 140);
    band->setNumber(QStringLiteral("Height"), 16);
    band->setNumber(QStringLiteral("Width"), orv::reports::anchoUtil());
    // This name must match the one used in the memo's expressions, otherwise [QryDatos."COD_NIVE"]
    // would refer to a dataset the band does not walk.
    band->setText(QStringLiteral("DataSetName"), QStringLiteral("QryDatos"));
    ReportObject* m = band->add(QStringLiteral("TfrxMemoView"), QStringLiteral("Memo1"));
    m->setNumber(QStringLiteral("Width"), orv::reports::anchoUtil());
    m->setNumber(QStringLiteral("Height"), 16);
    // For the row of level 1 and the user ADMIN this prints "Nivel 1: ", the level's name and "
    // por ADMIN", the line looked for in the PDF.
    m->setText(QStringLiteral("Text"),
               QStringLiteral("Nivel [QryDatos.\"COD_NIVE\"]: [QryDatos.\"DtfNmbNive\"] por "
                              "[gStCodUsua]"));
    return r.saveDesign();
}

QString pdfText(const QString& pdf)
{
    // The final "-" sends the text to standard output, and -layout keeps words on their printed
    // lines so that whole phrases can be searched. If the tool does not start or takes over 30
    // seconds the result is empty, and the searches on it fail.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    return p.waitForFinished(30000) ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

// The report manager, the suite's own library loaded by the menu entry "Generar Reportes": it
// lists the saved reports of the programs the user may print (not those of a program the
// server does not list), finds them by any words of their program, number and name, and prints
// the chosen one of this screen to PDF over the rows the screen shows; a report of another
// screen's program is listed with its buttons off and the reason beside them.
TEST_P(ToolsMenu, TheReportManagerListsTheUsersReportsAndPrintsOneToPdf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "poppler-utils no instalado";
    const QString blob = blobLiteral(levelsDesign());
    // Makes QNmEmple a program the server lists, with a name to show. QNoListado gets no such row,
    // so its report must stay out of the manager.
    demo.exec("INSERT INTO GN_PROGR (COD_PROG, NOM_PROG) VALUES ('QNmEmple', 'Empleados')");
    // Number 2 is stored before number 1 on purpose of the check below, where the list comes out
    // by program and number and not in order of insertion.
    addReport("qbenives", 2, "Grados por nivel", blob); // the program's code in another case
    addReport("QBeNives", 1, "Sin diseño", "NULL");
    addReport("QNmEmple", 4, "Cumpleaños del mes", blob);
    addReport("QNoListado", 1, "De un programa que nadie ve", blob);
    open();
    queryAll();
    // The expected line is built from the lowest level code in the data. Codes start at 1 and the
    // list of names at 0, hence the subtraction: code 1 reads entry 0. The assertion keeps the
    // index from going negative.
    const int first = demo.scalar("SELECT MIN(COD_NIVE) FROM BE_NIVES WHERE COD_EMPR = 1").toInt();
    ASSERT_GT(first, 0);
    const QString nivel = QStringLiteral("Nivel %1: %2")
                              .arg(first)
                              .arg(orv::screens::TDtmBeNives::nivelesEscolaridad()[first - 1]);

    QTemporaryDir dir;
    const QString pdf = dir.filePath("grados.pdf");
    QStringList listed, found;
    QString otherHint;
    int previewPages = 0;
    answers.answerDialog(
        QStringLiteral("FrmManRepo"),
        [&](QDialog& d) {
            auto& f = static_cast<orv::suite::manrepo::TFrmManRepo&>(d);
            for (const auto& r : f.visibles())
                listed << QStringLiteral("%1 %2 %3").arg(r.programa).arg(r.numero).arg(r.nombre);
            // A report of another screen can be selected but not printed. The tooltip is kept and
            // checked after the window closes, where it must name the program "Empleados".
            EXPECT_TRUE(f.seleccionar("QNmEmple", 4));
            EXPECT_FALSE(f.BtnPdf->isEnabled());
            otherHint = f.BtnPdf->toolTip();
            if (const QString shots = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
                !shots.isEmpty()) {
                QDir().mkpath(shots);
                f.grab().save(QDir(shots).filePath("report-manager-other-program.png"));
            }
            EXPECT_TRUE(f.seleccionar("QBeNives", 1));
            EXPECT_FALSE(f.BtnVistaPrevia->isEnabled()) << "no design";
            // The search ignores case, accents and word order: "nivel GRÁDOS" finds "Grados por
            // nivel", and it leaves out "Sin diseño", which has no such word as "grados".
            QTest::keyClicks(f.EdtBuscar, QString::fromUtf8("nivel GRÁDOS"));
            for (const auto& r : f.visibles())
                found << r.nombre;
            // After the search the remaining report is the chosen one, and its button is on
            // without a further selection.
            EXPECT_TRUE(f.BtnPdf->isEnabled());
            if (const QString shots = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
                !shots.isEmpty()) {
                QDir().mkpath(shots);
                f.grab().save(QDir(shots).filePath("report-manager.png"));
            }
            // Registered from inside the manager's handler, just before the click that needs it,
            // because the file dialog opens on top of the manager.
            answers.answerDialog(
                QStringLiteral("DlgExportarPdf"),
                [&](QDialog& files) {
                    static_cast<QFileDialog&>(files).selectFile(pdf);
                    files.accept();
                    return files.result();
                },
                1);
            QTest::mouseClick(f.BtnPdf, Qt::LeftButton);
            // Enter previews the chosen report; printing goes to the application's printer.
            answers.answerDialog(
                QStringLiteral("frxPreviewForm"),
                [&](QDialog& p) {
                    // The page count is copied out while the preview is alive; the window is
                    // closed two lines later.
                    previewPages =
                        int(static_cast<orv::reports::TfrxPreviewWindow&>(p).pages().pages.size());
                    p.accept();
                    return p.result();
                },
                1);
            QTest::keyClick(f.GrdReportes, Qt::Key_Return);
            // The print button is tried only where there is no default printer: the expected
            // result is then a message, and no paper is used.
            if (QPrinterInfo::defaultPrinter().isNull()) {
                answers.answerMatching(QRegularExpression("impresora predeterminada"),
                                       orv::platform::IDOK, 1);
                QTest::mouseClick(f.BtnImprimir, Qt::LeftButton);
            }
            QTest::mouseClick(f.BtnCerrar, Qt::LeftButton);
            return d.result();
        },
        1);
    form->MnuIGenerarReportes->trigger();
    QApplication::processEvents();
    // No unused rule means that the manager, the file dialog, the preview and, where it applies,
    // the printer message all appeared.
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    // Three of the four stored reports are listed. Programs match whatever their case, a report
    // without a design still appears, and the one of QNoListado does not.
    EXPECT_EQ(listed, (QStringList{QString::fromUtf8("QBeNives 1 Sin diseño"),
                                   "qbenives 2 Grados por nivel",
                                   QString::fromUtf8("QNmEmple 4 Cumpleaños del mes")}));
    EXPECT_EQ(found, QStringList{"Grados por nivel"});
    EXPECT_EQ(previewPages, 1);
    EXPECT_TRUE(otherHint.contains("Empleados")) << otherHint.toStdString();

    // Fatal, because everything after it reads this file.
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QString::fromUtf8("Reporte Dinámico Niveles Educativos")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(nivel + " por ADMIN")) << text.toStdString();
    EXPECT_TRUE(text.contains("ORVANE DEMO S.A.")) << "the company's header";
    // The first page as a picture: drawn, not blank.
    const QString png = dir.filePath("grados");
    // Draws only page 1, at 60 dots per inch. With -singlefile no page number is added, so the
    // result is exactly grados.png.
    ASSERT_EQ(QProcess::execute(QStringLiteral("pdftoppm"),
                                {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                 QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                 QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, png}),
              0);
    const QImage page(png + ".png");
    ASSERT_FALSE(page.isNull());
    // Samples every second pixel in both directions, a quarter of the page, and counts those
    // darker than mid-grey. A picture of 510 by 660 gives 255 x 330 = 84150 samples, of which more
    // than 200 must be dark.
    int ink = 0;
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2)
            ink += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(ink, 200);
    if (const QString shots = qEnvironmentVariable("ORV_SCREENSHOT_DIR"); !shots.isEmpty())
        page.save(QDir(shots).filePath("report-manager-pdf.png"));
}

// Printing walks the screen's rows, which would post the record being edited: while one is (and
// before the screen shows any rows), the manager lists the reports but keeps their buttons off
// and says why.
TEST_P(ToolsMenu, TheReportManagerWillNotWalkARecordBeingEdited)
{
    addReport("QBeNives", 1, "Grados por nivel", blobLiteral(levelsDesign()));
    open();
    QString hint;
    // Opens the manager once and checks that the report is listed with its button off. It is run
    // in both situations; the hint is overwritten each time, so read it before the next call.
    auto manager = [&] {
        answers.answerDialog(
            QStringLiteral("FrmManRepo"),
            [&](QDialog& d) {
                auto& f = static_cast<orv::suite::manrepo::TFrmManRepo&>(d);
                EXPECT_EQ(f.visibles().size(), 1);
                EXPECT_FALSE(f.BtnPdf->isEnabled());
                hint = f.LblEstado->text();
                // Return normally previews the chosen report. Here a preview would be a dialog
                // without a rule, and tear-down would report it.
                QTest::keyClick(f.EdtBuscar, Qt::Key_Return); // no preview
                return int(QDialog::Accepted);
            },
            1);
        form->MnuIGenerarReportes->trigger();
    };
    manager(); // before the first query the screen shows no rows
    EXPECT_TRUE(hint.contains("consulta")) << hint.toStdString();
    queryAll();
    orv::data::PClientDataSet* niveles = form->DtmBeNives()->QryBeNives;
    // Puts the current row in edit without changing a field, which is enough to keep the manager
    // from walking the rows.
    niveles->edit();
    manager();
    EXPECT_TRUE(hint.contains("editando")) << hint.toStdString();
    // Opening the manager must neither post nor cancel the user's edit.
    EXPECT_EQ(niveles->state(), orv::data::DataSetState::Edit) << "the edit is left as it was";
    niveles->cancel();
}

// Without the print-and-export right the print controls, the graphs and reports entries and the
// export items are off; "Preparar Página ..." stays and runs the page set-up dialog.
TEST_P(ToolsMenu, ThePrintRightGovernsThePrintControlsAndTheToolsThatFollowThem)
{
    // Changed before the screen opens, so that the form sets up its controls with the new rights.
    demo.exec("UPDATE orv_user_rights SET flg_dere = 'NNNSNNNNN' WHERE cod_usua = 'CONSULTA'");
    open("CONSULTA");
    for (QToolButton* b : {form->spbReporte, form->spbPreview, form->SpdBttnGraph})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(form->MnuIPresentacion->isEnabled());
    EXPECT_FALSE(form->MnuIImprimir->isEnabled());
    EXPECT_FALSE(form->MnuGraficas->isEnabled());
    EXPECT_FALSE(form->MnuReportes->isEnabled());
    EXPECT_FALSE(form->MnuIExportarExcel->isEnabled());
    EXPECT_FALSE(form->MnuIExportarAccess->isEnabled());
    // Fatal, because the rest of the test triggers this entry and a disabled action would open
    // nothing.
    ASSERT_TRUE(form->MnuIPrepararPagina->isEnabled());
    int shown = 0;
    // The dialog must belong to the form. Rejecting it stands for a user who cancels the page
    // set-up.
    answers.answerDialog("PrinterSetupDialog", [&](QDialog& d) {
        ++shown;
        EXPECT_EQ(d.parentWidget(), form);
        return int(QDialog::Rejected);
    });
    form->MnuIPrepararPagina->trigger();
    EXPECT_EQ(shown, 1);
}

// Runs every test above on each engine, with the engine's name as the suffix; an engine that is
// not available is skipped in SetUp.
INSTANTIATE_TEST_SUITE_P(Backends, ToolsMenu,
                         ::testing::Values(orv::testsupport::DemoBackend::Sqlite,
                                           orv::testsupport::DemoBackend::Postgres),
                         [](const ::testing::TestParamInfo<orv::testsupport::DemoBackend>& info) {
                             return info.param == orv::testsupport::DemoBackend::Sqlite
                                        ? "Sqlite"
                                        : "Postgres";
                         });

} // namespace
