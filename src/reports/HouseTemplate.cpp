/*
 * Builds the common starting design of a report as a tree of named objects with text, number and
 * boolean properties. aplicarPlantilla first calls ajustesDeCasa for the settings, variables and
 * page, then hangs a header and a footer band on that page and returns it. Paper size and margins
 * are in millimetres while bands and their contents use engine units, with anchoUtil as the
 * bridge. The report's design object must exist beforehand. Bracketed texts and data fields are
 * only names here, resolved when the report runs.
 */
#include "reports/HouseTemplate.h"

namespace orv::reports {

using engine::kUnitsPerMm;
using engine::ReportObject;

namespace {

// In millimetres: 8.5 × 25.4 = 215.9 and 11 × 25.4 = 279.4.
constexpr double kPaperWidth = 215.9, kPaperHeight = 279.4, kMargin = 10;

// Adds a text object with its own Arial font to a band. fontHeight comes in positive and is stored
// negated, 13 as "-13". The returned object lets the caller set further properties, such as
// HAlign.
ReportObject* memo(ReportObject& band, const QString& name, double left, double top, double width,
                   double height, const QString& text, int fontHeight, int style,
                   const char* className = "TfrxMemoView")
{
    ReportObject* m = band.add(QString::fromLatin1(className), name);
    m->setNumber(QStringLiteral("Left"), left);
    m->setNumber(QStringLiteral("Top"), top);
    m->setNumber(QStringLiteral("Width"), width);
    m->setNumber(QStringLiteral("Height"), height);
    m->setText(QStringLiteral("Font.Charset"), QStringLiteral("1"));
    m->setText(QStringLiteral("Font.Color"), QStringLiteral("0"));
    m->setText(QStringLiteral("Font.Height"), QString::number(-fontHeight));
    m->setText(QStringLiteral("Font.Name"), QStringLiteral("Arial"));
    m->setText(QStringLiteral("Font.Style"), QString::number(style));
    // With ParentFont on, the object would take its parent's font instead of the values above.
    m->setBoolean(QStringLiteral("ParentFont"), false, true);
    m->setText(QStringLiteral("Text"), text);
    return m;
}

// Adds a band as wide as the usable page, so its contents can be placed from 0 to anchoUtil().
ReportObject* band(ReportObject& page, const char* className, const QString& name, double top,
                   double height)
{
    ReportObject* b = page.add(QString::fromLatin1(className), name);
    b->setNumber(QStringLiteral("Height"), height);
    b->setNumber(QStringLiteral("Top"), top);
    b->setNumber(QStringLiteral("Width"), anchoUtil());
    return b;
}

} // namespace

// 215.9 - 2 × 10 leaves 195.9 mm, which is then scaled by kUnitsPerMm.
double anchoUtil()
{
    return (kPaperWidth - 2 * kMargin) * kUnitsPerMm;
}

// Each call adds Page1 and the variables, so call it once per design.
ReportObject& ajustesDeCasa(engine::Report& report)
{
    ReportObject& r = report.design();
    r.setText(QStringLiteral("Version"), QStringLiteral("5.6.1"));
    r.setText(QStringLiteral("PreviewOptions.AllowEdit"), QStringLiteral("False"));
    // print, load, save, export, zoom, find, outline, page setup, tools, edit, navigator and
    // quick export.
    r.setText(QStringLiteral("PreviewOptions.Buttons"), QStringLiteral("4095"));
    r.setText(QStringLiteral("PrintOptions.Printer"), QStringLiteral("Por defecto"));
    r.setText(QStringLiteral("ScriptLanguage"), QStringLiteral("PascalScript"));
    r.setText(QStringLiteral("ScriptText.Text"), QStringLiteral("begin\r\n\r\nend."));
    report.addVariable(QStringLiteral(" Globales"), QStringLiteral("gStCodUsua"));
    report.addVariable(QStringLiteral(" Globales"), QStringLiteral("gStDateFormat"));
    report.addVariable(QStringLiteral(" Globales"), QStringLiteral("gStNomProg"));
    report.addVariable(QStringLiteral(" Reporte"), QStringLiteral("gSmCodEmpr"));

    ReportObject* page = r.add(QStringLiteral("TfrxReportPage"), QStringLiteral("Page1"));
    page->setNumber(QStringLiteral("PaperWidth"), kPaperWidth);
    page->setNumber(QStringLiteral("PaperHeight"), kPaperHeight);
    // Code 1 is Letter in the Windows paper list and has to agree with the two sizes above.
    page->setText(QStringLiteral("PaperSize"), QStringLiteral("1"));
    for (const char* m : {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin"})
        page->setNumber(QString::fromLatin1(m), kMargin);
    return *page;
}

ReportObject& aplicarPlantilla(engine::Report& report, const QStringList& titulos)
{
    ReportObject* page = &ajustesDeCasa(report);

    const double w = anchoUtil();
    ReportObject* header =
        band(*page, "TfrxPageHeader", QStringLiteral("PageHeader1"), 18.89765, 96);
    ReportObject* logo = header->add(QStringLiteral("TfrxPictureView"), QStringLiteral("PicLogo"));
    logo->setNumber(QStringLiteral("Left"), 0);
    logo->setNumber(QStringLiteral("Top"), 0);
    logo->setNumber(QStringLiteral("Width"), 120);
    logo->setNumber(QStringLiteral("Height"), 80);
    logo->setBoolean(QStringLiteral("Center"), true);
    logo->setText(QStringLiteral("DataField"), QStringLiteral("BMP_REPO"));
    logo->setText(QStringLiteral("DataSetName"), QStringLiteral("QryGnEmpre"));
    // The text column starts 8 units right of the 120-unit logo and ends at w - 140, 4 units short
    // of the system column at w - 136.
    const double textLeft = 128, textWidth = w - textLeft - 140;
    memo(*header, QStringLiteral("MemNomEmpr"), textLeft, 0, textWidth, 20,
         QStringLiteral("[QryGnEmpre.\"NOM_EMPR\"]"), 13, 1);
    memo(*header, QStringLiteral("MemNitEmpr"), textLeft, 20, textWidth, 18,
         QStringLiteral("NIT: [QryGnEmpre.\"NIT_EMPR\"]"), 12, 1);
    // Titles step down 18 units from 44: the first fills 44 to 62, the second 62 to 80. A third
    // would reach 98 and cross the rule at 92. An empty list adds none.
    double y = 44;
    for (int i = 0; i < titulos.size(); ++i) {
        memo(*header, QStringLiteral("MemTitulo%1").arg(i + 1), textLeft, y, textWidth, 18,
             titulos[i], 12, i == 0 ? 1 : 0);
        y += 18;
    }
    const QString sistema[] = {QStringLiteral("Página: [PAGE#]"), QStringLiteral("Fecha: [DATE]"),
                               QStringLiteral("Hora: [TIME]")};
    for (int i = 0; i < 3; ++i) {
        ReportObject* m = memo(*header, QStringLiteral("SysMemo%1").arg(i + 1), w - 136, i * 16.0,
                               136, 16, sistema[i], 11, 0, "TfrxSysMemoView");
        m->setText(QStringLiteral("HAlign"), QStringLiteral("haRight"));
    }
    ReportObject* line =
        header->add(QStringLiteral("TfrxLineView"), QStringLiteral("LinEncabezado"));
    line->setNumber(QStringLiteral("Left"), 0);
    line->setNumber(QStringLiteral("Top"), 92);
    line->setNumber(QStringLiteral("Width"), w);
    line->setText(QStringLiteral("Frame.Typ"), QStringLiteral("4"));

    // The header ends near 115 (18.9 + 96), so a screen's own bands belong between there and 900.
    ReportObject* footer = band(*page, "TfrxPageFooter", QStringLiteral("PageFooter1"), 900, 40);
    ReportObject* fl = footer->add(QStringLiteral("TfrxLineView"), QStringLiteral("LinPie"));
    fl->setNumber(QStringLiteral("Width"), w);
    fl->setText(QStringLiteral("Frame.Typ"), QStringLiteral("4"));
    // The footer columns are 220, w - 440 and 220 units wide, which add up to w.
    memo(*footer, QStringLiteral("MemUsuario"), 0, 4, 220, 16,
         QStringLiteral("Usuario: [gStCodUsua]"), 11, 0);
    memo(*footer, QStringLiteral("MemProducto"), 220, 4, w - 440, 16,
         QStringLiteral("Orvane by Mirabel V14.0"), 11, 0)
        ->setText(QStringLiteral("HAlign"), QStringLiteral("haCenter"));
    memo(*footer, QStringLiteral("MemFabricante"), 220, 20, w - 440, 16,
         QStringLiteral("Tessaline"), 11, 2)
        ->setText(QStringLiteral("HAlign"), QStringLiteral("haCenter"));
    memo(*footer, QStringLiteral("MemPrograma"), w - 220, 4, 220, 16,
         QStringLiteral("Orvane: [gStNomProg]"), 11, 0)
        ->setText(QStringLiteral("HAlign"), QStringLiteral("haRight"));
    return *page;
}

} // namespace orv::reports
