// The stored design format: the sample designs read, and a design survives write-read-write.

#include "reports/engine/DesignXml.h"
#include "platform/Exceptions.h"
#include "reports/LevelsReport.h"
#include "reports/engine/Report.h"

#include <QDir>
#include <QFile>

#include <memory>

#include <gtest/gtest.h>

namespace {

namespace design = orv::reports::engine::design;
using orv::reports::engine::ReportObject;

QString fixtures()
{
    // Resolved against the source folder; if the variable is unset the path starts from the
    // current folder. Callers skip their test when the result does not exist.
    return QDir(qEnvironmentVariable("ORV_SOURCE_DIR"))
        .absoluteFilePath("../shared/fixtures/report-designs");
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, which then shows up as a failed read in
    // the caller.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts the object itself and everything below it, so a lone root gives 1.
int countObjects(const ReportObject& o)
{
    int n = 1;
    for (const auto& c : o.children())
        n += countObjects(*c);
    return n;
}

TEST(DesignXml, EverySampleDesignReadsAndSurvivesWriteReadWrite)
{
    const QDir dir(fixtures());
    if (!dir.exists())
        GTEST_SKIP() << "no shared fixtures";
    const QStringList files = dir.entryList({"*.fr3"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = readAll(dir.absoluteFilePath(name));
        design::ReadResult r = design::read(bytes);
        ASSERT_TRUE(r.root) << r.error.toStdString();
        // Counts opening tags by their first letters; closing tags start with "</" and are not
        // included. An element that the reader dropped or doubled would break the equality.
        EXPECT_EQ(r.root->className(), "TfrxReport");
        // Every element of the file is an object of the design.
        EXPECT_EQ(countObjects(*r.root), bytes.count("<T") + bytes.count("<item") +
                                             bytes.count("<Datasets") + bytes.count("<Variables") +
                                             bytes.count("<Formats"));
        const QByteArray once = design::write(*r.root);
        design::ReadResult again = design::read(once);
        ASSERT_TRUE(again.root) << again.error.toStdString();
        // The two written texts are compared with each other and not with the sample, whose bytes
        // may differ because the writer leaves defaults out.
        EXPECT_EQ(design::write(*again.root), once);
        // Preparing a sample without its data must not crash and says what is missing.
        orv::reports::engine::Report report;
        // Takes the tree over, so r.root is empty from here on; this has to come after the checks
        // that use it.
        report.setDesign(std::move(r.root));
        const auto prepared = report.prepare();
        EXPECT_FALSE(prepared.pages.empty());
    }
}

TEST(DesignXml, ToleratesWindows1252BytesAndWhatFollowsTheRoot)
{
    const QDir dir(fixtures());
    if (!dir.exists())
        GTEST_SKIP() << "no shared fixtures";
    const design::ReadResult r =
        design::read(readAll(dir.absoluteFilePath("RPerdasProdutosSintetico.fr3")));
    ASSERT_TRUE(r.root) << r.error.toStdString();
    // The accent shows whether the old single-byte encoding was recognised: read as UTF-8, that
    // byte would not give the ó.
    EXPECT_TRUE(r.root->text("IniFile").contains(QString::fromUtf8("Relatórios")));
    // Memo text in UTF-8 beside it reads as UTF-8.
    const ReportObject* memo = r.root->find("Memo1");
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->text("Text"), QString::fromUtf8("RELATÓRIO DE PERDAS DE PRODUTOS - SINTETICO"));
    // The comma decimals read as numbers.
    const ReportObject* header = r.root->find("PageHeader1");
    ASSERT_TRUE(header);
    // The file writes this value with a decimal comma, and a reader that stopped at the comma
    // would give 132.
    EXPECT_DOUBLE_EQ(header->number("Height"), 132.28355);
    // Script events are kept but reported as unused.
    EXPECT_TRUE(r.warnings.join("\n").contains("OnBeforePrint"));
}

TEST(DesignXml, TheLevelsReportRoundTripsAndKeepsLineBreaksQuotesAndDefaults)
{
    orv::reports::engine::Report report;
    orv::reports::disenarReporteNiveles(report);
    const QByteArray once = report.saveDesign();
    // Quotes inside a value have to be escaped because the value itself stands in quotes.
    EXPECT_TRUE(once.contains("Text=\"NIVEL DE ESCOLARIDAD: [QryBeNives.&quot;DtfNmbNive&quot;]\""))
        << once.toStdString();
    // Line breaks are written as character references, since an XML reader turns a raw line break
    // within an attribute into a space.
    EXPECT_TRUE(once.contains("ScriptText.Text=\"begin&#13;&#10;&#13;&#10;end.\""));
    EXPECT_FALSE(once.contains("Left=\"0\"")); // defaults are left out
    orv::reports::engine::Report copy;
    EXPECT_TRUE(copy.loadDesign(once).isEmpty());
    // Loading into a second, empty report and saving again must give the same bytes, so nothing
    // was lost or reordered on the way.
    EXPECT_EQ(copy.saveDesign(), once);
    EXPECT_EQ(copy.variables().size(), 4);
}

TEST(DesignXml, TextThatIsNoDesignIsRefusedWithAMessageAndKeepsTheCurrentDesign)
{
    orv::reports::engine::Report report;
    orv::reports::disenarReporteNiveles(report);
    const QByteArray before = report.saveDesign();
    // Nothing at all, a design cut off in the middle of a tag, well-formed XML with another root,
    // and plain text.
    for (const QByteArray& bad : {QByteArray(), QByteArray("<TfrxReport><TfrxReportPage"),
                                  QByteArray("<Otro/>"), QByteArray("no xml")}) {
        EXPECT_THROW(report.loadDesign(bad), orv::Exception) << bad.toStdString();
        // Holds only if the new text is read completely before the current design is replaced.
        EXPECT_EQ(report.saveDesign(), before);
    }
}

// A report whose page holds a chain of `depth` nested child bands.
std::unique_ptr<ReportObject> nestedDesign(int depth)
{
    // The root and the page count as two levels, so the loop adds depth - 2 bands, each inside the
    // last one. Walking down with a pointer keeps the building itself free of recursion.
    auto root = std::make_unique<ReportObject>("TfrxReport", "Report");
    ReportObject* o = root->add("TfrxReportPage", "Page1");
    for (int i = 2; i < depth; ++i)
        o = o->add("TfrxChild", "C");
    return root;
}

QByteArray nestedText(int depth)
{
    return "<TfrxReport>" + QByteArray("<TfrxChild>").repeated(depth - 1) +
           QByteArray("</TfrxChild>").repeated(depth - 1) + "</TfrxReport>";
}

TEST(DesignXml, DesignsNestedUpToTheLimitReadAndDeeperOnesAreRefusedWithTheReason)
{
    // Exactly 100 levels must still be read; the first depth refused below is 101.
    const design::ReadResult atLimit = design::read(nestedText(100));
    ASSERT_TRUE(atLimit.root) << atLimit.error.toStdString();
    EXPECT_EQ(design::write(*atLimit.root),
              design::write(*design::read(design::write(*atLimit.root)).root));

    // The large depths check that the refusal comes from the limit, with the same message as at
    // 101, and not from running out of stack.
    for (const int depth : {101, 10000, 100000}) {
        SCOPED_TRACE(depth);
        const design::ReadResult r = design::read(nestedText(depth));
        EXPECT_FALSE(r.root);
        EXPECT_EQ(r.error, QString::fromUtf8("El diseño del reporte es demasiado complejo (línea "
                                             "1): más de 100 niveles de anidamiento."));
    }
    // Unclosed elements count the same.
    EXPECT_TRUE(design::read("<TfrxReport>" + QByteArray("<a>").repeated(200000))
                    .error.contains("niveles de anidamiento"));
}

TEST(DesignXml, WritingADeepDesignTakesSpaceLinearInItsObjects)
{
    // Each level adds the same bytes past the deepest indentation: doubling the depth doubles
    // the text (a step that repeats per level what is above or below it would quadruple it).
    const qsizetype half = design::write(*nestedDesign(50000)).size();
    const QByteArray full = design::write(*nestedDesign(100000));
    // The 4096 bytes leave room for parts that do not grow with the depth, and 200 bytes per
    // object bound the total.
    EXPECT_LT(full.size(), 2 * half + 4096) << half << " " << full.size();
    EXPECT_LT(full.size(), 100000 * 200);
    // The outer levels are still indented by two spaces each; the bound on indentation concerns
    // just the deep ones.
    EXPECT_TRUE(full.endsWith("</TfrxChild>\n  </TfrxReportPage>\n</TfrxReport>\n"));
    // What was written reads back to the same refusal as any design too deep.
    EXPECT_TRUE(design::read(full).error.contains("niveles de anidamiento"));
}

TEST(DesignXml, AnObjectWithThousandsOfPropertiesOrAnOversizeTextIsRefusedAtOnce)
{
    // Name and P1 to P999 make exactly 1000 properties, the most an object may have.
    QByteArray wide = "<TfrxReport Name=\"R\"";
    for (int i = 1; i < 1000; ++i)
        wide += " P" + QByteArray::number(i) + "=\"a=b\"";
    const design::ReadResult thousand = design::read(wide + "/>");
    ASSERT_TRUE(thousand.root) << thousand.error.toStdString();
    EXPECT_EQ(thousand.root->properties().size(), 1000);
    // The equals sign inside the value must neither cut the value short nor count as another
    // property.
    EXPECT_EQ(thousand.root->text("P999"), "a=b");

    // A comment or a quoted value with '=' in it is no property.
    for (int i = 1000; i < 400000; ++i)
        wide += " P" + QByteArray::number(i) + "=''";
    EXPECT_EQ(design::read("<!-- x=1 -->\n" + wide + "/>").error,
              QString::fromUtf8("El diseño del reporte no es válido (línea 2): un objeto tiene "
                                "más de 1000 propiedades."));

    // One byte over the limit. The size in the message is rounded up to 64,1, so it does not read
    // as equal to the 64,0 allowed. The content is only blanks, so this message also shows that
    // the size is checked before the content.
    const QByteArray huge(design::kMaxDesignBytes + 1, ' ');
    EXPECT_EQ(design::read(huge).error,
              QString::fromUtf8("El diseño del reporte ocupa 64,1 MB; se admiten hasta 64,0 MB."));
}

TEST(DesignXml, AReportRefusesADesignTooDeepAndKeepsItsOwn)
{
    orv::reports::engine::Report report;
    orv::reports::disenarReporteNiveles(report);
    const QByteArray before = report.saveDesign();
    try {
        // The same limit reached through a report, where the refusal arrives as an exception
        // instead of an error text.
        report.loadDesign(nestedText(100000));
        // Records the failure without leaving the test, so the comparison at the end still runs.
        ADD_FAILURE() << "a design 100,000 deep was read";
    } catch (const orv::Exception& e) {
        EXPECT_TRUE(e.message().contains("niveles de anidamiento")) << e.message().toStdString();
    }
    EXPECT_EQ(report.saveDesign(), before);
}

} // namespace
