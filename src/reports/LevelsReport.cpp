/*
 * Describes a master-detail report as a design tree and loads no data itself. It starts from a
 * fresh root object, applies the house template and adds three bands to the page it gets back. The
 * group header carries the visible text of a level, the master band walks the levels, and the
 * detail band prints one line per grade. Datasets are referred to by name, so these names must
 * match the ones the report is given.
 */
#include "reports/LevelsReport.h"

#include "reports/HouseTemplate.h"

namespace orv::reports {

using engine::ReportObject;

void disenarReporteNiveles(engine::Report& report)
{
    // The fresh root must come first: aplicarPlantilla writes into report.design(), and a later
    // setDesign would drop the page it built.
    report.setDesign(std::make_unique<ReportObject>(QStringLiteral("TfrxReport")));
    report.design().setText(QStringLiteral("ReportOptions.Name"), OpcionesPdf::titulo());
    // The first title repeats the text of OpcionesPdf::asunto() as a separate literal, so a change
    // to one needs the other.
    ReportObject& page =
        aplicarPlantilla(report, {QStringLiteral("Beneficio Educacional - Niveles de Escolaridad"),
                                  QString::fromUtf8("Definición Niveles de Escolaridad")});
    const double w = anchoUtil();

    // Tops 140, 220 and 250 keep group, master and detail in print order without overlap: the
    // group ends at 198 and the master at 224.
    ReportObject* group =
        page.add(QStringLiteral("TfrxGroupHeader"), QStringLiteral("GroupHeader1"));
    group->setNumber(QStringLiteral("Height"), 58);
    group->setNumber(QStringLiteral("Top"), 140);
    group->setNumber(QStringLiteral("Width"), w);
    // A new group starts when this value changes between rows, so rows with the same code must be
    // adjacent.
    group->setText(QStringLiteral("Condition"), QStringLiteral("QryBeNives.\"COD_NIVE\""));
    ReportObject* nivel = group->add(QStringLiteral("TfrxMemoView"), QStringLiteral("MemNivel"));
    nivel->setNumber(QStringLiteral("Top"), 8);
    nivel->setNumber(QStringLiteral("Width"), w);
    nivel->setNumber(QStringLiteral("Height"), 20);
    // A negative colour is a system colour index: -16777189 is -16777216 + 27, so the shade
    // follows the system palette.
    nivel->setText(QStringLiteral("Color"), QStringLiteral("-16777189")); // gradient active caption
    nivel->setText(QStringLiteral("Font.Charset"), QStringLiteral("1"));
    nivel->setText(QStringLiteral("Font.Color"), QStringLiteral("0"));
    nivel->setText(QStringLiteral("Font.Height"), QStringLiteral("-13"));
    nivel->setText(QStringLiteral("Font.Name"), QStringLiteral("Arial"));
    nivel->setText(QStringLiteral("Font.Style"), QStringLiteral("1"));
    nivel->setText(QStringLiteral("Frame.Typ"), QStringLiteral("15"));
    nivel->setBoolean(QStringLiteral("ParentFont"), false, true);
    nivel->setText(QStringLiteral("VAlign"), QStringLiteral("vaCenter"));
    nivel->setText(QStringLiteral("Text"),
                   QStringLiteral("NIVEL DE ESCOLARIDAD: [QryBeNives.\"DtfNmbNive\"]"));
    // The two rules enclose the caption, which spans 36 to 53. The test on top only picks the
    // name: LinGrados1 for 34, LinGrados2 for 54.
    for (double top : {34.0, 54.0}) {
        ReportObject* line = group->add(QStringLiteral("TfrxLineView"),
                                        QStringLiteral("LinGrados%1").arg(top < 40 ? 1 : 2));
        line->setNumber(QStringLiteral("Top"), top);
        line->setNumber(QStringLiteral("Width"), w);
        line->setText(QStringLiteral("Frame.Typ"), QStringLiteral("4"));
        line->setNumber(QStringLiteral("Frame.Width"), 2, 1);
    }
    ReportObject* grados = group->add(QStringLiteral("TfrxMemoView"), QStringLiteral("MemGrados"));
    grados->setNumber(QStringLiteral("Top"), 36);
    grados->setNumber(QStringLiteral("Width"), w);
    grados->setNumber(QStringLiteral("Height"), 17);
    grados->setText(QStringLiteral("Font.Charset"), QStringLiteral("1"));
    grados->setText(QStringLiteral("Font.Color"), QStringLiteral("0"));
    grados->setText(QStringLiteral("Font.Height"), QStringLiteral("-11"));
    grados->setText(QStringLiteral("Font.Name"), QStringLiteral("Arial"));
    grados->setText(QStringLiteral("Font.Style"), QStringLiteral("1"));
    grados->setBoolean(QStringLiteral("ParentFont"), false, true);
    grados->setText(QStringLiteral("HAlign"), QStringLiteral("haCenter"));
    grados->setText(QStringLiteral("VAlign"), QStringLiteral("vaCenter"));
    grados->setText(QStringLiteral("Text"), QStringLiteral("GRADOS DE ESCOLARIDAD ASOCIADOS"));

    // This band gets no objects: it drives the loop over the levels and takes up just 4 units.
    ReportObject* master =
        page.add(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"));
    master->setNumber(QStringLiteral("Height"), 4);
    master->setNumber(QStringLiteral("Top"), 220);
    master->setNumber(QStringLiteral("Width"), w);
    master->setText(QStringLiteral("DataSetName"), QStringLiteral("QryBeNives"));

    ReportObject* detail =
        page.add(QStringLiteral("TfrxDetailData"), QStringLiteral("DetailData1"));
    detail->setNumber(QStringLiteral("Height"), 18);
    detail->setNumber(QStringLiteral("Top"), 250);
    detail->setNumber(QStringLiteral("Width"), w);
    detail->setText(QStringLiteral("DataSetName"), QStringLiteral("QryBeDnive"));
    // Works together with StretchMode on the memo below; both are needed for a long grade name to
    // get more than 18 units of height.
    detail->setBoolean(QStringLiteral("Stretched"), true);
    ReportObject* grado = detail->add(QStringLiteral("TfrxMemoView"), QStringLiteral("MemGrado"));
    grado->setNumber(QStringLiteral("Left"), 18);
    // Narrowed by the 18-unit indent so that the right edge stays at w.
    grado->setNumber(QStringLiteral("Width"), w - 18);
    grado->setNumber(QStringLiteral("Height"), 18);
    grado->setText(QStringLiteral("StretchMode"), QStringLiteral("smActualHeight"));
    grado->setText(QStringLiteral("Font.Charset"), QStringLiteral("1"));
    grado->setText(QStringLiteral("Font.Color"), QStringLiteral("0"));
    grado->setText(QStringLiteral("Font.Height"), QStringLiteral("-12"));
    grado->setText(QStringLiteral("Font.Name"), QStringLiteral("Arial"));
    grado->setText(QStringLiteral("Font.Style"), QStringLiteral("0"));
    grado->setBoolean(QStringLiteral("ParentFont"), false, true);
    grado->setText(QStringLiteral("VAlign"), QStringLiteral("vaCenter"));
    grado->setText(QStringLiteral("Highlight.Condition"), QStringLiteral("<LINE#>mod 2"));
    grado->setText(QStringLiteral("Highlight.Fill.BackColor"),
                   QStringLiteral("12632256")); // silver
    grado->setText(QStringLiteral("Highlight.FillType"), QStringLiteral("ftBrush"));
    grado->setText(QStringLiteral("Text"),
                   QStringLiteral("[QryBeDnive.\"COD_GRAE\"] - [QryBeDnive.\"NOM_GRAE\"]"));
}

} // namespace orv::reports
