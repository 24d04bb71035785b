// Band layout over real datasets: page breaks, repeated headers, groups, stretching memos,
// system values, value requests and stopping.

#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "reports/engine/Report.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using orv::data::ClientDataSet;
using orv::data::FieldType;
using orv::reports::engine::PagePrimitive;
using orv::reports::engine::PreparedPage;
using orv::reports::engine::PreparedReport;
using orv::reports::engine::Report;
using orv::reports::engine::ReportObject;

// Adds a band under the page. The tops given by the tests are design positions, not printing
// order: the kind of band decides that, as in the totals test, where a title at 120 prints before
// a group header at 0.
ReportObject* addBand(ReportObject& page, const char* cls, const char* name, double top,
                      double height)
{
    ReportObject* b = page.add(cls, name);
    b->setNumber("Top", top);
    b->setNumber("Height", height);
    b->setNumber("Width", 500);
    return b;
}

// Top is relative to the band, so 0 is the band's own upper edge wherever it lies on the page. The
// memo is returned so that a test can go on to set stretching, frames or highlights.
ReportObject* addMemo(ReportObject& band, const char* name, const QString& text, double top = 0,
                      double height = 18)
{
    ReportObject* m = band.add("TfrxMemoView", name);
    m->setNumber("Top", top);
    m->setNumber("Width", 500);
    m->setNumber("Height", height);
    m->setText("Text", text);
    return m;
}

// The text lines of a page in reading order.
QStringList texts(const PreparedPage& page)
{
    std::vector<const PagePrimitive*> lines;
    for (const PagePrimitive& p : page.items)
        if (p.kind == PagePrimitive::Kind::Text)
            lines.push_back(&p);
    // Items whose tops differ by no more than 0.01 count as one line, which absorbs rounding. The
    // sort is stable, so they keep the order in which the layout produced them.
    std::stable_sort(lines.begin(), lines.end(),
                     [](auto* a, auto* b) { return a->rect.top() < b->rect.top() - 0.01; });
    QStringList out;
    for (auto* p : lines)
        out << p->text;
    return out;
}

// GoogleTest builds a new fixture for each test, so the bands, variables and rows added by one do
// not reach another.
class Layout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data.addField("G", FieldType::Integer);
        data.addField("NOMBRE", FieldType::String, 40);
        data.createDataSet();
        page = report.design().add("TfrxReportPage", "Page1");
        // A small page: 100 mm high, 10 mm margins, so that a few rows fill it.
        page->setNumber("PaperWidth", 150);
        // At 3.77953 units per millimetre the 80 mm between the margins are about 302 units, room
        // for fifteen rows of height 20.
        page->setNumber("PaperHeight", 100);
        for (const char* m : {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin"})
            page->setNumber(m, 10);
        report.registerDataset("Ds", &data);
    }
    // Groups are numbered from 1 by whole division: fill(12, 5) gives G = 1 five times, 2 five
    // times and 3 twice. perGroup must not be zero.
    void fill(int rows, int perGroup)
    {
        for (int i = 0; i < rows; ++i)
            data.appendRecord({i / perGroup + 1, QString("fila %1").arg(i + 1)});
        // Appending moves the cursor, so it goes back to the first row; tests that check the
        // position after printing rely on a known start.
        data.first();
    }

    // The report is given the address of this dataset. Members are destroyed in reverse order, so
    // declaring the dataset first makes it outlive the report.
    ClientDataSet data;
    Report report;
    ReportObject* page = nullptr;
};

TEST_F(Layout, ColumnHeaderRepeatsOnEveryPageAndGroupHeadersStayWithTheirFirstRow)
{
    // Forty rows in sevens make five full groups and a sixth of five rows. Rows, group headers and
    // footers take 800 + 180 + 120 = 1100 units, while a page has about 262 left under its two
    // headers, so at least five pages are needed.
    fill(40, 7);
    ReportObject* ph = addBand(*page, "TfrxPageHeader", "PageHeader1", 0, 20);
    addMemo(*ph, "Titulo", "TITULO");
    ReportObject* h = addBand(*page, "TfrxHeader", "Header1", 30, 20);
    h->setBoolean("ReprintOnNewPage", true);
    addMemo(*h, "Columnas", "COLUMNAS");
    ReportObject* g = addBand(*page, "TfrxGroupHeader", "GroupHeader1", 60, 30);
    g->setText("Condition", "<Ds.\"G\">");
    addMemo(*g, "Grupo", "GRUPO [Ds.\"G\"]");
    ReportObject* m = addBand(*page, "TfrxMasterData", "MasterData1", 100, 20);
    m->setText("DataSetName", "Ds");
    addMemo(*m, "Fila", "[Ds.\"NOMBRE\"]");
    ReportObject* gf = addBand(*page, "TfrxGroupFooter", "GroupFooter1", 130, 20);
    addMemo(*gf, "Pie", "FIN GRUPO [Ds.\"G\"] EN [Ds.\"NOMBRE\"]");

    const PreparedReport r = report.prepare();
    ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join("\n").toStdString();
    ASSERT_GT(r.pages.size(), 3u);
    QStringList rows;
    int groups = 0;
    QStringList footers;
    for (size_t i = 0; i < r.pages.size(); ++i) {
        const QStringList t = texts(r.pages[i]);
        // Guards the fixed indexes below: a page must hold the title, the column header and
        // something more.
        ASSERT_GE(t.size(), 3) << "page " << i + 1;
        EXPECT_EQ(t[0], "TITULO");
        EXPECT_EQ(t[1], "COLUMNAS") << "page " << i + 1;
        // Footers start with "FIN GRUPO", so this prefix matches group headers only, and a footer
        // may well be the last text of a page.
        EXPECT_FALSE(t.last().startsWith("GRUPO")) << "a group header ends page " << i + 1;
        for (int k = 0; k < t.size(); ++k) {
            if (t[k].startsWith("fila"))
                rows << t[k];
            if (t[k].startsWith("GRUPO")) {
                ++groups;
                // Must stop the test rather than just note the failure, because the next line
                // reads the element after the header.
                ASSERT_LT(k + 1, t.size());
                EXPECT_TRUE(t[k + 1].startsWith("fila")) << "page " << i + 1;
            }
            if (t[k].startsWith("FIN GRUPO"))
                footers << t[k];
        }
    }
    ASSERT_EQ(rows.size(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(rows[i], QString("fila %1").arg(i + 1));
    EXPECT_EQ(groups, 6);
    // Each footer shows its own group's last row, not the row that opened the next group.
    EXPECT_EQ(footers, (QStringList{"FIN GRUPO 1 EN fila 7", "FIN GRUPO 2 EN fila 14",
                                    "FIN GRUPO 3 EN fila 21", "FIN GRUPO 4 EN fila 28",
                                    "FIN GRUPO 5 EN fila 35", "FIN GRUPO 6 EN fila 40"}));
    // Printing walked the dataset; its position is back where it was.
    EXPECT_EQ(data.recNo(), 1);
}

TEST_F(Layout, ControlsOverADatasetDoNotFollowEveryRowTheReportWalks)
{
    fill(30, 30);
    // A position other than the first row tells a real restore apart from a simple return to the
    // start.
    data.setRecNo(5);
    orv::data::DataSource source;
    source.setDataSet(&data);
    int changes = 0;
    // The counter is attached after the dataset has been set and positioned, so those steps are
    // not counted. A report that notified while walking would add about thirty changes.
    source.setOnDataChange([&](orv::data::DataSource&, orv::data::Field*) { ++changes; });
    ReportObject* m = addBand(*page, "TfrxMasterData", "MasterData1", 0, 18);
    m->setText("DataSetName", "Ds");
    addMemo(*m, "Fila", "[Ds.\"NOMBRE\"]");
    const PreparedReport r = report.prepare();
    EXPECT_FALSE(r.pages.empty());
    EXPECT_EQ(data.recNo(), 5);
    EXPECT_LE(changes, 1); // at most the one refresh when the report is done
}

TEST_F(Layout, AMemoTallerThanAPageContinuesOnTheNextPagesWithoutLosingALine)
{
    // With a single row, the pages after the first can only come from the memo continuing, not
    // from further records.
    fill(1, 1);
    QStringList lines;
    for (int i = 1; i <= 120; ++i)
        lines << QString("línea %1").arg(i);
    ReportObject* m = addBand(*page, "TfrxMasterData", "MasterData1", 0, 20);
    m->setText("DataSetName", "Ds");
    m->setBoolean("Stretched", true);
    addMemo(*m, "Largo", lines.join("\r\n"))->setText("StretchMode", "smActualHeight");
    ReportObject* pf = addBand(*page, "TfrxPageFooter", "PageFooter1", 200, 20);
    // The total is known only once the last page has been laid out, yet the first page must
    // already show it, so this also checks that the number is filled in afterwards.
    addMemo(*pf, "Pagina", "[PAGE#] de [TOTALPAGES#]");

    const PreparedReport r = report.prepare();
    ASSERT_GT(r.pages.size(), 2u);
    QStringList seen;
    // Lowest point the memo may reach, measured from the top edge of the paper: 377.95 minus the
    // 37.80 margin minus the 20 of the page footer, about 320.2.
    const double bodyBottom = 100 * 3.77953 - 10 * 3.77953 - 20;
    for (size_t i = 0; i < r.pages.size(); ++i) {
        for (const PagePrimitive& p : r.pages[i].items) {
            if (p.kind == PagePrimitive::Kind::Text && p.text.startsWith("línea")) {
                EXPECT_LE(p.rect.bottom(), bodyBottom + 0.5) << p.text.toStdString();
            }
        }
        QStringList t = texts(r.pages[i]);
        EXPECT_EQ(t.last(), QString("%1 de %2").arg(i + 1).arg(r.pages.size()));
        // The footer is the lowest text of the page. With it removed, only memo lines are
        // collected, and the comparison after the loop catches a line that is lost, repeated or
        // out of order.
        t.removeLast();
        seen << t;
    }
    EXPECT_EQ(seen, lines);
}

TEST_F(Layout, AlternateLinesAreHighlightedAndDetailLinesRestartPerMaster)
{
    fill(6, 3);
    ClientDataSet detail;
    detail.addField("X", FieldType::Integer);
    detail.createDataSet();
    // Nothing links these rows to the master, so the same three are walked again under each of its
    // six rows.
    for (int i = 0; i < 3; ++i)
        detail.appendRecord({i});
    report.registerDataset("Det", &detail);
    ReportObject* m = addBand(*page, "TfrxMasterData", "MasterData1", 0, 18);
    m->setText("DataSetName", "Ds");
    addMemo(*m, "Fila", "[Ds.\"NOMBRE\"]");
    ReportObject* d = addBand(*page, "TfrxDetailData", "DetailData1", 40, 18);
    d->setText("DataSetName", "Det");
    ReportObject* memo = addMemo(*d, "Linea", "L[<LINE#>]");
    memo->setText("Highlight.Condition", "<LINE#>mod 2");
    // The colour is written as a decimal number: 12632256 is 0xC0C0C0, the grey (192, 192, 192)
    // that the boxes are compared with below.
    memo->setText("Highlight.Fill.BackColor", "12632256");

    const PreparedReport r = report.prepare();
    QStringList all;
    int shaded = 0;
    for (const PreparedPage& p : r.pages) {
        all << texts(p);
        for (const PagePrimitive& item : p.items)
            if (item.kind == PagePrimitive::Kind::Box && item.color == QColor(192, 192, 192))
                ++shaded;
    }
    const QStringList perMaster = {"L1", "L2", "L3"};
    // Index 0 is the first master row and 1 to 3 its details; index 4 is the second master and 5
    // to 7 its details. Finding L1 again at 5 shows that the count restarted.
    EXPECT_EQ(all.mid(1, 3), perMaster);
    EXPECT_EQ(all.mid(5, 3), perMaster);
    EXPECT_EQ(shaded, 6 * 2); // lines 1 and 3 under each of the six masters
}

TEST_F(Layout, UnknownNamesGoToTheValueHandlerAndBadExpressionsShowTheirText)
{
    fill(1, 1);
    // An invalid QVariant is how the handler says it does not know a name either. gStNada takes
    // that path and ends up as a message.
    report.setOnGetValue([](const QString& n) -> QVariant {
        return n == "gStCodUsua" ? QVariant("ADMIN") : QVariant();
    });
    ReportObject* t = addBand(*page, "TfrxReportTitle", "ReportTitle1", 0, 60);
    addMemo(*t, "Usuario", "Usuario: [gStCodUsua]", 0);
    addMemo(*t, "Malo", "Total: [1 +]", 20);
    addMemo(*t, "Desconocido", "[gStNada]", 40);

    PreparedReport r;
    ASSERT_NO_THROW(r = report.prepare());
    ASSERT_EQ(r.pages.size(), 1u);
    const QStringList shown = texts(r.pages[0]);
    // A bracket that fails is printed as it was written, with the text around it intact, so the
    // reader of the report can see which one it was.
    EXPECT_EQ(shown, (QStringList{"Usuario: ADMIN", "Total: [1 +]", "[gStNada]"}));
    ASSERT_EQ(r.messages.size(), 2);
    // Messages open with the name of the memo, and here they follow the order of the memos in the
    // band.
    EXPECT_TRUE(r.messages[0].startsWith("Malo: ")) << r.messages[0].toStdString();
    EXPECT_TRUE(r.messages[1].contains("gStNada"));
}

TEST_F(Layout, ABandFilterSkipsRowsAndLineNumbersCountOnlyThePrintedOnes)
{
    fill(10, 5); // G is 1 for the first five rows, 2 for the rest
    ReportObject* m = addBand(*page, "TfrxMasterData", "MasterData1", 0, 18);
    m->setText("DataSetName", "Ds");
    m->setText("Filter", "<Ds.\"G\"> = 2");
    addMemo(*m, "Fila", "[<LINE#>]: [Ds.\"NOMBRE\"]");
    const PreparedReport r = report.prepare();
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(texts(r.pages[0]),
              (QStringList{"1: fila 6", "2: fila 7", "3: fila 8", "4: fila 9", "5: fila 10"}));
}

TEST_F(Layout, ADesignWithExpressionsNestedPastTheLimitPreparesAndSaysWhy)
{
    fill(3, 3);
    // One text is too deep in a memo and this one in a band filter, two separate places where the
    // engine has to cope with an expression it refused.
    const QString deep = QString("(").repeated(10000) + "1" + QString(")").repeated(10000);
    ReportObject* t = addBand(*page, "TfrxReportTitle", "ReportTitle1", 0, 40);
    addMemo(*t, "Profundo", "[" + QString("NOT ").repeated(30000) + "true]", 0);
    addMemo(*t, "Normal", "Total: [1 + 1]", 20);
    ReportObject* m = addBand(*page, "TfrxMasterData", "MasterData1", 60, 18);
    m->setText("DataSetName", "Ds");
    m->setText("Filter", deep);
    addMemo(*m, "Fila", "[Ds.\"NOMBRE\"]");

    PreparedReport r;
    ASSERT_NO_THROW(r = report.prepare());
    ASSERT_FALSE(r.pages.empty());
    // The healthy memo shares its band with the refused one, so this shows that the failure stays
    // within a single memo.
    EXPECT_TRUE(texts(r.pages[0]).contains("Total: 2"));
    ASSERT_FALSE(r.messages.isEmpty());
    // Whatever is reported must give the nesting as its cause; the healthy memos may add no
    // message of their own.
    for (const QString& message : r.messages)
        EXPECT_TRUE(message.contains("niveles de anidamiento")) << message.toStdString();
}

// Variables may name one another; one that comes back to itself, or a chain deeper than the
// nesting limit, is refused for its memo and the rest of the report prints.
TEST_F(Layout, VariablesThatNameThemselvesOrNestTooDeepAreRefusedAndTheRestPrints)
{
    fill(1, 1);
    // Total is added before the Subtotal it uses, so names have to be looked up at evaluation
    // time, not when the variable is added. The result is 2 * 3 + 1 = 7.
    report.addVariable(" Reporte", "Total", "<Subtotal> + 1");
    report.addVariable(" Reporte", "Subtotal", "2 * 3");
    report.addVariable(" Reporte", "Propia", "<Propia> + 1");
    // A cycle through two variables: Ida asks for Vuelta, which asks for Ida again. The message
    // names Ida, the one that came back.
    report.addVariable(" Reporte", "Ida", "<Vuelta>");
    report.addVariable(" Reporte", "Vuelta", "not <Ida>");
    // V0 names V1, which names V2 ... each within parentheses and signs of its own.
    for (int i = 0; i < 300; ++i)
        report.addVariable(" Reporte", QString("V%1").arg(i),
                           QString("-(1 + (2 * -(<V%1>)))").arg(i + 1));
    report.addVariable(" Reporte", "V300", "1");
    // Fewer variables, each deeper: the evaluation as a whole stays within its depth too.
    for (int i = 0; i < 90; ++i)
        report.addVariable(" Reporte", QString("W%1").arg(i),
                           QString("not ").repeated(40) + QString("<W%1>").arg(i + 1));
    report.addVariable(" Reporte", "W90", "true");
    // Each names the next twice: evaluated once per variable, never 2^60 times; text that
    // doubles per level is cut off with a message.
    for (int i = 0; i < 60; ++i) {
        // A single arg call replaces both %1 marks. D60 is 1 and each step up doubles it, so D0 is
        // 2^60 = 1152921504606846976, which still fits 64 bits.
        report.addVariable(" Reporte", QString("D%1").arg(i), QString("<D%1> + <D%1>").arg(i + 1));
        // T60 has two characters and each step up doubles them, so T39 has 2^22 = 4194304, exactly
        // the most allowed. T38, whose text is "<T39> + <T39>", would need twice that and is the
        // one named in the message.
        report.addVariable(" Reporte", QString("T%1").arg(i), QString("<T%1> + <T%1>").arg(i + 1));
    }
    report.addVariable(" Reporte", "D60", "1");
    report.addVariable(" Reporte", "T60", "'ab'");
    ReportObject* t = addBand(*page, "TfrxReportTitle", "ReportTitle1", 0, 140);
    addMemo(*t, "Bien", "Total: [Total]", 0);
    addMemo(*t, "Propia", "[Propia]", 20);
    addMemo(*t, "Ciclo", "[Ida]", 40);
    addMemo(*t, "Cadena", "[V0]", 60);
    addMemo(*t, "Honda", "[W0]", 80);
    addMemo(*t, "Doble", "[D0]", 100);
    addMemo(*t, "Texto", "[T0]", 120);

    PreparedReport r;
    ASSERT_NO_THROW(r = report.prepare());
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(texts(r.pages[0]).first(), "Total: 7");
    EXPECT_TRUE(texts(r.pages[0]).contains("1152921504606846976"));
    // Comparing the whole list also proves that Bien and Doble raised nothing, and that a refused
    // memo is reported once.
    EXPECT_EQ(r.messages,
              (QStringList{
                  QString::fromUtf8("Propia: La variable \"Propia\" se refiere a sí misma o anida "
                                    "más de 100 variables."),
                  QString::fromUtf8("Ciclo: La variable \"Ida\" se refiere a sí misma o anida más "
                                    "de 100 variables."),
                  QString::fromUtf8("Cadena: La variable \"V100\" se refiere a sí misma o anida "
                                    "más de 100 variables."),
                  QString::fromUtf8("Honda: Expresión demasiado compleja: más de 100 niveles de "
                                    "anidamiento."),
                  QString::fromUtf8("Texto: Expresión \"<T39> + <T39>\": el texto pasa de "
                                    "4194304 caracteres.")}));
}

TEST_F(Layout, AChainOfChildBandsThatComesBackToItselfPrintsOnceAndSaysWhere)
{
    fill(2, 2);
    ReportObject* m = addBand(*page, "TfrxMasterData", "MasterData1", 0, 18);
    m->setText("DataSetName", "Ds");
    // Each row prints Hija1 and then Hija2; the way back to Hija1 is refused, which ends the
    // chain. Two rows therefore give two identical runs of three lines.
    m->setText("Child", "Hija1");
    addMemo(*m, "Fila", "[Ds.\"NOMBRE\"]");
    ReportObject* h1 = addBand(*page, "TfrxChild", "Hija1", 30, 18);
    h1->setText("Child", "Hija2");
    addMemo(*h1, "Texto1", "uno");
    ReportObject* h2 = addBand(*page, "TfrxChild", "Hija2", 60, 18);
    h2->setText("Child", "Hija1");
    addMemo(*h2, "Texto2", "dos");
    // No data band leads to Sola and its text never appears, yet its loop onto itself must be
    // reported too.
    ReportObject* sola = addBand(*page, "TfrxChild", "Sola", 90, 18);
    sola->setText("Child", "Sola");

    PreparedReport r;
    ASSERT_NO_THROW(r = report.prepare());
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(texts(r.pages[0]), (QStringList{"fila 1", "uno", "dos", "fila 2", "uno", "dos"}));
    EXPECT_TRUE(r.messages.contains(QString::fromUtf8(
        "La banda Hija1 no se imprime como hija de Hija2: la cadena de bandas hijas vuelve a sí "
        "misma.")))
        << r.messages.join('\n').toStdString();
    EXPECT_TRUE(r.messages.contains(QString::fromUtf8(
        "La banda Sola no se imprime como hija de Sola: la cadena de bandas hijas vuelve a sí "
        "misma.")));
}

TEST_F(Layout, AStretchedBandGrowsToItsTallestMemoAndMovesWhatIsBelowIt)
{
    fill(1, 1);
    ReportObject* m = addBand(*page, "TfrxMasterData", "MasterData1", 0, 40);
    m->setText("DataSetName", "Ds");
    m->setBoolean("Stretched", true);
    ReportObject* largo = addMemo(*m, "Largo", "uno\r\ndos\r\ntres\r\ncuatro\r\ncinco", 0, 20);
    largo->setNumber("Width", 200);
    largo->setText("StretchMode", "smActualHeight");
    // In the design this memo begins where Largo ends, at 20. Once Largo grows to hold five lines
    // the two would overlap unless this one were moved down.
    ReportObject* debajo = addMemo(*m, "Debajo", "debajo", 20, 18);
    debajo->setNumber("Width", 200);
    // Placed at 250, to the right of the two memos that end at 200, so its own growth cannot
    // collide with theirs. It has only one line of text and must take its height from the band.
    ReportObject* lado = addMemo(*m, "Lado", "al lado", 0, 20);
    lado->setNumber("Left", 250);
    lado->setNumber("Width", 200);
    lado->setText("StretchMode", "smMaxHeight");
    lado->setText("Frame.Typ", "15");
    // The summary follows directly after the only data row, so the top of its text marks where the
    // stretched band really ended.
    ReportObject* pie = addBand(*page, "TfrxReportSummary", "ReportSummary1", 100, 18);
    addMemo(*pie, "Fin", "fin");

    const PreparedReport r = report.prepare();
    ASSERT_EQ(r.pages.size(), 1u);
    double bottomOfFive = 0, debajoTop = 0, finTop = 0, ladoBottom = 0;
    for (const PagePrimitive& p : r.pages[0].items) {
        if (p.kind == PagePrimitive::Kind::Text && p.text == "cinco")
            bottomOfFive = p.rect.bottom();
        if (p.kind == PagePrimitive::Kind::Text && p.text == "debajo")
            debajoTop = p.rect.top();
        if (p.kind == PagePrimitive::Kind::Text && p.text == "fin")
            finTop = p.rect.top();
        // Only Lado is given a frame in this design, so the box found here is taken as its
        // outline, and its bottom as the height the memo reached.
        if (p.kind == PagePrimitive::Kind::Box)
            ladoBottom = p.rect.bottom();
    }
    EXPECT_GT(debajoTop, bottomOfFive);   // moved down below the grown memo
    EXPECT_GE(finTop, debajoTop + 18);    // the band grew around both
    EXPECT_NEAR(ladoBottom, finTop, 1.0); // the side memo reaches the band's bottom
}

TEST_F(Layout, TotalsAddUpTheRowsOfTheirBandPerGroupAndForTheWholeReportEvenWhenHidden)
{
    fill(12, 5); // G: five 1, five 2, two 3
    ReportObject* g = addBand(*page, "TfrxGroupHeader", "GroupHeader1", 0, 18);
    g->setText("Condition", "<Ds.\"G\">");
    ReportObject* m = addBand(*page, "TfrxMasterData", "MasterData1", 30, 18);
    m->setText("DataSetName", "Ds");
    m->setBoolean("Visible", false, true);
    addMemo(*m, "Fila", "[Ds.\"NOMBRE\"]");
    ReportObject* gf = addBand(*page, "TfrxGroupFooter", "GroupFooter1", 60, 18);
    // The footer sums only its own group: five ones are 5, five twos are 10 and two threes are 6.
    // The summary uses the same SUM over the whole report and gets 21.
    addMemo(*gf, "Total", "G[Ds.\"G\"]: [SUM(<Ds.\"G\">, MasterData1)] en [COUNT(MasterData1)]");
    ReportObject* sum = addBand(*page, "TfrxReportSummary", "ReportSummary1", 90, 18);
    addMemo(*sum, "Gran",
            "Total: [SUM(<Ds.\"G\">,MasterData1)] máx. [MAX(<Ds.\"G\">, MasterData1)]");
    // A band name that does not exist cannot be caught while parsing, since the expression knows
    // nothing of the page. The count prints as 0 and a message names the band.
    ReportObject* mal = addBand(*page, "TfrxReportTitle", "ReportTitle1", 120, 18);
    addMemo(*mal, "Mal", "[COUNT(NoExiste)]");

    const PreparedReport r = report.prepare();
    ASSERT_EQ(r.pages.size(), 1u);
    // No "fila" line appears because the data band is hidden, but its rows still feed the totals.
    EXPECT_EQ(texts(r.pages[0]),
              (QStringList{"0", "G1: 5 en 5", "G2: 10 en 5", "G3: 6 en 2", "Total: 21 máx. 3"}));
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages[0].contains("NoExiste"));
}

TEST_F(Layout, TheProgressCallbackStopsAPreparation)
{
    // Two hundred rows would fill about fourteen pages, so ending with two can only be the work of
    // the callback.
    fill(200, 200);
    ReportObject* m = addBand(*page, "TfrxMasterData", "MasterData1", 0, 20);
    m->setText("DataSetName", "Ds");
    addMemo(*m, "Fila", "[Ds.\"NOMBRE\"]");
    int calls = 0;
    const PreparedReport r = report.prepare([&](int done) {
        ++calls;
        // Returning false asks for the stop. The pages finished by then stay in the result, which
        // is marked as cancelled, and the callback is not called again.
        return done < 2;
    });
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.pages.size(), 2u);
    EXPECT_EQ(calls, 2);
}

} // namespace
