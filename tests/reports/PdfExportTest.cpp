// The PDF export's document properties, read back by pdfinfo as a viewer shows them, with the
// file's structure checked by qpdf where it is installed; and the incremental update that adds
// them, on files it must leave alone.

#include "reports/engine/PdfExport.h"
#include "reports/engine/PdfInfo.h"
#include "support/PdfTools.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace orv::reports::engine;
using orv::testsupport::pdfInfo;
using orv::testsupport::qpdfProblems;

// One page with one line of text is enough, since the tests look at the properties and the
// structure and not at the drawing. The two products give a page of about 816 by 1056.
PreparedReport onePage()
{
    PreparedReport r;
    PreparedPage page;
    page.size = QSizeF(215.9 * 3.77953, 279.4 * 3.77953);
    PagePrimitive text;
    text.text = QStringLiteral("Niveles");
    text.baseline = QPointF(40, 40);
    text.font = QFont(QStringLiteral("DejaVu Sans"), 10);
    text.color = Qt::black;
    page.items.push_back(text);
    r.pages.push_back(page);
    return r;
}

// A file that cannot be opened reads as empty, which offsetProblems then reports as having no
// startxref at its end.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a reader follows from the end of the file: the last "startxref" names where the last
// cross-reference section starts, and each of its entries where its object starts. Empty when
// every offset lands where it should, else what does not.
QString offsetProblems(const QByteArray& pdf)
{
    // The pattern is tied to the end of the data, so after an incremental update it finds the
    // newest startxref and not the earlier ones that stay in the file. Latin-1 turns each byte
    // into one character, which keeps binary streams from upsetting the search.
    const QRegularExpression tail(QStringLiteral("startxref\\s+(\\d+)\\s+%%EOF\\s*$"));
    const auto m = tail.match(QString::fromLatin1(pdf));
    if (!m.hasMatch())
        return QStringLiteral("sin startxref al final");
    const qsizetype xref = m.captured(1).toLongLong();
    if (pdf.mid(xref, 4) != "xref")
        return QStringLiteral("startxref no apunta a una sección xref");
    // Subsections "first count" followed by 20-byte entries, up to the trailer.
    const QByteArray section = pdf.mid(xref + 5, pdf.indexOf("trailer", xref) - xref - 5);
    // Splitting takes the line feed off, so an entry of 20 bytes is 19 long below.
    const QList<QByteArray> lines = section.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size();) {
        const QList<QByteArray> head = lines[i].trimmed().split(' ');
        if (head.size() != 2)
            break;
        const int first = head[0].toInt(), count = head[1].toInt();
        for (int k = 0; k < count; ++k) {
            const QByteArray entry = lines.value(i + 1 + k);
            // A free entry ends in "f" and has no object to look for, so only entries in use are
            // checked.
            if (entry.size() != 19 || !entry.endsWith(" n "))
                continue;
            // The entry "0000000009 00000 n " for object 1 means that "1 0 obj" must stand at byte
            // 9. Converting the generation with toInt drops its leading zeros, as the object's own
            // header has none.
            const QByteArray at = pdf.mid(entry.left(10).toLongLong(), 20);
            if (!at.startsWith(QByteArray::number(first + k) + ' ' +
                               QByteArray::number(entry.mid(11, 5).toInt()) + " obj"))
                return QStringLiteral("el objeto %1 no está donde dice la tabla").arg(first + k);
        }
        i += 1 + count;
    }
    return {};
}

// A failed ASSERT leaves this helper and not the test that called it. The file is closed on
// return, so the tools that read it next see all the bytes.
void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

TEST(PdfProperties, TitleSubjectAuthorAndCreatorAreInTheInformationDictionary)
{
    if (!orv::testsupport::havePdfInfo())
        GTEST_SKIP() << "pdfinfo no instalado (poppler-utils)";
    QTemporaryDir dir;
    PdfOptions o;
    o.title = QStringLiteral("Niveles de Escolaridad");
    // Text beyond Latin-1, and characters that are special in the file's string syntax.
    o.subject = QStringLiteral("Beneficio Educacional (año 2026) \\ ñandú — ✓");
    o.author = QStringLiteral("ADMIN");
    const QString file = dir.filePath("propiedades.pdf");
    ASSERT_TRUE(exportPdf(onePage(), file, o));

    const auto info = pdfInfo(file);
    EXPECT_EQ(info.value("Title"), o.title);
    EXPECT_EQ(info.value("Subject"), o.subject);
    EXPECT_EQ(info.value("Author"), o.author);
    EXPECT_EQ(info.value("Creator"), QStringLiteral("Orvane"));
    EXPECT_EQ(info.value("Pages"), QStringLiteral("1"));
    EXPECT_EQ(offsetProblems(readAll(file)), QString());
    EXPECT_EQ(qpdfProblems(file), QString());
}

TEST(PdfProperties, EmptyOnesAreLeftOut)
{
    if (!orv::testsupport::havePdfInfo())
        GTEST_SKIP() << "pdfinfo no instalado (poppler-utils)";
    QTemporaryDir dir;
    PdfOptions o;
    o.title = QStringLiteral("Solo título");
    const QString file = dir.filePath("titulo.pdf");
    ASSERT_TRUE(exportPdf(onePage(), file, o));
    const auto info = pdfInfo(file);
    EXPECT_EQ(info.value("Title"), o.title);
    // An absent key and one with empty text both give an empty value(), so contains() is what
    // tells them apart.
    EXPECT_FALSE(info.contains("Subject"));
    EXPECT_FALSE(info.contains("Author"));
    EXPECT_EQ(qpdfProblems(file), QString());
}

TEST(PdfProperties, ASecondUpdateChainsOntoTheFirstAndKeepsWhatItHolds)
{
    if (!orv::testsupport::havePdfInfo())
        GTEST_SKIP() << "pdfinfo no instalado (poppler-utils)";
    QTemporaryDir dir;
    PdfOptions o;
    o.title = QStringLiteral("Niveles");
    o.subject = QStringLiteral("Primero");
    const QString file = dir.filePath("dos.pdf");
    ASSERT_TRUE(exportPdf(onePage(), file, o));
    QByteArray pdf = readAll(file);
    // The bytes are changed in place. Subject is already there from the export, so "Segundo" has
    // to give way to "Primero", while Keywords is new and goes in.
    ASSERT_TRUE(addDocumentInfo(pdf, {{"Subject", QStringLiteral("Segundo")},
                                      {"Keywords", QStringLiteral("niveles, grados")}}));
    writeAll(file, pdf);
    EXPECT_EQ(offsetProblems(pdf), QString());
    const auto info = pdfInfo(file);
    EXPECT_EQ(info.value("Subject"), QStringLiteral("Primero")) << "an entry it holds stays";
    EXPECT_EQ(info.value("Keywords"), QStringLiteral("niveles, grados"));
    EXPECT_EQ(info.value("Title"), QStringLiteral("Niveles"));
    EXPECT_EQ(qpdfProblems(file), QString());
}

TEST(PdfProperties, AFileItCannotReadIsLeftAsItWas)
{
    // The offsets of this one are right: 9 bytes of header, 8 of "1 0 obj", 21 of dictionary and 7
    // of "endobj" put xref at 45. What its trailer lacks is /Info.
    const QByteArray sinInfo = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\nxref\n0 2\n"
                               "0000000000 65535 f \n0000000009 00000 n \ntrailer\n"
                               "<< /Size 2 /Root 1 0 R >>\nstartxref\n45\n%%EOF\n";
    const QByteArray cifrado = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\ntrailer\n<< /Size 3 /Root 2 0 R "
                               "/Info 1 0 R /Encrypt 3 0 R >>\nstartxref\n40\n%%EOF\n";
    for (const QByteArray& original :
         {QByteArray(), QByteArray("no es un PDF"), sinInfo, cifrado}) {
        // Works on a copy, so that a change made before the refusal shows up in the comparison
        // with the original.
        QByteArray pdf = original;
        EXPECT_FALSE(addDocumentInfo(pdf, {{"Subject", QStringLiteral("x")}})) << original.data();
        EXPECT_EQ(pdf, original);
    }
}

} // namespace
