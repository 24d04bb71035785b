// The import of levels and grades end to end: the built module loaded through its exports on the
// demo database (SQLite and PostgreSQL), the import window opened from the levels screen by its
// shortcut and by its menu entry, a workbook chosen through the file dialog, its preview looked
// at, applied, and BE_NIVES and GN_LOGBO read back from the database; a hostile file told and
// nothing changed.

#include "data/PClientDataSet.h"
#include "import/TFrmImportaNiveles.h"
#include "query/TQsDBQbe.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace {

using orv::importing::TFrmImportaNiveles;
using orv::screens::TFrmBeNives;
using orv::testsupport::DemoBackend;
namespace mb = orv::platform;

// Fixture and tests that drive the import window from inside its own modal call. A test queues
// answers for the dialogs and message boxes it expects, then triggers the action that opens them;
// the handler given for the import window runs while that window is open and queues further
// answers of its own. The workbook built here has rows with different outcomes, so preview, apply
// and database can be checked against the same five rows. An answer must be queued before the
// click that needs it, since the click does not return until the dialog is answered.
class LevelsImport : public ::testing::TestWithParam<DemoBackend>
{
protected:
    void SetUp() override
    {
        // A skip or a fatal failure here keeps the test body from running, but GoogleTest still
        // calls TearDown, which therefore has to work with no screen open.
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo.isValid());
        // Installed before the screen is opened, so that a message shown during loading is already
        // handled.
        orv::testsupport::reportFailuresToGTest(answers);
        form = qobject_cast<TFrmBeNives*>(host.open(demo.loadTexts("ADMIN")));
        ASSERT_NE(form, nullptr);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The query hook is global and outlives the fixture object; left set, it would answer the
        // queries of the next test too.
        orv::query::setFboGn_LlamarQBE({});
        host.close();
        // Checked after the close, so that a message raised while the screen unloads also counts.
        EXPECT_TRUE(answers.unexpected().isEmpty())
            << answers.unexpected().join('\n').toStdString();
    }
    void screenshot(QWidget& w, const QString& name)
    {
        // Without the variable no picture is taken, and the tests check the same things either
        // way.
        const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        w.grab().save(QDir(dir).filePath(name + ".png"));
    }
    // Every level of the company, shown in the screen's table.
    void queryAll()
    {
        // Takes the place of the query dialog: empties the criteria and returns true as if
        // accepted. The hook stays in place until TearDown, so a later query in the same test is
        // answered the same way.
        orv::query::setFboGn_LlamarQBE([](QWidget*, orv::query::TQbeDialogo& d) {
            d.consulta.clear();
            return true;
        });
        QTest::mouseClick(host.find<orv::query::TQsDBQbe>("DBQbe1"), Qt::LeftButton);
        QApplication::processEvents();
    }
    // The file dialog answered as the user who picks `path`.
    void choose(const QString& path)
    {
        // The rule serves one dialog only and must be queued before the button is clicked. The
        // path is captured by value because the handler runs after this method has returned.
        answers.answerDialog(
            "OpenDialog",
            [path](QDialog& d) {
                // The cast is unchecked: it relies on the object named OpenDialog being a
                // QFileDialog.
                auto& fd = static_cast<QFileDialog&>(d);
                fd.selectFile(path);
                d.accept();
                return d.result();
            },
            1);
    }
    QString workbook()
    {
        const QString file = dir.filePath("niveles de colegio.xlsx");
        lxw_workbook* wb = workbook_new(QFile::encodeName(file).constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Grados");
        const char* header[] = {"Cód. Nivel", "Código", "Nombre"};
        for (int c = 0; c < 3; ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), header[c], nullptr);
        // Against the demo data the rows come out, in order, as new (06), renamed (02), unchanged
        // (01), rejected because level 3 is not there, and changed only in case (04). The counts
        // and row indexes in the tests depend on this order.
        struct
        {
            double level;
            const char* grade;
            const char* name;
        } rows[] = {{2, "06", "Sexto"},
                    {2, "02", "Segundo grado"},
                    {2, "01", "Primero"},
                    {3, "01", "Primero"},
                    {2, "04", "cuarto"}};
        // Row 0 holds the header, so r = 0 is written to index 1, which a spreadsheet numbers as
        // row 2; that is why the first preview line starts with "2".
        for (int r = 0; r < 5; ++r) {
            worksheet_write_number(ws, lxw_row_t(r + 1), 0, rows[r].level, nullptr);
            worksheet_write_string(ws, lxw_row_t(r + 1), 1, rows[r].grade, nullptr);
            worksheet_write_string(ws, lxw_row_t(r + 1), 2, rows[r].name, nullptr);
        }
        // Closing is what writes the file and frees the workbook, so it comes before the path is
        // handed out. EXPECT is used because ASSERT cannot return from a method that has a value
        // to return.
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return file;
    }
    static QStringList tableRow(const QTableWidget* t, int row)
    {
        QStringList out;
        // A cell without an item reads as an empty text, so a row always gives one entry per
        // column and can be compared whole.
        for (int c = 0; c < t->columnCount(); ++c)
            out << (t->item(row, c) ? t->item(row, c)->text() : QString());
        return out;
    }

    // Members are destroyed in reverse order: the host goes before the answerer and the database
    // that its screen uses.
    orv::testsupport::DemoDatabase demo{GetParam()};
    orv::testsupport::MessageAnswerer answers;
    orv::testsupport::TestHost host;
    QTemporaryDir dir;
    // Points to the screen opened in the host and is not owned here; it is stale once the host
    // closes.
    TFrmBeNives* form = nullptr;
};

TEST_P(LevelsImport, AWorkbookIsPreviewedAppliedAndLoggedFromTheScreen)
{
    queryAll();
    const QString file = workbook();
    // Counted after the screen is open and queried, so that the later difference comes from the
    // import alone.
    const QString logged = demo.scalar("SELECT COUNT(*) FROM GN_LOGBO");
    // Set at the end of the handler. If the window never opened, the checks inside would simply
    // not run, and this flag is what makes the test fail.
    bool worked = false;
    answers.answerDialog(
        "FrmImportaNiveles",
        [&](QDialog& d) {
            auto& w = static_cast<TFrmImportaNiveles&>(d);
            w.show();
            EXPECT_FALSE(w.BtnVistaPrevia->isEnabled()) << "nothing to preview without a file";
            // Every control the keyboard reaches by Alt has its own letter.
            QMap<QChar, QString> letters;
            for (QWidget* c : w.findChildren<QWidget*>()) {
                QString text;
                // A label's mnemonic works only through its buddy, so labels without one are left
                // out.
                if (auto* b = qobject_cast<QAbstractButton*>(c))
                    text = b->text();
                else if (auto* l = qobject_cast<QLabel*>(c); l && l->buddy())
                    text = l->text();
                const qsizetype at = text.indexOf(u'&');
                // Passes over texts with no ampersand, and those where nothing follows it.
                if (at < 0 || at + 1 >= text.size())
                    continue;
                // Lower case, because Alt does not tell case apart: "&Nivel" and "&nombre" would
                // both claim n.
                const QChar letter = text[at + 1].toLower();
                EXPECT_FALSE(letters.contains(letter))
                    << text.toStdString() << " / " << letters.value(letter).toStdString();
                letters.insert(letter, text);
            }
            // Also proves that the loop found the controls. Adding or removing a mnemonic in the
            // window means changing this number.
            EXPECT_EQ(letters.size(), 10);
            EXPECT_FALSE(w.BtnAplicar->isEnabled());
            choose(file);
            QTest::mouseClick(w.BtnExaminar, Qt::LeftButton);
            EXPECT_EQ(w.EdtArchivo->text(), file);
            EXPECT_EQ(w.LblFormato->text(), "Libro de Excel: 5 filas después del encabezado");
            // The first three fields are matched from the header texts; the workbook has no column
            // for the level's name, so that one stays at "(ninguna)".
            EXPECT_EQ(w.CmbNivel->currentText(), "Cód. Nivel");
            EXPECT_EQ(w.CmbGrado->currentText(), "Código");
            EXPECT_EQ(w.CmbNombreGrado->currentText(), "Nombre");
            EXPECT_EQ(w.CmbNombreNivel->currentText(), "(ninguna)");

            QTest::mouseClick(w.BtnVistaPrevia, Qt::LeftButton);
            QTableWidget* t = w.TblVistaPrevia;
            EXPECT_EQ(t->rowCount(), 5);
            // The columns are sheet row, level, grade code, name on the server, name in the file,
            // outcome and remark. A new grade has no server name.
            EXPECT_EQ(tableRow(t, 0), (QStringList{"2", "2", "06", "", "Sexto", "Nuevo", ""}));
            EXPECT_EQ(tableRow(t, 1),
                      (QStringList{"3", "2", "02", "Segundo", "Segundo grado", "Cambiado", ""}));
            EXPECT_EQ(tableRow(t, 2),
                      (QStringList{"4", "2", "01", "Primero", "Primero", "Sin cambios", ""}));
            EXPECT_EQ(tableRow(t, 3).value(5), "Rechazado");
            EXPECT_TRUE(tableRow(t, 3).value(6).startsWith("Grado sin nivel"));
            EXPECT_EQ(tableRow(t, 4).value(6), "Solo cambian tildes, mayúsculas o espacios");
            // New, changed, unchanged and rejected add up to the total, 1 + 2 + 1 + 1 = 5. The
            // warning is not a sixth row: it belongs to "cuarto", already counted as changed.
            EXPECT_EQ(w.LblResumen->text(), "5 filas. Nuevas: 1; cambiadas: 2; sin cambios: 1; "
                                            "rechazadas: 1; con advertencias: 1");
            EXPECT_EQ(demo.scalar("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 1 AND "
                                  "COD_NIVE = 2 AND COD_GRAE = '02'"),
                      "Segundo")
                << "the preview changes nothing";
            screenshot(w, "import-preview");

            // Three accepted rows are the one new and the two changed; the unchanged row is not
            // counted. Both boxes appear during the click on BtnAplicar, so both answers are
            // queued first.
            answers.answer("¿Desea aplicar en la empresa las filas aceptadas (3)? Las filas "
                           "rechazadas no se importan.",
                           mb::IDYES, 1);
            answers.answer("Importación aplicada.\nFilas nuevas: 1\nFilas cambiadas: 2", mb::IDOK,
                           1);
            EXPECT_TRUE(w.BtnAplicar->isEnabled());
            QTest::mouseClick(w.BtnAplicar, Qt::LeftButton);
            EXPECT_FALSE(w.BtnAplicar->isEnabled()) << "an apply wants a new preview";
            EXPECT_EQ(tableRow(t, 0).value(5), "Agregado");
            EXPECT_EQ(tableRow(t, 1).value(5), "Modificado");
            EXPECT_EQ(tableRow(t, 3).value(5), "Rechazado");
            EXPECT_TRUE(w.LblResumen->text().startsWith("Aplicado. 5 filas."));
            screenshot(w, "import-applied");
            worked = true;
            QTest::mouseClick(w.BtnCerrar, Qt::LeftButton);
            return d.result();
        },
        1);
    // A shortcut is delivered only to the active window, hence the activation and focus before the
    // key.
    form->activateWindow();
    form->setFocus();
    QTest::keyClick(form, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    ASSERT_TRUE(worked) << "Ctrl+Mayús+I opens the import";
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();

    EXPECT_EQ(demo.scalar("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 AND "
                          "COD_GRAE = '02'"),
              "Segundo grado");
    EXPECT_EQ(demo.scalar("SELECT ACT_ESTA FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 AND "
                          "COD_GRAE = '06'"),
              "A");
    // Zero rows shows that the rejected grade was not written and that no level 3 was created to
    // hold it.
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 3"),
              "0");
    // The log grows by three entries, and exactly one of them names the imported file.
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM GN_LOGBO").toInt(), logged.toInt() + 3);
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM GN_LOGBO WHERE LOG_REGI LIKE 'Importación de "
                          "niveles y grados desde niveles de colegio.xlsx%'"),
              "1");
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM orv_change_op WHERE op_kind = 'I'"), "1");

    // The screen reads the levels again: level 2 now shows its sixth grade.
    orv::data::PClientDataSet* levels = form->DtmBeNives()->QryBeNives;
    // The grades follow the current level, so the cursor is moved to level 2 and pending events
    // are run before they are counted.
    ASSERT_TRUE(levels->locate("COD_NIVE", 2));
    QApplication::processEvents();
    EXPECT_EQ(form->DtmBeNives()->QryBeDnive->recordCount(), 6);
}

TEST_P(LevelsImport, ARowChangedBetweenPreviewAndApplyIsShownNotOverwritten)
{
    const QString file = workbook();
    answers.answerDialog(
        "FrmImportaNiveles",
        [&](QDialog& d) {
            auto& w = static_cast<TFrmImportaNiveles&>(d);
            w.show();
            // Loads the file directly, without the file dialog, which the first test already
            // covers.
            w.cargarArchivo(file);
            QTest::mouseClick(w.BtnVistaPrevia, Qt::LeftButton);
            // Another user renames grade 02 of level 2 meanwhile.
            demo.exec("UPDATE BE_NIVES SET NOM_GRAE = 'Segundo B' WHERE COD_EMPR = 1 AND "
                      "COD_NIVE = 2 AND COD_GRAE = '02'");
            // The question still says 3, because it counts what the preview accepted. The result
            // then splits them: 1 new, 1 changed (04) and 1 held back, since grade 02 was
            // previewed as "Segundo" and is now "Segundo B".
            answers.answer("¿Desea aplicar en la empresa las filas aceptadas (3)? Las filas "
                           "rechazadas no se importan.",
                           mb::IDYES, 1);
            answers.answer("Importación aplicada.\nFilas nuevas: 1\nFilas cambiadas: 1\nFilas "
                           "que cambiaron en el servidor después de la vista previa y no se "
                           "importaron: 1 (vea la lista)",
                           mb::IDOK, 1);
            QTest::mouseClick(w.BtnAplicar, Qt::LeftButton);
            const QStringList row = tableRow(w.TblVistaPrevia, 1);
            EXPECT_EQ(row.value(5), "Rechazado");
            EXPECT_EQ(row.value(6), "Cambió en el servidor después de la vista previa: ahora se "
                                    "llama «Segundo B»");
            screenshot(w, "import-conflict");
            return int(QDialog::Rejected);
        },
        1);
    form->MnuIImportarNiveles->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_EQ(demo.scalar("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 AND "
                          "COD_GRAE = '02'"),
              "Segundo B");
    // One conflicting row does not hold back the rest: grade 04 is still applied.
    EXPECT_EQ(demo.scalar("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 AND "
                          "COD_GRAE = '04'"),
              "cuarto");
}

TEST_P(LevelsImport, AHostileFileIsToldFromTheMenuAndChangesNothing)
{
    const QString before = demo.scalar("SELECT COUNT(*) FROM BE_NIVES");
    // A formula where a code should be.
    const QString file = dir.filePath("formula.xlsx");
    lxw_workbook* wb = workbook_new(QFile::encodeName(file).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    worksheet_write_string(ws, 0, 0, "COD_NIVE", nullptr);
    // Row 1, column 0 is cell A2, the one the expected message names.
    worksheet_write_formula(ws, 1, 0, "=1+1", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    bool worked = false;
    answers.answerDialog(
        "FrmImportaNiveles",
        [&](QDialog& d) {
            auto& w = static_cast<TFrmImportaNiveles&>(d);
            answers.answerMatching(QRegularExpression("La celda A2 tiene una fórmula; guarde el "
                                                      "libro con los valores"),
                                   mb::IDOK, 1);
            choose(file);
            QTest::mouseClick(w.BtnExaminar, Qt::LeftButton);
            EXPECT_TRUE(w.EdtArchivo->text().isEmpty()) << "the refused file is not taken";
            EXPECT_FALSE(w.BtnVistaPrevia->isEnabled());
            worked = true;
            return int(QDialog::Rejected);
        },
        1);
    // Looked up by object name through the host, then checked to be in the screen's Archivo menu,
    // so the test triggers the entry a user would see.
    QAction* item = host.find<QAction>("MnuIImportarNiveles");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Importar &Niveles y Grados ...");
    ASSERT_TRUE(form->MnuArchivo->actions().contains(item));
    item->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(worked);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM BE_NIVES"), before);
}

TEST_P(LevelsImport, AUserWhoMayNeitherAddNorChangeFindsTheEntryDisabled)
{
    // SetUp has already opened the screen as ADMIN; it is closed first, and form is then replaced
    // by the screen of the user with fewer rights.
    host.close();
    form = qobject_cast<TFrmBeNives*>(host.open(demo.loadTexts("CONSULTA")));
    ASSERT_NE(form, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(form->MnuIImportarNiveles->isEnabled());
    EXPECT_EQ(form->MnuIImportarNiveles->statusTip(),
              "No tiene permiso para insertar ni modificar registros");
}

// Each test runs once per engine; the PostgreSQL runs are skipped in SetUp when no server is
// configured.
INSTANTIATE_TEST_SUITE_P(Engines, LevelsImport,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // suffixes.
                             return info.param == DemoBackend::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace
