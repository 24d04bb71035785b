// The empty template: a real Office Open XML package, read back with libzip and opened by
// LibreOffice (headless), whose PDF shows the Letter page and the margins.

#include "reports/merge/DocxTemplate.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

namespace orv::reports::merge {
namespace {

/// The parts of a zip package by name.
QMap<QString, QByteArray> partes(const QString& ruta)
{
    // A package that cannot be opened, or that fails the consistency check asked for with
    // ZIP_CHECKCONS, gives an empty map, so the callers' checks for parts fail.
    QMap<QString, QByteArray> r;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(ruta).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!z)
        return r;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        // The size in the entry's data is the uncompressed one, so a single read into this buffer
        // takes the whole part.
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        r.insert(QString::fromUtf8(st.name), data);
    }
    zip_close(z);
    return r;
}

/// A copy of the template with text in its body, so that the PDF shows where the text area is.
void conTexto(const QString& origen, const QString& destino, const QByteArray& cuerpo)
{
    // QFile::copy refuses to overwrite, so the target must not exist yet.
    ASSERT_TRUE(QFile::copy(origen, destino));
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(destino).constData(), 0, &err);
    ASSERT_NE(z, nullptr);
    // The part is read from the source file, which is not open for changes, and not from the copy
    // that z holds.
    QByteArray doc = partes(origen).value(QStringLiteral("word/document.xml"));
    // The template's empty paragraph is the place for the text. If the template stopped writing it
    // in this exact form, the body would stay empty and the word count in the layout test would
    // fail.
    doc.replace("<w:p/>", cuerpo);
    // The final 0 tells libzip not to free the buffer. It does not copy the bytes either, so doc
    // has to live until zip_close.
    zip_source_t* src = zip_source_buffer(z, doc.constData(), zip_uint64_t(doc.size()), 0);
    // Without ZIP_FL_OVERWRITE, adding a name that is already in the package is an error.
    ASSERT_GE(zip_file_add(z, "word/document.xml", src, ZIP_FL_OVERWRITE), 0);
    // Changes are written to disk only here, so the result of closing is what tells whether the
    // copy is good.
    ASSERT_EQ(zip_close(z), 0);
}

// Gives only the standard output. A program that does not start gives an empty text, which then
// fails the caller's pattern checks.
QString correr(const QString& programa, const QStringList& args)
{
    QProcess p;
    p.start(programa, args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(DocxTemplate, IsAWholeOfficeOpenXmlPackageWithLetterPageAndMargins)
{
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("CW_Plan01_FrmBeNives.docx"));
    crearPlantillaVacia(ruta);
    const auto p = partes(ruta);
    for (const char* n : {"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                          "word/_rels/document.xml.rels", "word/styles.xml"})
        EXPECT_TRUE(p.contains(QString::fromLatin1(n))) << n;
    const QByteArray doc = p.value(QStringLiteral("word/document.xml"));
    // Sizes are in twentieths of a point: 12240 is 612 pt or 8.5 inches, and 15840 is 792 pt or 11
    // inches.
    EXPECT_TRUE(doc.contains(R"(<w:pgSz w:w="12240" w:h="15840"/>)"));
    // By the same unit 1701 is about 85 pt or 30 mm, and 1417 about 71 pt or 25 mm; the layout
    // test measures these margins on the page.
    EXPECT_TRUE(doc.contains(R"(w:top="1417" w:right="1701" w:bottom="1417" w:left="1701")"));
}

TEST(DocxTemplate, NeverReplacesAnExistingFileAndReportsAMissingFolder)
{
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("plantilla.docx"));
    {
        // The inner block closes the file, so its text is on disk before the template is asked for
        // at the same path.
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("documento del usuario");
    }
    EXPECT_THROW(crearPlantillaVacia(ruta), EInOutError);
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The exception alone would not prove that the file was left untouched, so its content is
    // compared too.
    EXPECT_EQ(f.readAll(), QByteArray("documento del usuario"));
    EXPECT_THROW(crearPlantillaVacia(dir.filePath(QStringLiteral("no/hay/p.docx"))), EInOutError);
}

TEST(DocxTemplate, LibreOfficeOpensItOnALetterPageWithTheMargins)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // These external programs are optional, and the test is skipped without them; the other tests
    // of the package need only libzip.
    if (soffice.isEmpty() || pdfinfo.isEmpty() || pdftotext.isEmpty())
        GTEST_SKIP() << "soffice o poppler-utils no instalados (install-deps.sh --bench)";
    QTemporaryDir dir;
    const QString plantilla = dir.filePath(QStringLiteral("plantilla.docx"));
    crearPlantillaVacia(plantilla);
    // The first word marks the top-left corner of the text area; the long paragraph wraps at
    // the right margin.
    QByteArray largo;
    // 480 characters are far more than one line of about 442 pt can hold, yet few enough to stay
    // on one page.
    for (int i = 0; i < 60; ++i)
        largo += "palabra ";
    const QString conTextoRuta = dir.filePath(QStringLiteral("texto.docx"));
    conTexto(plantilla, conTextoRuta,
             "<w:p><w:r><w:t>ESQUINA</w:t></w:r></w:p><w:p><w:r><w:t>" + largo +
                 "</w:t></w:r></w:p>");

    QProcess lo;
    // A profile folder of its own keeps this run apart from the user's settings and from a
    // LibreOffice that is already open. Both documents are converted in one start, and each PDF
    // takes the base name of its document.
    lo.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath("perfil"),
                       QStringLiteral("--headless"), QStringLiteral("--norestore"),
                       QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                       QStringLiteral("--outdir"), dir.path(), plantilla, conTextoRuta});
    ASSERT_TRUE(lo.waitForFinished(180000)) << "LibreOffice no terminó";
    for (const char* pdf : {"plantilla.pdf", "texto.pdf"}) {
        const QString info = correr(pdfinfo, {dir.filePath(QString::fromLatin1(pdf))});
        EXPECT_TRUE(
            info.contains(QRegularExpression(QStringLiteral("Page size:\\s+612 x 792 pts"))))
            << pdf << ": " << info.toStdString();
        // The word boundary keeps 10 or 12 pages from passing as 1.
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))));
    }

    // With -bbox each word comes with its box in points, measured from the top left corner of the
    // page; the final dash sends the result to standard output.
    const QString cajas =
        correr(pdftotext, {QStringLiteral("-bbox"), dir.filePath(QStringLiteral("texto.pdf")),
                           QStringLiteral("-")});
    const QRegularExpression palabra(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    // The starting values lie beyond any position on the page, so the first word replaces them.
    double izquierda = 1e9, derecha = 0, arriba = 1e9;
    int palabras = 0;
    for (auto it = palabra.globalMatch(cajas); it.hasNext();) {
        const auto m = it.next();
        izquierda = std::min(izquierda, m.captured(1).toDouble());
        arriba = std::min(arriba, m.captured(2).toDouble());
        derecha = std::max(derecha, m.captured(3).toDouble());
        ++palabras;
    }
    // With no words found, the extremes would still hold their starting values; this stops the
    // test with the raw output instead.
    ASSERT_GT(palabras, 10) << cajas.toStdString();
    const double mm = 72.0 / 25.4;
    // 30 mm are 85.04 pt, so the leftmost word must start between 83.5 and 86.5.
    EXPECT_NEAR(izquierda, 30 * mm, 1.5);    // left margin 30 mm
    EXPECT_LE(derecha, 612 - 30 * mm + 1.0); // right margin 30 mm
    // Lines break between words, so the longest one may end short of the margin at 527 pt; 45 pt
    // leave room for a word that did not fit.
    EXPECT_GT(derecha, 612 - 30 * mm - 45);  // the long line reaches it
    EXPECT_GE(arriba, 25 * mm - 0.5);        // top margin 25 mm (glyph top a little lower)
    EXPECT_LT(arriba, 25 * mm + 8);
}

} // namespace
} // namespace orv::reports::merge
