// The query button on real databases, SQLite and PostgreSQL: each join form opens and finds the
// employees a plain reading of the demo data gives, and a criterion cannot start a statement.
#include "query/TQsDBQbe.h"

#include "platform/Exceptions.h"
#include "query/AsignarSQL.h"

#include "EmbeddedLogin.h"
#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "support/db/TempPgDatabase.h"
#include "support/db/TempSqliteDatabase.h"

#include <gtest/gtest.h>

#include <memory>

using namespace orv;
using namespace orv::query;

namespace {

enum class Motor
{
    Sqlite,
    Postgres
};

struct CasoJoin
{
    const char* nombre;
    const char* base;
    int tag;
    const char* empresa;
    const char* indicador;
    const char* cargo; // contract filter on COD_CARG
    const char* sexo;  // biodata filter on SEX_EMPL
    const char* criterios;
    QList<int> empleados;
};

// Demo employees: company 1: 1010 (active, GER, F), 1020 (active, ANA, M), 1030 (inactive,
// AUX, F); company 2: 2010 (active, OPE, M), 2020 (pensioner, OPE, F).
const CasoJoin kCasos[] = {
    {"StatusWithCompany", "SELECT * FROM BI_EMPLE E", 0, "1", "A", "", "", "", {1010, 1020}},
    {"BaseWhereAndStatus",
     "SELECT * FROM BI_EMPLE E WHERE E.SEX_EMPL = 'F'",
     1,
     "1",
     "AI",
     "",
     "",
     " and (E.COD_EMPL>1000)",
     {1010, 1030}},
    {"NoCompanyContractPatternOpensWhere",
     "SELECT * FROM BI_EMPLE E",
     0,
     "0",
     "",
     "op%",
     "",
     " where  (E.COD_EMPL>2010)",
     {2020}},
    {"BaseWhereNoCompanyStatusAndContract",
     "SELECT * FROM BI_EMPLE E WHERE E.SEX_EMPL = 'F'",
     1,
     "",
     "P",
     "OPE",
     "",
     "",
     {2020}},
    {"ContractBaseJoinsBiodata", "SELECT * FROM NM_CONTR C", 0, "2", "", "", "m", "", {2010}},
    {"ContractBaseWithWhereJoinsBiodata",
     "SELECT * FROM NM_CONTR C WHERE C.NRO_CONT = 1",
     1,
     "",
     "",
     "",
     "f",
     " and (C.COD_EMPL<2000)",
     {1010, 1030}},
};

class BothDatabasesTest : public ::testing::TestWithParam<Motor>
{
protected:
    void SetUp() override
    {
        QString base;
        if (GetParam() == Motor::Postgres) {
            pg = std::make_unique<testsupport::TempPgDatabase>();
            if (!pg->available())
                GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
            base = pg->uri();
        } else {
            sqlite = std::make_unique<testsupport::TempSqliteDatabase>();
            base = sqlite->path();
        }
        ASSERT_EQ(appserver::commandDemo(base, 0, "clave-demo"), 0);
        testsupport::conectarEmbebido(cn, base);
        if (HasFatalFailure())
            return;
    }

    std::unique_ptr<testsupport::TempPgDatabase> pg;
    std::unique_ptr<testsupport::TempSqliteDatabase> sqlite;
    data::PDCOMConnection cn;
};

TEST_P(BothDatabasesTest, EveryFormOpensAndFindsTheEmployees)
{
    // With Refrescar the base statement is analysed again at every run: same statements.
    for (bool refrescar : {false, true})
        for (const CasoJoin& c : kCasos) {
            SCOPED_TRACE(std::string(c.nombre) + (refrescar ? " (Refrescar)" : ""));
            data::PClientDataSet ds;
            ds.setObjectName("QryEmpleados");
            ds.setRemoteServer(&cn);
            ds.setProviderName("DtsPTemporal");
            ds.setCommandText(QString::fromUtf8(c.base));
            TQsDBQbe qbe;
            qbe.Refrescar = refrescar;
            qbe.setDataset(&ds);
            qbe.setTag(c.tag);
            qbe.FCodEmpr = c.empresa;
            qbe.Inicializar(false);
            qbe.FStValorIndicador = c.indicador;
            qbe.FBoFiltroAdicionalContr = *c.cargo != 0;
            qbe.FFiltros.FCodCarg = c.cargo;
            qbe.FBoFiltroAdicionalEmple = *c.sexo != 0;
            qbe.FFiltros.FSexEmpl = c.sexo;
            ASSERT_NO_THROW(qbe.QqueryJoin(QString::fromUtf8(c.criterios)))
                << qbe.FMensajeError.toStdString();
            QList<int> empleados;
            for (ds.first(); !ds.eof(); ds.next())
                empleados << int(ds.fieldByName("COD_EMPL")->asFloat());
            std::sort(empleados.begin(), empleados.end());
            EXPECT_EQ(empleados, c.empleados) << ds.commandText().toStdString();
        }
}

// A criterion that closes the condition and starts a second statement reaches the server as
// one text; the server runs reading statements one at a time and read-only, so it refuses the
// whole text and nothing is deleted.
TEST_P(BothDatabasesTest, ACriterionStartingAnotherStatementIsRefusedAndChangesNothing)
{
    data::PClientDataSet niveles;
    niveles.setObjectName("QryBeNives");
    niveles.setRemoteServer(&cn);
    niveles.setProviderName("DtsPBeNives");
    niveles.setCommandText("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1')");
    TQsDBQbe qbe;
    qbe.setDataset(&niveles);
    qbe.setTag(1);
    qbe.FCodEmpr = "1";
    qbe.Inicializar(false);
    qbe.Qquery(QString());
    const int antes = niveles.recordCount();
    ASSERT_GT(antes, 0);
    TArCamposList campos{{"COD_NIVE", "Nivel", "I", {}}};
    for (const char* valor :
         {"3); DELETE FROM BE_NIVES WHERE (1=1", "3) OR (1=1); DROP TABLE BE_NIVES; --"}) {
        SCOPED_TRACE(valor);
        const QString criterios = AsignarSQL(campos, {{"Nivel", valor, "I", "COD_NIVE"}}, false,
                                             "BE_NIVES", {}, "dd/mm/yyyy");
        ASSERT_TRUE(criterios.contains(';'));
        EXPECT_THROW(qbe.Qquery(criterios), Exception);
        EXPECT_FALSE(niveles.active());
    }
    qbe.Qquery(QString());
    EXPECT_EQ(niveles.recordCount(), antes);
}

INSTANTIATE_TEST_SUITE_P(Backends, BothDatabasesTest,
                         ::testing::Values(Motor::Sqlite, Motor::Postgres),
                         [](const ::testing::TestParamInfo<Motor>& info) {
                             return info.param == Motor::Sqlite ? std::string("Sqlite")
                                                                : std::string("Postgres");
                         });

} // namespace
