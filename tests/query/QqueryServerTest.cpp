// The query button's plain application against a real embedded demo database.
#include "query/AsignarSQL.h"
#include "query/TQsDBQbe.h"

#include "EmbeddedLogin.h"
#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "platform/Exceptions.h"
#include "support/db/TempSqliteDatabase.h"
#include "support/ui/MessageAnswerer.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <algorithm>

using namespace orv;
using namespace orv::query;

namespace {

// Runs the button against one demo database shared by the suite, with a new connection, dataset
// and button for each test. The tests must only read: a row changed by one would be seen by the
// next.
class QqueryServerTest : public ::testing::Test
{
protected:
    // Filling the demo data once spares doing it per test; commandDemo returns 0 on success.
    static void SetUpTestSuite()
    {
        s_db = new testsupport::TempSqliteDatabase;
        ASSERT_EQ(appserver::commandDemo(s_db->path(), 0, "clave-demo"), 0);
        appserver::installEmbeddedBridge();
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }

    void SetUp() override
    {
        testsupport::conectarEmbebido(cn, s_db->path());
        // The helper's ASSERT returns from the helper alone, so without this check the setup would
        // go on with a failed login.
        if (HasFatalFailure())
            return;
        niveles.setObjectName("QryBeNives");
        niveles.setRemoteServer(&cn);
        niveles.setProviderName("DtsPBeNives");
        // Has to be set before Inicializar, which captures the statement that later runs start
        // from.
        niveles.setCommandText(kBase);
        niveles.setPMainTable("BE_NIVES");
        qbe.setDataset(&niveles);
        // Tag 1 says that the base statement already has its WHERE, so the company clause joins
        // with AND.
        qbe.setTag(1);
        qbe.FCodEmpr = "1";
        qbe.Inicializar(false);
    }
    // The dialog hook is global and a test's lambda holds references to its locals; left
    // installed, it would outlive them.
    void TearDown() override { setFboGn_LlamarQBE({}); }

    // Walks the dataset to its end, so a test that reads the current row must do it before calling
    // this.
    QSet<int> empresas()
    {
        QSet<int> s;
        for (niveles.first(); !niveles.eof(); niveles.next())
            s.insert(int(niveles.fieldByName("COD_EMPR")->asInteger()));
        return s;
    }

    static inline const QString kBase = "SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1')";
    static inline testsupport::TempSqliteDatabase* s_db = nullptr;
    // Members are destroyed in reverse order: the button goes before the dataset it points to, and
    // the dataset before its connection.
    data::PDCOMConnection cn;
    data::PClientDataSet niveles;
    TQsDBQbe qbe;
};

TEST_F(QqueryServerTest, AppliesCompanyClauseAndCriteria)
{
    // The criteria arrive as AsignarSQL writes them, with their leading " and "; the company
    // clause goes between the base statement and them.
    qbe.Qquery(" and (COD_NIVE=3)");
    EXPECT_EQ(niveles.commandText().trimmed(),
              QStringLiteral("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1') AND COD_EMPR = 1 and "
                             "(COD_NIVE=3)"));
    EXPECT_TRUE(niveles.active());

    // Every run starts again from the captured statement, not from the last one.
    qbe.Qquery(" and (COD_NIVE=2)");
    // Had the run started from the last text, it would ask for COD_NIVE=3 and COD_NIVE=2 at once
    // and find no row.
    EXPECT_EQ(niveles.commandText().trimmed(), kBase + " AND COD_EMPR = 1 and (COD_NIVE=2)");
    ASSERT_EQ(niveles.recordCount(), 1);
    EXPECT_EQ(niveles.fieldByName("COD_NIVE")->asInteger(), 2);
    EXPECT_EQ(empresas(), QSet<int>{1});
}

TEST_F(QqueryServerTest, NoCompanyMeansNoCompanyClause)
{
    for (const char* codigo : {"0", ""}) {
        SCOPED_TRACE(codigo);
        // Changed after Inicializar and still obeyed, so the company is read at each run.
        qbe.FCodEmpr = codigo;
        qbe.Qquery(QString());
        EXPECT_EQ(niveles.commandText().trimmed(), kBase);
        EXPECT_EQ(empresas(), (QSet<int>{1, 2}));
    }
    // An alias qualifies the company column; without a WHERE the clause opens one.
    niveles.setCommandText("SELECT * FROM BE_NIVES n");
    // A second button is needed because qbe has already captured kBase and has tag 1. This one
    // keeps its default tag and captures the aliased statement, whose alias comes out in upper
    // case in the clause.
    TQsDBQbe otro;
    otro.setDataset(&niveles);
    otro.FCodEmpr = "2";
    otro.Inicializar(false);
    otro.Qquery(" AND n.COD_GRAE = '-1'");
    EXPECT_EQ(
        niveles.commandText().trimmed(),
        QStringLiteral("SELECT * FROM BE_NIVES n WHERE N.COD_EMPR = 2 AND n.COD_GRAE = '-1'"));
    EXPECT_EQ(empresas(), QSet<int>{2});
}

// The screen's dataset keeps its rows in the order of its index (COD_NIVE); an order the user
// chose in the query comes from the server and must show as he chose it, "Desc" included.
TEST_F(QqueryServerTest, TheQuerysOrderWinsOverTheDatasetsIndex)
{
    niveles.setIndexFieldNames("COD_NIVE");
    struct Caso
    {
        const char* criterios;
        // Direction expected of COD_NIVE in the rows read. The last case has no order of its own
        // and falls back to the ascending index.
        bool descendente;
    };
    for (const Caso& c : {Caso{" order by COD_NIVE DESC", true},
                          Caso{" and (COD_NIVE>0) order by COD_NIVE ASC", false},
                          Caso{" order by NOM_GRAE ASC,COD_NIVE DESC", true}, Caso{"", false}}) {
        SCOPED_TRACE(c.criterios);
        qbe.Qquery(QString::fromLatin1(c.criterios));
        QList<qint64> codigos;
        for (niveles.first(); !niveles.eof(); niveles.next())
            codigos << niveles.fieldByName("COD_NIVE")->asInteger();
        // With fewer than two rows, either direction would pass.
        ASSERT_GE(codigos.size(), 2);
        // The expected list is the codes read, sorted, so it does not depend on which levels the
        // demo data has. The case that orders by NOM_GRAE first also needs names that do not break
        // the descending run of codes.
        QList<qint64> esperado = codigos;
        std::sort(esperado.begin(), esperado.end());
        if (c.descendente)
            std::reverse(esperado.begin(), esperado.end());
        EXPECT_EQ(codigos, esperado);
    }
    EXPECT_EQ(niveles.indexFieldNames(), "COD_NIVE") << "a query without order keeps the index";
}

TEST_F(QqueryServerTest, SetupParametersSeesTheCompanyClauseBeforeOpening)
{
    QString visto;
    // Starts as true so that the test fails if the hook is not called.
    bool abierto = true;
    qbe.OnSetupParametros = [&] {
        visto = qbe.commandText().trimmed();
        abierto = niveles.active();
    };
    qbe.Qquery(" and (COD_NIVE=2)");
    // The criterion is absent here: the hook runs after the company clause is added but before the
    // criteria are.
    EXPECT_EQ(visto, kBase + " AND COD_EMPR = 1");
    EXPECT_FALSE(abierto);
}

TEST_F(QqueryServerTest, AcceptingTheDialogEmptyAsksAndShowsTheWholeCompany)
{
    // Empties the dataset first, so the rows found at the end can only come from Click.
    qbe.Qquery(" AND 1=0");
    ASSERT_TRUE(niveles.isEmpty());
    testsupport::MessageAnswerer answers;
    // Accepts the dialog with nothing typed, which leads to the question answered below; Yes runs
    // the query with the company clause alone.
    answers.answerDialog("QQBE", [](QDialog& d) {
        d.accept();
        return d.result();
    });
    answers.answer("Consulta Todos los Registros ?", platform::IDYES);
    qbe.Click();
    EXPECT_EQ(answers.count("Consulta Todos los Registros ?"), 1);
    EXPECT_TRUE(answers.unexpected().isEmpty()) << answers.unexpected().join('\n').toStdString();
    EXPECT_EQ(niveles.commandText().trimmed(), kBase + " AND COD_EMPR = 1");
    EXPECT_GT(niveles.recordCount(), 1);
    EXPECT_EQ(empresas(), QSet<int>{1});
}

TEST_F(QqueryServerTest, ClickAppliesWhatTheDialogAccepts)
{
    bool abrirConWhere = true;
    int llamadas = 0;
    // Takes the dialog's place: it leaves the criteria in d.consulta and returns whether the user
    // accepted, true on the first call and false on the second. With "4" for COD_NIVE and the
    // other rows empty, AsignarSQL writes " and (COD_NIVE=4)" and also notes the "4" in d.campos.
    setFboGn_LlamarQBE([&](QWidget*, TQbeDialogo& d) {
        ++llamadas;
        abrirConWhere = d.abrirConWhere;
        QList<TQbeCriterio> filas;
        for (const TArCampos& c : d.campos)
            filas << TQbeCriterio{c.lStDescCampo,
                                  c.lStNombCampo == QLatin1String("COD_NIVE") ? "4" : "",
                                  c.lStTipoCampo, c.lStNombCampo};
        d.consulta = AsignarSQL(d.campos, filas, d.abrirConWhere, d.stTabla, {}, "dd/mm/yyyy");
        return llamadas == 1;
    });
    qbe.SetExcluirCampos({"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "COD_GRAE", "NOM_GRAE"});
    niveles.open(); // the field list comes from the dataset's fields
    qbe.Click();
    EXPECT_FALSE(abrirConWhere); // the base statement has its WHERE (tag 1)
    EXPECT_EQ(niveles.commandText().trimmed(), kBase + " AND COD_EMPR = 1 and (COD_NIVE=4)");
    ASSERT_EQ(niveles.recordCount(), 1);
    // The criterion is offered again next time; a cancelled dialog leaves the dataset alone.
    auto nivel = std::find_if(qbe.gArCampos.cbegin(), qbe.gArCampos.cend(),
                              [](const TArCampos& c) { return c.lStNombCampo == "COD_NIVE"; });
    ASSERT_NE(nivel, qbe.gArCampos.cend());
    EXPECT_EQ(nivel->lStValoCampo, QStringLiteral("4"));
    const QString antes = niveles.commandText();
    // The hook fills d.consulta this time too, so it is the false it returns that keeps the query
    // from running.
    qbe.Click();
    EXPECT_EQ(niveles.commandText(), antes);
    EXPECT_TRUE(niveles.active());
}

TEST_F(QqueryServerTest, DatabaseErrorKeepsTheFailedStatementInItsDetails)
{
    // The full text sent: base statement, company clause and the criterion on a column that does
    // not exist.
    const QString sentencia = kBase + " AND COD_EMPR = 1 and (NO_EXISTE = 1)";
    try {
        qbe.Qquery(" and (NO_EXISTE = 1)");
        FAIL() << "no error";
    } catch (const EDatabaseError&) {
        FAIL() << "raised as a database error";
    } catch (const Exception& e) {
        // The message stays free of SQL and of the column's name; the statement goes to the
        // details, with \n as line break, and to FMensajeError, with \r.
        EXPECT_FALSE(e.message().contains("SELECT")) << e.what();
        EXPECT_FALSE(e.message().contains("NO_EXISTE", Qt::CaseInsensitive)) << e.what();
        EXPECT_TRUE(e.details().contains(QStringLiteral("Criterio de Busqueda :\n") + sentencia))
            << e.details().toStdString();
        EXPECT_TRUE(
            qbe.FMensajeError.contains(QStringLiteral("\rCriterio de Busqueda :\r") + sentencia));
    }
    EXPECT_FALSE(niveles.active());
    // A failed run leaves the dataset closed but the button usable, since the next one starts
    // again from the captured statement.
    qbe.Qquery(QString());
    EXPECT_TRUE(niveles.active());
}

} // namespace
