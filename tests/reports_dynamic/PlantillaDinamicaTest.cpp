// The starting design of the dynamic reports and the automatic layout over it: orientation,
// equal columns, the field limit, the fields offered and the proposed name.

#include "reports/dynamic/PlantillaDinamica.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "platform/Exceptions.h"
#include "reports/engine/DesignXml.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orv::reports::dynamic {
namespace {

using engine::kUnitsPerMm;
using engine::ReportObject;

// Builds n fields numbered from 1, label first and column name second: campos(2) gives "Campo
// 1"/"cam_1" and "Campo 2"/"cam_2". The column names are in lower case on purpose, because the
// layout is expected to store them in upper case.
QList<CampoReporte> campos(int n)
{
    QList<CampoReporte> c;
    for (int i = 0; i < n; ++i)
        c.push_back({QStringLiteral("Campo %1").arg(i + 1), QStringLiteral("cam_%1").arg(i + 1)});
    return c;
}

// One case: how many fields are laid out, and whether the page must come out landscape for that
// count.
struct CasoOrientacion
{
    int campos;
    bool horizontal;
};

class DisenoRapido : public ::testing::TestWithParam<CasoOrientacion>
{};

TEST_P(DisenoRapido, PlacesEqualColumnsAcrossThePageInItsOrientation)
{
    engine::Report report;
    // The layout works on the bands of the starting design, so that design has to be in the report
    // first.
    disenarPlantillaInicial(report);
    const int n = GetParam().campos;
    disenoRapido(report, campos(n));

    const ReportObject& page = *report.design().find(QStringLiteral("Page1"));
    EXPECT_EQ(page.text(QStringLiteral("Orientation")) == QLatin1String("poLandscape"),
              GetParam().horizontal);
    // The two sides of a letter sheet in millimetres. PaperWidth holds the side that runs across
    // the page, so it changes with the orientation.
    const double ancho = GetParam().horizontal ? 279.4 : 215.9;
    EXPECT_DOUBLE_EQ(page.number(QStringLiteral("PaperWidth")), ancho);
    // The bands are 20 mm narrower than the paper: 215.9 - 20 = 195.9 mm upright and 279.4 - 20 =
    // 259.4 mm landscape. Nine fields then get about 21.8 mm each, ten get 25.94 mm and thirteen
    // about 19.95 mm.
    const double w = (ancho - 20) * kUnitsPerMm;

    const ReportObject& titulos = *report.design().find(QStringLiteral("Header1"));
    const ReportObject& datos = *report.design().find(QStringLiteral("MasterData1"));
    EXPECT_NEAR(titulos.number(QStringLiteral("Width")), w, 1e-6);
    EXPECT_NEAR(datos.number(QStringLiteral("Width")), w, 1e-6);
    EXPECT_TRUE(titulos.boolean(QStringLiteral("Stretched")));
    EXPECT_TRUE(datos.boolean(QStringLiteral("Stretched")));
    EXPECT_EQ(datos.text(QStringLiteral("DataSetName")), "QryDatos");

    // Fatal on purpose: the loop below indexes the children by field number.
    ASSERT_EQ(int(datos.children().size()), n);
    QSet<QString> nombres;
    for (int i = 0; i < n; ++i) {
        const ReportObject& d = *datos.children()[size_t(i)];
        // Column i starts where column i - 1 ends, so the columns leave no gap and the last one
        // ends at w.
        EXPECT_NEAR(d.number(QStringLiteral("Left")), i * w / n, 1e-6);
        EXPECT_NEAR(d.number(QStringLiteral("Width")), w / n, 1e-6);
        EXPECT_NEAR(d.number(QStringLiteral("Height")), 15.12, 1e-9);
        EXPECT_EQ(d.text(QStringLiteral("DataField")), QStringLiteral("CAM_%1").arg(i + 1));
        EXPECT_EQ(d.text(QStringLiteral("HAlign")), "haBlock");
        EXPECT_EQ(engine::storedFont(d).bold(), false);
        nombres.insert(d.name());
    }
    // The titles: the background memo of the band first, then one per field.
    ASSERT_EQ(int(titulos.children().size()), n + 1);
    for (int i = 0; i < n; ++i) {
        // Index i + 1 steps over the background memo, which is child 0.
        const ReportObject& t = *titulos.children()[size_t(i + 1)];
        EXPECT_EQ(t.text(QStringLiteral("Text")), QStringLiteral("Campo %1").arg(i + 1));
        EXPECT_NEAR(t.number(QStringLiteral("Left")), i * w / n, 1e-6);
        EXPECT_EQ(t.text(QStringLiteral("HAlign")), "haCenter");
        EXPECT_TRUE(engine::storedFont(t).bold());
        nombres.insert(t.name());
    }
    // Data memos and titles go into one set, so a name repeated across the two bands also lowers
    // the count. Thirteen fields must give 26 names.
    EXPECT_EQ(nombres.size(), 2 * n) << "every memo has a name of its own";
}

// 9 and 10 stand on either side of the change to landscape; 1 and 13 are the ends of the accepted
// range.
INSTANTIATE_TEST_SUITE_P(Campos, DisenoRapido,
                         ::testing::Values(CasoOrientacion{1, false}, CasoOrientacion{9, false},
                                           CasoOrientacion{10, true}, CasoOrientacion{13, true}),
                         [](const auto& info) {
                             // Names each case by its count, such as "9Campos". Suffixes must be
                             // unique within the suite and made of letters, digits or underscores,
                             // so two cases with the same count would clash.
                             return std::to_string(info.param.campos) + "Campos";
                         });

TEST(DisenoRapidoLimite, FourteenFieldsAreRefusedAndTheDesignStaysAsItWas)
{
    engine::Report report;
    disenarPlantillaInicial(report);
    // Taken after the starting design is built and before the refused call, so that a layout which
    // changed something before throwing would show up as a difference.
    const QByteArray antes = report.saveDesign();
    try {
        // One field more than the 13 accepted above.
        disenoRapido(report, campos(14));
        // FAIL returns from the test, so the comparison at the end is reached only through the
        // catch.
        FAIL() << "14 fields accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(),
                  QString::fromUtf8(
                      "Para un correcto diseño automático del reporte, solo se permite "
                      "seleccionar un máximo de 13 campos. Durante el diseño del mismo podrá "
                      "modificar la presentación y cantidad de campos."));
    }
    EXPECT_EQ(report.saveDesign(), antes);
}

TEST(PlantillaInicial, SurvivesItsStoredFormAndPrintsTheHouseHeader)
{
    engine::Report report;
    disenarPlantillaInicial(report);
    disenoRapido(report, campos(3));
    const QByteArray uno = report.saveDesign();
    engine::Report leido;
    // loadDesign returns what it could not use; an empty result means that each stored property
    // was recognised.
    EXPECT_TRUE(leido.loadDesign(uno).isEmpty()) << "the engine uses everything it wrote";
    // Saving what was just loaded must give the same bytes, so nothing is lost, added or reordered
    // on the way through.
    EXPECT_EQ(leido.saveDesign(), uno);
    for (const char* n : {"Page1", "PageHeader1", "Header1", "MasterData1", "PageFooter1"})
        EXPECT_NE(leido.design().find(QString::fromLatin1(n)), nullptr) << n;
    EXPECT_TRUE(leido.design()
                    .find(QStringLiteral("Header1"))
                    ->boolean(QStringLiteral("ReprintOnNewPage")));

    // Over three rows: the header's texts, one line per row, the footer's texts.
    data::ClientDataSet datos;
    // The names match the DataField values the layout stored for campos(3), in upper case.
    datos.addField(QStringLiteral("CAM_1"), transport::FieldType::String, 20);
    datos.addField(QStringLiteral("CAM_2"), transport::FieldType::Integer);
    datos.addField(QStringLiteral("CAM_3"), transport::FieldType::String, 20);
    datos.createDataSet();
    // Row i holds "fila<i>", i * 10 and "x", so the "30" looked for below can come only from the
    // third row's integer column.
    for (int i = 1; i <= 3; ++i)
        datos.appendRecord({QStringLiteral("fila%1").arg(i), i * 10, QStringLiteral("x")});
    leido.registerDataset(QStringLiteral("QryDatos"), &datos);
    // Supplies the variables the template prints. The two names answered with an empty string are
    // known but blank, while an unknown name gets an invalid QVariant, which keeps the two
    // situations apart.
    leido.setOnGetValue([](const QString& n) -> QVariant {
        if (n == QLatin1String("gStTitulo"))
            return QStringLiteral("Reporte Dinámico Niveles");
        if (n == QLatin1String("gStCodUsua"))
            return QStringLiteral("ADMIN");
        return n == QLatin1String("gStNomProg") || n == QLatin1String("gStDefinicion")
                   ? QVariant(QString())
                   : QVariant();
    });
    const engine::PreparedReport pages = leido.prepare();
    // Three rows fit on one page; the check also guards the pages[0] below.
    ASSERT_EQ(pages.pages.size(), 1u);
    QStringList textos;
    for (const auto& p : pages.pages[0].items)
        if (p.kind == engine::PagePrimitive::Kind::Text)
            textos << p.text;
    // contains compares whole strings, so each entry must be the complete text of one printed
    // item. "Usuario: ADMIN" therefore also shows that the variable was put into its surrounding
    // text.
    for (const char* t : {"Reporte Dinámico Niveles", "Campo 1", "Campo 3", "fila1", "fila3", "30",
                          "Usuario: ADMIN", "Tessaline", "Página: 1"})
        EXPECT_TRUE(textos.contains(QString::fromUtf8(t))) << t << "\n"
                                                           << textos.join('|').toStdString();
}

TEST(CamposDisponibles, HideCasContInvisibleFieldsAndTheAuditColumnsFromOtherUsers)
{
    data::ClientDataSet ds;
    // cas_cont is in lower case here and must still be left out, so the exclusion cannot depend on
    // the case of the name.
    for (const char* f : {"COD_EMPR", "COD_NIVE", "cas_cont", "NOM_GRAE", "OCULTO", "ACT_USUA",
                          "ACT_HORA", "ACT_ESTA"})
        ds.addField(QString::fromLatin1(f), transport::FieldType::String, 10);
    ds.findField(QStringLiteral("NOM_GRAE"))->setDisplayLabel(QStringLiteral("Nombre Grado"));
    ds.findField(QStringLiteral("OCULTO"))->setVisible(false);
    // Gives each offered field as "name=label". A field with no display label of its own shows its
    // name on both sides.
    auto nombres = [&](bool auditor) {
        QStringList out;
        for (const CampoReporte& c : camposDisponibles(ds, auditor))
            out << c.nombre + QLatin1Char('=') + c.etiqueta;
        return out;
    };
    // COD_EMPR is held back together with the ACT_ columns when the user is not an auditor. OCULTO
    // and cas_cont are missing from both lists.
    EXPECT_EQ(nombres(false), (QStringList{"COD_NIVE=COD_NIVE", "NOM_GRAE=Nombre Grado"}));
    EXPECT_EQ(nombres(true),
              (QStringList{"COD_EMPR=COD_EMPR", "COD_NIVE=COD_NIVE", "NOM_GRAE=Nombre Grado",
                           "ACT_USUA=ACT_USUA", "ACT_HORA=ACT_HORA", "ACT_ESTA=ACT_ESTA"}));
}

TEST(NombrePropuesto, SkipsTheNumbersInUse)
{
    struct Caso
    {
        int cuantos;
        QList<int> usados;
        int esperado;
    };
    // The search starts at the count plus one and goes up past the numbers in use. With 3 reports
    // and {1, 2, 4} it tries 4, finds it taken and gives 5; the free 3 is not reused. With 2 and
    // {5, 9} the first try, 3, is already free.
    for (const Caso& c :
         {Caso{0, {}, 1}, Caso{3, {1, 2, 4}, 5}, Caso{2, {5, 9}, 3}, Caso{2, {3, 4, 5}, 6}})
        EXPECT_EQ(nombrePropuesto(c.cuantos, c.usados),
                  QString::fromUtf8("Reporte Dinámico ") + QString::number(c.esperado));
}

} // namespace
} // namespace orv::reports::dynamic
