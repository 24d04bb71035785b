// The graphs library loaded by its Windows name, as the master form loads it, and driven over
// the levels screen's own connection: a graph designed, saved in GN_DGRAF, opened over the
// rows and exported, edited and deleted, on SQLite and PostgreSQL.

#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "platform/Exceptions.h"
#include "platform/LibraryLoader.h"
#include "platform/MessageService.h"
#include "suite/QOprGrafica.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"
#include "support/ui/Mnemonics.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using orv::testsupport::DemoBackend;
using orv::testsupport::DemoDatabase;
using orv::testsupport::MessageAnswerer;
using orv::testsupport::TestHost;
namespace mb = orv::platform;

// Holds the open levels screen, a dataset over its connection and the four entry points of the
// library. Dialogs are modal, so a test queues its answers first and then calls the entry point
// that shows them.
class GraphLibrary : public ::testing::TestWithParam<DemoBackend>
{
protected:
    void SetUp() override
    {
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo.isValid());
        // Connected before the screen opens, so that messages shown during opening are covered
        // too.
        orv::testsupport::reportFailuresToGTest(answers);
        QWidget* screen = host.open(demo.loadTexts(QStringLiteral("ADMIN")));
        ASSERT_NE(screen, nullptr);
        // Borrowed from the screen, which owns it: the pointer is good only until the host closes.
        cn = host.find<orv::data::PDCOMConnection>(QStringLiteral("DCOMCnction"));
        ASSERT_NE(cn, nullptr);
        // The screen's levels and grades of company 1, as the master dataset shows them.
        master = std::make_unique<orv::data::PClientDataSet>();
        master->setObjectName(QStringLiteral("QryBeNives"));
        master->setRemoteServer(cn);
        master->setProviderName(QStringLiteral("DtsPBeNives"));
        master->setCommandText(QStringLiteral("SELECT * FROM BE_NIVES WHERE COD_EMPR = 1"));
        master->open();
        // Without rows the graphs below would have nothing to draw.
        ASSERT_GT(master->recordCount(), 0);

        lib = mb::LibraryLoader::load(QStringLiteral("QOprGrafica.dll"));
        ASSERT_TRUE(lib.isLoaded()) << lib.errorString().toStdString();
        // The entry points are looked up by their exported names, and the cast to the function
        // type is not checked against the library. Each type must match the real signature.
        generate = lib.resolveAs<FGenerarGraficaFn>("FGenerarGrafica");
        edit = lib.resolveAs<FEditarGraficaDinamicaFn>("FEditarGraficaDinamica");
        remove = lib.resolveAs<FEliminarGraficaDinamicaFn>("FEliminarGraficaDinamica");
        open = lib.resolveAs<FAbrirGraficaDinamicaFn>("FAbrirGraficaDinamica");
        // Checked once here, so the tests can call the four pointers directly.
        ASSERT_TRUE(generate && edit && remove && open);
    }
    void TearDown() override
    {
        // The dataset works over the screen's connection, so it goes before the host closes the
        // screen. After a skipped SetUp it is still null and the reset does nothing.
        master.reset();
        host.close();
        // Comes last, so that a message raised while closing also fails the test.
        EXPECT_TRUE(answers.unexpected().isEmpty())
            << answers.unexpected().join('\n').toStdString();
    }

    // The library's functions take the native handle of the main window, not a QWidget pointer.
    WId app() const { return host.window()->winId(); }
    // Counts only the graphs of this program. The scalar comes back as text, hence the comparisons
    // with "2" and "0".
    QString graphs()
    {
        return demo.scalar(
            QStringLiteral("SELECT COUNT(*) FROM GN_DGRAF WHERE FOR_DGRA = 'QBeNives'"));
    }
    void screenshot(QWidget& w, const QString& name)
    {
        // Pictures are taken only when a directory is named, so ordinary runs write none.
        const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        // Grows the window to its preferred size where needed but never shrinks it.
        w.resize(w.sizeHint().expandedTo(w.size()));
        w.grab().save(QDir(dir).filePath(name + ".png"));
    }
    // Fills the designer and presses "Guardar".
    void design(const QString& name, const QString& category, int kind, int aggregate = 0,
                const QString& value = {})
    {
        // This only queues the answer; the function runs later, when generate() opens the
        // designer. By then design() has returned, so its arguments are captured by copy, as
        // references would dangle.
        answers.answerDialog(
            QStringLiteral("FrmGrafica"),
            [=, this](QDialog& d) {
                // Every Alt letter of the designer leads to one control.
                const QStringList dobles = orv::testsupport::duplicateMnemonics(d);
                EXPECT_TRUE(dobles.isEmpty()) << dobles.join('\n').toStdString();
                d.findChild<QLineEdit*>(QStringLiteral("EdtNombre"))->setText(name);
                auto* cat = d.findChild<QComboBox*>(QStringLiteral("CmbCategoria"));
                // The field name is the item's data, not its caption. A name that is not in the
                // list gives -1 and leaves the box without a selection.
                cat->setCurrentIndex(cat->findData(category));
                d.findChild<QComboBox*>(QStringLiteral("CmbTipo"))->setCurrentIndex(kind);
                d.findChild<QComboBox*>(QStringLiteral("CmbCalculo"))->setCurrentIndex(aggregate);
                if (!value.isEmpty()) {
                    auto* val = d.findChild<QComboBox*>(QStringLiteral("CmbValor"));
                    val->setCurrentIndex(val->findData(value));
                }
                screenshot(d, QStringLiteral("grafica-disenio-%1").arg(kind));
                d.findChild<QPushButton*>(QStringLiteral("BtnGuardar"))->click();
                return d.result();
            },
            1);
    }

    // Declared first and so destroyed last: the database outlives the host and everything that may
    // still use it.
    DemoDatabase demo{GetParam()};
    MessageAnswerer answers;
    TestHost host;
    orv::data::PDCOMConnection* cn = nullptr;
    std::unique_ptr<orv::data::PClientDataSet> master;
    mb::Library lib;
    FGenerarGraficaFn generate = nullptr;
    FEditarGraficaDinamicaFn edit = nullptr;
    FEliminarGraficaDinamicaFn remove = nullptr;
    FAbrirGraficaDinamicaFn open = nullptr;
};

TEST_P(GraphLibrary, SavesOpensExportsEditsAndDeletesGraphsOfTheScreen)
{
    design(QStringLiteral("Grados por nivel"), QStringLiteral("COD_NIVE"), 0);
    generate(app(), cn, master.get(), QStringLiteral("QBeNives"), QStringLiteral("ADMIN"));
    // Chart type index 2 and calculation index 1, this time with a value field; the first graph
    // used index 0 for both and needed none.
    design(QStringLiteral("Torta de niveles"), QStringLiteral("COD_NIVE"), 2, 1,
           QStringLiteral("CAS_CONT"));
    generate(app(), cn, master.get(), QStringLiteral("QBeNives"), QStringLiteral("ADMIN"));
    ASSERT_EQ(graphs(), "2");
    // The columns are joined into one text because scalar() returns a single value. Numbers follow
    // the order of saving: the first graph is 1, the second 2.
    EXPECT_EQ(demo.scalar("SELECT NOM_DGRA || '|' || ACT_USUA || '|' || ACT_ESTA FROM GN_DGRAF "
                          "WHERE FOR_DGRA = 'QBeNives' AND RMT_DGRA = 1"),
              "Grados por nivel|ADMIN|A");
    EXPECT_EQ(demo.scalar("SELECT NOM_DGRA FROM GN_DGRAF WHERE RMT_DGRA = 2"), "Torta de niveles");

    // Opened over the rows, drawn and saved as PNG and PDF.
    QTemporaryDir out;
    const QString png = out.filePath("grafica.png");
    const QString pdf = out.filePath("grafica.pdf");
    // Capturing by reference works here because open() is called further down in this same scope,
    // while the paths and the answerer are alive.
    answers.answerDialog(
        QStringLiteral("FrmVerGrafica"),
        [&](QDialog& d) {
            d.resize(860, 560);
            screenshot(d, QStringLiteral("grafica-ver"));
            for (const auto& [button, path] :
                 {std::pair{"BtnExportarPng", png}, std::pair{"BtnExportarPdf", pdf}}) {
                // The file dialog opens inside the click below, so its answer has to be queued
                // before it, while the viewer is still running.
                answers.answerDialog(
                    QStringLiteral("DlgExportarGrafica"),
                    [path](QDialog& f) {
                        auto& files = static_cast<QFileDialog&>(f);
                        files.selectFile(path);
                        f.accept();
                        return f.result();
                    },
                    1);
                d.findChild<QPushButton*>(QString::fromLatin1(button))->click();
            }
            d.accept();
            return d.result();
        },
        1);
    // The 1 is the number under which the first graph was saved, and the master dataset supplies
    // the rows to draw.
    open(app(), cn, 1, QStringLiteral("QBeNives"), master.get());
    // The image is null when the file is missing as well as when it cannot be decoded.
    QImage picture(png);
    EXPECT_FALSE(picture.isNull()) << "the PNG was not written";
    QFile document(pdf);
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    EXPECT_TRUE(document.read(5) == "%PDF-");

    // Edited: the second one gets a new name and is stamped as modified.
    answers.answerDialog(
        QStringLiteral("FrmListaGraficas"),
        [](QDialog& d) {
            // List rows start at 0, so row 1 is the second graph, saved under number 2.
            d.findChild<QListWidget*>(QStringLiteral("LstGraficas"))->setCurrentRow(1);
            d.accept();
            return d.result();
        },
        1);
    answers.answerDialog(
        QStringLiteral("FrmGrafica"),
        [](QDialog& d) {
            auto* name = d.findChild<QLineEdit*>(QStringLiteral("EdtNombre"));
            // Shows that the designer was filled from the saved definition before the name is
            // changed.
            EXPECT_EQ(name->text(), "Torta de niveles");
            name->setText(QStringLiteral("Niveles en torta"));
            d.findChild<QPushButton*>(QStringLiteral("BtnGuardar"))->click();
            return d.result();
        },
        1);
    edit(app(), cn, QStringLiteral("QBeNives"));
    // The row is still found under number 2, so editing updates the graph in place; its state goes
    // from A to M.
    EXPECT_EQ(demo.scalar("SELECT NOM_DGRA || '|' || ACT_ESTA FROM GN_DGRAF WHERE RMT_DGRA = 2"),
              "Niveles en torta|M");

    // Deleted, both at once, after the question.
    answers.answerDialog(
        QStringLiteral("FrmListaGraficas"),
        [](QDialog& d) {
            auto* list = d.findChild<QListWidget*>(QStringLiteral("LstGraficas"));
            // Deletion goes by the check marks, not by the current row, which is how one call can
            // remove several graphs.
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setCheckState(Qt::Checked);
            d.accept();
            return d.result();
        },
        1);
    // The question is matched with its count, so it also proves that both checked graphs reached
    // the deletion.
    answers.answer(QStringLiteral("¿Desea eliminar las 2 gráficas seleccionadas?"), mb::IDYES, 1);
    remove(app(), cn, QStringLiteral("QBeNives"));
    EXPECT_EQ(graphs(), "0");
}

// Saving without a name shows a message and leaves the designer open, so the test has to cancel it
// itself.
TEST_P(GraphLibrary, ANamelessGraphIsRefusedAndNothingIsSaved)
{
    answers.answerDialog(
        QStringLiteral("FrmGrafica"),
        [&](QDialog& d) {
            d.findChild<QPushButton*>(QStringLiteral("BtnGuardar"))->click();
            // An accepted dialog would already have result 1 here.
            EXPECT_EQ(d.result(), 0) << "the designer stays open";
            d.reject();
            return d.result();
        },
        1);
    // Queued before generate(), because the message appears during the click inside the designer.
    answers.answer(QStringLiteral("Digite el nombre de la gráfica."), mb::IDOK, 1);
    generate(app(), cn, master.get(), QStringLiteral("QBeNives"), QStringLiteral("ADMIN"));
    EXPECT_EQ(graphs(), "0");

    // Nothing saved: editing and deleting say so and change nothing; a missing number is an
    // error for the caller's handler.
    answers.answer(QStringLiteral("No hay gráficas guardadas para este programa."), mb::IDOK, 2);
    edit(app(), cn, QStringLiteral("QBeNives"));
    remove(app(), cn, QStringLiteral("QBeNives"));
    // No graph has number 7, and the exception has to cross the library boundary as the type the
    // caller can catch.
    EXPECT_THROW(open(app(), cn, 7, QStringLiteral("QBeNives"), master.get()), orv::Exception);
}

INSTANTIATE_TEST_SUITE_P(Backends, GraphLibrary,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         [](const auto& info) {
                             // The returned text becomes the suffix of each test name, so a
                             // failure shows which backend it came from.
                             return info.param == DemoBackend::Sqlite ? std::string("Sqlite")
                                                                      : std::string("Postgres");
                         });

} // namespace
