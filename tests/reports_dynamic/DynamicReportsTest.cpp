// The generator, the delete and the edit dialogs of the dynamic reports, worked through their
// controls against the embedded application server on SQLite and PostgreSQL.

#include "controls/DBEdit.h"
#include "controls/TOrvaneDBgrid.h"
#include "controls/TQsListCodigo.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "data/Params.h"
#include "platform/MessageService.h"
#include "reports/TfrxPreviewWindow.h"
#include "reports/TfrxReport.h"
#include "reports/designer/TfrxDesigner.h"
#include "reports/dynamic/TFrmEditarDRepo.h"
#include "reports/dynamic/TFrmEliminarDRepo.h"
#include "reports/dynamic/TFrmUDRepor.h"
#include "reports/dynamic/TTlFrxDBComponents.h"
#include "reports/engine/DesignXml.h"
#include "session/SessionTexts.h"
#include "session/TParamSesion.h"
#include "support/host/DemoDatabase.h"
#include "support/host/DemoSession.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace orv::reports::dynamic {
namespace {

using platform::IDOK;
using platform::IDYES;
using testsupport::DemoBackend;

// Drives each dialog form as a user would and then checks the outcome in its widgets, in the
// prepared pages and in the rows of GN_DREPO. The fixture logs in to a demo database and opens a
// query that stands for the calling screen's data; the tests hand both to the forms as raw
// pointers. Modal dialogs and messages are handled by rules that must be queued on `answers`
// before the call that raises them, because that call does not return until the dialog is done.
// The clicking therefore sits in lambdas that run inside the dialog, and the database is mostly
// read after they end.
const QString kGuardar = QString::fromUtf8("Desea Guardar Este Diseño de Reporte?");

// The objects depend on each other in a chain: `datos` works through the raw pointer of
// `conexion`, which was logged in from `demo`. A form that has been given these pointers must not
// outlive the test body, since TearDown releases them.
class DynamicReports : public ::testing::TestWithParam<DemoBackend>
{
protected:
    void SetUp() override
    {
        testsupport::reportFailuresToGTest(answers);
        demo = std::make_unique<testsupport::DemoDatabase>(GetParam());
        // The skip returns from SetUp, so `conexion` and `datos` stay null. GoogleTest then leaves
        // out the test body but still calls TearDown, which has to cope with those null pointers.
        if (!demo->available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo->isValid());
        QString error;
        conexion = testsupport::loginDemoSession(*demo, error);
        ASSERT_NE(conexion, nullptr) << error.toStdString();
        datos = std::make_unique<data::PClientDataSet>();
        datos->setRemoteServer(conexion.get());
        datos->setProviderName(QStringLiteral("DtsPTemporal"));
        // The tests count on these five columns: the company first, the audit user last and three
        // ordinary ones between them. The ORDER BY gives the rows a fixed sequence, which the
        // check of the first printed grade needs.
        datos->setCommandText(QStringLiteral("SELECT COD_EMPR, COD_NIVE, COD_GRAE, NOM_GRAE, "
                                             "ACT_USUA FROM BE_NIVES WHERE COD_EMPR = 1 "
                                             "ORDER BY COD_NIVE, COD_GRAE"));
        datos->open();
        ASSERT_FALSE(datos->isEmpty());
        // One column gets a label that differs from its name, so a list entry such as
        // "Grado=NOM_GRAE" shows that the label is displayed while the field name is kept as the
        // code.
        datos->fieldByName(QStringLiteral("NOM_GRAE"))->setDisplayLabel(QStringLiteral("Grado"));
    }
    void TearDown() override
    {
        // topLevelWidgets() returns a list of its own, so deleting a window does not disturb the
        // loop. Previews go first, while the data and the connection still exist.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TfrxPreviewWindow*>(w))
                delete w;
        // Users are released before what they use: the dataset, then its connection, then the
        // database.
        datos.reset();
        conexion.reset();
        demo.reset();
        session::session().clear();
        // A message that no rule foresaw fails the test here, even when its other checks passed.
        EXPECT_TRUE(answers.unexpected().isEmpty())
            << answers.unexpected().join('\n').toStdString();
    }

    // Stands in for the screen that calls the generator: company 1, user ADMIN and program
    // QBeNives. CargarCampos comes second, on a form that already knows whether the user is an
    // auditor, which decides the columns offered.
    void iniciar(TFrmUDRepor& frm, bool auditor = false)
    {
        frm.IniciarReporteDinamico(conexion.get(), 1, QStringLiteral("QBeNives"),
                                   QStringLiteral("ADMIN"), QStringLiteral("FrmBeNives"),
                                   QStringLiteral("Niveles Educativos"), auditor, datos.get());
        frm.CargarCampos(datos.get());
    }
    void reporte(const char* programa, int numero, const QString& nombre, bool conDiseno = true)
    {
        // Writes the row directly, without REP_PLAN, so it is a report with no stored design
        // whatever `conDiseno` says; that flag only fills RUT_DREP. User OTRO and state A are the
        // starting values against which the edit tests recognise a change. The last arg() replaces
        // %3 and %4 in one pass, so a name containing "%4" would not be expanded again.
        demo->exec(QStringLiteral("INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, "
                                  "RMT_DREP, NOM_DREP, RUT_DREP) VALUES ('OTRO', "
                                  "'2026-01-02 10:00:00', 'A', '%1', %2, '%3', '%4')")
                       .arg(QString::fromLatin1(programa))
                       .arg(numero)
                       .arg(nombre, conDiseno ? QStringLiteral("x") : QString()));
    }
    QString scalar(const QString& sql) const { return demo->scalar(sql); }
    // The next designer session adds a summary band with `texto` and saves.
    void resumenEnElDisenador(const char* texto)
    {
        // The rule serves one designer session. The lambda keeps only the pointer `texto`, so the
        // text must live until the designer opens, as a string literal does. The band is selected
        // before the text is inserted, and the property change names no object, so these steps
        // depend on their order.
        answers.answerDialog(
            "frxDesigner",
            [texto](QDialog& dd) {
                auto& des = static_cast<designer::TfrxDesigner&>(dd);
                des.seleccionar(des.insertarBanda("TfrxReportSummary"));
                des.insertarTexto();
                des.cambiarPropiedad("Text", QString::fromUtf8(texto));
                des.ActGuardar->trigger();
                return dd.result();
            },
            1);
    }
    // Joins the text of each row with the code at the same index, so a move that shifted texts
    // against codes would show up in the comparison.
    static QStringList items(const controls::TQsListCodigo* l)
    {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text() + QLatin1Char('=') + l->Codigos().value(i);
        return out;
    }
    // Clears the edit and types `texto`, then leaves it with Tab, as a user would.
    static void escribir(QLineEdit& edit, const char* texto)
    {
        // The click can leave the cursor inside the text, so End is pressed before deleting
        // backwards.
        QTest::mouseClick(&edit, Qt::LeftButton);
        QTest::keyClick(&edit, Qt::Key_End);
        // The length is read once, and counting down to 0 gives one press more than there are
        // characters: "Uno" gets four. The extra one finds an empty edit and does nothing.
        for (qsizetype i = edit.text().size(); i >= 0; --i)
            QTest::keyClick(&edit, Qt::Key_Backspace);
        QTest::keyClicks(&edit, QString::fromUtf8(texto));
        // Leaving the edit is what posts the new name to the dataset, so without the Tab the
        // callers would look at changeCount() too early.
        QTest::keyClick(&edit, Qt::Key_Tab);
        QApplication::processEvents();
    }
    // The dialog on screen and active, so that the focus moves as the keys say.
    static void mostrar(QDialog& d)
    {
        d.show();
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    }
    static TfrxPreviewWindow* preview()
    {
        // A hidden preview is found as well as a visible one. A test that expects no preview must
        // therefore delete the earlier one first.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TfrxPreviewWindow*>(w))
                return p;
        return nullptr;
    }
    // Collects the text items page by page and drops the other kinds. The callers use
    // QStringList::contains, which compares whole entries: "Grado" matches a cell with exactly
    // that text, not "Total de grados".
    static QStringList textos(const engine::PreparedReport& r)
    {
        QStringList out;
        for (const auto& page : r.pages)
            for (const auto& p : page.items)
                if (p.kind == engine::PagePrimitive::Kind::Text)
                    out << p.text;
        return out;
    }

    std::unique_ptr<testsupport::DemoDatabase> demo;
    std::unique_ptr<data::PDCOMConnection> conexion;
    std::unique_ptr<data::PClientDataSet> datos;
    testsupport::MessageAnswerer answers;
};

TEST_P(DynamicReports, FieldsMoveBetweenTheListsInOrder)
{
    TFrmUDRepor frm;
    iniciar(frm);
    // ADMIN is no auditor: neither the company nor the audit columns are offered.
    EXPECT_EQ(items(frm.QLCDisp),
              (QStringList{"COD_NIVE=COD_NIVE", "COD_GRAE=COD_GRAE", "Grado=NOM_GRAE"}));
    // Marks the first and the last row, leaving a gap, so the test shows that the moved fields
    // keep their relative order and that the one between them stays behind.
    frm.QLCDisp->item(0)->setSelected(true);
    frm.QLCDisp->item(2)->setSelected(true);
    QTest::mouseClick(frm.SpbSeleccionar, Qt::LeftButton);
    EXPECT_EQ(items(frm.QLCSele), (QStringList{"COD_NIVE=COD_NIVE", "Grado=NOM_GRAE"}));
    EXPECT_EQ(items(frm.QLCDisp), (QStringList{"COD_GRAE=COD_GRAE"}));
    // Fields handed back are appended after those still available, so COD_GRAE now leads; the
    // order of the query is not restored.
    QTest::mouseClick(frm.SpbDisponerTodos, Qt::LeftButton);
    EXPECT_EQ(items(frm.QLCDisp),
              (QStringList{"COD_GRAE=COD_GRAE", "COD_NIVE=COD_NIVE", "Grado=NOM_GRAE"}));
    EXPECT_EQ(frm.QLCSele->count(), 0);

    // For an auditor the same query offers all five columns, with COD_EMPR and ACT_USUA added to
    // the three above.
    TFrmUDRepor auditor;
    iniciar(auditor, true);
    EXPECT_EQ(auditor.QLCDisp->count(), 5);
}

// The next number is the program's highest plus one. The rows 1, 2 and 4 count for QBeNives, the
// first despite its letter case, so 5 is proposed: the gap at 3 is not filled and the 9 of OTRO is
// ignored.
TEST_P(DynamicReports, GeneratorSavesTheLayoutUnderTheNextNumberAndRunsIt)
{
    reporte("qbenives", 1, QStringLiteral("Uno")); // another letter case: still the program's
    reporte("QBeNives", 2, QStringLiteral("Dos"));
    reporte("QBeNives", 4, QStringLiteral("Cuatro"));
    reporte("OTRO", 9, QStringLiteral("De otro programa"));
    answers.answer(QString::fromUtf8("No Ha Seleccionado ningún Campo."), IDOK, 1);
    answers.answer(kGuardar, IDYES, 1);
    // The checks inside the lambda prove nothing if it never runs, so this flag is asserted once
    // mostrar() has returned.
    bool trabajado = false;
    answers.answerDialog(
        "FrmUDRepor",
        [&](QDialog& d) {
            auto& frm = static_cast<TFrmUDRepor&>(d);
            trabajado = true;
            EXPECT_EQ(frm.windowTitle(), "Orvane - Niveles Educativos");
            EXPECT_EQ(frm.EdtNomRepo->text(), QString::fromUtf8("Reporte Dinámico 5"));
            for (QPushButton* b : {frm.BitBtnPreview, frm.BitBtnDiseno, frm.BitBtnGuardar})
                EXPECT_FALSE(b->isEnabled());
            // Uses up the rule for "No Ha Seleccionado ningún Campo." and must leave the save
            // button disabled, as no layout has been made.
            QTest::mouseClick(frm.BitBtn5, Qt::LeftButton); // nothing selected: refused
            EXPECT_FALSE(frm.BitBtnGuardar->isEnabled());
            QTest::mouseClick(frm.SpbSeleccionarTodos, Qt::LeftButton);
            QTest::mouseClick(frm.BitBtn5, Qt::LeftButton);
            // One picture is enough, so only the SQLite run writes it, into a folder beside
            // ORV_BIN_DIR.
            if (GetParam() == DemoBackend::Sqlite) {
                const QString carpeta =
                    QDir(qEnvironmentVariable("ORV_BIN_DIR")).filePath("../screenshots");
                QDir().mkpath(carpeta);
                EXPECT_TRUE(frm.grab().save(QDir(carpeta).filePath("generator.png")));
            }
            EXPECT_TRUE(frm.BitBtnPreview->isEnabled());
            EXPECT_TRUE(frm.BitBtnGuardar->isEnabled());
            EXPECT_TRUE(frm.BitBtnDiseno->isEnabled());
            // "&Diseño": the layout refined in the designer is what gets saved.
            resumenEnElDisenador("Total de grados");
            // The designer opens within this click, so its rule has to be queued already.
            QTest::mouseClick(frm.BitBtnDiseno, Qt::LeftButton);
            frm.EdtNomRepo->setText(QStringLiteral("Grados por nivel"));
            QTest::mouseClick(frm.BitBtnGuardar, Qt::LeftButton);
            EXPECT_TRUE(frm.CreoReporte());
            // A successful save empties the selection and disables saving again, so the same
            // layout cannot be stored twice by a second click.
            EXPECT_EQ(frm.QLCSele->count(), 0);
            EXPECT_FALSE(frm.BitBtnGuardar->isEnabled());
            return int(QDialog::Rejected);
        },
        1);
    TFrmUDRepor frm;
    iniciar(frm);
    frm.mostrar();
    ASSERT_TRUE(trabajado);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();

    EXPECT_EQ(scalar("SELECT RMT_DREP FROM GN_DREPO WHERE NOM_DREP = 'Grados por nivel'"), "5");
    // Joins four columns to compare the row in one read: the program, state A for a new row, the
    // user who saved it and the fixed text that the generator puts in RUT_DREP.
    EXPECT_EQ(scalar("SELECT FOR_DREP || '|' || ACT_ESTA || '|' || ACT_USUA || '|' || RUT_DREP "
                     "FROM GN_DREPO WHERE RMT_DREP = 5"),
              "QBeNives|A|ADMIN|PLANTILLA DINAMICA FASTREPORTS");

    // The saved row holds the whole design: it runs over the data as it was generated.
    TFrmUDRepor otro;
    // A second form has none of the first one's layout in memory, so what it prints must come from
    // the stored row.
    iniciar(otro);
    otro.AbrirReporteDinamico(5);
    TfrxPreviewWindow* p = preview();
    ASSERT_NE(p, nullptr);
    const QStringList t = textos(p->pages());
    EXPECT_TRUE(t.contains("Grado"));
    EXPECT_TRUE(t.contains("Total de grados")) << "the designer's summary was saved";
    EXPECT_TRUE(t.contains(QString::fromUtf8("Reporte Dinámico Niveles Educativos")));
    EXPECT_TRUE(t.contains(datos->fieldByName("NOM_GRAE")->asString()))
        << "the first grade of the query is printed";
    EXPECT_TRUE(p->pages().messages.isEmpty()) << p->pages().messages.join('\n').toStdString();
    // The preview has to be gone before the two calls below, or preview() would find this one and
    // the check for null would fail.
    delete p;

    // A report without a design, and a number that does not exist, run to nothing.
    otro.AbrirReporteDinamico(2);
    otro.AbrirReporteDinamico(77);
    EXPECT_EQ(preview(), nullptr);
}

// The generator runs modally over the screen; its preview must come up over it and take the
// user's clicks while the generator is still open. The click goes through the window system's
// path (the preview's window), where a window blocked by a modal dialog hears nothing.
TEST_P(DynamicReports, ThePreviewOfTheRunningGeneratorIsOnTopAndTakesClicks)
{
    QWidget pantalla;
    pantalla.setObjectName(QStringLiteral("FrmBeNives"));
    pantalla.resize(600, 400);
    pantalla.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pantalla));
    bool cerrada = false;
    answers.answerDialog(
        "FrmUDRepor",
        [&](QDialog& d) {
            auto& frm = static_cast<TFrmUDRepor&>(d);
            // What exec() does: the generator is the application's modal window.
            frm.setWindowModality(Qt::ApplicationModal);
            frm.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&frm));
            QTest::mouseClick(frm.SpbSeleccionarTodos, Qt::LeftButton);
            QTest::mouseClick(frm.BitBtn5, Qt::LeftButton);
            QTest::mouseClick(frm.BitBtnPreview, Qt::LeftButton);
            TfrxPreviewWindow* p = preview();
            // ASSERT_NE cannot be used in a lambda that returns a value, so the failure is
            // recorded here and the lambda leaves by the explicit return below.
            EXPECT_NE(p, nullptr);
            if (!p)
                return int(QDialog::Rejected);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(p));
            EXPECT_TRUE(frm.isAncestorOf(p) || p->parentWidget() == &frm)
                << "the preview belongs to the screen behind the generator";
            // Closing may destroy the preview or only hide it. The QPointer turns null in the
            // first case, so both can be tested without touching a deleted window.
            const QPointer<TfrxPreviewWindow> vista(p);
            // A click sent to the widget itself would bypass the modal block, so it goes to the
            // QWindow. The centre of the button is mapped to the coordinates of the preview,
            // because the window knows nothing of the button's own.
            QTest::mouseClick(p->windowHandle(), Qt::LeftButton, {},
                              p->BtnCerrar->mapTo(p, p->BtnCerrar->rect().center()));
            QApplication::processEvents();
            cerrada = vista.isNull() || !vista->isVisible();
            frm.hide();
            return int(QDialog::Rejected);
        },
        1);
    TFrmUDRepor frm(&pantalla);
    iniciar(frm);
    frm.mostrar();
    EXPECT_TRUE(cerrada) << "the preview's close button did not take the click";
}

TEST_P(DynamicReports, CompanyZeroPrintsTheDefaultCompany)
{
    // The default: the last company of the user's (the server shows a user only those).
    const QString defecto = scalar("SELECT MAX(COD_EMPR) FROM GN_UEMPR WHERE COD_USUA = 'ADMIN'");
    // The flag is cleared everywhere before one company gets it, so the later query for EMP_DEFA =
    // 'S' has a single answer.
    demo->exec("UPDATE GN_EMPRE SET EMP_DEFA = 'N'");
    demo->exec("UPDATE GN_EMPRE SET EMP_DEFA = 'S' WHERE COD_EMPR = " + defecto);
    TFrmUDRepor frm;
    frm.IniciarReporteDinamico(conexion.get(), 0, "QBeNives", "ADMIN", "FrmBeNives",
                               "Niveles Educativos", false, datos.get());
    EXPECT_EQ(frm.CdsGnEmpre->fieldByName("COD_EMPR")->asString(), defecto);
    frm.CargarCampos(datos.get());
    // Builds the layout through the form's methods instead of its buttons; prepare() then yields
    // the pages with no preview window opened.
    frm.SeleccionarCampo(0);
    frm.FormaQuickDesigner();
    const QStringList t = textos(frm.frxRptDesign->report.prepare());
    EXPECT_TRUE(t.contains(scalar("SELECT NOM_EMPR FROM GN_EMPRE WHERE EMP_DEFA = 'S'")));
}

TEST_P(DynamicReports, AnEmptyNameIsRefusedAndNothingIsStored)
{
    // Both rules are needed: the user first confirms the save and then gets the error. The pattern
    // asks for NOM_DREP in the message, so a failure for another reason would not match it.
    answers.answer(kGuardar, IDYES, 1);
    answers.answerMatching(
        QRegularExpression(QString::fromUtf8("^Error al guardar el Reporte Dinámico: .*NOM_DREP")),
        IDOK, 1);
    answers.answerDialog(
        "FrmUDRepor",
        [&](QDialog& d) {
            auto& frm = static_cast<TFrmUDRepor&>(d);
            QTest::mouseClick(frm.SpbSeleccionarTodos, Qt::LeftButton);
            QTest::mouseClick(frm.BitBtn5, Qt::LeftButton);
            frm.EdtNomRepo->clear();
            QTest::mouseClick(frm.BitBtnGuardar, Qt::LeftButton);
            EXPECT_FALSE(frm.CreoReporte());
            EXPECT_TRUE(frm.BitBtnGuardar->isEnabled()) << "the layout is kept for another try";
            // No insert may stay pending in the dataset after the refusal; the query at the end of
            // the test checks the same for the table.
            EXPECT_EQ(frm.QrDRepo->changeCount(), 0);
            return int(QDialog::Rejected);
        },
        1);
    TFrmUDRepor frm;
    iniciar(frm);
    frm.mostrar();
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM GN_DREPO"), "0");
}

// The server refuses a design above its limit: the generator says so with both sizes, stores
// nothing and keeps the layout for another try.
TEST_P(DynamicReports, ADesignAboveTheServersLimitIsRefusedWithItsSizeAndKept)
{
    answers.answer(kGuardar, IDYES, 1);
    // The text added below is 5 << 20 = 5,242,880 characters, which is 5 MB before the rest of the
    // design is counted. The pattern therefore leaves the decimal of the actual size open but
    // fixes the limit at 4,0.
    answers.answerMatching(
        QRegularExpression(QString::fromUtf8(
            "^Error al guardar el Reporte Dinámico: .*El diseño guardado en REP_PLAN ocupa "
            "5,\\d MB; el servidor admite diseños de hasta 4,0 MB\\.$")),
        IDOK, 1);
    answers.answerDialog(
        "FrmUDRepor",
        [&](QDialog& d) {
            auto& frm = static_cast<TFrmUDRepor&>(d);
            QTest::mouseClick(frm.SpbSeleccionarTodos, Qt::LeftButton);
            QTest::mouseClick(frm.BitBtn5, Qt::LeftButton);
            // The memo is put straight into the generated design, which exists only after the
            // click on BitBtn5. The null check keeps the test from crashing if the band is
            // missing.
            engine::ReportObject* band = frm.frxRptDesign->report.design().find("MasterData1");
            EXPECT_NE(band, nullptr);
            if (band)
                band->add("TfrxMemoView", "Enorme")->setText("Text", QString(5 << 20, 'x'));
            QTest::mouseClick(frm.BitBtnGuardar, Qt::LeftButton);
            EXPECT_FALSE(frm.CreoReporte());
            EXPECT_TRUE(frm.BitBtnGuardar->isEnabled()) << "the layout is kept for another try";
            EXPECT_EQ(frm.QrDRepo->changeCount(), 0);
            return int(QDialog::Rejected);
        },
        1);
    TFrmUDRepor frm;
    iniciar(frm);
    frm.mostrar();
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM GN_DREPO"), "0");
}

TEST_P(DynamicReports, DeleteDialogRemovesTheMarkedReportsAfterAsking)
{
    reporte("QBeNives", 1, QStringLiteral("Uno"));
    reporte("QBeNives", 2, QStringLiteral("Dos"));
    reporte("qbenives", 3, QStringLiteral("Tres"));
    const QString pregunta =
        QString::fromUtf8("Esta Seguro Desea Eliminar los Reportes Dinámicos Seleccionados?");
    // The same question is queued twice, first for "no" and then for "yes". If the click with
    // nothing marked asked as well, it would use up the "no", the next click would delete, and the
    // count of 3 would fail.
    answers.answer(pregunta, platform::IDNO, 1);
    answers.answer(pregunta, IDYES, 1);
    answers.answerDialog(
        "FrmEliminarDRepo",
        [&](QDialog& d) {
            auto& frm = static_cast<TFrmEliminarDRepo&>(d);
            EXPECT_EQ(frm.QrDRepo->recordCount(), 3);
            frm.DBGrid1->clearSelection();
            QTest::mouseClick(frm.BitBtnAceptar, Qt::LeftButton); // nothing marked: no question
            // The rows come in the server's order: mark "Uno" and "Tres" by their names.
            auto* sel = frm.DBGrid1->selectionModel();
            auto* model = frm.DBGrid1->model();
            // Select adds to what is already marked, so both rows stay selected, and Rows extends
            // the mark over the full width of the grid.
            for (int row = 0; row < model->rowCount(); ++row)
                if (model->index(row, 0).data().toString() != "Dos")
                    sel->select(model->index(row, 0),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
            QTest::mouseClick(frm.BitBtnAceptar, Qt::LeftButton); // "no": kept
            EXPECT_EQ(frm.QrDRepo->recordCount(), 3);
            QTest::mouseClick(frm.BitBtnAceptar, Qt::LeftButton);
            EXPECT_EQ(frm.QrDRepo->recordCount(), 1);
            return int(QDialog::Accepted);
        },
        1);
    bool elimino = false;
    // The temporary form lives until the end of this statement, which covers the whole dialog;
    // `elimino` is passed in to report whether something was deleted.
    TFrmEliminarDRepo().EliminarReporteDinamico(conexion.get(), 1, QStringLiteral("QBeNives"),
                                                QStringLiteral("ADMIN"), QString(), QString(),
                                                QStringLiteral("Niveles Educativos"), elimino);
    EXPECT_TRUE(elimino);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_EQ(scalar("SELECT NOM_DREP FROM GN_DREPO"), "Dos");
}

TEST_P(DynamicReports, EditDialogRenamesOnAcceptAndGuardsTheName)
{
    reporte("QBeNives", 1, QStringLiteral("Uno"));
    reporte("QBeNives", 2, QStringLiteral("Dos"));
    const QString confirmar =
        QString::fromUtf8("Está Seguro que Desea Cambiar la Información del Reporte Dinámico?.\n"
                          "Los cambios realizados al diseño serán irreversibles y solo podrán "
                          "modificarse mediante la opción de Edición.");
    answers.answer(QString::fromUtf8("Nuevo Nombre del Reporte Inválido."), IDOK, 1);
    answers.answer(confirmar, platform::IDNO, 1);
    answers.answer(confirmar, IDYES, 1);
    answers.answerDialog(
        "FrmEditarDRepo",
        [&](QDialog& d) {
            auto& frm = static_cast<TFrmEditarDRepo&>(d);
            mostrar(frm);
            EXPECT_TRUE(frm.BitBtnDiseno->isVisible()) << "the designs' own provider answered";
            EXPECT_FALSE(frm.BitBtnDiseno->isEnabled());
            // The checks after the dialog expect "Uno" to be the row renamed and "Dos" to be
            // untouched, so the cursor is placed before typing.
            frm.QrDRepo->first();
            escribir(*frm.EdtNomRepo, "   "); // leaving the edit posts: refused
            EXPECT_EQ(frm.QrDRepo->changeCount(), 0);
            escribir(*frm.EdtNomRepo, "Primero");
            // The new name is posted only to the local dataset. The query after the "no" still
            // finds no 'Primero' in the table, and the second click on Aceptar sends it.
            EXPECT_EQ(frm.QrDRepo->changeCount(), 1);
            QTest::mouseClick(frm.BitBtnAceptar, Qt::LeftButton); // "no": stays, pending
            EXPECT_EQ(frm.QrDRepo->changeCount(), 1);
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM GN_DREPO WHERE NOM_DREP = 'Primero'"), "0");
            QTest::mouseClick(frm.BitBtnAceptar, Qt::LeftButton);
            return d.result();
        },
        1);
    TFrmEditarDRepo frm;
    EXPECT_EQ(frm.EditarReporteDinamico(conexion.get(), datos.get(), 1, QStringLiteral("QBeNives"),
                                        QStringLiteral("ADMIN"), QStringLiteral("TFrmBeNives"),
                                        QStringLiteral("Niveles Educativos")),
              QDialog::Accepted);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    // State and user are read joined: the renamed row went from A and OTRO to M and ADMIN, while
    // the other row still reads "AOTRO".
    EXPECT_EQ(scalar("SELECT ACT_ESTA || ACT_USUA FROM GN_DREPO WHERE NOM_DREP = 'Primero'"),
              "MADMIN");
    EXPECT_EQ(scalar("SELECT ACT_ESTA || ACT_USUA FROM GN_DREPO WHERE NOM_DREP = 'Dos'"), "AOTRO");
}

TEST_P(DynamicReports, EditDialogSendsAReworkedDesignWithTheOtherChanges)
{
    reporte("QBeNives", 1, QStringLiteral("Sin diseño"));
    answers.answer(kGuardar, IDYES, 1);
    {
        // The generator supplies a row with a real design, numbered 2 because row 1 exists. Its
        // own block ends its life before the edit dialog opens.
        TFrmUDRepor gen;
        iniciar(gen);
        gen.SeleccionarCampo(0);
        gen.FormaQuickDesigner();
        gen.EdtNomRepo->setText(QStringLiteral("Con diseño"));
        gen.GuardarReporte();
        ASSERT_TRUE(gen.CreoReporte());
    }
    answers.answerMatching(QRegularExpression(QString::fromUtf8("^Está Seguro que Desea Cambiar")),
                           IDYES, 1);
    resumenEnElDisenador("Pie nuevo");
    answers.answerDialog(
        "FrmEditarDRepo",
        [&](QDialog& d) {
            auto& frm = static_cast<TFrmEditarDRepo&>(d);
            mostrar(frm);
            EXPECT_TRUE(frm.BitBtnDiseno->isVisible());
            // Rows are found by number, so their order does not matter. Moving between them must
            // switch the design button off for row 1 and on again for row 2.
            EXPECT_TRUE(frm.QrDRepo->locate("RMT_DREP", 1));
            EXPECT_FALSE(frm.BitBtnDiseno->isEnabled()) << "a row without a design";
            EXPECT_TRUE(frm.QrDRepo->locate("RMT_DREP", 2));
            EXPECT_TRUE(frm.BitBtnDiseno->isEnabled());
            QTest::mouseClick(frm.BitBtnDiseno, Qt::LeftButton);
            EXPECT_EQ(frm.QrDRepo->changeCount(), 1) << "kept until Aceptar";
            QTest::mouseClick(frm.BitBtnAceptar, Qt::LeftButton);
            return d.result();
        },
        1);
    TFrmEditarDRepo frm;
    EXPECT_EQ(frm.EditarReporteDinamico(conexion.get(), datos.get(), 1, QStringLiteral("QBeNives"),
                                        QStringLiteral("ADMIN"), QString(),
                                        QStringLiteral("Niveles Educativos")),
              QDialog::Accepted);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    TFrmUDRepor otro;
    iniciar(otro);
    otro.AbrirReporteDinamico(2);
    ASSERT_NE(preview(), nullptr);
    EXPECT_TRUE(textos(preview()->pages()).contains("Pie nuevo"));
    EXPECT_EQ(scalar("SELECT ACT_ESTA FROM GN_DREPO WHERE RMT_DREP = 2"), "M");
}

TEST_P(DynamicReports, CancellingTheEditDialogAsksAndDropsThePendingChanges)
{
    reporte("QBeNives", 1, QStringLiteral("Uno"));
    answers.answer(QString::fromUtf8("Ésto realizará la cancelación de todos las actualizaciones "
                                     "realizadas e incluso las modificaciones realizadas a los "
                                     "diseños se perderán.\nDesea continuar?."),
                   IDYES, 1);
    answers.answerDialog(
        "FrmEditarDRepo",
        [&](QDialog& d) {
            auto& frm = static_cast<TFrmEditarDRepo&>(d);
            mostrar(frm);
            // Leaves a change pending, so the cancel button has something to lose and asks its
            // question; the table must still hold "Uno" afterwards.
            escribir(*frm.EdtNomRepo, "Cambiado");
            QTest::mouseClick(frm.BitBtnCancelar, Qt::LeftButton);
            return d.result();
        },
        1);
    TFrmEditarDRepo frm;
    EXPECT_EQ(frm.EditarReporteDinamico(conexion.get(), datos.get(), 1, QStringLiteral("QBeNives"),
                                        QStringLiteral("ADMIN"), QString(),
                                        QStringLiteral("Niveles Educativos")),
              QDialog::Rejected);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_EQ(scalar("SELECT NOM_DREP FROM GN_DREPO"), "Uno");
}

TEST_P(DynamicReports, ReportQueriesTakeTheCurrentDefaultServer)
{
    {
        // Checked in a block of its own, before the first TTlFrxDBComponents is created, since a
        // dataset takes its server from whichever one is current.
        TTlFrxDataSet sola;
        EXPECT_EQ(sola.DataBase(), nullptr) << "no TTlFrxDBComponents is current";
        EXPECT_FALSE(sola.connected());
    }
    TTlFrxDBComponents primero;
    primero.setDefaultDatabase(conexion.get());
    data::PDCOMConnection otra;
    {
        // The current object behaves like a stack: `segundo` takes over when created, and its end
        // at the closing brace brings `primero` back. `otra` never connects; only its address is
        // compared.
        TTlFrxDBComponents segundo;
        segundo.setDefaultDatabase(&otra);
        EXPECT_EQ(TTlFrxDBComponents::current(), &segundo);
        EXPECT_EQ(TTlFrxDataSet().DataBase(), &otra);
    }
    EXPECT_EQ(TTlFrxDBComponents::current(), &primero) << "the earlier one is current again";
    TTlFrxDataSet q;
    EXPECT_EQ(q.DataBase(), conexion.get());
    EXPECT_TRUE(q.connected());
    EXPECT_EQ(TTlFrxDBComponents::description(), "Tessaline FrxDBComponents");
    EXPECT_EQ(TTlFrxDataSet::description(), "Tessaline FrxDataset");
}

TEST_P(DynamicReports, ReportQueryParametersTakeTheirTypesValuesAndExpressions)
{
    // Covers the cases that could mislead the parser: a colon inside quotes is text, the double
    // colon of a cast is no parameter, a repeated name is listed once, and the letter case is
    // kept.
    EXPECT_EQ(parametrosDeSql("SELECT ':NO', x::text FROM T WHERE A = :PA AND B = :pb OR C = :PA"),
              (QStringList{"PA", "pb"}));
    TTlFrxDataSet q;
    q.setSQL("SELECT * FROM BE_NIVES WHERE ACT_HORA > :PDT_DESDE AND COD_NIVE = :PIN_NIVE "
             "AND COD_EMPR = :PSM_EMPR");
    ASSERT_EQ(q.Params().size(), 3);
    // The members are the name, the type, the expression and the value. The first two parameters
    // carry a fixed value, the third only an expression.
    q.Params()[0] = {"PDT_DESDE", transport::FieldType::Date, {}, QDate(2026, 3, 1)};
    q.Params()[1] = {"PIN_NIVE", transport::FieldType::Integer, {}, 7};
    q.Params()[2] = {"PSM_EMPR", transport::FieldType::SmallInt, "<empresa> + 1", {}};
    auto evaluar = [](const QString& e) -> QVariant { return e == "<empresa> + 1" ? 2 : 0; };
    q.UpdateParams(evaluar, true); // while designing the expression waits
    // A reference, not a copy, so the second UpdateParams shows through it: parameter 2 is null
    // while designing and becomes the text "2" once the expression is evaluated.
    const data::Params& p = q.query().params();
    EXPECT_EQ(p.at(0).value(), QVariant(QDate(2026, 3, 1))) << "a date keeps its value";
    EXPECT_EQ(p.at(1).value(), QVariant(QStringLiteral("7"))) << "a number goes as its text";
    EXPECT_EQ(p.at(1).dataType(), transport::FieldType::Integer);
    EXPECT_TRUE(p.at(2).isNull());
    q.UpdateParams(evaluar, false);
    EXPECT_EQ(p.at(2).value(), QVariant(QStringLiteral("2")));
}

TEST_P(DynamicReports, ADesignedReportRunsItsOwnServerQuery)
{
    reporte("QBeNives", 1, QStringLiteral("Uno"));
    reporte("QBeNives", 2, QStringLiteral("Dos"));
    reporte("OTRO", 3, QStringLiteral("Ajeno"));
    TFrmUDRepor frm;
    iniciar(frm);
    engine::Report& r = frm.frxRptDesign->report;
    // The initial layout is copied by saving and loading it, so the changes below do not touch
    // frxRptInicial.
    r.loadDesign(frm.frxRptInicial->report.saveDesign());
    engine::ReportObject* pagina = r.design().add("TfrxDataPage", "Data");
    engine::ReportObject* q = pagina->add("TTlFrxDataSet", "QryPropios");
    q->setText("UserName", "QryPropios");
    q->setText("SQL.Text",
               "SELECT NOM_DREP FROM GN_DREPO WHERE FOR_DREP = :PROG ORDER BY RMT_DREP");
    // The name must match :PROG in the SQL. Its value comes from the expression <gStNomProg>, for
    // which prepararConsultas below is given "QBeNives"; "Ajeno" belongs to OTRO and must
    // therefore be missing from the pages.
    engine::ReportObject* par = q->add("TfrxParamItem", "PROG");
    par->setText("DataType", "ftString");
    par->setText("Expression", "<gStNomProg>");
    engine::ReportObject* banda = r.design().find("MasterData1");
    // Binds the band to the query through its UserName, so that it prints one row per report name
    // instead of the rows of the screen's data.
    banda->setText("DataSetName", "QryPropios");
    engine::ReportObject* m = banda->add("TfrxMemoView", "MemNombre");
    m->setNumber("Width", 200);
    m->setNumber("Height", 16);
    m->setText("Text", "[QryPropios.\"NOM_DREP\"]");
    // Has to run before prepare(), which executes the query and needs the connection and the
    // program's name by then.
    prepararConsultas(*frm.frxRptDesign, "ADMIN", "QBeNives", "Niveles Educativos");
    const engine::PreparedReport pages = r.prepare();
    const QStringList t = textos(pages);
    EXPECT_TRUE(t.contains("Uno"));
    EXPECT_TRUE(t.contains("Dos"));
    EXPECT_FALSE(t.contains("Ajeno"));
    EXPECT_TRUE(pages.messages.isEmpty()) << pages.messages.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, DynamicReports,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         [](const auto& info) {
                             // Names the runs by backend instead of by index. Both branches build
                             // a std::string, the type GoogleTest expects from a name generator.
                             return info.param == DemoBackend::Sqlite ? std::string("Sqlite")
                                                                      : std::string("Postgres");
                         });

} // namespace
} // namespace orv::reports::dynamic
