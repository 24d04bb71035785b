// What a graph computes from a dataset, and the definition kept in GN_DGRAF.

#include "suite/grafica/GraphDefinition.h"
#include "data/ClientDataSet.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

namespace {

using namespace orv::suite::grafica;
using orv::data::ClientDataSet;
using orv::transport::FieldType;

// Grades with a level and a weight; one row without a level, one weight that is null.
class GradesData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The only field with a display label. The other two have none, so the test of the offered
        // fields can see the field name used as caption.
        ds.addField("COD_NIVE", FieldType::Integer)->setDisplayLabel("Nivel");
        ds.addField("NOM_GRAE", FieldType::String, 40);
        ds.addField("PES_GRAE", FieldType::Float);
        ds.createDataSet();
        // The packet takes its columns from the dataset, so the fields must be defined first, and
        // every row below lists its values in that same order.
        orv::transport::DataPacket rows(ds.fieldDescs());
        rows.appendRow({2, QStringLiteral("Primero"), 1.5});
        rows.appendRow({3, QStringLiteral("Sexto"), 4.0});
        rows.appendRow({2, QStringLiteral("Segundo"), 2.5});
        rows.appendRow({QVariant(), QStringLiteral("Sin nivel"), 10.0});
        rows.appendRow({3, QStringLiteral("Séptimo"), QVariant()});
        ds.setData(rows);
        // The cursor starts away from the first record, otherwise a summary that merely went back
        // to the start would pass as one that restores the position.
        ds.setRecNo(2);
    }
    // The value field may stay empty because counting needs none; sums and averages pass one.
    GraphDefinition definition(GraphAggregate a, const QString& value = {})
    {
        GraphDefinition d;
        d.name = QStringLiteral("Grados");
        d.categoryField = QStringLiteral("COD_NIVE");
        d.aggregate = a;
        d.valueField = value;
        return d;
    }
    ClientDataSet ds;
};

TEST_F(GradesData, CountsSumsAndAveragesPerCategoryInTheOrderFirstMet)
{
    // Rows are counted, not weights, so level 3 counts 2 although one of its weights is null. The
    // row without a level forms a category of its own, placed last because it is met last.
    EXPECT_EQ(summarize(ds, definition(GraphAggregate::Count)),
              (QList<GraphPoint>{{"2", 2}, {"3", 2}, {"(vacío)", 1}}));
    // Level 2 adds 1.5 + 2.5 = 4.0, and the null weight of level 3 adds nothing to its 4.0. In the
    // average that follows, level 2 gives 4.0 / 2 = 2.0 while level 3 divides by 1.
    EXPECT_EQ(summarize(ds, definition(GraphAggregate::Sum, "PES_GRAE")),
              (QList<GraphPoint>{{"2", 4.0}, {"3", 4.0}, {"(vacío)", 10.0}}));
    // The null weight of level 3 takes no part in its average.
    EXPECT_EQ(summarize(ds, definition(GraphAggregate::Average, "PES_GRAE")),
              (QList<GraphPoint>{{"2", 2.0}, {"3", 4.0}, {"(vacío)", 10.0}}));
    EXPECT_EQ(ds.recNo(), 2) << "the current record is left where it was";
}

// A saved definition can outlive a field it names. The value field and the category field are
// tried separately, and each alone must raise the error.
TEST_F(GradesData, AFieldTheDatasetNoLongerHasIsAnError)
{
    EXPECT_THROW(summarize(ds, definition(GraphAggregate::Sum, "VAL_GONE")), orv::EDatabaseError);
    GraphDefinition d = definition(GraphAggregate::Count);
    d.categoryField = "COD_GONE";
    EXPECT_THROW(summarize(ds, d), orv::EDatabaseError);
}

TEST_F(GradesData, OffersEveryFieldAndMarksTheNumericOnes)
{
    EXPECT_EQ(graphFieldsOf(ds), (QList<GraphField>{{"COD_NIVE", "Nivel", true},
                                                    {"NOM_GRAE", "NOM_GRAE", false},
                                                    {"PES_GRAE", "PES_GRAE", true}}));
}

TEST(GraphDefinitionText, RoundTripsAndRefusesWhatIsNotOurs)
{
    GraphDefinition d;
    d.name = QStringLiteral("Peso por nivel");
    // The quotes inside the title have to be escaped in the JSON and come back unchanged.
    d.title = QStringLiteral("Peso \"medio\" por nivel");
    d.kind = GraphKind::Pie;
    d.categoryField = QStringLiteral("COD_NIVE");
    d.valueField = QStringLiteral("PES_GRAE");
    d.aggregate = GraphAggregate::Average;
    d.fields = {{"COD_NIVE", "Nivel", true}, {"PES_GRAE", "Peso", true}};
    EXPECT_EQ(GraphDefinition::fromJson(d.toJson()), d);

    // The refused texts go from unreadable to nearly right: empty, not JSON, an array in place of
    // an object, another version, then an unknown chart type and an unknown calculation, each
    // beside otherwise accepted values.
    for (const char* bad : {"", "not json", "[]", "{\"version\":2}",
                            "{\"version\":1,\"tipo\":\"radar\",\"calculo\":\"suma\"}",
                            "{\"version\":1,\"tipo\":\"barras\",\"calculo\":\"max\"}"})
        EXPECT_THROW(GraphDefinition::fromJson(bad), orv::EConvertError) << bad;
}

// problem() names one gap at a time, in the order name, category, value field, and returns an
// empty text when nothing is missing. The test fills the gaps in that order.
TEST(GraphDefinitionText, SaysWhatIsMissingBeforeItCanBeDrawn)
{
    GraphDefinition d;
    EXPECT_EQ(d.problem(), "Digite el nombre de la gráfica.");
    // A name made only of blanks counts as missing.
    d.name = "  ";
    EXPECT_EQ(d.problem(), "Digite el nombre de la gráfica.");
    d.name = "G";
    EXPECT_EQ(d.problem(), "Seleccione el campo de las categorías.");
    d.categoryField = "COD_NIVE";
    EXPECT_EQ(d.problem(), "");
    // The same definition was complete until now; a sum needs a field to add up, so changing the
    // calculation opens a new gap.
    d.aggregate = GraphAggregate::Sum;
    EXPECT_EQ(d.problem(), "Seleccione el campo de los valores.");
}

} // namespace
