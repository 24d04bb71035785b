// The preview window and printing, driven as the user does, over a report of local data.

#include "data/ClientDataSet.h"
#include "platform/Exceptions.h"
#include "reports/ReportOutput.h"
#include "reports/TfrxPreviewWindow.h"
#include "reports/engine/Report.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressDialog>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using orv::data::ClientDataSet;
using orv::data::FieldType;
using orv::reports::TfrxPreviewWindow;
using orv::reports::engine::PreparedReport;
using orv::reports::engine::Report;
using orv::reports::engine::ReportObject;

// Three pages of numbered rows under a page header.
PreparedReport tresPaginas()
{
    // The rows are made on the first call and kept for the later ones. The check of active()
    // guards this, as a second pass would otherwise add the field and the 100 rows again.
    static ClientDataSet data;
    if (!data.active()) {
        data.addField("N", FieldType::Integer);
        data.createDataSet();
        // 100 rows of height 11 need 1100 units, which the paper height below splits into the
        // three pages or more that the browsing test asks for.
        for (int i = 1; i <= 100; ++i)
            data.appendRecord({i});
    }
    Report report;
    ReportObject* page = report.design().add("TfrxReportPage", "Page1");
    page->setNumber("PaperHeight", 120);
    ReportObject* header = page->add("TfrxPageHeader", "PageHeader1");
    header->setNumber("Height", 20);
    ReportObject* title = header->add("TfrxMemoView", "Titulo");
    title->setNumber("Width", 300);
    title->setNumber("Height", 18);
    title->setText("Text", "Página [PAGE#] de [TOTALPAGES#]");
    ReportObject* band = page->add("TfrxMasterData", "MasterData1");
    band->setNumber("Top", 40);
    band->setNumber("Height", 11);
    // This name, the one given to registerDataset and the one inside [Ds."N"] must be the same,
    // and the dataset must be registered before prepare() runs.
    band->setText("DataSetName", "Ds");
    ReportObject* row = band->add("TfrxMemoView", "Fila");
    row->setNumber("Width", 300);
    row->setNumber("Height", 11);
    row->setText("Font.Height", "-9");
    row->setBoolean("ParentFont", false, true);
    row->setText("Text", "Fila número [Ds.\"N\"]");
    report.registerDataset("Ds", &data);
    return report.prepare();
}

class Preview : public ::testing::Test
{
protected:
    // Showing the window and running the pending events lets it lay out and draw itself before a
    // test clicks on it or reads its size.
    void SetUp() override
    {
        window = std::make_unique<TfrxPreviewWindow>(tresPaginas(),
                                                     orv::reports::engine::PdfOptions{}, nullptr);
        window->show();
        QApplication::processEvents();
    }
    // Does nothing unless ORV_SCREENSHOT_DIR is set and the folder exists or can be made, so
    // ordinary runs write no image.
    void screenshot(const QString& name)
    {
        const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir))
            window->grab().save(QDir(dir).filePath(name + ".png"));
    }
    std::unique_ptr<TfrxPreviewWindow> window;
};

TEST_F(Preview, PagesAreBrowsedWithTheButtonsTheSpinBoxAndTheKeys)
{
    // With only two pages, page 1 would also be the last one, and the steps to the next and to the
    // last page could not be told apart.
    ASSERT_GE(window->pages().pages.size(), 3u);
    const int last = int(window->pages().pages.size()) - 1;
    EXPECT_EQ(window->LblPagina->text(), QString("de %1").arg(last + 1));
    EXPECT_FALSE(window->BtnAnterior->isEnabled());
    QTest::mouseClick(window->BtnSiguiente, Qt::LeftButton);
    EXPECT_EQ(window->currentPage(), 1);
    // currentPage() counts from 0 and the spin box from 1, so index 1 shows as 2.
    EXPECT_EQ(window->SpnPagina->value(), 2);
    QTest::mouseClick(window->BtnUltima, Qt::LeftButton);
    EXPECT_EQ(window->currentPage(), last);
    EXPECT_FALSE(window->BtnSiguiente->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_PageUp);
    EXPECT_EQ(window->currentPage(), last - 1);
    window->SpnPagina->setValue(1);
    EXPECT_EQ(window->currentPage(), 0);
    QTest::keyClick(window.get(), Qt::Key_PageDown);
    EXPECT_EQ(window->currentPage(), 1);
    screenshot("preview-page2");
}

TEST_F(Preview, FitsTheScreenItOpensOn)
{
    const QRect pantalla = window->screen()->availableGeometry();
    EXPECT_LE(window->height(), pantalla.height()) << "the lower buttons and edge would be cut";
    EXPECT_LE(window->width(), pantalla.width());
}

// Wherever the window that opens it lies, the preview opens whole on its screen with room for
// its title bar above it, so that it can be grabbed and moved.
TEST(PreviewPlace, OpensWithItsTitleBarOnTheScreen)
{
    const QMargins titulo(0, 24, 0, 0); // at least a title bar's height above the window
    const QRect pantalla = QGuiApplication::primaryScreen()->availableGeometry();
    // The third owner sits in the bottom right corner, as 200 by 150 is its own size; a preview
    // placed at its position would run off the screen.
    for (const QPoint esquina :
         {pantalla.topLeft(), pantalla.center(), pantalla.bottomRight() - QPoint(200, 150)}) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(esquina.x()).arg(esquina.y()).toStdString());
        QWidget dueno;
        dueno.setGeometry(QRect(esquina, QSize(200, 150)));
        dueno.show();
        // Declared after its owner and so destroyed first, which takes it off the owner's list of
        // children before the owner would delete it.
        TfrxPreviewWindow vista(tresPaginas(), orv::reports::engine::PdfOptions{}, &dueno);
        vista.show();
        QApplication::processEvents();
        // Adding the margins raises the top edge by 24: with the screen starting at 0, a window at
        // y 10 grows to -14 and fails, and one at y 24 passes.
        EXPECT_TRUE(pantalla.contains(vista.geometry() + titulo))
            << vista.geometry().x() << "," << vista.geometry().y() << " " << vista.width() << "x"
            << vista.height();
    }
}

TEST_F(Preview, ZoomChangesTheDrawnPage)
{
    const int width = window->ImgPagina->pixmap().width();
    QTest::mouseClick(window->BtnAcercar, Qt::LeftButton);
    EXPECT_GT(window->ImgPagina->pixmap().width(), width);
    // Qt sends activated for a choice made by the user, not for setCurrentIndex, so the signal is
    // sent by hand after it.
    window->CmbZoom->setCurrentIndex(0);
    emit window->CmbZoom->activated(0); // 50 %
    EXPECT_DOUBLE_EQ(window->zoom(), 0.5);
    EXPECT_LT(window->ImgPagina->pixmap().width(), width);
}

TEST_F(Preview, FindGoesToTheNextPageWithTheTextAndSaysWhenThereIsNone)
{
    // Row 100 is the last one and no other row holds this text, so the search has to pass over the
    // pages before it.
    window->EdtBuscar->setText("Fila número 100");
    QTest::keyClick(window->EdtBuscar, Qt::Key_Return);
    EXPECT_EQ(window->currentPage(), int(window->pages().pages.size()) - 1);
    window->EdtBuscar->setText("no está");
    QTest::keyClick(window->EdtBuscar, Qt::Key_Return);
    EXPECT_TRUE(window->LblEstado->text().contains("No se encontró"));
}

TEST_F(Preview, ExportsAndPrintsEveryPage)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("vista.pdf");
    ASSERT_TRUE(window->exportarPdf(pdf));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("%PDF-"));

    // A printer that writes a PDF file stands for the paper.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("impreso.pdf"));
    orv::reports::imprimirPaginas(window->pages(), printer, "Prueba");
    QFile printed(dir.filePath("impreso.pdf"));
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    const QByteArray bytes = printed.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // The character after "Page" keeps the "/Type /Pages" node of the page tree out of the count.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "),
              qsizetype(window->pages().pages.size()));
}

TEST_F(Preview, AnExportThatFailsLeavesNoFileBehind)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("no/existe/vista.pdf");
    EXPECT_THROW(window->exportarPdf(target), orv::Exception);
    EXPECT_FALSE(QFile::exists(target));
    auto options = orv::reports::engine::PdfOptions{};
    int calls = 0;
    // Goes on at the first call (1 < 2) and stops at the second, as 2 < 2 is false. A stop gives
    // false, while the folder that does not exist above gives an exception.
    options.progress = [&](int, int) { return ++calls < 2; };
    const QString stopped = dir.filePath("detenido.pdf");
    EXPECT_FALSE(orv::reports::engine::exportPdf(window->pages(), stopped, options));
    EXPECT_FALSE(QFile::exists(stopped));
}

TEST(ReportProgress, CancellingTheProgressDialogStopsTheReportSilently)
{
    ClientDataSet data;
    data.addField("N", FieldType::Integer);
    data.createDataSet();
    for (int i = 1; i <= 3000; ++i)
        data.appendRecord({i});
    // Row 10 is neither the first nor the last, so a cursor that was rewound or run to the end
    // would be noticed.
    data.setRecNo(10);
    Report report;
    ReportObject* page = report.design().add("TfrxReportPage", "Page1");
    ReportObject* band = page->add("TfrxMasterData", "MasterData1");
    band->setNumber("Height", 20);
    band->setText("DataSetName", "Ds");
    band->add("TfrxMemoView", "Fila")->setText("Text", "[Ds.\"N\"]");
    report.registerDataset("Ds", &data);
    // The user presses "Cancelar" as soon as the dialog exists.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->objectName() == "FrmProgreso")
                d->cancel();
    });
    EXPECT_THROW(orv::reports::prepararConProgreso(report, nullptr), orv::EAbort);
    EXPECT_EQ(data.recNo(), 10); // the dataset is back where it was
}

} // namespace
