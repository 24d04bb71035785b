#include "BlackHoleForwarder.h"
#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "appserver/SqlBackend.h"
#include "appserver/grpc/AppServerService.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "db/FileSizeLimit.h"
#include "db/TempPgDatabase.h"
#include "db/TempSqliteDatabase.h"
#include "platform/Exceptions.h"

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace orv;
using namespace orv::data;
using transport::UpdateKind;

namespace {

// Used both to create the demo data and to log in, so the two sides agree on it.
const QString kPassword = QStringLiteral("Clave.Prueba.2026");

// The arguments go by position, so their order and types matter; only the last one, the protocol,
// differs between the embedded and the daemon connection.
QVariantList loginRequest(const QString& protocol)
{
    return {QString(),
            QStringLiteral("ADMIN"),
            kPassword,
            QStringLiteral("C"),
            1,
            QStringLiteral("QBeNives"),
            QStringLiteral("127.0.0.1"),
            protocol};
}

// The schema must exist before the demo data is loaded into it. ASSERT_EQ returns from this
// function alone, so a SetUp that calls it carries on with its next statement even after a failure
// here.
void prepareDatabase(const QString& path)
{
    ASSERT_EQ(appserver::commandInit(path), 0);
    ASSERT_EQ(appserver::commandDemo(path, 0, kPassword), 0);
}

void login(PDCOMConnection& cn, const QString& protocol)
{
    QVariantList response;
    QString error;
    // Only a result of 1 counts as a refused login; any other value passes. The error text is
    // printed when the check fails.
    ASSERT_NE(cn.ProgramLogin(loginRequest(protocol), response, error), 1) << error.toStdString();
}

/// The connection of a screen to the in-process server on a database, logged in.
void connectEmbedded(PDCOMConnection& cn, const QString& database)
{
    // The bridge is installed before the connection opens, since the connection names it as its
    // server below. The database is then chosen on the open connection, and the login comes last
    // because it runs against that database.
    appserver::installEmbeddedBridge();
    cn.setObjectName("DCOMCnction");
    cn.setServerName(PDCOMConnection::kBridgeProgId);
    cn.setConnected(true);
    cn.Set_Appserver("EMBEDDED", database);
    login(cn, "EMBEDDED");
}

/// The connection of a screen to a daemon on a loopback port, logged in.
void connectDaemon(PDCOMConnection& cn, int port)
{
    cn.setObjectName("DCOMCnction");
    cn.setServerName(PDCOMConnection::kServerProgId);
    cn.setComputerName(QStringLiteral("127.0.0.1:%1").arg(port));
    cn.open();
    login(cn, "DCOM");
}

/// The grades dataset of the levels screen, on a connection, for one company and level.
void openGrades(PClientDataSet& qry, PDCOMConnection& cn, int company, int level)
{
    // The component name matters to the tests: error messages raised by this dataset are expected
    // to start with "QryBeDnive: ".
    qry.setObjectName("QryBeDnive");
    qry.setRemoteServer(&cn);
    qry.setProviderName("DtsPBeDNive");
    qry.setPMainTable("BE_NIVES");
    qry.setPAuditFields(true);
    // Both parameters are set before the dataset opens, and they limit it to the grades of one
    // company and level.
    qry.params().add("PSM_COD_EMPR", FieldType::SmallInt).setValue(company);
    qry.params().add("PIN_COD_NIVE", FieldType::Integer).setValue(level);
    // What the screen stamps before every post.
    qry.setBeforePost([company, level](Dataset& d) {
        // Company and level are captured by value because this handler runs at later posts, when
        // openGrades has already returned.
        d.fieldByName("ACT_USUA")->setAsString("ADMIN");
        d.fieldByName("ACT_HORA")->setAsDateTime(QDateTime::currentDateTime());
        d.fieldByName("ACT_ESTA")->setAsString(d.state() == DataSetState::Insert ? "A" : "M");
        // These two columns are filled on insert only, so an edit leaves them as they were.
        // addGrade relies on this, as it sets just the code and the name.
        if (d.state() == DataSetState::Insert) {
            d.fieldByName("COD_EMPR")->setAsInteger(company);
            d.fieldByName("COD_NIVE")->setAsInteger(level);
        }
    });
    qry.open();
}

void addGrade(PClientDataSet& qry, const QString& code, const QString& name)
{
    // With auto-apply on, the post at the end also sends the row, so a refusal by the server shows
    // up here, either as an exception or through the reconcile dialog. With auto-apply off the row
    // just joins the pending changes.
    qry.append();
    qry.fieldByName("COD_GRAE")->setAsString(code);
    qry.fieldByName("NOM_GRAE")->setAsString(name);
    qry.post();
}

/// Rows on the server with a grade code, read through a fresh dataset.
int serverCount(PDCOMConnection& cn, const QString& code)
{
    PClientDataSet check;
    check.setRemoteServer(&cn);
    check.setProviderName("DtsPTemporal");
    // The filter is the grade code alone, across companies and levels, so a test needs codes that
    // nothing else in its database uses. Pending rows of the caller's dataset are not counted,
    // because the query runs on the server.
    check.setCommandText("SELECT COUNT(*) AS N FROM BE_NIVES WHERE COD_GRAE = :P_COD_GRAE");
    check.params().add("P_COD_GRAE", FieldType::String).setValue(code);
    check.open();
    return int(check.fieldByName("N")->asInteger());
}

using testsupport::FileSizeLimit;

// The database is declared before the connection, so the connection is destroyed first and the
// database outlives it.
struct EmbeddedServer : ::testing::Test
{
    testsupport::TempSqliteDatabase db;
    PDCOMConnection cn;

    void SetUp() override
    {
        prepareDatabase(db.path());
        connectEmbedded(cn, db.path());
    }
    // The dialog is set on the class, not on one dataset, and the tests' lambdas capture local
    // variables by reference. Clearing it keeps a later test from calling into a finished one.
    void TearDown() override { PClientDataSet::setReconcileDialog({}); }
};

// Follows one row through insert, edit and delete with auto-apply on; after each step nothing may
// be pending and the server must already show the result.
TEST_F(EmbeddedServer, EveryPostAndDeleteLandsOnTheServerAtOnce)
{
    PClientDataSet qry;
    openGrades(qry, cn, 1, 2);
    const int before = qry.recordCount();
    EXPECT_TRUE(qry.fieldByName("COD_GRAE")->isKey());

    addGrade(qry, "ZZ1", "Grado de prueba");
    EXPECT_EQ(qry.changeCount(), 0);
    EXPECT_EQ(serverCount(cn, "ZZ1"), 1);

    // The cursor is still on the row just added, so this renames ZZ1 without locating it first.
    qry.edit();
    qry.fieldByName("NOM_GRAE")->setAsString("Renombrado");
    qry.post();
    EXPECT_EQ(qry.changeCount(), 0);
    // A second dataset reads the rows anew, so the new name can only come from the server. A count
    // of before + 1 shows that the edit changed the row and did not add another.
    PClientDataSet again;
    openGrades(again, cn, 1, 2);
    EXPECT_EQ(again.lookup("COD_GRAE", "ZZ1", "NOM_GRAE").toString(), "Renombrado");
    EXPECT_EQ(again.recordCount(), before + 1);

    ASSERT_TRUE(qry.locate("COD_GRAE", "ZZ1"));
    qry.deleteRecord();
    EXPECT_EQ(qry.changeCount(), 0);
    EXPECT_EQ(serverCount(cn, "ZZ1"), 0);
}

TEST_F(EmbeddedServer, WithoutAutoApplyPostsAccumulateUntilApplied)
{
    PClientDataSet qry;
    openGrades(qry, cn, 1, 3);
    // Switched off only after opening; from here a post is kept on the client until applyUpdates
    // is called.
    qry.setAutoApply(false);
    addGrade(qry, "AC1", "Uno");
    addGrade(qry, "AC2", "Dos");
    qry.first();
    qry.edit();
    qry.fieldByName("NOM_GRAE")->setAsString("Uno cambiado"); // a pending row edited again
    qry.post();
    // Two changes, not three: editing a row whose insert is still pending is folded into that
    // insert.
    EXPECT_EQ(qry.changeCount(), 2);
    EXPECT_EQ(serverCount(cn, "AC1") + serverCount(cn, "AC2"), 0); // nothing was sent

    // The result is 0 when everything landed; a test below gets 1 when a single row is refused.
    EXPECT_EQ(qry.applyUpdates(-1), 0);
    EXPECT_EQ(qry.changeCount(), 0);
    EXPECT_EQ(serverCount(cn, "AC1"), 1);
    EXPECT_EQ(serverCount(cn, "AC2"), 1);
}

// One answer to the reconcile dialog together with what it must leave behind: the dataset's state
// and the number of changes still pending.
struct ReconcileCase
{
    const char* name;
    ReconcileAction choice;
    DataSetState stateAfter;
    int pendingAfter;
};

class ReconcileDialogChoice : public EmbeddedServer,
                              public ::testing::WithParamInterface<ReconcileCase>
{};

TEST_P(ReconcileDialogChoice, LeavesTheRowAsTheToolkitDoes)
{
    PClientDataSet qry;
    openGrades(qry, cn, 1, 4);
    addGrade(qry, "RC1", "Original");
    qry.setAutoApply(true);

    // A second client inserts the same key: this one is now refused by the server.
    PClientDataSet other;
    openGrades(other, cn, 1, 4);
    // This dataset was opened after RC1 was stored, so it already holds the row. The duplicate is
    // still accepted locally and refused only when it is sent.
    ASSERT_TRUE(other.locate("COD_GRAE", "RC1"));

    QList<ReconcileRequest> shown;
    // Keeps each request for the checks below and answers with the choice under test.
    PClientDataSet::setReconcileDialog([&](const ReconcileRequest& r) {
        shown.append(r);
        return GetParam().choice;
    });
    other.append();
    other.fieldByName("COD_GRAE")->setAsString("RC1");
    other.fieldByName("NOM_GRAE")->setAsString("Duplicado");
    // The refusal does not escape as an exception here: the dialog is called during the post, and
    // its answer decides how the dataset is left.
    other.post();

    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, UpdateKind::Insert);
    EXPECT_EQ(shown[0].dataset, &other);
    EXPECT_FALSE(shown[0].message.isEmpty());
    // Field names and current values are parallel lists, so the position found in one picks the
    // value from the other. The position is checked first, since indexOf gives -1 for a missing
    // name.
    const int nameColumn = int(shown[0].fieldNames.indexOf("NOM_GRAE"));
    ASSERT_GE(nameColumn, 0);
    EXPECT_EQ(shown[0].currentValues.value(nameColumn).toString(), "Duplicado");

    EXPECT_EQ(other.state(), GetParam().stateAfter);
    EXPECT_EQ(other.changeCount(), GetParam().pendingAfter);
    if (GetParam().stateAfter == DataSetState::Edit) { // on the refused row, ready to correct
        EXPECT_EQ(other.fieldByName("NOM_GRAE")->asString(), "Duplicado");
    }
    // Still one row, the first client's: whatever the answer, the duplicate was not stored.
    EXPECT_EQ(serverCount(cn, "RC1"), 1);
}

// Four of the answers leave the refused row in edit with its change pending; Cancel alone drops
// the change and returns to browsing. The lambda turns each case's name into the test's suffix, so
// names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Choices, ReconcileDialogChoice,
    ::testing::Values(ReconcileCase{"Skip", ReconcileAction::Skip, DataSetState::Edit, 1},
                      ReconcileCase{"Abort", ReconcileAction::Abort, DataSetState::Edit, 1},
                      ReconcileCase{"Correct", ReconcileAction::Correct, DataSetState::Edit, 1},
                      ReconcileCase{"Merge", ReconcileAction::Merge, DataSetState::Edit, 1},
                      ReconcileCase{"Cancel", ReconcileAction::Cancel, DataSetState::Browse, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmbeddedServer, CorrectingTheRefusedRowAppliesItOnTheNextPost)
{
    PClientDataSet qry;
    openGrades(qry, cn, 1, 5);
    addGrade(qry, "CR1", "Primero");
    PClientDataSet::setReconcileDialog(
        [](const ReconcileRequest&) { return ReconcileAction::Correct; });
    addGrade(qry, "CR1", "Repetido");
    ASSERT_EQ(qry.state(), DataSetState::Edit);
    // The row is already in edit after the refusal, so the code is corrected without calling edit
    // again. A change count of 0 after the post means the corrected row replaced the refused one
    // and was not sent beside it.
    qry.fieldByName("COD_GRAE")->setAsString("CR2");
    qry.post();
    EXPECT_EQ(qry.changeCount(), 0);
    EXPECT_EQ(serverCount(cn, "CR2"), 1);
}

// Applying while the refused row is still being edited posts it and sends it once: one
// refusal, one dialog; the row is then ready to correct again.
TEST_F(EmbeddedServer, ApplyingWhileTheRefusedRowIsEditedSendsItOnce)
{
    PClientDataSet qry;
    openGrades(qry, cn, 1, 7);
    addGrade(qry, "AP1", "Primero");
    // Counts refusals as the user would see them, which reveals a row sent twice even when the
    // final data looks right.
    int dialogs = 0;
    PClientDataSet::setReconcileDialog([&](const ReconcileRequest&) {
        ++dialogs;
        return ReconcileAction::Correct;
    });
    addGrade(qry, "AP1", "Repetido");
    ASSERT_EQ(dialogs, 1);
    ASSERT_EQ(qry.state(), DataSetState::Edit);

    qry.fieldByName("NOM_GRAE")->setAsString("Repetido otra vez");
    // The dataset is in edit with auto-apply on, so both the implied post and the apply itself
    // could send the row. The counter goes from 1 to 2; a value of 3 would mean that both did.
    EXPECT_EQ(qry.applyUpdates(-1), 1);
    EXPECT_EQ(dialogs, 2) << "one more refusal, one more dialog";
    EXPECT_EQ(qry.state(), DataSetState::Edit);
    EXPECT_EQ(qry.changeCount(), 1);

    // With a free code the same call succeeds, so the dialog count stays at 2 and the dataset goes
    // back to browsing.
    qry.fieldByName("COD_GRAE")->setAsString("AP2");
    EXPECT_EQ(qry.applyUpdates(-1), 0);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(qry.state(), DataSetState::Browse);
    EXPECT_EQ(qry.changeCount(), 0);
    EXPECT_EQ(serverCount(cn, "AP1"), 1);
    EXPECT_EQ(serverCount(cn, "AP2"), 1);
}

TEST_F(EmbeddedServer, StrictReconcileRaisesWithTheComponentNameAndKeepsTheChange)
{
    PClientDataSet qry;
    openGrades(qry, cn, 1, 6);
    addGrade(qry, "OR1", "Primero");
    // Set after the first insert, so that only the duplicate meets it. The handler passes the
    // error to the dataset's own method, which raises it instead of asking the user.
    qry.setOnReconcileError([&qry](ClientDataSet& d, const transport::ReconcileError& e,
                                   UpdateKind k,
                                   ReconcileAction& a) { qry.OrvaneReconcileError(d, e, k, a); });
    try {
        addGrade(qry, "OR1", "Repetido");
        FAIL() << "the duplicate was accepted";
    } catch (const EDatabaseError&) {
        // Caught ahead of the general handler so that a database error is not mistaken for the
        // expected plain one.
        FAIL() << "an apply failure is a plain error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith("QryBeDnive: ")) << e.message().toStdString();
        // A message longer than the bare prefix proves that a reason follows the component name.
        EXPECT_GT(e.message().size(), QString("QryBeDnive: ").size());
    }
    // Raising keeps the change but leaves the dataset browsing, unlike the Correct answer, which
    // leaves it in edit.
    EXPECT_EQ(qry.changeCount(), 1);
    EXPECT_EQ(qry.state(), DataSetState::Browse);
    qry.cancelUpdates(); // still usable
    EXPECT_EQ(qry.changeCount(), 0);
    EXPECT_FALSE(qry.locate("NOM_GRAE", "Repetido"));
}

TEST_F(EmbeddedServer, AssigningTheCommandTextClosesAnOpenDataset)
{
    PClientDataSet qry;
    qry.setRemoteServer(&cn);
    qry.setProviderName("DtsPBeNives");
    qry.setCommandText("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1')");
    qry.open();
    EXPECT_GT(qry.recordCount(), 0);
    // The added condition can match no row, so the record count tells which command the next open
    // really ran.
    qry.setCommandText("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1') AND 1=0");
    EXPECT_FALSE(qry.active());
    qry.open();
    EXPECT_EQ(qry.recordCount(), 0);
    qry.setSql({"SELECT * FROM BE_NIVES", "WHERE (COD_GRAE ='-1')"});
    EXPECT_FALSE(qry.active());
    // The lines are joined with a newline after each one, the last included.
    EXPECT_EQ(qry.commandText(), "SELECT * FROM BE_NIVES\nWHERE (COD_GRAE ='-1')\n");
    qry.open();
    EXPECT_GT(qry.recordCount(), 0);
}

TEST_F(EmbeddedServer, RefreshReadsOtherClientsChangesButNotOverPendingOnes)
{
    PClientDataSet mine, theirs;
    openGrades(mine, cn, 1, 9);
    openGrades(theirs, cn, 1, 9);
    addGrade(theirs, "RF1", "De otro cliente");
    // Each dataset works on the rows it read at opening, so the other client's grade stays
    // invisible until the refresh.
    EXPECT_FALSE(mine.locate("COD_GRAE", "RF1"));
    mine.refresh();
    EXPECT_TRUE(mine.locate("COD_GRAE", "RF1"));

    mine.setAutoApply(false);
    // The successful locate left the cursor on RF1, so that is the row edited here, now without
    // sending it.
    mine.edit();
    mine.fieldByName("NOM_GRAE")->setAsString("Sin aplicar");
    mine.post();
    // A refresh would replace the rows and lose the unsent edit, so it is refused; the change and
    // the edited value must survive the attempt.
    EXPECT_THROW(mine.refresh(), EDatabaseError);
    EXPECT_EQ(mine.changeCount(), 1);
    EXPECT_EQ(mine.fieldByName("NOM_GRAE")->asString(), "Sin aplicar");
}

TEST_F(EmbeddedServer, AFullDiskKeepsEveryChangePendingUntilItHasRoomAgain)
{
    PClientDataSet qry;
    openGrades(qry, cn, 1, 8);
    addGrade(qry, "FL0", "Antes");
    qry.setAutoApply(false);
    addGrade(qry, "FL1", "Uno");
    addGrade(qry, "FL2", "Dos");
    ASSERT_TRUE(qry.locate("COD_GRAE", "FL0"));
    qry.edit();
    qry.fieldByName("NOM_GRAE")->setAsString("Cambiado");
    qry.post();
    // Two inserts and one edit of a stored row, so that both kinds of change wait together.
    ASSERT_EQ(qry.changeCount(), 3);
    qry.setAutoApply(true);
    {
        // The limit holds for this block only. The post of FL3 starts an apply while three changes
        // are already waiting, so its failure must leave 3 + 1 = 4 pending.
        const FileSizeLimit full(1);
        try {
            addGrade(qry, "FL3", "Tres");
            FAIL() << "applied on a full disk";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().startsWith("QryBeDnive: ")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("La base de datos está llena"))
                << e.message().toStdString();
        }
        EXPECT_EQ(qry.changeCount(), 4);
        EXPECT_EQ(qry.state(), DataSetState::Browse);
        EXPECT_EQ(serverCount(cn, "FL1") + serverCount(cn, "FL3"), 0); // reads still work
    }
    // With room again, one apply must store the four changes, each once. The name read back at the
    // end checks the edit of FL0, which a row count cannot show.
    EXPECT_EQ(qry.applyUpdates(-1), 0);
    EXPECT_EQ(qry.changeCount(), 0);
    for (const char* code : {"FL0", "FL1", "FL2", "FL3"})
        EXPECT_EQ(serverCount(cn, code), 1) << code;
    PClientDataSet check;
    openGrades(check, cn, 1, 8);
    EXPECT_EQ(check.lookup("COD_GRAE", "FL0", "NOM_GRAE").toString(), "Cambiado");
}

TEST_F(EmbeddedServer, RemoteMethodsByName)
{
    const QDateTime now = cn.BuscarFechaServidor();
    // The difference is taken without its sign, so the server's clock may be up to a minute ahead
    // or behind.
    EXPECT_LT(std::abs(now.secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_NO_THROW(cn.AsignaEmpresa(1));
    EXPECT_NO_THROW(cn.ActualizarSalidas("QBeNives"));
    // A name the server does not know must raise an error and not return an empty answer.
    EXPECT_THROW(cn.call("NoExiste", {}), EInvalidOperation);
}

// --- the daemon's gRPC service over loopback -------------------------------------------------

/// The daemon's service with one fault of the network added on request: the answer to an apply
/// is held back after the server has done it, so that the client's deadline passes first.
class LateAnswerService final : public orv::rpc::AppServer::Service
{
public:
    // The wrapped service is held by reference and not owned, so it must outlive this object;
    // LoopbackServer keeps both.
    explicit LateAnswerService(appserver::AppServerService& inner) : m_inner(inner) {}
    // Atomic because the test's thread sets it while gRPC's threads read it. Zero means no delay.
    std::atomic<int> holdApplyAnswerMs{0};

    grpc::Status Call(grpc::ServerContext* c, const orv::rpc::CallRequest* q,
                      orv::rpc::CallResponse* r) override
    {
        return m_inner.Call(c, q, r);
    }
    grpc::Status GetRecords(grpc::ServerContext* c, const orv::rpc::GetRecordsRequest* q,
                            grpc::ServerWriter<orv::rpc::Packet>* w) override
    {
        return m_inner.GetRecords(c, q, w);
    }
    grpc::Status ApplyUpdates(grpc::ServerContext* c, const orv::rpc::ApplyRequest* q,
                              orv::rpc::ApplyResult* r) override
    {
        // The real apply finishes before the wait. With a hold of 600 ms and a client deadline of
        // 200 ms, the client gives up although the change is already in the database.
        const grpc::Status status = m_inner.ApplyUpdates(c, q, r);
        if (const int ms = holdApplyAnswerMs.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return status;
    }
    grpc::Status Execute(grpc::ServerContext* c, const orv::rpc::ExecuteRequest* q,
                         orv::rpc::ExecuteResponse* r) override
    {
        return m_inner.Execute(c, q, r);
    }
    grpc::Status EndSession(grpc::ServerContext* c, const orv::rpc::EndSessionRequest* q,
                            orv::rpc::EndSessionResponse* r) override
    {
        return m_inner.EndSession(c, q, r);
    }

private:
    appserver::AppServerService& m_inner;
};

/// The application server served over gRPC on a loopback port that survives a restart.
class LoopbackServer
{
public:
    explicit LoopbackServer(const QString& database) : m_database(database)
    {
        make();
        start(0);
    }
    ~LoopbackServer() { stop(); }
    int port() const { return m_port; }
    LateAnswerService& faults() { return *m_faults; }
    void stop()
    {
        if (m_grpc) {
            m_grpc->Shutdown(std::chrono::system_clock::now());
            m_grpc->Wait();
            m_grpc.reset();
        }
    }
    void start(int port)
    {
        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:" + std::to_string(port),
                                 grpc::InsecureServerCredentials(), &m_port);
        builder.RegisterService(m_faults.get());
        m_grpc = builder.BuildAndStart();
        ASSERT_TRUE(m_grpc) << "cannot listen on port " << port;
    }
    void restart() { start(m_port); }
    /// What a daemon that was stopped and started again is: a new server on the same port,
    /// which knows none of the sessions of the old one.
    void restartAfresh()
    {
        stop();
        m_faults.reset();
        m_service.reset();
        m_server.reset();
        make();
        start(m_port);
    }

private:
    void make()
    {
        m_server = appserver::Server::open({.database = m_database});
        m_service = std::make_unique<appserver::AppServerService>(m_server, 4, false);
        m_faults = std::make_unique<LateAnswerService>(*m_service);
    }

    QString m_database;
    // Members are destroyed in reverse order, so the listener goes before the service it calls,
    // and that service before the server behind it.
    std::shared_ptr<appserver::Server> m_server;
    std::unique_ptr<appserver::AppServerService> m_service;
    std::unique_ptr<LateAnswerService> m_faults;
    std::unique_ptr<grpc::Server> m_grpc;
    int m_port = 0;
};

// The connection is declared last and so is destroyed first, then the server, then the database
// they use.
struct DaemonServer : ::testing::Test
{
    testsupport::TempSqliteDatabase db;
    std::unique_ptr<LoopbackServer> server;
    PDCOMConnection cn;

    void SetUp() override
    {
        prepareDatabase(db.path());
        server = std::make_unique<LoopbackServer>(db.path());
        connectDaemon(cn, server->port());
    }
};

TEST_F(DaemonServer, ChangesStayPendingWhileTheServerIsDownAndLandOnceAfterwards)
{
    PClientDataSet qry;
    openGrades(qry, cn, 1, 7);
    server->stop();
    try {
        addGrade(qry, "DN1", "Sin servidor");
        FAIL() << "posted with the server down";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith("QryBeDnive: ")) << e.message().toStdString();
    }
    EXPECT_EQ(qry.changeCount(), 1);
    EXPECT_EQ(qry.state(), DataSetState::Browse);
    EXPECT_TRUE(qry.locate("COD_GRAE", "DN1")); // the row is still there, pending

    // The client's connection is not reopened by the test; the next apply has to recover over the
    // one it had.
    server->restart();
    EXPECT_EQ(qry.applyUpdates(-1), 0);
    EXPECT_EQ(qry.changeCount(), 0);
    EXPECT_EQ(qry.applyUpdates(-1), 0); // nothing left to send
    EXPECT_EQ(serverCount(cn, "DN1"), 1);
}

// A delete's reason travels with its change log: a change log the server never got keeps it for
// the retry (company 2 would refuse the delete without it), and once sent it is forgotten.
TEST_F(DaemonServer, ADeletesReasonWaitsWithTheDeleteAndIsKeptWithIt)
{
    PClientDataSet qry;
    openGrades(qry, cn, 2, 3);
    ASSERT_TRUE(qry.locate("COD_GRAE", "01"));
    const int before = serverCount(cn, "01");
    server->stop();
    qry.setChangeReason(QString::fromUtf8("Grado cerrado por la Secretaría"));
    EXPECT_THROW(qry.deleteRecord(), Exception);
    EXPECT_EQ(qry.changeCount(), 1);

    server->restart();
    EXPECT_EQ(qry.applyUpdates(-1), 0);
    EXPECT_EQ(serverCount(cn, "01"), before - 1);
    EXPECT_TRUE(qry.changeReason().isEmpty()) << "the next changes need their own";
    const transport::DataPacket ops = appserver::openBackend(db.path())->connect()->queryAll(
        QStringLiteral("SELECT reason FROM orv_change_op"), {});
    ASSERT_EQ(ops.rowCount(), 1);
    EXPECT_EQ(ops.value(0, 0).toString(), QString::fromUtf8("Grado cerrado por la Secretaría"));
}

TEST_F(DaemonServer, AFullDiskAnswersAClearErrorAndTheChangeLandsOnceLater)
{
    PClientDataSet qry;
    openGrades(qry, cn, 1, 9);
    {
        const FileSizeLimit full(1);
        try {
            addGrade(qry, "DF1", "Disco lleno");
            FAIL() << "applied on a full disk";
        } catch (const ETransportError& e) {
            // The server did answer, so the client must report a refusal and not a broken
            // connection, which would leave the outcome in doubt.
            FAIL() << "a refusal of the database is no transport failure: "
                   << e.message().toStdString();
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains("La base de datos está llena"))
                << e.message().toStdString();
        }
        EXPECT_EQ(qry.changeCount(), 1);
    }
    EXPECT_EQ(qry.applyUpdates(-1), 0);
    EXPECT_EQ(qry.changeCount(), 0);
    EXPECT_EQ(serverCount(cn, "DF1"), 1);
}

TEST_F(DaemonServer, ANetworkCutMidCallEndsAtTheDeadlineAndTheChangeLandsOnceAfterwards)
{
    testsupport::BlackHoleForwarder link(server->port());
    PDCOMConnection far;
    connectDaemon(far, link.port());
    PClientDataSet qry;
    openGrades(qry, far, 1, 10);
    qry.setAutoApply(false);
    addGrade(qry, "NC1", "Red cortada");

    far.appServer()->setCallTimeout(std::chrono::milliseconds(400));
    link.blackHole(); // the request gets through, its answer does not
    try {
        qry.applyUpdates(-1);
        FAIL() << "answered through a dead link";
    } catch (const ETransportError& e) {
        EXPECT_TRUE(e.outcomeUnknown());
        EXPECT_EQ(e.message(), transport::kNoAnswerText);
        EXPECT_TRUE(e.details().contains("Deadline Exceeded")) << e.details().toStdString();
    }
    try { // a streamed read ends the same way
        serverCount(far, "NC1");
        FAIL() << "read through a dead link";
    } catch (const ETransportError& e) {
        EXPECT_EQ(e.message(), transport::kNoAnswerText);
        EXPECT_TRUE(e.details().contains("Deadline Exceeded")) << e.details().toStdString();
    }
    EXPECT_GT(link.swallowed(), 0);
    EXPECT_EQ(qry.changeCount(), 1);
    EXPECT_FALSE(qry.pendingApplyKey().isEmpty());
    EXPECT_EQ(serverCount(cn, "NC1"), 1); // it did land, seen past the cut link

    link.heal();
    far.appServer()->setCallTimeout(std::chrono::seconds(30));
    EXPECT_EQ(qry.applyUpdates(-1), 0);
    EXPECT_EQ(qry.changeCount(), 0);
    EXPECT_EQ(serverCount(cn, "NC1"), 1);
}

TEST_F(DaemonServer, AnApplyWithAnUnknownOutcomeIsResentWithItsKeyBeforeNewChanges)
{
    PClientDataSet qry;
    openGrades(qry, cn, 1, 8);
    qry.setAutoApply(false);
    addGrade(qry, "UK1", "Aplicado, respuesta perdida");
    // The server applies the change but its answer comes after the client's deadline.
    server->faults().holdApplyAnswerMs = 600;
    cn.appServer()->setCallTimeout(std::chrono::milliseconds(200));
    try {
        qry.applyUpdates(-1);
        FAIL() << "the late answer arrived in time";
    } catch (const ETransportError& e) {
        EXPECT_TRUE(e.outcomeUnknown());
    }
    // The delay and the short deadline are both removed before the retry, which would otherwise
    // time out again.
    server->faults().holdApplyAnswerMs = 0;
    cn.appServer()->setCallTimeout(std::chrono::seconds(30));
    EXPECT_FALSE(qry.pendingApplyKey().isEmpty());
    EXPECT_EQ(qry.changeCount(), 1);
    EXPECT_EQ(serverCount(cn, "UK1"), 1); // it did land

    // More work before the retry: the pending row is edited and a new row added.
    ASSERT_TRUE(qry.locate("COD_GRAE", "UK1"));
    qry.edit();
    qry.fieldByName("NOM_GRAE")->setAsString("Editado después");
    qry.post();
    addGrade(qry, "UK2", "Nuevo");

    // UK1 is already stored, so sending its edited row as a new insert would collide. The
    // unanswered apply is settled first under its key, then the edit and UK2 follow. One row per
    // code, the edited name and an empty key show that both parts worked.
    EXPECT_EQ(qry.applyUpdates(-1), 0);
    EXPECT_EQ(qry.changeCount(), 0);
    EXPECT_TRUE(qry.pendingApplyKey().isEmpty());
    EXPECT_EQ(serverCount(cn, "UK1"), 1);
    EXPECT_EQ(serverCount(cn, "UK2"), 1);
    PClientDataSet check;
    openGrades(check, cn, 1, 8);
    EXPECT_EQ(check.lookup("COD_GRAE", "UK1", "NOM_GRAE").toString(), "Editado después");
}

// ---------------------------------------------------------------------------------------------
// A daemon that goes away and comes back

enum class Backend
{
    Sqlite,
    Postgres
};

/// A daemon on either engine, and the screen's connection to it, logged in and on company 1.
class DaemonComesBack : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Backend::Postgres) {
            if (!pg.available())
                GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
            database = pg.uri();
        } else {
            database = sqlite.path();
        }
        prepareDatabase(database);
        server = std::make_unique<LoopbackServer>(database);
        connectDaemon(cn, server->port());
        cn.AsignaEmpresa(1);
    }
    /// The daemon started again with none of its sessions: on SQLite they lived in its memory;
    /// on PostgreSQL, where they outlive a daemon, they are the ones that expired meanwhile.
    void restartWithoutSessions()
    {
        server->restartAfresh();
        if (GetParam() == Backend::Postgres)
            pg.exec(QStringLiteral("DELETE FROM orv_session"));
    }
    /// Expects the one message of a server that is not there: in the clerk's words, the
    /// address only in the details.
    static void expectUnreachable(const Exception& e, int port)
    {
        EXPECT_TRUE(e.message().endsWith(transport::kServerUnreachableText))
            << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QString::number(port))) << e.message().toStdString();
        EXPECT_TRUE(e.details().contains(QStringLiteral("127.0.0.1:%1").arg(port)))
            << e.details().toStdString();
    }

    testsupport::TempSqliteDatabase sqlite;
    testsupport::TempPgDatabase pg;
    QString database;
    std::unique_ptr<LoopbackServer> server;
    PDCOMConnection cn;
};

struct ComeBackCase
{
    const char* name;
    // What the clerk does while the daemon is down; it must fail with the one message.
    std::function<void(PDCOMConnection&, PClientDataSet&)> whileDown;
    // What the clerk does once it is back; it must work on the old connection.
    std::function<void(PDCOMConnection&, PClientDataSet&)> once;
};

// Each case: the clerk's action fails at once with one Spanish message while the daemon is
// down (the call's own deadline is long, so only a prompt report gives that message), and once
// the daemon is back, without its sessions, the same connection logs in again by itself and the
// work goes on; a change made while it was down lands exactly once.
TEST_P(DaemonComesBack, TheSameConnectionGoesOnAfterARestartThatLostTheSession)
{
    const std::vector<ComeBackCase> cases{
        {"read", [](PDCOMConnection& c, PClientDataSet&) { serverCount(c, "CB0"); },
         [](PDCOMConnection& c, PClientDataSet&) { EXPECT_EQ(serverCount(c, "CB0"), 0); }},
        {"remote method", [](PDCOMConnection& c, PClientDataSet&) { c.BuscarFechaServidor(); },
         [](PDCOMConnection& c, PClientDataSet&) {
             EXPECT_TRUE(c.BuscarFechaServidor().isValid());
             c.AsignaEmpresa(1);
         }},
        {"post", [](PDCOMConnection&, PClientDataSet& q) { addGrade(q, "CB1", "Sin servidor"); },
         [](PDCOMConnection& c, PClientDataSet& q) {
             EXPECT_EQ(q.changeCount(), 1); // kept while the server was away
             EXPECT_EQ(q.applyUpdates(-1), 0);
             EXPECT_EQ(q.changeCount(), 0);
             EXPECT_EQ(serverCount(c, "CB1"), 1);
         }},
        {"delete",
         [](PDCOMConnection&, PClientDataSet& q) {
             ASSERT_TRUE(q.locate("COD_GRAE", "CB1"));
             q.deleteRecord();
         },
         [](PDCOMConnection& c, PClientDataSet& q) {
             EXPECT_EQ(q.applyUpdates(-1), 0);
             EXPECT_EQ(serverCount(c, "CB1"), 0);
         }},
    };
    PClientDataSet qry;
    openGrades(qry, cn, 1, 6);
    cn.appServer()->setCallTimeout(std::chrono::minutes(2));
    for (const ComeBackCase& c : cases) {
        SCOPED_TRACE(c.name);
        server->stop();
        try {
            c.whileDown(cn, qry);
            ADD_FAILURE() << "worked with the server down";
        } catch (const Exception& e) {
            expectUnreachable(e, server->port());
        }
        restartWithoutSessions();
        c.once(cn, qry);
    }
}

TEST_P(DaemonComesBack, ASessionThatCannotBeMadeAgainSaysWhy)
{
    server->stop();
    restartWithoutSessions();
    // Meanwhile the user was blocked: the old credentials log in no more.
    appserver::openBackend(database)->connect()->exec(
        QStringLiteral("UPDATE GN_USUAR SET BLO_USUA = 'S' WHERE COD_USUA = 'ADMIN'"), {});
    try {
        serverCount(cn, "CB2");
        FAIL() << "read on a session that could not be renewed";
    } catch (const EInvalidOperation& e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("La sesión con el servidor de aplicaciones terminó y no fue posible "
                           "iniciarla de nuevo: ")))
            << e.message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DaemonComesBack,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) {
                             return info.param == Backend::Sqlite ? std::string("Sqlite")
                                                                  : std::string("Postgres");
                         });

// ---------------------------------------------------------------------------------------------
// PostgreSQL that takes no writes

/// What an administrator does to stop the writes to a database: its default for new sessions,
/// then, when `endSessions`, the end of the server's sessions open on it (a session keeps the
/// default it started with).
void setReadOnly(const testsupport::TempPgDatabase& db, bool readOnly, bool endSessions)
{
    // In a read-write transaction of its own: this session may have started read-only.
    db.exec(QStringLiteral("BEGIN READ WRITE; ALTER DATABASE %1 %2; COMMIT")
                .arg(db.name(), readOnly ? QStringLiteral("SET default_transaction_read_only = on")
                                         : QStringLiteral("RESET default_transaction_read_only")));
    if (endSessions)
        db.endSessions(QStringLiteral("orvane-appserver"));
}

// Asks PostgreSQL directly, without the application server in between. The code is pasted into the
// SQL text, so it must not contain a quote.
int storedRows(const testsupport::TempPgDatabase& db, const QString& code)
{
    return db.value(QStringLiteral("SELECT COUNT(*) FROM be_nives WHERE cod_grae = '%1'").arg(code))
        .toInt();
}

// Tests compare this count before and after, to see whether an apply left a record of itself.
int storedApplies(const testsupport::TempPgDatabase& db)
{
    return db.value(QStringLiteral("SELECT COUNT(*) FROM orv_apply_log")).toInt();
}

/// Posts a grade that the database refuses as a whole, and checks the refusal and what the
/// client keeps: the change pending, the dataset browsing, reads still served.
void expectRefusedPost(PClientDataSet& qry, PDCOMConnection& cn, const QString& code,
                       const char* text)
{
    // Taken relative to the current count so that refusals can follow one another: two calls in a
    // row go from 0 to 1 and from 1 to 2.
    const int before = qry.changeCount();
    try {
        addGrade(qry, code, "Sin escribir");
        FAIL() << "applied on a database that takes no writes";
    } catch (const ETransportError& e) {
        FAIL() << "a refusal of the database is no transport failure: "
               << e.message().toStdString();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith("QryBeDnive: ")) << e.message().toStdString();
        // The expected text has accented letters in a plain char string, so it is converted from
        // UTF-8 before the comparison.
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(text))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("no se aplicó ningún cambio"))
            << e.message().toStdString();
    }
    EXPECT_EQ(qry.changeCount(), before + 1);
    EXPECT_EQ(qry.state(), DataSetState::Browse);
    EXPECT_TRUE(qry.locate("COD_GRAE", code));
    EXPECT_EQ(serverCount(cn, code), 0); // reads go on
}

struct PgClient : ::testing::Test
{
    testsupport::TempPgDatabase db;
    PDCOMConnection cn;

    void SetUp() override
    {
        // The skip leaves only this function, so a derived SetUp has to ask IsSkipped before it
        // goes on to connect to a database that is not there.
        if (!db.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        prepareDatabase(db.uri());
    }
};

struct PgEmbeddedServer : PgClient
{
    void SetUp() override
    {
        PgClient::SetUp();
        if (IsSkipped())
            return;
        connectEmbedded(cn, db.uri());
    }
};

struct PgDaemonServer : PgClient
{
    std::unique_ptr<LoopbackServer> server;

    void SetUp() override
    {
        PgClient::SetUp();
        if (IsSkipped())
            return;
        server = std::make_unique<LoopbackServer>(db.uri());
        connectDaemon(cn, server->port());
    }
};

TEST_F(PgEmbeddedServer, ADatabaseMadeReadOnlyKeepsEveryChangePendingUntilItTakesWritesAgain)
{
    PClientDataSet qry;
    openGrades(qry, cn, 1, 8);
    addGrade(qry, "RO0", "Antes");
    // Ending the server's sessions forces it to open new ones, which start read-only; the old ones
    // would have gone on writing.
    setReadOnly(db, true, true);
    expectRefusedPost(qry, cn, "RO1", "La base de datos está en modo de solo lectura");
    expectRefusedPost(qry, cn, "RO2", "La base de datos está en modo de solo lectura");
    EXPECT_EQ(storedRows(db, "RO1") + storedRows(db, "RO2"), 0);

    // Writable again for new sessions: the server's sessions that found it read-only look
    // again before their next write, without anyone ending them.
    setReadOnly(db, false, false);
    // One apply sends both refused grades. RO0 is counted too, to show that the row stored
    // beforehand came through unchanged in number.
    EXPECT_EQ(qry.applyUpdates(-1), 0);
    EXPECT_EQ(qry.changeCount(), 0);
    for (const char* code : {"RO0", "RO1", "RO2"})
        EXPECT_EQ(storedRows(db, code), 1) << code;
}

TEST_F(PgDaemonServer, ADatabaseMadeReadOnlyStoresNothingUnderTheKeyAndTheChangeLandsOnce)
{
    PClientDataSet qry;
    openGrades(qry, cn, 1, 9);
    addGrade(qry, "RD0", "Antes");
    // Read after RD0 was stored, so that its apply is already part of the starting figure.
    const int applies = storedApplies(db);
    setReadOnly(db, true, true);
    expectRefusedPost(qry, cn, "RD1", "La base de datos está en modo de solo lectura");
    EXPECT_FALSE(qry.pendingApplyKey().isEmpty() && qry.changeCount() == 0);
    EXPECT_EQ(storedApplies(db), applies); // the refusal is no result of the apply
    EXPECT_EQ(storedRows(db, "RD1"), 0);

    setReadOnly(db, false, false);
    EXPECT_EQ(qry.applyUpdates(-1), 0);
    EXPECT_EQ(qry.changeCount(), 0);
    EXPECT_EQ(qry.applyUpdates(-1), 0);
    EXPECT_EQ(storedRows(db, "RD1"), 1);
    // The refused post, the retry and the empty apply together add exactly one record, the one of
    // the retry that landed.
    EXPECT_EQ(storedApplies(db), applies + 1);
}

// PostgreSQL's own condition of a full disk (SQLSTATE 53100, as a write that finds no room
// raises it), raised here by a trigger: the machine's disks are shared, none is filled.
TEST_F(PgDaemonServer, ADiskFullRefusalKeepsTheChangePendingAndItLandsOnceLater)
{
    // The function always raises, and the trigger calls it before each row inserted into this
    // table. Inserts therefore fail as on a full disk while reads still work, as expectRefusedPost
    // requires.
    db.exec(QStringLiteral(
        "CREATE FUNCTION orv_test_full() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE "
        "EXCEPTION 'could not extend file \"base/1/2\": No space left on device' USING ERRCODE "
        "= 'disk_full'; END$$"));
    db.exec(QStringLiteral("CREATE TRIGGER orv_test_full BEFORE INSERT ON be_nives FOR EACH ROW "
                           "EXECUTE FUNCTION orv_test_full()"));
    PClientDataSet qry;
    openGrades(qry, cn, 1, 10);
    const int applies = storedApplies(db);
    expectRefusedPost(qry, cn, "DL1", "La base de datos está llena");
    EXPECT_EQ(storedApplies(db), applies);

    // Dropping the trigger is enough to allow inserts again; the function stays behind, but
    // nothing calls it.
    db.exec(QStringLiteral("DROP TRIGGER orv_test_full ON be_nives"));
    EXPECT_EQ(qry.applyUpdates(-1), 0);
    EXPECT_EQ(qry.changeCount(), 0);
    EXPECT_EQ(storedRows(db, "DL1"), 1);
    EXPECT_EQ(storedApplies(db), applies + 1);
}

} // namespace
