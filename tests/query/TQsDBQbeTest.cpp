/*
 * Checks how SQL text and dataset fields are turned into search criteria, and what is reported
 * when the resulting query fails. A component is first given its dataset; Inicializar() then reads
 * the statement for its table, alias and selected columns, and ArmarCampos() builds the list of
 * searchable fields on top of that, keeping criteria already entered. Qquery() adds a condition to
 * the statement and tries to open the dataset. The tests follow this order, since each step uses
 * what the one before has stored. No database is needed: the field tests use a local dataset, and
 * the last one relies on a failed opening.
 */
#include "query/TQsDBQbe.h"

#include "data/ClientDataSet.h"
#include "data/PClientDataSet.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::query;
using transport::FieldType;

namespace {

// One statement and what must be read out of it.
struct CasoBase
{
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* nombre;
    const char* sql;
    // The alias of the first table when it has one, otherwise the table name itself.
    const char* tabla;
    bool join;
    bool alias;
    bool nmContr;
    bool biEmple;
    // The selected columns in order; empty when the statement selects *.
    QStringList campos;
};

class AnalizarSQLBaseTest : public ::testing::TestWithParam<CasoBase>
{};

TEST_P(AnalizarSQLBaseTest, ReadsTheFromList)
{
    const CasoBase& c = GetParam();
    data::ClientDataSet cds;
    cds.setCommandText(QString::fromUtf8(c.sql));
    TQsDBQbe qbe;
    qbe.setDataset(&cds);
    qbe.Inicializar(false);
    // Case is kept as written: the statement with be_nives b must give a small b.
    EXPECT_EQ(qbe.GStTabEmpr.toStdString(), std::string(c.tabla));
    EXPECT_EQ(qbe.FExJoin, c.join);
    EXPECT_EQ(qbe.FExAlias, c.alias);
    EXPECT_EQ(qbe.FBoNmContr, c.nmContr);
    EXPECT_EQ(qbe.FBoBiEmple, c.biEmple);
    EXPECT_EQ(qbe.FCampos, c.campos);
    EXPECT_TRUE(qbe.FInicializo);
    // The statement is kept whole as a single entry, so even the one with line breaks must not be
    // split into lines.
    EXPECT_EQ(qbe.FSQLOrig, QStringList{QString::fromUtf8(c.sql)});
}

// The two special flags depend on the tables named: only Join, with NM_CONTR and BI_EMPLE, raises
// them. Distinct shows that the word DISTINCT, even with a comma after it, is not taken for a
// column.
INSTANTIATE_TEST_SUITE_P(
    Statements, AnalizarSQLBaseTest,
    ::testing::Values(
        CasoBase{"OneTable",
                 "SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1')",
                 "BE_NIVES",
                 false,
                 false,
                 false,
                 false,
                 {}},
        CasoBase{"Alias",
                 "select * from be_nives b where b.cod_empr = 1",
                 "b",
                 false,
                 true,
                 false,
                 false,
                 {}},
        CasoBase{"LineBreaks",
                 "SELECT *\r\nFROM BE_NIVES\r\nWHERE COD_EMPR = 1",
                 "BE_NIVES",
                 false,
                 false,
                 false,
                 false,
                 {}},
        CasoBase{"Join",
                 "SELECT C.COD_EMPL, E.NOM_EMPL FROM NM_CONTR C, BI_EMPLE E WHERE C.COD_EMPL = "
                 "E.COD_EMPL",
                 "C",
                 true,
                 true,
                 true,
                 true,
                 {"C.COD_EMPL", "E.NOM_EMPL"}},
        CasoBase{"Distinct",
                 "SELECT DISTINCT, X.A FROM T1 X, T2 Y",
                 "X",
                 true,
                 true,
                 false,
                 false,
                 {"X.A"}}),
    [](const ::testing::TestParamInfo<CasoBase>& info) { return std::string(info.param.nombre); });

// A local dataset with one field of each kind the field list must sort out.
class ArmarCamposTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cds.addField("COD_EMPR", FieldType::SmallInt);
        cds.addField("COD_NIVE", FieldType::Integer);
        cds.addField("NOM_GRAE", FieldType::String, 128)->setDisplayLabel("Nombre Grado");
        cds.addField("NOM_WIDE", FieldType::WideString, 20);
        cds.addField("FEC_INGR", FieldType::Date);
        cds.addField("ACT_HORA", FieldType::DateTime);
        cds.addField("ADJ_GUID", FieldType::String, 38);
        cds.addField("OCULTO", FieldType::String, 5)->setVisible(false);
        cds.addField("EXCLUIDO", FieldType::String, 5);
        cds.addField("CAS_CONT", FieldType::Integer);
        cds.addField("CALCULO", FieldType::Integer, 0, data::FieldKind::Calculated);
        cds.createDataSet();
        // The fields stay defined after closing, so the list can be built without any data open.
        cds.close();
        cds.setCommandText("SELECT * FROM BE_NIVES WHERE COD_EMPR = 1");
        qbe.setDataset(&cds);
        // Spaces and small letters are deliberate: the entry must still match the field EXCLUIDO.
        qbe.SetExcluirCampos({" excluido "});
    }

    // The offered names in list order, so a test checks both the selection and the sequence.
    QStringList nombres() const
    {
        QStringList l;
        for (const TArCampos& c : qbe.gArCampos)
            l << c.lStNombCampo;
        return l;
    }

    // Declared before qbe, which works on it, so that it is destroyed after qbe.
    data::ClientDataSet cds;
    TQsDBQbe qbe;
};

TEST_F(ArmarCamposTest, OffersOnlySearchableFields)
{
    qbe.Inicializar(false);
    qbe.ArmarCampos();
    // Eleven fields go in and five come out. Dropped are the company code, the ACT_ timestamp, the
    // GUID, the hidden field, the excluded one and the calculated one.
    EXPECT_EQ(nombres(), (QStringList{"COD_NIVE", "NOM_GRAE", "NOM_WIDE", "FEC_INGR", "CAS_CONT"}));
    EXPECT_EQ(qbe.gSiCantCampos, 5);
    // A visible CAS_CONT is searchable; a hidden one is excluded once, however often asked.
    cds.fieldByName("CAS_CONT")->setVisible(false);
    // Built twice on purpose: a second pass must not add CAS_CONT to the exclusions again.
    qbe.ArmarCampos();
    qbe.ArmarCampos();
    EXPECT_EQ(qbe.ExcluirCampos().count("CAS_CONT"), 1);
    EXPECT_FALSE(nombres().contains("CAS_CONT"));

    QStringList tipos;
    for (const TArCampos& c : qbe.gArCampos)
        tipos << c.lStTipoCampo;
    // The letters belong to COD_NIVE, NOM_GRAE, NOM_WIDE and FEC_INGR. The wide string is expected
    // as I, unlike the plain string, which gets S.
    EXPECT_EQ(tipos, (QStringList{"I", "S", "I", "D"}));
    EXPECT_EQ(qbe.gArCampos[1].lStDescCampo, QStringLiteral("Nombre Grado"));
}

TEST_F(ArmarCamposTest, AuditorAndRefreshWidenTheList)
{
    // Set before the list is built. Together with the true passed to Inicializar() it lets in two
    // fields that the plain setup leaves out.
    qbe.Refrescar = true;
    qbe.Inicializar(true);
    qbe.ArmarCampos();
    EXPECT_TRUE(nombres().contains("ACT_HORA"));
    EXPECT_TRUE(nombres().contains("COD_EMPR"));
}

TEST_F(ArmarCamposTest, RemembersCriteriaThroughTheAliasPrefix)
{
    // With an alias in the statement, the names in the list carry it as a prefix.
    cds.setCommandText("SELECT * FROM BE_NIVES B WHERE B.COD_EMPR = 1");
    qbe.Inicializar(false);
    qbe.ArmarCampos();
    ASSERT_EQ(qbe.gArCampos[1].lStNombCampo, QStringLiteral("B.NOM_GRAE"));
    // Rebuilding the list trims a remembered criterion, and one made only of blanks becomes empty.
    qbe.gArCampos[1].lStValoCampo = "  gar%  ";
    qbe.gArCampos[0].lStValoCampo = "   ";
    // A column written with an alias is found again by the first 8 letters after the dot.
    qbe.gArCampos << TArCampos{"X.FEC_INGRESO", {}, "D", "01/01/2020"};
    qbe.ArmarCampos();
    EXPECT_EQ(qbe.gArCampos[1].lStValoCampo, QStringLiteral("gar%"));
    EXPECT_EQ(qbe.gArCampos[0].lStValoCampo, QString());
    EXPECT_EQ(qbe.gArCampos[3].lStNombCampo, QStringLiteral("B.FEC_INGR"));
    EXPECT_EQ(qbe.gArCampos[3].lStValoCampo, QStringLiteral("01/01/2020"));
}

// Qquery against a dataset that cannot open: the failure text carries the statement built.
TEST(QqueryTest, FailureNamesTheCriteria)
{
    data::PClientDataSet cds;
    cds.setObjectName("QryBeNives");
    cds.setProviderName("DtsPBeNives");
    cds.setCommandText("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1')");
    TQsDBQbe qbe;
    qbe.setDataset(&cds);
    qbe.setTag(1);
    // Supplies the 1 in the COD_EMPR condition expected below, which is inserted between the
    // statement's own WHERE and the criteria.
    qbe.FCodEmpr = "1";
    qbe.Inicializar(false);
    try {
        qbe.Qquery(" and (COD_NIVE=3)");
        FAIL() << "no error";
    } catch (const EDatabaseError&) {
        // This handler stands before the general one because handlers are tried in order; a
        // database error that came through unchanged would otherwise be taken for the expected
        // one.
        FAIL() << "the database error must come as a general one";
    } catch (const Exception& e) {
        const QString esperado = QStringLiteral(
            "\rCriterio de Busqueda :\rSELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1') AND "
            "COD_EMPR = 1 and (COD_NIVE=3)");
        // Both sides are trimmed so that line ends around the text do not matter, while its inner
        // carriage returns must match.
        EXPECT_TRUE(qbe.FMensajeError.trimmed().endsWith(esperado.trimmed()));
        EXPECT_TRUE(qbe.FMensajeError.startsWith(e.message()));
        // The short message stays free of SQL; the statement is found in the details and in
        // FMensajeError, which starts with that same message.
        EXPECT_FALSE(e.message().contains("SELECT")) << e.what();
        EXPECT_TRUE(e.details().contains("SELECT * FROM BE_NIVES")) << e.details().toStdString();
    }
    // The failed attempt must leave the dataset closed.
    EXPECT_FALSE(cds.active());
}

} // namespace
