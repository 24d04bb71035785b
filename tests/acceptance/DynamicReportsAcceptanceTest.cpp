// The dynamic reports from the levels screen's tools: a report made with the generator is
// listed under "Herramientas" → "&Reportes", runs from there to a PDF of the screen's levels,
// is renamed with "E&ditar" and deleted with "&Eliminar", on SQLite and PostgreSQL.

#include "controls/DBEdit.h"
#include "controls/TOrvaneDBgrid.h"
#include "controls/TQsListCodigo.h"
#include "data/Dataset.h"
#include "data/Field.h"
#include "forms/TfrmFormaMaestro.h"
#include "platform/MessageService.h"
#include "reports/TfrxPreviewWindow.h"
#include "reports/dynamic/TFrmEditarDRepo.h"
#include "reports/dynamic/TFrmEliminarDRepo.h"
#include "reports/dynamic/TFrmUDRepor.h"
#include "screens/TFrmBeNives.h"
#include "support/PdfTools.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"
#include "support/ui/QbeAnswers.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using orv::platform::IDYES;
using orv::reports::TfrxPreviewWindow;
using orv::screens::TFrmBeNives;

// Separators come out as "-" and the texts keep their "&", so one comparison covers the entries,
// their order and their Alt letters, e.g. {"&Insertar", "&Eliminar", "E&ditar", "-", "&1
// Profundo"}.
QStringList captions(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QString("-") : a->text());
    return out;
}

// The text must match whole, "&" and number included: "1 Bueno" does not find "&1 Bueno". The
// result is null when nothing matches, so both tests assert the menu's captions before they
// trigger an entry.
QAction* item(const QMenu* menu, const QString& caption)
{
    for (QAction* a : menu->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

// Each test runs once per backend on its own database. SetUp opens the screen as ADMIN and queries
// its levels, which the reports then print. The dialogs are modal: a test first tells `answers`
// what to do with each one, then makes the click or triggers the entry that opens it.
class DynamicReportsFromTheTools : public ::testing::TestWithParam<orv::testsupport::DemoBackend>
{
protected:
    void SetUp() override
    {
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        // A fatal failure or a skip in SetUp keeps the test body from running, so the tests use
        // `form` without checking it.
        ASSERT_TRUE(demo.isValid());
        orv::testsupport::reportFailuresToGTest(answers);
        form = qobject_cast<TFrmBeNives*>(host.open(demo.loadTexts("ADMIN")));
        ASSERT_NE(form, nullptr);
        // The answers must be in place before the click: the query's dialog runs inside it, and no
        // later line is reached until the dialog is answered.
        orv::testsupport::answerQueryAll(answers);
        QTest::mouseClick(host.find<QWidget>("DBQbe1"), Qt::LeftButton);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // A preview is a top-level window of its own.
        // AnUnreadableDesignSaysWhyAndTheOtherReportsStillRun leaves its preview open, and an
        // ASSERT that fails can do so in the other test, so they are closed here before the host
        // goes.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TfrxPreviewWindow*>(w))
                w->close();
        host.close();
        // Messages for which the test gave no answer are gathered during the run and make it fail
        // here, even when every check in the body passed.
        EXPECT_TRUE(answers.unexpected().isEmpty())
            << answers.unexpected().join('\n').toStdString();
    }
    // Closed windows can stay among the top-level widgets for a while, so only a visible one
    // counts. Null means that no report is on show.
    static TfrxPreviewWindow* preview()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TfrxPreviewWindow*>(w); p && p->isVisible())
                return p;
        return nullptr;
    }

    // A saved report of the screen's program holding `design` in REP_PLAN.
    void addReport(int number, const char* name, const QByteArray& design)
    {
        // The design travels inside the SQL text, and hex digits spare it from escaping the quotes
        // of the XML. The bytes "<T" become X'3c54' on SQLite and decode('3c54', 'hex') on
        // PostgreSQL.
        const QString hex = QString::fromLatin1(design.toHex());
        const QString blob = GetParam() == orv::testsupport::DemoBackend::Sqlite
                                 ? QStringLiteral("X'%1'").arg(hex)
                                 : QStringLiteral("decode('%1', 'hex')").arg(hex);
        // `name` goes between the quotes as it is, so it must hold no apostrophe. It is put in
        // together with the blob by a single arg call, so that a "%3" within the name would not be
        // taken for the blob's place.
        demo.exec(QString("INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, "
                          "RMT_DREP, NOM_DREP, RUT_DREP, REP_PLAN) VALUES ('ADMIN', "
                          "CURRENT_TIMESTAMP, 'A', 'QBeNives', %1, '%2', 'PLANTILLA DINAMICA "
                          "FASTREPORTS', %3)")
                      .arg(number)
                      .arg(QString::fromUtf8(name), blob));
    }

    // Members are destroyed in reverse order: the host goes first, then the answerer, and the
    // database they work on last. Keep `demo` at the top.
    orv::testsupport::DemoDatabase demo{GetParam()};
    orv::testsupport::MessageAnswerer answers;
    orv::testsupport::TestHost host;
    TFrmBeNives* form = nullptr;
};

// Saved designs that cannot be read (nested past the limit, an object with thousands of
// properties, no XML at all) each say why when run from the menu; the menu keeps its entries
// and the readable report still runs after them.
TEST_P(DynamicReportsFromTheTools, AnUnreadableDesignSaysWhyAndTheOtherReportsStillRun)
{
    // Each opening tag has its closing one, so the text is well-formed and only its depth, 10001
    // elements with the root, can be refused.
    addReport(1, "Profundo",
              "<TfrxReport>" + QByteArray("<TfrxChild>").repeated(10000) +
                  QByteArray("</TfrxChild>").repeated(10000) + "</TfrxReport>");
    // The names run from P0 to P19999 without repeating. A repeated attribute would make the XML
    // invalid and bring the third report's message instead of the one about the number of
    // properties.
    QByteArray wide = "<TfrxReport";
    for (int i = 0; i < 20000; ++i)
        wide += " P" + QByteArray::number(i) + "=\"\"";
    addReport(2, "Ancho", wide + "/>");
    addReport(3, "Roto", "<TfrxReport><TfrxReportPage");
    // A fixed text in a title band needs no field of the screen, so this report depends on nothing
    // but its own design.
    addReport(4, "Bueno",
              "<TfrxReport Name=\"R\"><TfrxReportPage Name=\"Page1\" PaperWidth=\"150\" "
              "PaperHeight=\"100\"><TfrxReportTitle Name=\"T\" Height=\"20\" Width=\"500\">"
              "<TfrxMemoView Name=\"M\" Width=\"300\" Height=\"18\" Text=\"Sigue funcionando\"/>"
              "</TfrxReportTitle></TfrxReportPage></TfrxReport>");
    // The rows went straight into the table, without the screen's dialogs, so its menu has to be
    // built again to list them.
    form->construirListaReportes();
    const QStringList listed{"&Insertar",   "&Eliminar", "E&ditar", "-",
                             "&1 Profundo", "&2 Ancho",  "&3 Roto", "&4 Bueno"};
    ASSERT_EQ(captions(form->MnuReportes), listed);

    answers.answerMatching(QRegularExpression("niveles de anidamiento"), orv::platform::IDOK, 1);
    answers.answerMatching(QRegularExpression("más de 1000 propiedades"), orv::platform::IDOK, 1);
    // The pattern stops after the line number, leaving the rest of the parser's message open. The
    // parentheses are escaped because they are part of the text.
    answers.answerMatching(QRegularExpression("^El diseño del reporte no es válido \\(línea 1, "),
                           orv::platform::IDOK, 1);
    for (const char* broken : {"&1 Profundo", "&2 Ancho", "&3 Roto"}) {
        item(form->MnuReportes, broken)->trigger();
        QApplication::processEvents();
        EXPECT_EQ(preview(), nullptr) << broken;
    }
    // A rule still unused means that one of the three reports failed without its message.
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_EQ(captions(form->MnuReportes), listed);

    item(form->MnuReportes, "&4 Bueno")->trigger();
    TfrxPreviewWindow* p = preview();
    ASSERT_NE(p, nullptr);
    // The text is looked for among the items of the finished pages, not in the design, so it has
    // to have been laid out and printed.
    QStringList textos;
    for (const auto& page : p->pages().pages)
        for (const auto& prim : page.items)
            textos << prim.text;
    EXPECT_TRUE(textos.contains("Sigue funcionando")) << textos.join('|').toStdString();
}

// The steps build on each other: the report saved first is the one run, then renamed, then
// deleted, and the captions checked after each change are the starting point of the next.
TEST_P(DynamicReportsFromTheTools, MadeRunRenamedAndDeleted)
{
    // With no report saved the menu has just these three entries. The separator comes with the
    // first report and goes with the last.
    const QStringList fijos{"&Insertar", "&Eliminar", "E&ditar"};
    ASSERT_EQ(captions(form->MnuReportes), fijos);

    // "Reportes Dinámicos": the screen's fields, the layout, the name, saved.
    answers.answer(QString::fromUtf8("Desea Guardar Este Diseño de Reporte?"), IDYES, 1);
    QStringList ofrecidos;
    // This runs during the click on SpdBttnReportes below. The click on BitBtnGuardar is what
    // saves the report; the Rejected returned afterwards only ends the dialog, and the menu still
    // gains the entry.
    answers.answerDialog(
        "FrmUDRepor",
        [&](QDialog& d) {
            auto& frm = static_cast<orv::reports::dynamic::TFrmUDRepor&>(d);
            // Read before the select-all click, so these are the fields as the dialog first offers
            // them.
            for (int i = 0; i < frm.QLCDisp->count(); ++i)
                ofrecidos << frm.QLCDisp->Codigos().value(i);
            EXPECT_EQ(frm.windowTitle(), "Orvane - Niveles Educativos");
            QTest::mouseClick(frm.SpbSeleccionarTodos, Qt::LeftButton);
            QTest::mouseClick(frm.BitBtn5, Qt::LeftButton);
            frm.EdtNomRepo->setText(QStringLiteral("Niveles y grados"));
            QTest::mouseClick(frm.BitBtnGuardar, Qt::LeftButton);
            return int(QDialog::Rejected);
        },
        1);
    QTest::mouseClick(host.find<QToolButton>("SpdBttnReportes"), Qt::LeftButton);
    // An empty list would pass all the "not offered" checks that follow, so it is ruled out first.
    EXPECT_FALSE(ofrecidos.isEmpty());
    for (const char* oculto : {"COD_EMPR", "ACT_USUA", "ACT_HORA", "ACT_ESTA", "CAS_CONT"})
        EXPECT_FALSE(ofrecidos.contains(oculto, Qt::CaseInsensitive)) << oculto;
    ASSERT_EQ(captions(form->MnuReportes), (fijos + QStringList{"-", "&1 Niveles y grados"}));

    // The saved report from the menu: the screen's levels in the preview, and as a PDF.
    item(form->MnuReportes, "&1 Niveles y grados")->trigger();
    TfrxPreviewWindow* p = preview();
    ASSERT_NE(p, nullptr);
    QStringList textos;
    for (const auto& page : p->pages().pages)
        for (const auto& prim : page.items)
            textos << prim.text;
    // The house header of the current company, a title per field and a line per level.
    EXPECT_TRUE(textos.contains(demo.scalar("SELECT NOM_EMPR FROM GN_EMPRE WHERE COD_EMPR = "
                                            "(SELECT MIN(COD_EMPR) FROM BE_NIVES)")));
    EXPECT_TRUE(textos.contains(QString::fromUtf8("Reporte Dinámico Niveles Educativos")));
    // The last level shows that the report went through all the rows, which takes more than one
    // row to mean anything. Its code must appear exactly once: none means a level left out, two a
    // line printed twice. Moving to it here cannot alter the pages already made.
    auto* qbe = form->mainDataset();
    ASSERT_GT(qbe->recordCount(), 1);
    qbe->last();
    const QString ultimo = qbe->fieldByName("COD_NIVE")->asString();
    EXPECT_EQ(textos.count(ultimo), 1) << ultimo.toStdString();
    EXPECT_TRUE(p->pages().messages.isEmpty()) << p->pages().messages.join('\n').toStdString();
    QTemporaryDir dir;
    // Setting the variable keeps the PDF for viewing. Otherwise it goes into the temporary
    // directory and is removed with it when the test ends.
    const QString pdf = qEnvironmentVariable("ORV_DYNAMIC_REPORT_PDF", dir.filePath("r.pdf"));
    ASSERT_TRUE(p->exportarPdf(pdf));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
    // The signature check above needs no tool. The document's properties are compared only where
    // pdfinfo is found, and its absence does not fail the test.
    if (orv::testsupport::havePdfInfo()) {
        const auto info = orv::testsupport::pdfInfo(pdf);
        EXPECT_EQ(info.value("Title"), QStringLiteral("Niveles y grados"));
        EXPECT_EQ(info.value("Subject"), QString::fromUtf8("Reporte Dinámico Niveles Educativos"));
        EXPECT_EQ(info.value("Author"), QStringLiteral("ADMIN"));
        EXPECT_EQ(info.value("Creator"), QStringLiteral("Orvane"));
    }
    p->close();

    // "E&ditar": a new name, sent on "&Aceptar".
    answers.answerMatching(QRegularExpression(QString::fromUtf8("^Está Seguro que Desea Cambiar")),
                           IDYES, 1);
    answers.answerDialog(
        "FrmEditarDRepo",
        [&](QDialog& d) {
            auto& frm = static_cast<orv::reports::dynamic::TFrmEditarDRepo&>(d);
            // The handler shows the dialog itself and waits until it is active, because the caret
            // and the typed keys need a window with the focus.
            frm.show();
            frm.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&frm));
            QTest::mouseClick(frm.EdtNomRepo, Qt::LeftButton);
            // End puts the caret behind the old name wherever the click left it, so the typing
            // gives "Niveles y grados 2027".
            QTest::keyClick(frm.EdtNomRepo, Qt::Key_End);
            QTest::keyClicks(frm.EdtNomRepo, QStringLiteral(" 2027"));
            QTest::mouseClick(frm.BitBtnAceptar, Qt::LeftButton);
            // The dialog's own result is handed back, so the rename goes on only if "&Aceptar"
            // really accepted it.
            return d.result();
        },
        1);
    item(form->MnuReportes, "E&ditar")->trigger();
    // The test does not rebuild the menu here: the screen has to do it after the rename.
    EXPECT_EQ(captions(form->MnuReportes), (fijos + QStringList{"-", "&1 Niveles y grados 2027"}));

    // "&Eliminar": marked and confirmed; the list loses it.
    answers.answer(
        QString::fromUtf8("Esta Seguro Desea Eliminar los Reportes Dinámicos Seleccionados?"),
        IDYES, 1);
    answers.answerDialog(
        "FrmEliminarDRepo",
        [&](QDialog& d) {
            auto& frm = static_cast<orv::reports::dynamic::TFrmEliminarDRepo&>(d);
            frm.DBGrid1->selectAll();
            QTest::mouseClick(frm.BitBtnAceptar, Qt::LeftButton);
            return int(QDialog::Accepted);
        },
        1);
    item(form->MnuReportes, "&Eliminar")->trigger();
    EXPECT_EQ(captions(form->MnuReportes), fijos);
    // The menu alone could hide a row that is still there, so the table itself is counted.
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM GN_DREPO"), "0");
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
}

// GoogleTest needs a distinct name of letters and digits for each value; without the function the
// cases would be numbered 0 and 1.
INSTANTIATE_TEST_SUITE_P(Backends, DynamicReportsFromTheTools,
                         ::testing::Values(orv::testsupport::DemoBackend::Sqlite,
                                           orv::testsupport::DemoBackend::Postgres),
                         [](const auto& info) {
                             return info.param == orv::testsupport::DemoBackend::Sqlite
                                        ? std::string("Sqlite")
                                        : std::string("Postgres");
                         });

} // namespace
