/*
 * Checks the SQL text that AsignarSQL writes from typed criteria rows, to be appended to a base
 * statement, and which texts a number row may hold. Each table entry gives rows, an opening flag,
 * a table name and order items; the parameterised test builds the field list and the criteria list
 * from the same rows and compares the result to the letter, spaces included. The field list is
 * also an output, since the typed texts must be found in it afterwards. Two plain tests call
 * criterioNumericoValido and QuotedStr directly.
 */
#include "query/AsignarSQL.h"

#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

using namespace orv::query;

namespace {

// One row as the user would leave it; the test turns it into both a field and a criterion, so type
// and column agree on the two sides.
struct Fila
{
    const char* tipo;
    const char* columna;
    // The typed text, which may be a value, an operator with its operand or expr(...); an empty
    // one adds no condition.
    const char* expresion;
};

struct Caso
{
    const char* nombre;
    std::vector<Fila> filas;
    // True makes the first condition written open with " where  " (two blanks after the word);
    // false joins it with " and ", for a base statement that already has its WHERE.
    bool abrirConWhere;
    // Shows in the result only through the employee columns: with "E", COD_EMPL becomes
    // E.COD_EMPL, while a list such as "A,B" or a column already qualified adds no prefix.
    const char* stTabla;
    // Items read "COLUMN - ASC" or "COLUMN - DESC"; one without a direction is dropped, and if
    // none is left no order by is written.
    QStringList orden;
    // The whole text expected; empty means that the rows were ignored.
    const char* esperado;
};

class AsignarSQLTest : public ::testing::TestWithParam<Caso>
{
protected:
    // The format lives outside the objects of the test, so it is set before each case, equal to
    // the mask passed to AsignarSQL.
    void SetUp() override { orv::platform::setShortDateFormat(QStringLiteral("dd/mm/yyyy")); }
};

TEST_P(AsignarSQLTest, TranslatesCriteriaRows)
{
    const Caso& c = GetParam();
    TArCamposList campos;
    QList<TQbeCriterio> filas;
    // Field i and criterion i come from the same row; the last loop relies on that pairing by
    // index.
    for (const Fila& f : c.filas) {
        campos << TArCampos{QString::fromUtf8(f.columna), QString(), QString::fromUtf8(f.tipo), {}};
        filas << TQbeCriterio{QString(), QString::fromUtf8(f.expresion), QString::fromUtf8(f.tipo),
                              QString::fromUtf8(f.columna)};
    }
    const QString sql = AsignarSQL(campos, filas, c.abrirConWhere, QString::fromUtf8(c.stTabla),
                                   c.orden, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(sql.toStdString(), std::string(c.esperado));
    // Whatever was typed is remembered for the next run, used or not.
    for (int i = 0; i < filas.size(); ++i)
        EXPECT_EQ(campos[i].lStValoCampo, filas[i].expresion);
}

// In SkippedRowsDoNotOpenWhere the empty NOM_GRAE row writes nothing, so COD_NIVE=3 is the first
// condition written and takes the where. The first member of each case becomes part of the test's
// name, so it must be unique and hold just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, AsignarSQLTest,
    ::testing::Values(
        Caso{"OpensWhere",
             {{"S", "NOM_GRAE", "gar%"}, {"I", "COD_NIVE", "3"}},
             true,
             "BE_NIVES",
             {},
             " where  (UPPER(NOM_GRAE) like UPPER('gar%')) and (COD_NIVE=3)"},
        Caso{"ContinuesWhere",
             {{"S", "NOM_GRAE", "gar%"}, {"I", "COD_NIVE", "3"}},
             false,
             "BE_NIVES",
             {},
             " and (UPPER(NOM_GRAE) like UPPER('gar%')) and (COD_NIVE=3)"},
        Caso{"DateQuoted",
             {{"D", "FEC_INGR", "01/02/2020"}},
             false,
             "X",
             {},
             " and (FEC_INGR = '01/02/2020')"},
        Caso{"SkippedRowsDoNotOpenWhere",
             {{"S", "NOM_GRAE", ""}, {"I", "COD_NIVE", "3"}},
             true,
             "X",
             {},
             " where  (COD_NIVE=3)"},
        Caso{"ApostropheDropped", {{"S", "NOM_GRAE", "O'Brien"}}, false, "X", {}, ""},
        Caso{"ApostropheInsideExpr",
             {{"S", "NOM_GRAE", "expr(NOM_GRAE = 'x')"}},
             false,
             "X",
             {},
             " and (NOM_GRAE = 'x')"},
        Caso{"ExprComparison",
             {{"I", "COD_NIVE", " expr (A.X > A.Y) "}},
             false,
             "X",
             {},
             " and (A.X > A.Y)"},
        Caso{"ExprWithSelectIgnored", {{"I", "COD_NIVE", "expr(select 1)"}}, false, "X", {}, ""},
        Caso{"ExprWithDropIgnored", {{"S", "NOM_GRAE", "Expr(x) drop"}}, false, "X", {}, ""},
        Caso{"DateMaskIgnored", {{"D", "FEC_INGR", "DD/MM/YYYY"}}, false, "X", {}, ""},
        Caso{"PartlyEditedMaskIgnored", {{"D", "FEC_INGR", "01/mm/yyyy"}}, false, "X", {}, ""},
        Caso{"TextIsNull",
             {{"S", "NOM_GRAE", "IS NULL"}},
             false,
             "X",
             {},
             " and (UPPER(NOM_GRAE) IS NULL)"},
        Caso{"LowerCaseNullIsAPattern",
             {{"S", "NOM_GRAE", "is null"}},
             false,
             "X",
             {},
             " and (UPPER(NOM_GRAE) like UPPER('is null'))"},
        Caso{"IntegerOperator", {{"I", "COD_NIVE", "> 5"}}, false, "X", {}, " and (COD_NIVE > 5)"},
        Caso{"IntegerIn",
             {{"I", "COD_NIVE", "IN (1,2)"}},
             false,
             "X",
             {},
             " and (COD_NIVE IN (1,2))"},
        Caso{"DateBetween",
             {{"D", "FEC_INGR", "between '01/01/2020' and '31/01/2020'"}},
             false,
             "X",
             {},
             " and (FEC_INGR between '01/01/2020' and '31/01/2020')"},
        Caso{"Ordering",
             {{"I", "COD_NIVE", ""}},
             false,
             "X",
             {"NOM_GRAE - DESC", "B.COD_NIVE - ASC", "NOM_GRAE"},
             " order by NOM_GRAE DESC,B.COD_NIVE ASC"},
        Caso{"OrderingWithoutValidItemsWritesNothing",
             {{"I", "COD_NIVE", "3"}},
             false,
             "X",
             {"NOM_GRAE"},
             " and (COD_NIVE=3)"},
        Caso{"EmployeeColumnsGetTheTablePrefix",
             {{"I", "COD_EMPL", "5"}, {"S", "B.NOM_EMPL", "ana%"}},
             false,
             "E",
             {"COD_EMPL - ASC"},
             " and (E.COD_EMPL=5) and (UPPER(B.NOM_EMPL) like UPPER('ana%')) order by E.COD_EMPL "
             "ASC"},
        Caso{"NoPrefixForSeveralTables",
             {{"I", "COD_EMPL", "5"}},
             false,
             "A,B",
             {},
             " and (COD_EMPL=5)"}),
    [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.nombre); });

// What a number row may hold: the numbers and conditions the operators menu builds pass, a word
// or a quoted text (which would reach the database as broken SQL) does not.
TEST(CriterioNumericoTest, NumbersAndConditionsPassWordsDoNot)
{
    // Text and verdict. An empty text passes because it is a row without criterion; ">" fails for
    // lack of an operand. "2 primaria" and the text with a semicolon both begin with a good
    // number, so a check of the start alone would let them through.
    const std::pair<const char*, bool> casos[] = {
        {"3", true},
        {" 2,5 ", true},
        {"> 5", true},
        {">= 2", true},
        {"between 1 and 9", true},
        {"not between   1 and 3", true},
        {"IN ( 1,2 ) ", true},
        {"IS NULL", true},
        {"IS NOT NULL", true},
        {"<> 4 or COD_NIVE = 7", true},
        {"= A.COD_GRAE + 1", true},
        {"EXPR( COD_NIVE > CAS_CONT )", true},
        {"", true},
        {"primaria", false},
        {"2 primaria", false},
        {"'2'", false},
        {"Primaría", false},
        {">", false},
        {"3; DELETE FROM BE_NIVES", false},
    };
    for (const auto& [texto, valido] : casos)
        EXPECT_EQ(criterioNumericoValido(QString::fromUtf8(texto)), valido) << texto;
}

// A null string still gives a complete SQL literal, two apostrophes, so the statement around it
// stays well formed.
TEST(QuotedStrTest, DoublesInnerApostrophes)
{
    EXPECT_EQ(QuotedStr(QStringLiteral("it's")), QStringLiteral("'it''s'"));
    EXPECT_EQ(QuotedStr(QString()), QStringLiteral("''"));
}

} // namespace
