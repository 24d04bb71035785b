// Undoing an operation from the levels screen, end to end on the demo database (SQLite and
// PostgreSQL): the grades of a level renamed as a group through the screen's connection, one of
// them renamed again by another hand, then the window of recent operations opened by its key,
// the preview read (the changed grade marked as a conflict) and applied, and BE_NIVES and the
// change log read back from the database.

#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "screens/RecentOperationsDialog.h"
#include "screens/RevertPreviewDialog.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"
#include "support/ui/Mnemonics.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using orv::screens::RecentOperationsDialog;
using orv::screens::RevertPreviewDialog;
using orv::screens::TFrmBeNives;
using orv::testsupport::DemoBackend;

// Drives the levels screen as a user would, once per database engine, and proves the undo by
// reading the tables back with SQL. The fixture holds a demo database, a set of scripted dialog
// answers and the open form. Each test registers its answers before the action that opens a
// dialog, since the dialog's handler runs inside that action; the checks on a dialog's contents
// sit in its handler. Flags set by the handlers show that they ran, and tear-down fails the test
// on any dialog no rule expected.
class RevertFromTheScreen : public ::testing::TestWithParam<DemoBackend>
{
protected:
    // Availability is tested before validity, so an engine that is not configured skips the test
    // instead of failing it. GoogleTest runs TearDown even after a skip here, so host.close() is
    // also called when no screen was opened.
    void SetUp() override
    {
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo.isValid());
        orv::testsupport::reportFailuresToGTest(answers);
        // The cast gives null if the host opened another kind of form; the fatal assertion then
        // keeps the test body from running on a null pointer.
        form = qobject_cast<TFrmBeNives*>(host.open(demo.loadTexts("ADMIN")));
        ASSERT_NE(form, nullptr);
        QApplication::processEvents();
    }
    // Closing comes first so that a message raised by the closing itself still counts among the
    // unexpected ones.
    void TearDown() override
    {
        host.close();
        EXPECT_TRUE(answers.unexpected().isEmpty())
            << answers.unexpected().join('\n').toStdString();
    }
    // Does nothing unless ORV_SCREENSHOT_DIR is set. With it set to "shots", the name
    // "revert-preview" is saved as shots/revert-preview.png, and the directory is created when
    // needed.
    void screenshot(QWidget& w, const QString& name)
    {
        const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        w.grab().save(QDir(dir).filePath(name + ".png"));
    }
    // Reads the stored name through the demo database, not the form's dataset, so it shows what
    // was really written. The code is pasted into the SQL text, so pass only plain literals such
    // as "03".
    QString grade(const char* code)
    {
        return demo.scalar(QStringLiteral("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 1 AND "
                                          "COD_NIVE = 2 AND COD_GRAE = '%1'")
                               .arg(QString::fromLatin1(code)));
    }

    // Members are destroyed in reverse order: the host goes first, while the answers and the
    // database it worked with still exist. Keep this order when adding members.
    orv::testsupport::DemoDatabase demo{GetParam()};
    orv::testsupport::MessageAnswerer answers;
    orv::testsupport::TestHost host;
    // Borrowed from host.open(), and assigned again whenever a test reopens the screen as another
    // user.
    TFrmBeNives* form = nullptr;
};

TEST_P(RevertFromTheScreen, AGroupUpdateIsUndoneFromTheWindowAndARowChangedSinceIsKept)
{
    // The entry is in the "Edición" menu, with its key shown.
    QAction* item = host.find<QAction>(QStringLiteral("MnuIOperacionesRecientes"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(form->MnuEdicion->actions().contains(item));
    EXPECT_TRUE(item->isVisible() && item->isEnabled());
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z));

    // The filter leaves out the row coded '-1', so the update touches the five real grades of
    // level 2. The same text is passed twice below: as the statement to run and as the last item
    // of the list that describes the operation.
    const QString sql = QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = 'Grado' WHERE COD_EMPR = "
                                       "1 AND COD_NIVE = 2 AND COD_GRAE <> '-1'");
    QVariant out;
    QString error;
    // A return of 0 means success, and the number of affected rows comes back in out. The 'E'
    // operation is listed later as "Actualización en grupo" with the text "Prueba de nombres".
    ASSERT_EQ(form->DCOMCnction->EjecutarSQL(
                  {sql, QVariant(), QVariant(), QVariant(),
                   QVariantList{QStringLiteral("E"), QStringLiteral("BE_NIVES"), sql},
                   QStringLiteral("Prueba de nombres")},
                  out, error),
              0)
        << error.toStdString();
    // The later figures rest on this 5: five preview rows, one conflict, then four records changed
    // and one omitted.
    ASSERT_EQ(out.toInt(), 5);
    // Runs directly on the database, beside the form's connection. Grade 03 no longer holds the
    // 'Grado' that the group update left there, which makes its row a conflict.
    demo.exec(QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = 'Tercero A' WHERE COD_EMPR = 1 AND "
                             "COD_NIVE = 2 AND COD_GRAE = '03'"));

    bool previewed = false, listed = false;
    // Both answers must be in place before the key is pressed, because the preview opens from a
    // click made inside the handler of the operations window.
    answers.answerDialog(
        QStringLiteral("DlgVistaPreviaDeshacer"),
        [&](QDialog& d) {
            auto& p = static_cast<RevertPreviewDialog&>(d);
            previewed = true;
            EXPECT_EQ(p.GrdCambios->rowCount(), 5);
            int conflicts = 0;
            // Column 0 holds the record's key, 1 the action, 2 the changes and 3 the conflict
            // text. Only key "1, 2, 03" may have a conflict; grade 01, for instance, shows its
            // change as "NOM_GRAE: Grado → Primero".
            for (int r = 0; r < p.GrdCambios->rowCount(); ++r) {
                const QString conflict = p.GrdCambios->item(r, 3)->text();
                if (!conflict.isEmpty()) {
                    ++conflicts;
                    EXPECT_EQ(p.GrdCambios->item(r, 1)->text(), u"Se omite");
                    EXPECT_TRUE(p.GrdCambios->item(r, 0)->text().contains(u"1, 2, 03"));
                } else {
                    EXPECT_TRUE(p.GrdCambios->item(r, 2)->text().contains(u"NOM_GRAE: Grado → "));
                }
            }
            EXPECT_EQ(conflicts, 1);
            // A conflict does not block the undo: the row concerned is skipped and the rest can
            // still be applied.
            EXPECT_TRUE(p.BtnAplicar->isEnabled());
            EXPECT_EQ(orv::testsupport::duplicateMnemonics(p), QStringList());
            // This reason is read back from orv_change_op at the end of the test.
            p.EdtMotivo->setText(QStringLiteral("Nombres cambiados por error"));
            screenshot(p, QStringLiteral("revert-preview"));
            QTest::mouseClick(p.BtnAplicar, Qt::LeftButton);
            return d.result();
        },
        1);
    answers.answerDialog(
        QStringLiteral("FrmOperacionesRecientes"),
        [&](QDialog& d) {
            auto& w = static_cast<RecentOperationsDialog&>(d);
            listed = true;
            // The newest operation is in row 0. Column 3 is its kind, 4 its number of records, 5
            // its description and 6, used below, whether it was undone.
            EXPECT_EQ(w.GrdOperaciones->item(0, 3)->text(), u"Actualización en grupo");
            EXPECT_EQ(w.GrdOperaciones->item(0, 4)->text(), u"5");
            EXPECT_EQ(w.GrdOperaciones->item(0, 5)->text(), u"Prueba de nombres");
            screenshot(w, QStringLiteral("recent-operations"));
            EXPECT_EQ(orv::testsupport::duplicateMnemonics(w), QStringList());
            // The filters: another user's operations only, then a day before today's.
            w.EdtUsuario->setText(QStringLiteral("DIRECTOR"));
            QTest::mouseClick(w.BtnFiltrar, Qt::LeftButton);
            EXPECT_EQ(w.GrdOperaciones->rowCount(), 0);
            EXPECT_FALSE(w.BtnDeshacer->isEnabled());
            // The user filter is emptied first, so the empty list that follows is due to the date
            // alone.
            w.EdtUsuario->clear();
            w.ChkHasta->setChecked(true);
            w.DtpHasta->setDate(QDate::currentDate().addDays(-1));
            QTest::mouseClick(w.BtnFiltrar, Qt::LeftButton);
            EXPECT_EQ(w.GrdOperaciones->rowCount(), 0);
            w.ChkHasta->setChecked(false);
            // Lower case finds the operations of ADMIN, and Return in the field filters just as
            // the button does. The single row also shows that the direct update of grade 03 is not
            // listed as an operation.
            w.EdtUsuario->setText(QStringLiteral("admin"));
            QTest::keyClick(w.EdtUsuario, Qt::Key_Return);
            EXPECT_EQ(w.GrdOperaciones->rowCount(), 1);
            // The preview opens, is answered and applied within this click, so the next lines
            // already see the list after the undo.
            QTest::mouseClick(w.BtnDeshacer, Qt::LeftButton);
            // The list read again: the revert on top, the group update marked as undone.
            EXPECT_EQ(w.GrdOperaciones->item(0, 3)->text(), u"Deshacer");
            EXPECT_TRUE(w.GrdOperaciones->item(1, 6)->text().startsWith(u"Deshecha por"));
            EXPECT_TRUE(w.LblEstado->text().contains(u"4 registro(s) cambiado(s), 1 omitido(s)"))
                << w.LblEstado->text().toStdString();
            w.show(); // laid out as the user sees it
            QApplication::processEvents();
            screenshot(w, QStringLiteral("recent-operations-after"));
            QTest::mouseClick(w.BtnCerrar, Qt::LeftButton);
            return d.result();
        },
        1);
    // The shortcut is matched against the active window, so the form is activated and focused
    // before the key is sent.
    form->activateWindow();
    form->setFocus();
    QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    QApplication::processEvents();
    // Without these flags a window that never opened would let the checks in its handler pass
    // unnoticed.
    ASSERT_TRUE(listed);
    ASSERT_TRUE(previewed);

    EXPECT_EQ(grade("01"), "Primero");
    EXPECT_EQ(grade("05"), "Quinto");
    EXPECT_EQ(grade("03"), "Tercero A");
    // No row keeps the group name: four were restored and grade 03 had already been overwritten.
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM BE_NIVES WHERE NOM_GRAE = 'Grado'"), "0");
    EXPECT_EQ(demo.scalar("SELECT reason FROM orv_change_op WHERE op_kind = 'R'"),
              "Nombres cambiados por error");
    // The revert points to the operation it undid through reverts = op_id, and exactly one such
    // link to the group update must exist.
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM orv_change_op r JOIN orv_change_op g ON "
                          "r.reverts = g.op_id WHERE g.op_kind = 'G'"),
              "1");
}

TEST_P(RevertFromTheScreen, AUserWithoutTheRightSeesWhyAndCannotApply)
{
    // A grade added by ADMIN; CONSULTA, who may only read, opens the window from the menu.
    QVariant out;
    QString error;
    // This leaves one deleted row, "Semestre 2", for the undo to put back.
    const QString sql = QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 7 "
                                       "AND COD_GRAE = 'S2'");
    ASSERT_EQ(form->DCOMCnction->EjecutarSQL(
                  {sql, QVariant(), QVariant(), QVariant(),
                   QVariantList{QStringLiteral("D"), QStringLiteral("BE_NIVES"), sql}, QString()},
                  out, error),
              0)
        << error.toStdString();
    // Only the screen is closed; the database stays, so the next user finds ADMIN's operation in
    // the list.
    host.close();
    form = qobject_cast<TFrmBeNives*>(host.open(demo.loadTexts("CONSULTA")));
    ASSERT_NE(form, nullptr);
    QApplication::processEvents();

    bool previewed = false;
    answers.answerDialog(
        QStringLiteral("DlgVistaPreviaDeshacer"),
        [&](QDialog& d) {
            auto& p = static_cast<RevertPreviewDialog&>(d);
            previewed = true;
            // The refusal names the delete right, the one the original operation used, although
            // undoing it would insert a row. The preview still lists what would be restored.
            EXPECT_EQ(p.LblResumen->text(),
                      u"No se puede deshacer: Usuario No Tiene Permiso De Borrado");
            EXPECT_FALSE(p.BtnAplicar->isEnabled());
            EXPECT_EQ(p.GrdCambios->rowCount(), 1);
            EXPECT_EQ(p.GrdCambios->item(0, 1)->text(), u"Volver a insertar");
            EXPECT_TRUE(p.GrdCambios->item(0, 2)->text().contains(u"NOM_GRAE = Semestre 2"));
            screenshot(p, QStringLiteral("revert-preview-refused"));
            QTest::mouseClick(p.BtnCancelar, Qt::LeftButton);
            return d.result();
        },
        1);
    answers.answerDialog(
        QStringLiteral("FrmOperacionesRecientes"),
        [&](QDialog& d) {
            auto& w = static_cast<RecentOperationsDialog&>(d);
            EXPECT_EQ(w.GrdOperaciones->item(0, 3)->text(), u"Borrado en grupo");
            QTest::mouseClick(w.BtnDeshacer, Qt::LeftButton);
            QTest::mouseClick(w.BtnCerrar, Qt::LeftButton);
            return d.result();
        },
        1);
    QAction* item = host.find<QAction>(QStringLiteral("MnuIOperacionesRecientes"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(previewed);
    // The count of 0 confirms that opening and cancelling the preview put nothing back.
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 7 AND "
                          "COD_GRAE = 'S2'"),
              "0");
}

// The menu entry follows the state of the levels dataset: off while a record is in edit, on again
// after the cancel. Events are processed after each change so that a deferred update of the entry
// is seen.
TEST_P(RevertFromTheScreen, NotOfferedWhileTheLevelIsEdited)
{
    auto* levels = form->DtmBeNives()->QryBeNives;
    ASSERT_TRUE(levels->active());
    QAction* item = host.find<QAction>(QStringLiteral("MnuIOperacionesRecientes"));
    ASSERT_NE(item, nullptr);
    levels->edit();
    QApplication::processEvents();
    EXPECT_FALSE(item->isEnabled());
    // The key does nothing either: an open window would be an unexpected dialog.
    QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    QApplication::processEvents();
    // Cancelling also leaves no open edit behind when tear-down closes the screen.
    levels->cancel();
    QApplication::processEvents();
    EXPECT_TRUE(item->isEnabled());
}

// Gives names such as Engines/RevertFromTheScreen.NotOfferedWhileTheLevelIsEdited/Sqlite.
// GoogleTest accepts only letters, digits and underscores in the suffix.
INSTANTIATE_TEST_SUITE_P(Engines, RevertFromTheScreen,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         [](const auto& info) {
                             return info.param == DemoBackend::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace
