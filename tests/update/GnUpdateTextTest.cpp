// The rules of the bulk update: which fields are listed, the change list and the statement.
#include "update/GnUpdateText.h"

#include "data/Dataset.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::update;
using transport::FieldType;

namespace {

// Makes one row of the change grid. The name is used for the description as well, and the type is
// the letter that decides how sentenciaUpdate writes the value.
TArregloCampos fila(const char* nombre, const char* tipo, const char* valor)
{
    return {QString::fromUtf8(nombre), QString::fromUtf8(nombre), QString::fromUtf8(tipo),
            QString::fromUtf8(valor)};
}

const QString kBase = QStringLiteral("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1') AND "
                                     "COD_EMPR = 1");

// act_hora is skipped in lower case too, so names are compared without regard to case. A hidden
// field is still listed, as NOM_GRAE shows, and the description is the field's name when no label
// was set. Integer and Float give N, String gives S and DateTime gives D, but a plain Date gives
// an empty letter, which sentenciaUpdate later leaves out.
TEST(CamposActualizables, SkipsKeyCompanyAuditAndComputedFields)
{
    data::Dataset ds;
    ds.addField("COD_GRAE", FieldType::String, 16)->setKey(true);
    ds.addField("ACT_USUA", FieldType::String, 8);
    ds.addField("act_hora", FieldType::DateTime);
    ds.addField("COD_EMPR", FieldType::SmallInt);
    ds.addField("CAS_CONT", FieldType::Integer);
    ds.addField("COD_NIVE", FieldType::Integer)->setDisplayLabel("Nivel");
    ds.addField("NOM_GRAE", FieldType::String, 128)->setVisible(false);
    ds.addField("FEC_GRAD", FieldType::Date);
    ds.addField("FEC_HORA", FieldType::DateTime);
    ds.addField("VAL_GRAD", FieldType::Float);
    ds.addField("DtfCalc", FieldType::String, 10, data::FieldKind::Calculated);
    QStringList vistos;
    for (const TArregloCampos& c : camposActualizables(ds))
        vistos << c.lStNombCampo + "/" + c.lStDescCampo + "/" + c.lStTipoCampo + "/" +
                      c.lStValoCampo;
    EXPECT_EQ(vistos,
              (QStringList{"COD_NIVE/Nivel/N/", "NOM_GRAE/NOM_GRAE/S/", "FEC_GRAD/FEC_GRAD//",
                           "FEC_HORA/FEC_HORA/D/", "VAL_GRAD/VAL_GRAD/N/"}));
}

TEST(ListaCambios, PairsInRowOrderAndACommaSplitsAValue)
{
    // The row with an empty value is dropped, and spaces around names and values are trimmed.
    EXPECT_EQ(listaCambios({fila("COD_NIVE", "N", "5"), fila("COD_GRAE", "S", ""),
                            fila(" NOM_GRAE ", "S", " X ")}),
              "COD_NIVE=5,NOM_GRAE=X");
    // The caller splits the list at every comma: a value with one becomes two pairs.
    EXPECT_EQ(listaCambios({fila("NOM_GRAE", "S", "Uno, dos")}).split(','),
              (QStringList{"NOM_GRAE=Uno", " dos"}));
    // A row with no type letter is listed like any other.
    EXPECT_EQ(listaCambios({fila("FEC_GRAD", "", "01/02/2026")}), "FEC_GRAD=01/02/2026");
}

// The comparison is exact, spaces included: every assignment begins with its own space, hence the
// two after "set" and after the comma. Numbers are written bare and text in quotes. The three
// audit columns follow as named parameters that the caller must bind, and the WHERE of the query
// is copied behind them.
TEST(SentenciaUpdate, BuildsTheStatementOfTheExample)
{
    EXPECT_EQ(sentenciaUpdate(kBase, {fila("COD_NIVE", "N", "5"), fila("NOM_GRAE", "S", "X")}),
              "Update BE_NIVES set  COD_NIVE = 5,  NOM_GRAE = 'X', ACT_USUA = :PST_COD_USUA, "
              "ACT_HORA = :PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA WHERE (COD_GRAE ='-1') AND "
              "COD_EMPR = 1");
}

struct CasoSentencia
{
    const char* nombre;
    const char* base;
    TListaCampos filas;
    const char* esperado;
};

class SentenciaUpdateCasos : public ::testing::TestWithParam<CasoSentencia>
{};

TEST_P(SentenciaUpdateCasos, Builds)
{
    EXPECT_EQ(sentenciaUpdate(QString::fromUtf8(GetParam().base), GetParam().filas),
              QString::fromUtf8(GetParam().esperado));
}

const char* const kAuditoria =
    ", ACT_USUA = :PST_COD_USUA, ACT_HORA = :PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA";

// Each case gives the query, the changed rows and the exact statement. The first shows several
// rules together: the table name is put in upper case, line breaks become spaces, the alias goes
// whether written n or N, ORDER BY is dropped, and the quote in O'Hara is doubled so that it does
// not end the constant. Values of type D are quoted like text. When no row can be written the
// result is empty, instead of an update that would only set the audit columns.
INSTANTIATE_TEST_SUITE_P(
    Casos, SentenciaUpdateCasos,
    ::testing::Values(
        CasoSentencia{"AliasRemovedAndCaseOfConstantsKept",
                      "SELECT *\r\n  FROM be_nives n\r\n WHERE n.COD_EMPR = 1 AND "
                      "N.NOM_GRAE = 'Mixto'\r\n ORDER BY n.COD_GRAE",
                      {fila("NOM_GRAE", "S", "O'Hara")},
                      "Update BE_NIVES set  NOM_GRAE = 'O''Hara', ACT_USUA = :PST_COD_USUA, "
                      "ACT_HORA = :PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA WHERE COD_EMPR = 1 AND "
                      "NOM_GRAE = 'Mixto'"},
        // Only the qualifier goes: the same letters in a constant or ending a name stay.
        CasoSentencia{"AliasOnlyWhereItQualifies",
                      "SELECT * FROM BE_NIVES A WHERE A.COD_EMPR = 1 AND a.NOM_GRAE <> 'Nota A.' "
                      "AND XA.COD = 2",
                      {fila("COD_NIVE", "N", "4")},
                      "Update BE_NIVES set  COD_NIVE = 4, ACT_USUA = :PST_COD_USUA, ACT_HORA = "
                      ":PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA WHERE COD_EMPR = 1 AND NOM_GRAE <> "
                      "'Nota A.' AND XA.COD = 2"},
        CasoSentencia{"SubQueryKeepsItsAliases",
                      "SELECT * FROM BE_NIVES N WHERE N.COD_NIVE IN (SELECT X.COD_NIVE FROM "
                      "BE_NIVES X WHERE X.COD_GRAE = '-1')",
                      {fila("COD_NIVE", "N", "3")},
                      "Update BE_NIVES set  COD_NIVE = 3, ACT_USUA = :PST_COD_USUA, ACT_HORA = "
                      ":PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA WHERE N.COD_NIVE IN (SELECT "
                      "X.COD_NIVE FROM BE_NIVES X WHERE X.COD_GRAE = '-1')"},
        CasoSentencia{"NoWhereChangesEveryRow",
                      "SELECT * FROM BE_NIVES",
                      {fila("FEC_HORA", "D", "01/02/2026 10:00")},
                      "Update BE_NIVES set  FEC_HORA = '01/02/2026 10:00', ACT_USUA = "
                      ":PST_COD_USUA, ACT_HORA = :PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA "},
        // A value of a type the statement cannot carry adds neither text nor separator.
        CasoSentencia{"EmptyTypeLetterAddsNothing",
                      "SELECT * FROM BE_NIVES WHERE COD_EMPR = 1",
                      {fila("FEC_GRAD", "", "01/02/2026"), fila("NOM_GRAE", "S", "X"),
                       fila("FEC_BAJA", "", "02/02/2026")},
                      "Update BE_NIVES set  NOM_GRAE = 'X', ACT_USUA = :PST_COD_USUA, ACT_HORA = "
                      ":PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA WHERE COD_EMPR = 1"},
        CasoSentencia{"OnlyEmptyTypeLettersGiveNoStatement",
                      "SELECT * FROM BE_NIVES WHERE COD_EMPR = 1",
                      {fila("FEC_GRAD", "", "01/02/2026")},
                      ""}),
    [](const ::testing::TestParamInfo<CasoSentencia>& i) { return std::string(i.param.nombre); });

// A number goes into the statement without quotes, so anything else in it would become SQL: the
// comma of "1,5" would start another assignment and "--1" would open a comment. coerceValue reads
// "1,5" as 1.5 for a Float field, but here the decimal separator must be a point.
TEST(SentenciaUpdate, RefusesANumberFieldWithText)
{
    for (const char* valor : {"cinco", "5;DROP", "1,5", "--1", "1e"}) {
        // Adds the current value to the report of a failure, since all five run through the same
        // lines.
        SCOPED_TRACE(valor);
        try {
            sentenciaUpdate(kBase, {fila("COD_NIVE", "N", valor)});
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8("El valor \"%1\" del campo COD_NIVE no es "
                                                     "un número válido.")
                                       .arg(valor));
        }
    }
    // The accepted forms: a sign, a point without a leading digit, a complete exponent, and spaces
    // around the number. "1e" is refused above because no digits follow the e.
    for (const char* valor : {"5", "-12", "+3.25", ".5", "1e3", " 7 "})
        EXPECT_TRUE(esNumeroValido(valor)) << valor;
}

} // namespace
