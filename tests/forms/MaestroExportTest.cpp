// The master form's exports driven from its buttons and menu entries against the demo
// database: the refusals on an empty view, the chooser and the SQLite file, the text and XML
// files, the screen's own export statement, the rights, and the e-mail hand-over.

#include "MaestroFixture.h"

#include "export/ExportFixture.h"

#include "controls/TQsListCodigo.h"
#include "export/TFrmExcelex.h"
#include "platform/LibraryLoader.h"
#include "platform/MessageService.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace orv;
using namespace orv::forms;
using namespace orv::forms::testing;

namespace {

// Reads an exported file with the sqlite3 command-line program, so the result does not depend on
// the code that wrote it. The program must be on the PATH. If it cannot start or reports an error,
// the text comes back without the expected rows, and the comparison in the caller fails. Waits at
// most 30 seconds.
QString sqlite(const QString& file, const QString& sql)
{
    QProcess p;
    p.start("sqlite3", {file, sql});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Finds an entry of the export menu by object name. The callers emit aboutToShow() first, as
// opening the menu would. An unknown name fails the test and returns null.
QAction* accion(TfrmFormaMaestro& f, const char* name)
{
    auto* a = f.MnuExportar->findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(a, nullptr) << name;
    return a;
}

// Moves all the columns to the chosen side and then accepts. The order matters, since accepting
// ends the dialog; the caller then returns d.result() as the dialog's outcome.
void chooseAll(exporting::TFrmExcelex& c)
{
    QTest::mouseClick(c.SpdBttnAsociaTodo, Qt::LeftButton);
    QTest::mouseClick(c.BitBtnAceptar, Qt::LeftButton);
}

class MaestroExport : public MaestroTest
{
protected:
    // Each test has its own folder, deleted with its contents when the test ends, so file names
    // can repeat between tests.
    QTemporaryDir dir;
};

// iniciar() runs no query for a company, so the view is still empty when the exports are tried.
TEST_F(MaestroExport, AnEmptyViewRefusesTheChooserExports)
{
    PantallaPrueba& f = iniciar();
    ASSERT_TRUE(f.niveles->isEmpty());
    // Good for three boxes, one for each way in: the Excel button, the Access button and the Excel
    // menu entry. The check for unused rules at the end fails if one of them stays silent.
    answers.answerMatching(QRegularExpression("^No ha seleccionado registros para Exportar\\."),
                           platform::IDOK, 3);
    QTest::mouseClick(f.SpExportaExcel, Qt::LeftButton);
    QTest::mouseClick(f.spAccessExport, Qt::LeftButton);
    // The menu is not opened on screen, so the signal that precedes its display is sent by hand.
    emit f.MnuExportar->aboutToShow();
    f.MnuIExportarExcel->trigger();
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
}

// Runs the whole export with three replies queued in advance: the column chooser, the save dialog
// and the closing message. The file is then read back with sqlite().
TEST_F(MaestroExport, TheAccessButtonWritesTheChosenColumnsWithoutTheAuditOnes)
{
    PantallaPrueba& f = conNiveles();
    const QString file = dir.filePath("niveles.sqlite");
    answers.answerDialog("FrmExcelex", [](QDialog& d) {
        auto& c = static_cast<exporting::TFrmExcelex&>(d);
        EXPECT_FALSE(c.LstCdgDatos->Codigos().contains("ACT_USUA")) << "user type C";
        chooseAll(c);
        return d.result();
    });
    exporting::test::answerSaveDialog(answers, file);
    // Leaves the cursor away from the first record, so that the check on recNo() at the end shows
    // that the export moved it.
    f.niveles->last();
    // The message must match to the letter, with the number of rows and the full path of the file,
    // and it must appear once.
    const QString fin = QStringLiteral("Se exportaron %1 registros a la base de datos %2")
                            .arg(f.niveles->recordCount())
                            .arg(file);
    answers.answer(fin, platform::IDOK, 1);
    QTest::mouseClick(f.spAccessExport, Qt::LeftButton);
    EXPECT_EQ(answers.count(fin), 1);

    // The table in the file takes the object name of the view's dataset, QryBeNives.
    EXPECT_EQ(sqlite(file, "SELECT COUNT(*) FROM QryBeNives").toInt(), f.niveles->recordCount());
    const QString columnas =
        sqlite(file, "SELECT group_concat(name) FROM pragma_table_info('QryBeNives')");
    // Of the eight fields the screen defines, the three ACT_ ones are left out; the other five
    // keep the order in which they were added.
    EXPECT_EQ(columnas, QStringLiteral("COD_EMPR,CAS_CONT,COD_NIVE,COD_GRAE,NOM_GRAE"));
    EXPECT_EQ(sqlite(file, "SELECT DISTINCT COD_EMPR FROM QryBeNives"), QStringLiteral("2"));
    EXPECT_EQ(f.niveles->recNo(), 1) << "the export leaves the view on its first record";
}

TEST_F(MaestroExport, TextAndXmlMenuEntriesWriteTheViewAndCancelWritesNothing)
{
    PantallaPrueba& f = conNiveles();
    emit f.MnuExportar->aboutToShow();
    QAction* texto = accion(f, "MnuITexto");
    QAction* xml = accion(f, "MnuIXml");
    ASSERT_TRUE(texto->isEnabled() && xml->isEnabled());

    // First the save dialog is cancelled, and the folder must still be empty.
    exporting::test::answerSaveDialog(answers, QString());
    texto->trigger();
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    // The name is given without an extension; the export adds ".txt".
    exporting::test::answerSaveDialog(answers, dir.filePath("niveles"));
    texto->trigger();
    const QString txt = dir.filePath("niveles.txt");
    QFile in(txt);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = in.readAll().split('\n');
    // Each row ends in a line break, so split() gives one empty piece more at the end: 3 rows make
    // 4 pieces. There is no heading line, as the first line already starts with the company code,
    // 2.
    ASSERT_EQ(lines.size(), f.niveles->recordCount() + 1);
    // COD_EMPR, CAS_CONT, COD_NIVE, COD_GRAE, NOM_GRAE: no audit columns for a user of type C.
    EXPECT_EQ(lines.first().split('\t').size(), 5) << lines.first().toStdString();
    EXPECT_TRUE(lines.first().startsWith("2\t"));

    exporting::test::answerSaveDialog(answers, dir.filePath("niveles.xml"));
    xml->trigger();
    // Loads the file into a dataset that shares nothing with the form, so the rows counted come
    // from the file alone. Unlike the text file, this one keeps the audit columns.
    data::ClientDataSet back;
    back.loadFromFile(dir.filePath("niveles.xml"));
    EXPECT_EQ(back.recordCount(), f.niveles->recordCount());
    EXPECT_TRUE(back.findField("ACT_USUA")) << "the packet is the dataset's, whole";
    EXPECT_TRUE(answers.unusedRules().isEmpty());
}

// The save dialog of each export opens in the folder the user saved the last file of its kind
// in (kept in the user's settings, so also in the next session), not in the process's working
// folder.
TEST_F(MaestroExport, EachSaveDialogOpensWhereTheLastFileOfItsKindWent)
{
    PantallaPrueba& f = conNiveles();
    emit f.MnuExportar->aboutToShow();
    QTemporaryDir otra;
    // Text files go to this folder and XML files to the fixture's, so a folder remembered for the
    // wrong kind would show.
    const QString textos = otra.filePath("textos");
    QDir().mkpath(textos);
    // Collects the folder each dialog opened in, in the order of the exports: text, text, XML,
    // XML, text.
    QStringList abiertas;
    // Queues the reply for one save dialog. The callback runs after this function has returned, so
    // it keeps its own copy of the path, while the list is held by reference. The limit of one use
    // makes the next dialog take the next reply.
    auto guardarEn = [&](const QString& ruta) {
        answers.answerDialog(
            QStringLiteral("SaveDialog"),
            [&abiertas, ruta](QDialog& d) {
                auto& fd = static_cast<QFileDialog&>(d);
                // Must be read before selectFile(), which moves the dialog to the folder of the
                // path it is given.
                abiertas << QDir(fd.directory()).absolutePath();
                fd.selectFile(ruta);
                d.accept();
                return d.result();
            },
            1);
    };
    guardarEn(QDir(textos).filePath("uno.txt"));
    accion(f, "MnuITexto")->trigger();
    guardarEn(QDir(textos).filePath("dos.txt"));
    accion(f, "MnuITexto")->trigger();
    guardarEn(dir.filePath("uno.xml"));
    accion(f, "MnuIXml")->trigger();
    guardarEn(dir.filePath("dos.xml"));
    accion(f, "MnuIXml")->trigger();
    guardarEn(QDir(textos).filePath("tres.txt"));
    accion(f, "MnuITexto")->trigger();
    ASSERT_EQ(abiertas.size(), 5);
    EXPECT_NE(abiertas[0], QDir::currentPath()) << "the first opens in the user's documents";
    // Entries 1 and 3 are the second text and the second XML file, which must open where the first
    // of their kind went. Entry 4 is a text file again, after two XML files in another folder.
    EXPECT_EQ(abiertas[1], QDir(textos).absolutePath());
    EXPECT_EQ(abiertas[3], QDir(dir.path()).absolutePath());
    EXPECT_EQ(abiertas[4], QDir(textos).absolutePath()) << "XML did not move the text files";
    EXPECT_TRUE(QFile::exists(QDir(textos).filePath("tres.txt")));
}

TEST_F(MaestroExport, WithoutTheExportRightTheMenuEntriesDoNothing)
{
    // Creates the user on the server; the session must name it before the form starts, because the
    // buttons follow the rights of the user who signs in.
    ASSERT_EQ(
        appserver::commandUser(s_db->path(), "SINEXPO", "C", 1, "1,2", "SSSSNSSSS", "clave-demo"),
        0);
    session::session().gStCodUsua = "SINEXPO";
    // The view is filled on purpose: with rows to export, the disabled buttons can be put down to
    // the missing right and not to an empty view.
    PantallaPrueba& f = conNiveles();
    EXPECT_FALSE(f.SpExportaExcel->isEnabled());
    EXPECT_FALSE(f.spAccessExport->isEnabled());
    emit f.MnuExportar->aboutToShow();
    for (const char* name : {"MnuIExportarExcel", "MnuIExportarAccess", "MnuITexto", "MnuIXml"}) {
        QAction* a = accion(f, name);
        EXPECT_FALSE(a->isEnabled()) << name;
        a->trigger(); // a disabled entry does nothing; a dialog here would be unexpected
    }
}

// gStSqlExcel replaces the view's statement for the export. The form adds the view's filter to it,
// runs it in CdsTmpExpExcel and compares its columns with the view's before opening the chooser.
TEST_F(MaestroExport, TheScreensOwnStatementRunsWithTheViewsFilter)
{
    PantallaPrueba& f = conNiveles();
    // Has no WHERE of its own, so a row count equal to the view's shows that the filter was added.
    f.gStSqlExcel = "SELECT COD_EMPR, COD_NIVE, NOM_GRAE FROM BE_NIVES";
    QString nombre;
    QStringList codigos;
    int filas = 0;
    // The export dataset is open just while the chooser is, so its name and row count are taken
    // inside the callback. The dialog is then closed without exporting.
    answers.answerDialog("FrmExcelex", [&](QDialog& d) {
        auto& c = static_cast<exporting::TFrmExcelex&>(d);
        codigos = c.LstCdgDatos->Codigos();
        nombre = f.CdsTmpExpExcel->objectName();
        filas = f.CdsTmpExpExcel->recordCount();
        QTest::mouseClick(c.BitBtnCerrar, Qt::LeftButton);
        return d.result();
    });
    QTest::mouseClick(f.SpExportaExcel, Qt::LeftButton);
    EXPECT_EQ(codigos, (QStringList{"COD_EMPR", "COD_NIVE", "NOM_GRAE"}));
    // The dataset is named after the program, QBeNives, and not after the view's dataset,
    // QryBeNives.
    EXPECT_EQ(nombre, QStringLiteral("QBeNives"));
    EXPECT_EQ(filas, f.niveles->recordCount()) << "the view's own company and level filter";
    EXPECT_FALSE(f.CdsTmpExpExcel->active());

    // A column the view does not have: the structures differ.
    f.gStSqlExcel = "SELECT COD_EMPR, COD_NIVE AS OTRO FROM BE_NIVES";
    answers.answerMatching(QRegularExpression("^Error al Exportar a Excel: La estructura de "
                                              "Dataset de exportación no es igual al Dataset "
                                              "principal\\. Valide por favor\\."),
                           platform::IDOK, 1);
    QTest::mouseClick(f.SpExportaExcel, Qt::LeftButton);
    // The refusal must also close the dataset, as the cancelled chooser did above.
    EXPECT_FALSE(f.CdsTmpExpExcel->active());
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
}

// Has two outcomes, depending on whether the mail library can be loaded: a message naming the
// missing library, or its compose dialog filled in from the view.
TEST_F(MaestroExport, TheMailButtonHandsTheViewToTheMailModule)
{
    PantallaPrueba& f = conNiveles();
    if (!platform::LibraryLoader::load(QStringLiteral("QOpCorreo.dll"))) {
        // A workstation without the e-mail module.
        answers.answerMatching(
            QRegularExpression(
                "^No se ha sido posible cargar la librería de Correos: QOpCorreo\\.dll\\."),
            platform::IDOK, 1);
        QTest::mouseClick(f.SpdBttnCorreo, Qt::LeftButton);
        EXPECT_TRUE(answers.unusedRules().isEmpty());
        return;
    }
    // The suite's module, built beside the test: it runs the view's statement through the
    // form's connection and offers the program's rows in its compose dialog.
    QString asunto, mensaje;
    // Copies the subject and the text while the dialog exists, then rejects it so that nothing is
    // sent.
    answers.answerDialog(
        QStringLiteral("FrmCorreo"),
        [&](QDialog& d) {
            asunto = d.findChild<QLineEdit*>(QStringLiteral("EdtAsunto"))->text();
            mensaje = d.findChild<QPlainTextEdit*>(QStringLiteral("MemMensaje"))->toPlainText();
            d.reject();
            return d.result();
        },
        1);
    QTest::mouseClick(f.SpdBttnCorreo, Qt::LeftButton);
    EXPECT_TRUE(answers.unusedRules().isEmpty());
    // The subject is "Datos de " followed by the window title that the test screen sets.
    EXPECT_EQ(asunto, QStringLiteral("Datos de Niveles de prueba")) << "the screen's title";
    // The space before the number matters: with 5 rows, " 5 registros" is not found in "15
    // registros".
    EXPECT_TRUE(mensaje.contains(QStringLiteral(" %1 registros").arg(f.niveles->recordCount())))
        << mensaje.toStdString();
}

} // namespace

// Repeats the hand-over with a statement that cannot run without its parameter values, and
// compares the row count in the message with the filtered view's.
TEST_F(MaestroExport, AViewNarrowedByAuditDatesReachesTheMailModuleWithItsParameters)
{
    PantallaPrueba& f = conNiveles();
    // The missing library has its own check in the previous test, so here the test is skipped.
    if (!platform::LibraryLoader::load(QStringLiteral("QOpCorreo.dll")))
        GTEST_SKIP() << "QOpCorreo.dll no está junto a la prueba";
    // Today's audit dates: the view's statement now holds the company and the two dates as
    // parameters, and the mail module must run it with their values.
    QTest::mouseClick(f.SpFiltroFecha, Qt::LeftButton);
    QTest::mouseClick(f.SpFecFiltr, Qt::LeftButton);
    // Makes sure the statement really holds a parameter; with the company written into the text,
    // the hand-over of values would not be tried.
    ASSERT_TRUE(f.niveles->commandText().contains(QStringLiteral(":P_COD_EMPR")))
        << f.niveles->commandText().toStdString();
    // The filter must leave some rows, or the count in the message would prove little.
    ASSERT_FALSE(f.niveles->isEmpty());

    QString mensaje;
    answers.answerDialog(
        QStringLiteral("FrmCorreo"),
        [&](QDialog& d) {
            mensaje = d.findChild<QPlainTextEdit*>(QStringLiteral("MemMensaje"))->toPlainText();
            d.reject();
            return d.result();
        },
        1);
    QTest::mouseClick(f.SpdBttnCorreo, Qt::LeftButton);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_TRUE(mensaje.contains(QStringLiteral(" %1 registros").arg(f.niveles->recordCount())))
        << mensaje.toStdString();
}
