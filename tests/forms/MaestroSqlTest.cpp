/*
 * Checks the plain text helpers behind the master form: finding a table's alias, turning a query
 * into a group delete, rebuilding and splitting filter conditions, and reading the login reply and
 * comma-separated lists. Nothing here opens a form or a connection: each test hands literal input
 * to a static or free function and compares the whole result, blanks and case included. The filter
 * helpers share one notation, pieces that each start with AND, so a change in how one reads it may
 * need the same change in the other. HallarVariyValor alone works through its arguments, and its
 * calls depend on what the previous call left there.
 */
#include "forms/TfrmFormaMaestro.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::forms;

namespace {

// The alias comes back in upper case whatever the statement used. Empty means no alias, a table
// the statement does not name, or an empty table name.
TEST(AliasTablaPrincipalTest, FindsTheMainTableAlias)
{
    struct Caso
    {
        const char* sql;
        const char* tabla;
        const char* alias;
    };
    // In the first row the word after the table is WHERE, which must not be taken for an alias. In
    // the fourth the table stands second in the list, and its own N is wanted, not the E of the
    // table before it.
    const Caso casos[] = {
        {"SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1')", "BE_NIVES", ""},
        {"SELECT * FROM BE_NIVES B WHERE B.COD_EMPR = 1", "BE_NIVES", "B"},
        {"select * from be_nives niv\nwhere niv.cod_empr = 1\n", "BE_NIVES", "NIV"},
        {"SELECT * FROM GN_EMPRE E, BE_NIVES N WHERE E.COD_EMPR = N.COD_EMPR", "BE_NIVES", "N"},
        {"SELECT * FROM GN_EMPRE E WHERE 1=1", "BE_NIVES", ""},
        {"SELECT * FROM BE_NIVES B", "", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(maestro::aliasTablaPrincipal(c.sql, c.tabla).toStdString(), std::string(c.alias));
    }
}

TEST(GenerarSqlBorradoTest, BuildsTheGroupDeleteStatement)
{
    // The result is two pieces: the verb, then everything from the table name on. The alias goes
    // both after the table and before each column, so "BE_NIVES B WHERE B.COD_EMPR = 1" becomes
    // "BE_NIVES WHERE COD_EMPR = 1".
    EXPECT_EQ(maestro::generarSqlBorrado(
                  "SELECT * FROM BE_NIVES B WHERE B.COD_EMPR = 1 AND B.NOM_GRAE = 'x'"),
              (QStringList{" DELETE ", "BE_NIVES WHERE COD_EMPR = 1 AND NOM_GRAE = 'x'"}));
    // With no alias the condition passes through unchanged, parentheses included; just the
    // trailing line break is dropped.
    EXPECT_EQ(maestro::generarSqlBorrado("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1')\n"),
              (QStringList{" DELETE ", "BE_NIVES WHERE (COD_GRAE ='-1')"}));
    // With a sub-query the alias stays: it may belong to the inner statement.
    EXPECT_EQ(maestro::generarSqlBorrado("SELECT * FROM BE_NIVES b WHERE b.COD_NIVE IN "
                                         "(SELECT b.COD_NIVE FROM BE_NIVES b)"),
              (QStringList{" DELETE ",
                           "BE_NIVES WHERE b.COD_NIVE IN (SELECT b.COD_NIVE FROM BE_NIVES b)"}));
}

TEST(GenerarSqlBorradoTest, RefusesWhatItCannotDelete)
{
    // A comma list and a lower-case join are both refused. The last statement also lacks a WHERE,
    // yet it must give the message about several tables.
    const char* const varias[] = {"SELECT * FROM A, B WHERE A.X = B.X",
                                  "SELECT * FROM A join B ON A.X = B.X WHERE A.Y = 1",
                                  "SELECT * FROM A, B"};
    for (const char* sql : varias) {
        SCOPED_TRACE(sql);
        try {
            maestro::generarSqlBorrado(sql);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("La consulta principal debe ser de una única tabla."));
        }
    }
    // Without a condition the statement would empty the whole table.
    EXPECT_THROW(maestro::generarSqlBorrado("SELECT * FROM BE_NIVES"), Exception);
}

TEST(FiltroInicialTest, RebuildsEachPieceWithThePrefix)
{
    // The result starts with a blank so that it can be appended straight to a statement. An empty
    // prefix leaves the column bare.
    EXPECT_EQ(maestro::reconstruirFiltroInicial("AND COD_NIVE = 3", ""),
              QStringLiteral(" AND COD_NIVE = 3"));
    // The prefix goes inside the function call, right before the column: upper(nom_grae) turns
    // into UPPER(B.NOM_GRAE), not B.UPPER(NOM_GRAE).
    EXPECT_EQ(maestro::reconstruirFiltroInicial("and cod_nive = 3 AND upper(nom_grae) = upper('x')",
                                                "B."),
              QStringLiteral(" AND B.COD_NIVE = 3 AND UPPER(B.NOM_GRAE) = UPPER('x')"));
    // Only AND standing as a word splits, never one inside a quoted value, whose case stays.
    EXPECT_EQ(maestro::reconstruirFiltroInicial("AND nom_empl = 'Grand' and BRAND_X = 2", "B."),
              QStringLiteral(" AND B.NOM_EMPL = 'Grand' AND B.BRAND_X = 2"));
}

TEST(HallarVariyValorTest, TakesPairsOutOfTheCondition)
{
    // cadena and seguir are read and changed by each call. The first call takes COD_EMPL = 12 off
    // the text and leaves seguir true because a pair remains; the second takes the last pair and
    // sets it to false, which is how a caller's loop ends.
    QString cadena = QStringLiteral("AND COD_EMPL = 12 AND UPPER(NOM_EMPL) = UPPER('ANA')");
    bool seguir = true;
    QString valor, campo;
    TfrmFormaMaestro::HallarVariyValor(cadena, seguir, valor, campo);
    EXPECT_TRUE(seguir);
    EXPECT_EQ(campo, QStringLiteral("COD_EMPL"));
    EXPECT_EQ(valor, QStringLiteral("12"));
    // Both the UPPER calls and the quotes are stripped, leaving the bare column name and value.
    TfrmFormaMaestro::HallarVariyValor(cadena, seguir, valor, campo);
    EXPECT_FALSE(seguir);
    EXPECT_EQ(campo, QStringLiteral("NOM_EMPL"));
    EXPECT_EQ(valor, QStringLiteral("ANA"));

    cadena = QStringLiteral("and cod_nive = 3");
    // Set back to true because the previous call left it false, and the check after the call would
    // otherwise prove nothing.
    seguir = true;
    TfrmFormaMaestro::HallarVariyValor(cadena, seguir, valor, campo);
    EXPECT_FALSE(seguir);
    EXPECT_EQ(campo, QStringLiteral("COD_NIVE"));
    EXPECT_EQ(valor, QStringLiteral("3"));
}

TEST(InfoBdeTest, ShowsTheConnectionDetails)
{
    // With ORA the second argument is shown as the server, the base stays blank and the third
    // argument is not used. With PG the second is the base and the third the server.
    EXPECT_EQ(maestro::lineaInfoBde("ORA", "SRVORA", "ignorado", "DCOM"),
              QStringLiteral("    Motor :ORA  Base :  Servidor : SRVORA     Protocolo: DCOM"));
    EXPECT_EQ(
        maestro::lineaInfoBde("PG", "orvane", "db1", "EMBEDDED"),
        QStringLiteral("    Motor :PG  Base :orvane  Servidor : db1     Protocolo: EMBEDDED"));
    EXPECT_EQ(maestro::colorMotor("ORA", false), QColor(255, 0, 0));
    EXPECT_EQ(maestro::colorMotor("MSSQL", false), QColor(0, 0, 255));
    EXPECT_EQ(maestro::colorMotor("PG", false), QColor(0, 128, 0));
    // An engine without a colour of its own gives an invalid QColor, so callers can test isValid()
    // before painting. The same engine with the flag set does get a colour.
    EXPECT_FALSE(maestro::colorMotor("SQLITE", false).isValid());
    EXPECT_EQ(maestro::colorMotor("SQLITE", true), QColor(255, 255, 6));
}

TEST(RespuestaLoginTest, OptionalElementsDefault)
{
    // Fourteen elements fill indexes 0 to 13, so the optional 14 (threads) and 15 (trace) are
    // absent and take their defaults, 1 and false.
    QVariantList r(14);
    r[0] = "PG";
    r[6] = true;
    r[7] = "1,2,\"3\"";
    // A comma inside quotes belongs to the name, so this gives three companies, matching the three
    // codes above. Codes and names pair up by position.
    r[8] = "\"Empresa Uno\",\"Dos, S.A.\",Tres";
    r[13] = "dd/mm/yyyy";
    maestro::RespuestaLogin l = maestro::leerRespuestaLogin(r);
    EXPECT_EQ(l.hilos, 1);
    EXPECT_FALSE(l.traza);
    EXPECT_EQ(l.codigos, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(l.nombres, (QStringList{"Empresa Uno", "Dos, S.A.", "Tres"}));

    // Fills indexes 14 and 15. A thread count of 0 is raised to 1, while the 8 set further down is
    // kept as it is.
    r << 0 << true;
    l = maestro::leerRespuestaLogin(r);
    EXPECT_EQ(l.hilos, 1);
    EXPECT_TRUE(l.traza);
    r[14] = 8;
    EXPECT_EQ(maestro::leerRespuestaLogin(r).hilos, 8);
}

TEST(CommaTextTest, ReadsTheToolkitConvention)
{
    // Empty text means no items at all, not one empty item, whereas two commas in a row do hold an
    // empty item between them.
    EXPECT_EQ(maestro::leerCommaText(""), QStringList());
    EXPECT_EQ(maestro::leerCommaText("a,,b"), (QStringList{"a", "", "b"}));
    EXPECT_EQ(maestro::leerCommaText("\"say \"\"hi\"\"\",x"), (QStringList{"say \"hi\"", "x"}));
    // Unquoted blanks separate items too.
    EXPECT_EQ(maestro::leerCommaText("uno dos"), (QStringList{"uno", "dos"}));
}

} // namespace
