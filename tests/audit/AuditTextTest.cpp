// The text rules of the audit entries, without a server.
#include "audit/AuditText.h"

#include <gtest/gtest.h>

using namespace orv::audit;

namespace {

struct TablaCaso
{
    const char* nombre;
    const char* sentencia;
    const char* tabla;
};

class TablaDesdeSentencia : public ::testing::TestWithParam<TablaCaso>
{};

// The ten characters include the blank after FROM. For " BE_NIVES " they are a blank, eight
// letters and a blank, and the expected name has neither blank; for " GN_NOMBRELARGO" they leave
// nine letters of the name.
TEST_P(TablaDesdeSentencia, TakesTheTenCharactersAfterFrom)
{
    EXPECT_EQ(tablaDesdeSentencia(QString::fromUtf8(GetParam().sentencia)),
              QString::fromUtf8(GetParam().tabla));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, TablaDesdeSentencia,
    ::testing::Values(
        TablaCaso{"Simple", "SELECT * FROM BE_NIVES WHERE COD_EMPR = 1", "BE_NIVES"},
        TablaCaso{"LowerCaseFrom", "select * from be_nives where cod_empr = 1", "be_nives"},
        // More than nine characters after a single blank: cut to the first nine.
        TablaCaso{"LongNameIsCut", "SELECT * FROM GN_NOMBRELARGO WHERE 1 = 1", "GN_NOMBRE"},
        TablaCaso{"NoFrom", "SELECT 1", ""}),
    [](const ::testing::TestParamInfo<TablaCaso>& i) { return std::string(i.param.nombre); });

// The list is searched as plain text, not split into names: "COD" is no entry of
// "COD_EMPR;COD_NIVE" yet counts as contained, and a comma separates as well as a semicolon. An
// empty field name or an empty list gives false.
TEST(CampoContenido, MatchesByContainmentIgnoringCase)
{
    EXPECT_TRUE(campoContenido("COD", "COD_EMPR;COD_NIVE"));
    EXPECT_TRUE(campoContenido("cod_nive", "COD_EMPR;COD_NIVE"));
    EXPECT_TRUE(campoContenido("NOM_GRAE", "nom_grae, act_usua"));
    EXPECT_FALSE(campoContenido("COD_GRAE", "COD_EMPR;COD_NIVE"));
    EXPECT_FALSE(campoContenido("COD_EMPR", ""));
    EXPECT_FALSE(campoContenido("", "COD_EMPR"));
}

TEST(UnirDirecciones, OneAddressPerLineWithoutATrailingBreak)
{
    EXPECT_EQ(unirDirecciones({"10.0.0.5", "192.168.1.9"}), "10.0.0.5\r\n192.168.1.9");
    EXPECT_EQ(unirDirecciones({"10.0.0.5"}), "10.0.0.5");
    EXPECT_EQ(unirDirecciones({}), "");
}

// The second argument tells the kind of statement, "D" for a delete and "E" for an update. The
// name is found with or without FROM and across a line break, and comes back in upper case.
TEST(TablaLogGeneral, NamesTheTableOfTheStatement)
{
    EXPECT_EQ(tablaLogGeneral(" DELETE \r\nBE_NIVES WHERE COD_EMPR = 1\r\n", "D"), "BE_NIVES");
    EXPECT_EQ(tablaLogGeneral("delete from be_nives where cod_empr = 1", "D"), "BE_NIVES");
    EXPECT_EQ(tablaLogGeneral("Update BE_NIVES set  NOM_GRAE = 'X', ACT_USUA = :PST_COD_USUA "
                              "WHERE COD_EMPR = 1",
                              "E"),
              "BE_NIVES");
}

} // namespace
