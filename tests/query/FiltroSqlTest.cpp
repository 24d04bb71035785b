// The filter bar's statement helpers: splicing, saved queries, the start-up condition parser.
#include "query/FiltroSql.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::query;

namespace {

// One splice: a base statement, the new WHERE clause and ordering to put into it, and the exact
// text expected, blanks included.
struct CasoEmpalme
{
    const char* nombre;
    const char* base;
    const char* where;
    const char* order;
    const char* alias;
    // The company number whose condition is searched for in the base; it is given apart from the
    // clause, which may hold a parameter in its place.
    int empresa;
    const char* esperado;
};

// Names the case in failure messages, where GoogleTest would otherwise dump the bytes of the
// struct.
void PrintTo(const CasoEmpalme& c, std::ostream* os)
{
    *os << c.nombre;
}

class EmpalmeTest : public ::testing::TestWithParam<CasoEmpalme>
{};

TEST_P(EmpalmeTest, SplicesAtTheCompanyCondition)
{
    const CasoEmpalme& c = GetParam();
    EXPECT_EQ(empalmarSentencia(c.base, c.where, c.order, c.alias, c.empresa).toStdString(),
              std::string(c.esperado));
}

// The company condition found in the base marks the cut, with or without blanks around "=". Right
// after WHERE, the base is cut before that word and the new clause brings its own. After other
// conditions, as in (COD_GRAE ='-1') AND COD_EMPR = 1 AND 1=0, the text up to that AND stays and
// the new clause goes in without its WHERE. A base with no WHERE gets the whole clause appended.
// The ordering follows after one blank, which is why results without an ordering end in a blank.
INSTANTIATE_TEST_SUITE_P(
    Statements, EmpalmeTest,
    ::testing::Values(
        // A clause that starts with the company condition is replaced whole (any other
        // condition of it goes too).
        CasoEmpalme{"ClauseStartsWithCompany", "SELECT * FROM BE_NIVES WHERE COD_EMPR = 1",
                    "WHERE COD_EMPR = 1 AND COD_NIVE=3 and NOM_GRAE like 'gar%'", "", "", 1,
                    "SELECT * FROM BE_NIVES  WHERE COD_EMPR = 1 AND COD_NIVE=3 and NOM_GRAE like "
                    "'gar%' "},
        CasoEmpalme{"OtherConditionsAfterCompanyAreLost",
                    "SELECT * FROM BE_NIVES WHERE COD_EMPR =1 AND COD_NIVE = 5",
                    "WHERE COD_EMPR = 1 AND X=1", "ORDER BY X", "", 1,
                    "SELECT * FROM BE_NIVES  WHERE COD_EMPR = 1 AND X=1 ORDER BY X"},
        // The levels screen's base: the conditions before the company stay, the never-true
        // condition after it goes.
        CasoEmpalme{"ClauseEndsWithCompany",
                    "SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1') AND COD_EMPR = 1 AND 1=0",
                    "WHERE COD_EMPR = 1 AND COD_NIVE=3", "ORDER BY COD_NIVE DESC", "", 1,
                    "SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1') AND   COD_EMPR = 1 AND "
                    "COD_NIVE=3 ORDER BY COD_NIVE DESC"},
        CasoEmpalme{"Alias", "SELECT * FROM BE_NIVES B WHERE B.COD_EMPR = 2",
                    "WHERE B.COD_EMPR = 2 AND B.COD_NIVE=3", "", "B", 2,
                    "SELECT * FROM BE_NIVES B  WHERE B.COD_EMPR = 2 AND B.COD_NIVE=3 "},
        CasoEmpalme{"NoWhere", "SELECT * FROM BE_NIVES", "WHERE COD_EMPR = 1 AND X=1", "", "", 1,
                    "SELECT * FROM BE_NIVES WHERE COD_EMPR = 1 AND X=1 "},
        // Company 1 is not the first digit of company 12: nothing to replace, the conditions
        // continue the clause.
        CasoEmpalme{"LongerCompanyNumberIsNotTheCompany",
                    "SELECT * FROM BE_NIVES WHERE COD_EMPR = 12", "WHERE COD_EMPR = 1 AND X=1", "",
                    "", 1, "SELECT * FROM BE_NIVES WHERE COD_EMPR = 12 AND COD_EMPR = 1 AND X=1 "},
        CasoEmpalme{
            "DateFilterParameters",
            "SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1') AND COD_EMPR = 3 AND 1=0",
            "WHERE COD_EMPR = :P_COD_EMPR AND ACT_HORA >= :I AND ACT_HORA < :F",
            "ORDER BY ACT_HORA", "", 3,
            "SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1') AND   COD_EMPR = :P_COD_EMPR AND "
            "ACT_HORA >= :I AND ACT_HORA < :F ORDER BY ACT_HORA"}),
    [](const ::testing::TestParamInfo<CasoEmpalme>& info) {
        return std::string(info.param.nombre);
    });

// One line of a saved query, with the field type the lookup is to report and the condition the
// line should turn into.
struct CasoLinea
{
    const char* nombre;
    const char* clave;
    const char* valor;
    // Handed back by the test's callback, which stands in for a dataset that knows its fields.
    TipoFiltro tipo;
    const char* alias;
    const char* condicion; // empty: the line gives nothing
};

void PrintTo(const CasoLinea& c, std::ostream* os)
{
    *os << c.nombre;
}

class ConsultaGuardadaTest : public ::testing::TestWithParam<CasoLinea>
{};

// Runs a single line for company 1. The callback both answers with the field type and records the
// name it was asked for, so the test can check the result and the lookup.
TEST_P(ConsultaGuardadaTest, TurnsALineIntoACondition)
{
    const CasoLinea& c = GetParam();
    QString visto;
    const QString w =
        whereConsultaGuardada({{c.clave, c.valor}}, c.alias, 1, [&](const QString& f) {
            visto = f;
            return c.tipo;
        });
    // The result opens with the company condition, which carries the alias when there is one; the
    // cases use B as their alias.
    const QString empresa =
        QString::fromLatin1(*c.alias ? "WHERE B.COD_EMPR = 1" : "WHERE COD_EMPR = 1");
    // A line that gives nothing must leave the company condition alone, without a trailing AND.
    const QString esperado =
        *c.condicion ? empresa + " AND " + QString::fromUtf8(c.condicion) : empresa;
    EXPECT_EQ(w.toStdString(), esperado.toStdString());
    if (*c.condicion) {
        // The type is looked up by the bare column name, so "B.NOM_GRAE" has to reach the callback
        // as NOM_GRAE.
        EXPECT_FALSE(visto.contains('.')) << "field looked up with its alias";
    }
}

// The field type decides the quoting: text and dates are put in quotes, with inner apostrophes
// doubled, and other types are written bare. A value with % is compared with "like", one that
// starts with an operator follows the field directly, and "between" passes through as typed. EXPR
// loses its name but keeps its parentheses. A date that is still an unfilled mask, with a long or
// a short year, gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConsultaGuardadaTest,
    ::testing::Values(
        CasoLinea{"Number", "COD_NIVE", "3", TipoFiltro::Otro, "", "COD_NIVE=3"},
        CasoLinea{"NumberOperator", "COD_NIVE", ">5", TipoFiltro::Otro, "", "COD_NIVE>5"},
        CasoLinea{"Pattern", "NOM_GRAE", "gar%", TipoFiltro::Texto, "", "NOM_GRAE like 'gar%'"},
        CasoLinea{"TextQuoteDoubled", "NOM_GRAE", "O'Brien", TipoFiltro::Texto, "",
                  "NOM_GRAE='O''Brien'"},
        CasoLinea{"TextWithAliasComparesTheField", "B.NOM_GRAE", "Ana", TipoFiltro::Texto, "B",
                  "NOM_GRAE='Ana'"},
        CasoLinea{"Date", "FEC_INGR", "01/02/2020", TipoFiltro::Fecha, "", "FEC_INGR='01/02/2020'"},
        CasoLinea{"DateBetween", "FEC_INGR", "between '01/01/2020' and '31/01/2020'",
                  TipoFiltro::Fecha, "", "FEC_INGR between '01/01/2020' and '31/01/2020'"},
        CasoLinea{"Expression", "COD_NIVE", "EXPR(COD_NIVE > CAS_CONT)", TipoFiltro::Otro, "",
                  "(COD_NIVE > CAS_CONT)"},
        CasoLinea{"SavedDateMask", "FEC_INGR", "dd/mm/yyyy", TipoFiltro::Fecha, "", ""},
        CasoLinea{"SavedShortMask", "FEC_INGR", "dd/mm/yy", TipoFiltro::Fecha, "", ""}),
    [](const ::testing::TestParamInfo<CasoLinea>& info) { return std::string(info.param.nombre); });

TEST(ConsultaGuardadaTest, LinesJoinWithAndAndUnknownFieldsFail)
{
    // Stands in for the dataset's field lookup, which throws for an unknown name; the exception
    // must come out of whereConsultaGuardada instead of the line being skipped.
    auto tipo = [](const QString& f) {
        if (f == "NO_EXISTE")
            throw EDatabaseError("QryBeNives: Field 'NO_EXISTE' not found");
        return f == "NOM_GRAE" ? TipoFiltro::Texto : TipoFiltro::Otro;
    };
    // The company condition is followed by a capital AND, while the lines are joined to one
    // another by a small "and"; the comparison is exact.
    EXPECT_EQ(whereConsultaGuardada({{"COD_NIVE", "3"}, {"NOM_GRAE", "gar%"}}, "", 1, tipo),
              QStringLiteral("WHERE COD_EMPR = 1 AND COD_NIVE=3 and NOM_GRAE like 'gar%'"));
    // No usable line: the company condition alone, never a dangling AND.
    EXPECT_EQ(whereConsultaGuardada({}, "", 4, tipo), QStringLiteral("WHERE COD_EMPR = 4"));
    EXPECT_THROW(whereConsultaGuardada({{"NO_EXISTE", "1"}}, "", 1, tipo), EDatabaseError);
}

TEST(ConsultaGuardadaTest, OrderingItems)
{
    // The dash between column and direction is dropped and an alias is kept. An item without a
    // direction is passed over, and when no item is left the result is empty rather than a bare
    // ORDER BY.
    EXPECT_EQ(ordenConsultaGuardada({"NOM_GRAE - DESC", "X.COD_NIVE - ASC", "SIN_SENTIDO"}),
              QStringLiteral("ORDER BY NOM_GRAE DESC,X.COD_NIVE ASC"));
    EXPECT_EQ(ordenConsultaGuardada({"SIN_SENTIDO"}), QString());
}

struct CasoPares
{
    const char* nombre;
    const char* condicion;
    // Expected pairs in the order they stand in the condition, field first and value second.
    std::vector<std::pair<std::string, std::string>> pares;
};

void PrintTo(const CasoPares& c, std::ostream* os)
{
    *os << c.nombre;
}

class HallarVariyValorTest : public ::testing::TestWithParam<CasoPares>
{};

// Takes the condition apart one pair per call. Each call consumes the front of the string and sets
// the flag that tells whether to go on, so both variables must live outside the loop.
TEST_P(HallarVariyValorTest, TakesEveryPair)
{
    QString cadena = QString::fromUtf8(GetParam().condicion);
    bool seguir = true;
    std::vector<std::pair<std::string, std::string>> vistos;
    // The limit of ten turns ends the test with a mismatch, not a hang, should the flag stay true.
    for (int vueltas = 0; seguir && vueltas < 10; ++vueltas) {
        QString valor, campo;
        // The value comes out before the field here, the reverse of the order in which the pairs
        // are stored.
        hallarVariyValor(cadena, seguir, valor, campo);
        vistos.emplace_back(campo.toStdString(), valor.toStdString());
    }
    EXPECT_EQ(vistos, GetParam().pares);
}

// Fields come back in capitals and values without their quotes. UPPER(...) is taken off both
// sides, so UPPER(NOM_EMPL) = UPPER('ANA') gives NOM_EMPL and ANA.
INSTANTIATE_TEST_SUITE_P(
    Conditions, HallarVariyValorTest,
    ::testing::Values(CasoPares{"TwoPairs",
                                "AND COD_EMPL = 12 AND UPPER(NOM_EMPL) = UPPER('ANA')",
                                {{"COD_EMPL", "12"}, {"NOM_EMPL", "ANA"}}},
                      CasoPares{"LowerCase", "and cod_nive = 3", {{"COD_NIVE", "3"}}},
                      // "and" inside a value or a column name does not split the pair.
                      CasoPares{"AndInsideAValue",
                                "AND NOM_EMPL = 'Grand' AND COD_EMPL = 4",
                                {{"NOM_EMPL", "Grand"}, {"COD_EMPL", "4"}}},
                      CasoPares{"AndInsideAName",
                                "AND BRAND_X = 2 AND LAND = 3",
                                {{"BRAND_X", "2"}, {"LAND", "3"}}},
                      CasoPares{"QuotedValueKeepsItsBlanksAndAnd",
                                "AND NOM_CIUD = 'Santa Fe and Co' AND COD_EMPL = 5",
                                {{"NOM_CIUD", "Santa Fe and Co"}, {"COD_EMPL", "5"}}}),
    [](const ::testing::TestParamInfo<CasoPares>& info) { return std::string(info.param.nombre); });

TEST(DividirEnAndTest, SplitsOnlyAtWordsOutsideQuotes)
{
    // The AND at the start and the one at the end add no empty parts. ANDROID does not split
    // because the word has to stand alone, and the "and" in 'x and y' is protected by its quotes.
    EXPECT_EQ(dividirEnAnd("AND A = 1 and B = 'x and y' ANDROID = 2 AND"),
              (QStringList{"A = 1", "B = 'x and y' ANDROID = 2"}));
    // Quoted text keeps its case, so the value 'Grand' comes through unchanged while the words
    // around it go to capitals.
    EXPECT_EQ(mayusculasFueraDeComillas("nom = 'Grand' and x"),
              QStringLiteral("NOM = 'Grand' AND X"));
}

} // namespace
