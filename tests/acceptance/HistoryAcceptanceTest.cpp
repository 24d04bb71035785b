// The history windows of the levels screen end to end: the built module on the demo database
// (SQLite and PostgreSQL), a grade updated as a group with a reason and renamed twice through
// its navigator, its history opened with Ctrl+H from the grades grid and from the grid's pop-up
// menu, the levels as of a moment between the two renames shown and exported as text and as a
// workbook.

#include "export/ExportFixture.h"

#include "controls/TOrvaneDBgrid.h"
#include "controls/TQNavegador.h"
#include "data/ClientDataSet.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "export/TFrmExcelex.h"
#include "query/TQsDBQbe.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "screens/TFrmHistoriaRegistro.h"
#include "screens/TFrmNivelesFecha.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"
#include "support/ui/QbeAnswers.h"

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using orv::controls::NavigateBtn;

// The first column of the first row of a query on a SQLite file (empty: none or an error).
QString sqliteValue(const QString& file, const char* sql)
{
    sqlite3* db = nullptr;
    QString out;
    // Opened read-only, a file that was never exported is an error instead of a new empty
    // database, and the result stays empty.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // The step runs only on a statement that compiled. Its text belongs to the statement, so
        // it is copied before the finalize; a NULL column also gives an empty string.
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // After a failed prepare `st` is still null, which sqlite3_finalize accepts and ignores.
        sqlite3_finalize(st);
    }
    // Also needed after a failed open, since SQLite usually hands out a handle even then.
    sqlite3_close(db);
    return out;
}
using orv::controls::TQNavegador;
using orv::screens::TFrmBeNives;
using orv::screens::TFrmHistoriaRegistro;
using orv::screens::TFrmNivelesFecha;
using orv::testsupport::DemoBackend;

// Both tests drive the built screen on a database of their own. The history windows are modal, so
// their checks sit in handlers registered before the key, click or menu entry that opens them, and
// what is needed later is copied to variables of the test.
class HistoryWindows : public ::testing::TestWithParam<DemoBackend>
{
protected:
    void SetUp() override
    {
        // Leaves before the screen is opened, so `form` stays null. TearDown still runs after a
        // skip and finds a host that opened nothing.
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo.isValid());
        orv::testsupport::reportFailuresToGTest(answers);
        form = qobject_cast<TFrmBeNives*>(host.open(demo.loadTexts("ADMIN")));
        ASSERT_NE(form, nullptr);
        // The keys go to the active window.
        host.window()->show();
        QApplication::setActiveWindow(host.window());
        // Without an active window Ctrl+H and the Alt letters would reach nobody, so the test
        // stops here and not at a puzzling later check.
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.window()));
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The host is closed first so that a question raised by the closing is counted among the
        // unexpected ones too.
        host.close();
        EXPECT_TRUE(answers.unexpected().isEmpty())
            << answers.unexpected().join('\n').toStdString();
    }

    orv::data::PClientDataSet* levels() { return form->DtmBeNives()->QryBeNives; }
    // These are the grades of the current level, so the test moves to level 2 before it looks for
    // grade "03".
    orv::data::PClientDataSet* grades() { return form->DtmBeNives()->QryBeDnive; }
    // A click on a hidden or disabled button does nothing and would let the step pass unnoticed,
    // hence the check. A failed ASSERT leaves only this helper; the test itself goes on.
    void press(NavigateBtn b)
    {
        QToolButton* button = host.find<TQNavegador>("QNavegador1")->button(b);
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << int(b);
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    // Editing and posting go through the navigator's buttons as a user would do it, and each call
    // leaves one entry in the grade's history. If the code is not found nothing is edited, so no
    // other grade gets the name.
    void renameGrade(const char* code, const char* name)
    {
        ASSERT_TRUE(grades()->locate("COD_GRAE", code));
        press(NavigateBtn::Edit);
        grades()->fieldByName("NOM_GRAE")->setAsString(QString::fromUtf8(name));
        press(NavigateBtn::Post);
    }
    void screenshot(QWidget& w, const QString& name)
    {
        // Pictures are taken only when the variable names a directory, which is created if need
        // be. An ordinary run writes none.
        const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        w.grab().save(QDir(dir).filePath(name + ".png"));
    }
    // The texts of the history's entries: "operation | field: old → new; ...".
    static QStringList entries(const QTreeWidget& tree)
    {
        QStringList out;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            const QTreeWidgetItem* e = tree.topLevelItem(i);
            QStringList changes;
            // A change is a child item with the field in column 3, the old value in 4 and the new
            // one in 5. The operation is in column 2 of the parent, giving "Modificación | Nombre:
            // Tercero A → Tercero B".
            for (int c = 0; c < e->childCount(); ++c)
                changes << e->child(c)->text(3) + ": " + e->child(c)->text(4) + " → " +
                               e->child(c)->text(5);
            out << e->text(2) + " | " + changes.join("; ");
        }
        return out;
    }

    // Declared first and so destroyed last, after the host that works on it.
    orv::testsupport::DemoDatabase demo{GetParam()};
    orv::testsupport::MessageAnswerer answers;
    orv::testsupport::TestHost host;
    orv::exporting::test::DesktopRecorder desktop;
    QTemporaryDir dir;
    TFrmBeNives* form = nullptr;
};

// Grade 03 of level 2 goes from "Tercero" to "Tercero grado" by the group update, then to "Tercero
// A" and to "Tercero B". The chosen moment lies between the last two names, so the history must
// list three changes while the levels as of that moment still say "Tercero A".
TEST_P(HistoryWindows, AGradesHistoryAndTheLevelsBetweenTwoEdits)
{
    // A group update with its reason, as the group update dialog sends it.
    const QString sql = QStringLiteral(
        "UPDATE BE_NIVES SET NOM_GRAE = 'Tercero grado', ACT_USUA = :PST_COD_USUA, ACT_HORA = "
        ":PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA WHERE COD_EMPR = 1 AND COD_NIVE = 2 AND "
        "COD_GRAE = '03'");
    // Sent before the screen is queried, so the screen loads the name already updated. A result
    // other than 0 is a failure, whose text comes back in the third argument.
    const orv::transport::MethodResult group = form->DCOMCnction->call(
        "EjecutarSQL", {QVariantList{sql, QVariant(), QVariant(), QVariant(),
                                     QVariantList{"E", "BE_NIVES", sql}, "Corrección del nombre"},
                        QVariant(), QString()});
    ASSERT_EQ(group.result.toInt(), 0) << group.args.value(2).toString().toStdString();
    orv::testsupport::answerQueryAll(answers);
    QTest::mouseClick(host.find<orv::query::TQsDBQbe>("DBQbe1"), Qt::LeftButton);
    QApplication::processEvents();
    // Brings the record panel to the front: press() requires the grades' navigator to be visible,
    // and it is hidden behind the table.
    QTest::mouseClick(host.find<QToolButton>("SpeedButton1"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(levels()->locate("COD_NIVE", 2));
    QApplication::processEvents();

    renameGrade("03", "Tercero A");
    // The window chooses whole seconds: the next one after the first rename.
    QDateTime between = QDateTime::currentDateTime().addSecs(1);
    // Dropping the milliseconds still leaves a moment after the rename, because a whole second was
    // added first: 10:00:05.300 becomes 10:00:06.300 and then 10:00:06.000.
    between.setTime(QTime(between.time().hour(), between.time().minute(), between.time().second()));
    // The second rename must be later than the chosen moment, so the loop waits until 20 ms past
    // it, 10:00:06.020 in that example. Without the wait both renames could come before it, and
    // the levels would show "Tercero B".
    while (QDateTime::currentDateTime() <= between.addMSecs(20))
        QThread::msleep(10);
    renameGrade("03", "Tercero B");

    // Ctrl+H in the grades grid: the current grade's history.
    QStringList shown;
    QString reason;
    answers.answerDialog(
        "FrmHistoriaRegistro",
        [&](QDialog& d) {
            auto& h = static_cast<TFrmHistoriaRegistro&>(d);
            shown = entries(*h.TrvHistoria);
            // The reason belongs to the oldest entry, the third. With any other number of entries
            // it stays empty, and the comparison of `shown` below tells what came instead.
            if (h.TrvHistoria->topLevelItemCount() == 3)
                reason = h.TrvHistoria->topLevelItem(2)->text(6);
            EXPECT_EQ(h.LblRegistro->text(), "Grado 03 - Tercero B del nivel 2. Primaria");
            h.show();
            screenshot(h, "historia-registro");
            return int(QDialog::Accepted);
        },
        1);
    auto* grid = host.find<orv::controls::TOrvaneDBgrid>("OrvaneDBgrid1");
    // The focus decides what Ctrl+H shows: the grade when it is in this grid, the level when it is
    // elsewhere.
    grid->setFocus();
    QApplication::processEvents();
    QTest::keyClick(grid, Qt::Key_H, Qt::ControlModifier);
    QApplication::processEvents();
    // The newest change comes first, and each old value is the new value of the entry below it.
    EXPECT_EQ(shown, (QStringList{"Modificación | Nombre: Tercero A → Tercero B",
                                  "Modificación | Nombre: Tercero grado → Tercero A",
                                  "Actualización en grupo | Nombre: Tercero → Tercero grado"}));
    EXPECT_EQ(reason, "Corrección del nombre");

    // A grade being added has no history yet: the screen says so and keeps it.
    press(NavigateBtn::Insert);
    answers.answer("El registro aún no ha sido guardado.", orv::platform::IDOK, 1);
    form->PpMGrados->findChild<QAction*>("MnuIHistoriaGrado")->trigger();
    // Asking for the history must neither save nor drop the new row. The cancel that follows
    // brings back grade 03, which the next history opened is expected to name.
    EXPECT_EQ(grades()->state(), orv::data::DataSetState::Insert);
    press(NavigateBtn::Cancel);

    // The same from the grid's pop-up menu; the level's from the menu bar with the focus
    // elsewhere.
    QString level;
    // One rule serves two openings, first the grade's and then the level's; `level` is overwritten
    // each time and checked in between.
    answers.answerDialog(
        "FrmHistoriaRegistro",
        [&](QDialog& d) {
            level = static_cast<TFrmHistoriaRegistro&>(d).LblRegistro->text();
            return int(QDialog::Accepted);
        },
        2);
    form->PpMGrados->findChild<QAction*>("MnuIHistoriaGrado")->trigger();
    EXPECT_EQ(level, "Grado 03 - Tercero B del nivel 2. Primaria");
    // The company's list lies outside the grades grid, so the menu entry now takes the current
    // level as its record.
    host.find<QWidget>("cmbEmpresa")->setFocus();
    QApplication::processEvents();
    form->MnuIHistoriaRegistro->trigger();
    EXPECT_EQ(level, "Nivel 2. Primaria");

    // The levels as of the moment between the two renames, from the menu bar, exported.
    QMenu* menu = form->findChild<QMenu*>("MnuHistoria");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(form->MMnFrm->actions().contains(menu->menuAction()));
    EXPECT_EQ(menu->title(), "Hi&storial");
    EXPECT_TRUE(menu->actions().contains(form->MnuINivelesFecha));
    const QString text = dir.filePath("niveles-fecha.txt");
    const QString book = dir.filePath("niveles-fecha.xlsx");
    const QString xml = dir.filePath("niveles-fecha.xml");
    const QString desktopDb = dir.filePath("niveles-fecha.sqlite");
    int rows = 0;
    // The workbook is read back with openpyxl. Where that is missing, the Excel export and its
    // check are both left out, and no rule for them is registered that would remain unused.
    const bool xlsx = orv::exporting::test::haveOpenpyxl();
    int grados = 0;
    // The handler does all the work of the window while it is open: it consults the moment, checks
    // the rows and starts the exports. The dialogs that the exports open are answered by rules
    // added just before each click.
    answers.answerDialog(
        "FrmNivelesFecha",
        [&](QDialog& d) {
            auto& f = static_cast<TFrmNivelesFecha&>(d);
            f.DtpMomento->setDateTime(between);
            QTest::mouseClick(f.BtnConsultar, Qt::LeftButton);
            EXPECT_TRUE(f.CdsNiveles->locate("COD_NIVE", 2));
            // Lets the grades follow the level just located before one of them is looked for.
            QApplication::processEvents();
            EXPECT_TRUE(f.CdsGrados->locate("COD_GRAE", "03"));
            EXPECT_EQ(f.CdsGrados->fieldByName("NOM_GRAE")->asString(), "Tercero A");
            // Counted while level 2 is current, because this set holds only the grades of the
            // current level.
            grados = f.CdsGrados->recordCount();
            EXPECT_TRUE(f.CdsNivelesFecha->readOnly());
            f.show();
            screenshot(f, "niveles-a-la-fecha");

            orv::exporting::test::answerSaveDialog(answers, text);
            QTest::mouseClick(f.BtnExportarTexto, Qt::LeftButton);
            orv::exporting::test::answerSaveDialog(answers, xml);
            QTest::mouseClick(f.BtnExportarXml, Qt::LeftButton);
            // The same count serves twice: in the message that the database export must show, and
            // against the rows found in the exported file.
            rows = f.CdsNivelesFecha->recordCount();
            answers.answerDialog(
                "FrmExcelex",
                [&](QDialog& c) {
                    auto& chooser = static_cast<orv::exporting::TFrmExcelex&>(c);
                    QTest::mouseClick(chooser.SpdBttnAsociaTodo, Qt::LeftButton);
                    QTest::mouseClick(chooser.BitBtnAceptar, Qt::LeftButton);
                    return c.result();
                },
                1);
            // This export asks for the columns and for the file name and then reports its result,
            // all within one click, so the three answers must be ready before it.
            orv::exporting::test::answerSaveDialog(answers, desktopDb);
            answers.answer(QStringLiteral("Se exportaron %1 registros a la base de datos %2")
                               .arg(rows)
                               .arg(desktopDb),
                           orv::platform::IDOK, 1);
            QTest::mouseClick(f.BtnExportarAccess, Qt::LeftButton);
            if (xlsx) {
                // The earlier rule for this dialog was good for one use, so the Excel export needs
                // its own.
                answers.answerDialog(
                    "FrmExcelex",
                    [&](QDialog& c) {
                        auto& chooser = static_cast<orv::exporting::TFrmExcelex&>(c);
                        QTest::mouseClick(chooser.SpdBttnAsociaTodo, Qt::LeftButton);
                        QTest::mouseClick(chooser.BitBtnAceptar, Qt::LeftButton);
                        return c.result();
                    },
                    1);
                orv::exporting::test::answerSaveDialog(answers, book);
                answers.answer("Se ha generado el archivo Excel correctamente.\nValide por favor.",
                               orv::platform::IDOK, 1);
                QTest::mouseClick(f.BtnExportarExcel, Qt::LeftButton);
            }
            return int(QDialog::Accepted);
        },
        1);
    // Returns only after the window is closed, so the variables are filled and the files written
    // by the checks below.
    form->MnuINivelesFecha->trigger();
    QApplication::processEvents();
    EXPECT_EQ(grados, 5);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();

    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << text.toStdString();
    const QString written = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(written.contains("Tercero A"));
    // The live table already says "Tercero B", so finding that name would mean the export took the
    // current rows and not those of the chosen moment.
    EXPECT_FALSE(written.contains("Tercero B"));
    EXPECT_TRUE(written.contains("2. Primaria"));
    QFile packetFile(xml);
    ASSERT_TRUE(packetFile.open(QIODevice::ReadOnly)) << xml.toStdString();
    const QString packet = QString::fromUtf8(packetFile.readAll());
    EXPECT_TRUE(packet.contains("Tercero A"));
    EXPECT_FALSE(packet.contains("Tercero B"));
    // sqliteValue gives an empty text on any error, so a missing file, table or row fails this
    // comparison too.
    EXPECT_EQ(sqliteValue(desktopDb, "SELECT NOM_GRAE FROM CdsNivelesFecha WHERE COD_NIVE = 2 "
                                     "AND COD_GRAE = '03'"),
              "Tercero A");
    EXPECT_EQ(sqliteValue(desktopDb, "SELECT COUNT(*) FROM CdsNivelesFecha"),
              QString::number(rows));
    if (xlsx) {
        // The cells are gathered as text whatever their type or place: what matters is which names
        // the workbook holds, not where.
        const QJsonObject wb = orv::exporting::test::readWorkbook(book);
        QStringList values;
        const QJsonObject cells = wb.value("cells").toObject();
        for (auto it = cells.begin(); it != cells.end(); ++it)
            values << it.value().toObject().value("v").toVariant().toString();
        EXPECT_TRUE(values.contains("Tercero A"));
        EXPECT_FALSE(values.contains("Tercero B"));
        // Only the workbook is handed to the desktop to be opened; the text, XML and database
        // exports must leave no entry in this list.
        EXPECT_EQ(desktop.opened, QStringList{book});
    }
    // Nothing of it changed the screen's rows.
    EXPECT_EQ(demo.scalar("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 "
                          "AND COD_GRAE = '03'"),
              "Tercero B");
}

// Both windows open without the mouse: the menu's Alt letters and the keys of its entries.
TEST_P(HistoryWindows, TheWindowsOpenFromTheKeyboard)
{
    orv::testsupport::answerQueryAll(answers);
    QTest::mouseClick(host.find<orv::query::TQsDBQbe>("DBQbe1"), Qt::LeftButton);
    QApplication::processEvents();
    QStringList opened;
    // These rules have no use count because each window opens twice. `name` is captured by value,
    // since the handlers run after the loop variable is gone.
    for (const char* name : {"FrmNivelesFecha", "FrmHistoriaRegistro"})
        answers.answerDialog(name, [&opened, name](QDialog& d) {
            opened << QString::fromLatin1(name);
            d.reject();
            return d.result();
        });
    // With no widget given, QTest sends the key to the open menu if there is one, else to the
    // focused control, as a keyboard would. That is how the letter after Alt+S reaches the menu.
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(static_cast<QWidget*>(nullptr), k, mods);
        QApplication::processEvents();
    };
    ASSERT_NE(QApplication::activeWindow(), nullptr);
    key(Qt::Key_S, Qt::AltModifier);
    // If the menu did not open, the following letter would go to the focused control instead, so
    // the test stops here.
    ASSERT_TRUE(form->MnuHistoria->isVisible()) << "Alt+S opens the history menu";
    key(Qt::Key_F);
    // The same window by its shortcut. The menu closed when its entry was chosen, so these keys
    // reach the screen again.
    key(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    key(Qt::Key_S, Qt::AltModifier);
    key(Qt::Key_R);
    key(Qt::Key_H, Qt::ControlModifier);
    // The exact list shows that each of the four ways opened one window, the right one, in the
    // order of the keys.
    EXPECT_EQ(opened, (QStringList{"FrmNivelesFecha", "FrmNivelesFecha", "FrmHistoriaRegistro",
                                   "FrmHistoriaRegistro"}));
}

// The names Sqlite and Postgres end up in the test names, so one backend can be chosen with a
// GoogleTest filter.
INSTANTIATE_TEST_SUITE_P(Backends, HistoryWindows,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         [](const auto& info) {
                             return info.param == DemoBackend::Sqlite ? std::string("Sqlite")
                                                                      : std::string("Postgres");
                         });

} // namespace
