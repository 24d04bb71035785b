// The join of the base statement with the contract and biodata tables.
#include "query/QqueryJoin.h"

#include <gtest/gtest.h>

using namespace orv::query;

namespace {

// With filtroContr set and conNroCont left alone, the work is split in two: join picks the
// distinct COD_EMPL values that pass the contract filter, and final keeps the base rows whose
// COD_EMPL is in that list. The company clause is written in both.
TEST(QqueryJoinTest, SubQueryFormAsDocumented)
{
    EntradaJoin e;
    e.sqlOrig = "SELECT * FROM NM_EMPLE X";
    e.tabEmpr = "X";
    e.codEmpr = "5";
    e.filtroContr = true;
    // The value v comes out as LIKE UPPER ('v') on NM_CONTR.COD_CARG; the other filters stay unset
    // and add no condition.
    e.filtros.FCodCarg = "v";
    e.criterios = " and (X.COD_EMPL=7)";
    const SentenciasJoin s = construirQqueryJoin(e);
    // Compared without simplified(), so the double spaces around WHERE and AND are part of what
    // this test holds fixed.
    EXPECT_EQ(s.join.toStdString(),
              "SELECT DISTINCT X.COD_EMPL FROM NM_EMPLE X, NM_CONTR  WHERE X.COD_EMPR =5  AND  "
              "X.COD_EMPR = NM_CONTR.COD_EMPR AND X.COD_EMPL = NM_CONTR.COD_EMPL AND (UPPER "
              "(NM_CONTR.COD_CARG) LIKE UPPER ('v'))");
    // The expected text is put together from s.join, which checks that the inner statement goes in
    // unchanged and that the criteria follow the closing parenthesis.
    EXPECT_EQ(s.final.toStdString(),
              "SELECT X.*  FROM NM_EMPLE X  WHERE X.COD_EMPR =5  AND X.COD_EMPL IN ( " +
                  s.join.toStdString() + ")  and (X.COD_EMPL=7)");
}

// One row of the rule table: a rule and the text as the user typed it, against the exact
// condition, its leading " AND " included.
struct CasoCondicion
{
    const char* nombre;
    ReglaFiltro regla;
    const char* valor;
    const char* esperado;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Without it a failing case is printed as raw bytes.
void PrintTo(const CasoCondicion& c, std::ostream* os)
{
    *os << c.nombre;
}

class CondicionAdicionalTest : public ::testing::TestWithParam<CasoCondicion>
{};

TEST_P(CondicionAdicionalTest, WritesTheRule)
{
    const CasoCondicion& c = GetParam();
    // The std::string around the expected text makes this a comparison of contents and not of
    // pointers.
    EXPECT_EQ(condicionAdicional("NM_CONTR", "COD_CCOS", c.regla, c.valor).toStdString(),
              std::string(c.esperado));
}

// Like quotes the value and doubles its apostrophes: d'a% becomes 'd''a%'. Comparacion puts =
// before a plain value, so 12 gives =12, but copies text that starts with an operator.
// ComparacionCitada differs only in quoting the plain value. An empty value gives an empty string,
// with no AND left behind.
INSTANTIATE_TEST_SUITE_P(
    Rules, CondicionAdicionalTest,
    ::testing::Values(CasoCondicion{"LikeQuotesAndDoubles", ReglaFiltro::Like, "d'a%",
                                    " AND (UPPER (NM_CONTR.COD_CCOS) LIKE UPPER ('d''a%'))"},
                      CasoCondicion{"OperatorAsTyped", ReglaFiltro::Comparacion, "> 3",
                                    " AND (NM_CONTR.COD_CCOS > 3)"},
                      CasoCondicion{"Number", ReglaFiltro::Comparacion, "12",
                                    " AND (NM_CONTR.COD_CCOS=12)"},
                      CasoCondicion{"QuotedNumber", ReglaFiltro::ComparacionCitada, "01/02/2020",
                                    " AND (NM_CONTR.COD_CCOS='01/02/2020')"},
                      CasoCondicion{"QuotedOperator", ReglaFiltro::ComparacionCitada,
                                    ">= '01/02/2020'", " AND (NM_CONTR.COD_CCOS >= '01/02/2020')"},
                      CasoCondicion{"Empty", ReglaFiltro::Like, "", ""}),
    [](const ::testing::TestParamInfo<CasoCondicion>& info) {
        // The name becomes the suffix of the test's name, so it must be unique within the list and
        // made of letters and digits.
        return std::string(info.param.nombre);
    });

// Every combination of base WHERE clause and company code gives one statement with one WHERE
// and no AND next to a keyword.
struct CasoForma
{
    const char* nombre;
    const char* base;
    // Qualifies the columns. When it is empty, as in OuterTableCutToEight, the table name in the
    // base statement takes its place.
    const char* tabla;
    // 1 in the rows whose base has its own WHERE, 0 in the others. It decides whether the first
    // added clause starts with AND or with WHERE.
    int tag;
    // Both "0" and an empty text mean no company clause.
    const char* empresa;
    bool contrato, biodata, nroCont;
    const char* indicador;
    // Carries its own joining word. In NoCompanyNoWhereBothJoins it starts with where, yet the
    // sub-query has already opened the WHERE, so the expected text has and there.
    const char* criterios;
    const char* esperado;
};

void PrintTo(const CasoForma& c, std::ostream* os)
{
    *os << c.nombre;
}

class JoinFormTest : public ::testing::TestWithParam<CasoForma>
{};

TEST_P(JoinFormTest, BuildsAWellFormedStatement)
{
    const CasoForma& c = GetParam();
    EntradaJoin e;
    e.sqlOrig = c.base;
    e.tabEmpr = c.tabla;
    e.tag = c.tag;
    e.codEmpr = c.empresa;
    e.filtroContr = c.contrato;
    e.filtroEmple = c.biodata;
    // With the contract number there is no sub-query: NM_CONTR is joined in the outer statement
    // itself, on NRO_CONT as well.
    e.conNroCont = c.nroCont;
    e.tieneCodEmpr = true;
    e.valorIndicador = c.indicador;
    // Both values are filled in for every row, so the flags alone decide what is written:
    // StatusAloneJoinsContracts shows neither the 7 nor the F.
    e.filtros.FCodCcos = "7";
    e.filtros.FSexEmpl = "F";
    e.criterios = c.criterios;
    // simplified() turns each run of white space into one space, so these rows fix the words and
    // their order but not the padding.
    EXPECT_EQ(construirQqueryJoin(e).final.simplified().toStdString(), std::string(c.esperado));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, JoinFormTest,
    ::testing::Values(
        CasoForma{"StatusAloneJoinsContracts", "SELECT * FROM BI_HIJOS H", "H", 0, "1", false,
                  false, false, "PA", "",
                  "SELECT H.* FROM BI_HIJOS H WHERE H.COD_EMPR =1 AND H.COD_EMPL IN ( SELECT "
                  "DISTINCT H.COD_EMPL FROM BI_HIJOS H, NM_CONTR WHERE H.COD_EMPR =1 AND "
                  "H.COD_EMPR = NM_CONTR.COD_EMPR AND H.COD_EMPL = NM_CONTR.COD_EMPL AND "
                  "NM_CONTR.IND_ACTI in ('A','P'))"},
        CasoForma{"BiodataAloneJoinsNoContract", "SELECT * FROM BI_HIJOS H", "H", 0, "1", false,
                  true, false, "", "",
                  "SELECT H.* FROM BI_HIJOS H WHERE H.COD_EMPR =1 AND H.COD_EMPL IN ( SELECT "
                  "DISTINCT H.COD_EMPL FROM BI_HIJOS H, BI_EMPLE WHERE H.COD_EMPR =1 AND "
                  "H.COD_EMPR = BI_EMPLE.COD_EMPR AND H.COD_EMPL = BI_EMPLE.COD_EMPL AND (UPPER "
                  "(BI_EMPLE.SEX_EMPL) LIKE UPPER ('F')))"},
        CasoForma{"BaseWhereWithCompany", "SELECT * FROM BI_HIJOS H WHERE H.TIP_HIJO = 'N'", "H", 1,
                  "2", true, false, false, "", " and (H.COD_EMPL=3)",
                  "SELECT H.* FROM BI_HIJOS H WHERE H.TIP_HIJO = 'N' AND H.COD_EMPR = 2 AND "
                  "H.COD_EMPL IN ( SELECT DISTINCT H.COD_EMPL FROM BI_HIJOS H, NM_CONTR WHERE "
                  "H.TIP_HIJO = 'N' AND H.COD_EMPR = 2 AND H.COD_EMPR = NM_CONTR.COD_EMPR AND "
                  "H.COD_EMPL = NM_CONTR.COD_EMPL AND (NM_CONTR.COD_CCOS=7)) and (H.COD_EMPL=3)"},
        CasoForma{"NoCompanyNoWhereBothJoins", "SELECT * FROM BI_HIJOS", "BI_HIJOS", 0, "0", true,
                  true, false, "", " where (BI_HIJOS.COD_EMPL=3)",
                  "SELECT BI_HIJOS.* FROM BI_HIJOS BI_HIJOS WHERE BI_HIJOS.COD_EMPL IN ( SELECT "
                  "DISTINCT BI_HIJOS.COD_EMPL FROM BI_HIJOS, NM_CONTR, BI_EMPLE WHERE "
                  "BI_HIJOS.COD_EMPR = NM_CONTR.COD_EMPR AND BI_HIJOS.COD_EMPL = "
                  "NM_CONTR.COD_EMPL AND (NM_CONTR.COD_CCOS=7) AND BI_HIJOS.COD_EMPL = "
                  "BI_EMPLE.COD_EMPL AND (UPPER (BI_EMPLE.SEX_EMPL) LIKE UPPER ('F'))) and "
                  "(BI_HIJOS.COD_EMPL=3)"},
        CasoForma{"ContractNumberJoinsInOneStatement",
                  "SELECT * FROM NM_VACAC V WHERE V.ANO_VACA = 2020", "V", 1, "", true, false, true,
                  "", " and (V.NRO_CONT=1)",
                  "SELECT V.* FROM NM_VACAC V, NM_CONTR WHERE V.ANO_VACA = 2020 AND V.COD_EMPR = "
                  "NM_CONTR.COD_EMPR AND V.COD_EMPL = NM_CONTR.COD_EMPL AND V.NRO_CONT = "
                  "NM_CONTR.NRO_CONT AND (NM_CONTR.COD_CCOS=7) and (V.NRO_CONT=1)"},
        // The outer table of the sub-query form is cut to 8 characters.
        CasoForma{"OuterTableCutToEight", "SELECT * FROM BI_HIJOSX", "", 0, "1", true, false, false,
                  "", "",
                  "SELECT BI_HIJOSX.* FROM BI_HIJOS BI_HIJOSX WHERE BI_HIJOSX.COD_EMPR =1 AND "
                  "BI_HIJOSX.COD_EMPL IN ( SELECT DISTINCT BI_HIJOSX.COD_EMPL FROM BI_HIJOSX, "
                  "NM_CONTR WHERE BI_HIJOSX.COD_EMPR =1 AND BI_HIJOSX.COD_EMPR = NM_CONTR.COD_EMPR "
                  "AND BI_HIJOSX.COD_EMPL = NM_CONTR.COD_EMPL AND (NM_CONTR.COD_CCOS=7))"}),
    [](const ::testing::TestParamInfo<CasoForma>& info) { return std::string(info.param.nombre); });

} // namespace
