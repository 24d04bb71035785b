// The client dataset through the daemon (orvane-appserver serve) on PostgreSQL over loopback,
// each benchmark beside libpq doing the same work straight against the database:
//  - BM_DaemonOpenLevels: open 100,000 rows of BE_NIVES through a PClientDataSet; the floor
//    fetches the same rows with libpq, reading every value;
//  - BM_DaemonPostAutoApply: 10,000 single-row posts applied at once; the floor runs 10,000
//    autocommit parameterized INSERTs through libpq, prepared once.
// Writes depend on the server's settings: the run's context says which (fsync,
// synchronous_commit, full_page_writes), and bench/appserver_writes.sh takes the figures with
// each of them.
// Needs ORV_TEST_PG_URI (scripts/pg-throwaway.sh); without it the benchmark says so and ends.
#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include "support/DaemonOnPostgres.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <csignal>
#include <cstdio>

using namespace orv::data;

namespace {

// The same work is measured at several depths: the whole dataset through the daemon, the
// application-server API through the daemon, that API in this process, and libpq alone.
// Subtracting one from another gives the share of each layer. main hands the address and database
// variables to runWithDaemonOnPostgres, and the connections are made lazily from them when a
// benchmark first asks. Reads select COD_EMPR 99 and writes go to COD_EMPR 2 under a new level per
// pass, so they don't disturb each other.
constexpr int kRows = 100000;
constexpr int kPosts = 10000;
// Used both to set up the server, through main, and to log in to it, so the two can't drift apart.
const QString kPassword = QStringLiteral("bench-clave");
const char* kAllRows = "SELECT * FROM BE_NIVES WHERE COD_EMPR = 99";
QString g_daemon;
QByteArray g_dbUri;
// Shared by every writing benchmark, floors included: they all insert into the same table, and
// only a new level per pass keeps their equal grade codes apart.
int g_round = 0;

// The one client connection to the daemon, opened and logged in when first needed. It can't be
// made earlier, because g_daemon is only known once main's helper has started the daemon.
PDCOMConnection& connection()
{
    static PDCOMConnection cn;
    // Asks the connection itself and not a flag, so a call after close() opens it and logs in
    // again.
    if (!cn.connected()) {
        cn.setObjectName(QStringLiteral("DCOMCnction"));
        // This program id together with the computer name selects the remote daemon, where the
        // embedded bench uses the bridge's id and a file.
        cn.setServerName(PDCOMConnection::kServerProgId);
        cn.setComputerName(g_daemon);
        cn.open();
        QVariantList response;
        QString error;
        // A result of 1 is a refused login, and its message is carried in the exception.
        if (cn.ProgramLogin({QString(), QStringLiteral("ADMIN"), kPassword, QStringLiteral("C"), 1,
                             QStringLiteral("QBeNives"), QString(), QStringLiteral("DCOM")},
                            response, error) == 1)
            throw std::runtime_error(error.toStdString());
    }
    return cn;
}

void BM_DaemonOpenLevels(benchmark::State& state)
{
    // Taken before the loop, so connecting and logging in are not timed.
    PDCOMConnection& cn = connection();
    qsizetype rows = 0;
    for (auto _ : state) {
        PClientDataSet qry;
        qry.setRemoteServer(&cn);
        qry.setProviderName(QStringLiteral("DtsPBeNives"));
        qry.setCommandText(QString::fromLatin1(kAllRows));
        qry.open();
        rows = qry.recordCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
// Real time, because most of the work is done in the daemon's and PostgreSQL's processes, which
// this process's CPU time would not show.
BENCHMARK(BM_DaemonOpenLevels)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DaemonOpenLevels_Floor(benchmark::State& state)
{
    PGconn* c = PQconnectdb(g_dbUri.constData());
    qsizetype rows = 0;
    for (auto _ : state) {
        // PQexec returns only once the whole result is in this process's memory, so the floor also
        // holds all the rows at once, as the dataset does.
        PGresult* r = PQexec(c, kAllRows);
        rows = PQntuples(r);
        const int columns = PQnfields(r);
        qint64 sum = 0;
        for (int i = 0; i < rows; ++i)
            for (int f = 0; f < columns; ++f)
                if (!PQgetisnull(r, i, f))
                    sum += PQgetlength(r, i, f) + PQgetvalue(r, i, f)[0];
        PQclear(r);
        benchmark::DoNotOptimize(sum);
    }
    PQfinish(c);
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_DaemonOpenLevels_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DaemonPostAutoApply(benchmark::State& state)
{
    PDCOMConnection& cn = connection();
    for (auto _ : state) {
        // Building and opening the dataset is left out of the time; the figure is for the posts.
        state.PauseTiming();
        // Incremented before use: the first pass of the process writes level 101.
        const int round = ++g_round;
        PClientDataSet qry;
        qry.setObjectName(QStringLiteral("QryBeDnive"));
        qry.setRemoteServer(&cn);
        qry.setProviderName(QStringLiteral("DtsPBeDNive"));
        qry.setPMainTable(QStringLiteral("BE_NIVES"));
        qry.params().add(QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt).setValue(2);
        qry.params().add(QStringLiteral("PIN_COD_NIVE"), FieldType::Integer).setValue(round + 100);
        qry.open();
        const QDateTime now = QDateTime::currentDateTime();
        state.ResumeTiming();
        for (int i = 0; i < kPosts; ++i) {
            qry.append();
            // The fields are searched by name for every value, so those seven lookups per row are
            // part of this figure.
            qry.fieldByName(QStringLiteral("ACT_USUA"))->setAsString(QStringLiteral("ADMIN"));
            qry.fieldByName(QStringLiteral("ACT_HORA"))->setAsDateTime(now);
            qry.fieldByName(QStringLiteral("ACT_ESTA"))->setAsString(QStringLiteral("A"));
            qry.fieldByName(QStringLiteral("COD_EMPR"))->setAsInteger(2);
            qry.fieldByName(QStringLiteral("COD_NIVE"))->setAsInteger(round + 100);
            qry.fieldByName(QStringLiteral("COD_GRAE"))->setAsString(QString::number(i));
            qry.fieldByName(QStringLiteral("NOM_GRAE"))
                ->setAsString(QStringLiteral("Grado %1").arg(i));
            qry.post();
        }
        // Each post should have been applied by itself. If changes are still waiting here, the
        // time is not that of 10,000 applies, and the run is marked as failed.
        if (qry.changeCount() != 0)
            state.SkipWithError("changes left pending");
    }
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_DaemonPostAutoApply)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// kPosts autocommit INSERTs through libpq per iteration, the statement prepared once.
void BM_DaemonPostAutoApply_Floor(benchmark::State& state)
{
    PGconn* c = PQconnectdb(g_dbUri.constData());
    // Prepared once, outside the timed loop, so parsing is not paid per row. The parameter types
    // are left to the server to infer, and CAS_CONT is a fixed NULL, which leaves seven
    // parameters.
    PGresult* prep = PQprepare(c, "ins",
                               "INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, "
                               "CAS_CONT, COD_NIVE, COD_GRAE, NOM_GRAE) VALUES ($1, $2, $3, $4, "
                               "NULL, $5, $6, $7)",
                               7, nullptr);
    // The outcome is not read here: if the prepare failed, the first PQexecPrepared would fail
    // too, and is checked.
    PQclear(prep);
    for (auto _ : state) {
        state.PauseTiming();
        // The increment comes first and then the 100, so round 1 gives the text "101".
        const QByteArray level = QByteArray::number(++g_round + 100);
        const QByteArray now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
        state.ResumeTiming();
        for (int i = 0; i < kPosts; ++i) {
            const QByteArray code = QByteArray::number(i);
            const QByteArray name = "Grado " + code;
            // Only pointers are kept, so the arrays above must live until the call returns. The
            // parameters go as null-terminated text, which is why no lengths or formats are passed
            // below.
            const char* values[7] = {"ADMIN",          now.constData(), "A", "2", level.constData(),
                                     code.constData(), name.constData()};
            // Outside a transaction block each execution commits by itself, which costs one round
            // trip and one commit per row.
            PGresult* r = PQexecPrepared(c, "ins", 7, values, nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                state.SkipWithError(PQerrorMessage(c));
            PQclear(r);
        }
    }
    PQfinish(c);
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_DaemonPostAutoApply_Floor)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The share of the transport and the server alone, without the dataset (no floor): the same
// reads and single-row applies straight through the connection's application-server API.
void BM_DaemonGetRecordsOnly(benchmark::State& state)
{
    orv::transport::AppServerApi* api = connection().appServer();
    qsizetype rows = 0;
    for (auto _ : state) {
        // The same provider and SQL text as BM_DaemonOpenLevels, so the difference between the two
        // is what the dataset adds.
        const auto p =
            api->getRecords(QStringLiteral("DtsPBeNives"), QString::fromLatin1(kAllRows), {});
        rows = p.rowCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_DaemonGetRecordsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The same single-row applies run by the server in this process on the same database: what
/// the daemon's transport adds is the difference with BM_DaemonApplyOnly.
std::unique_ptr<orv::transport::AppServerApi>& inProcess()
{
    // Returned by reference so that main can reset it and destroy the server at a moment of its
    // choosing; a call after that would build it again.
    static std::unique_ptr<orv::transport::AppServerApi> api;
    if (!api) {
        // Has to be installed before connect() is asked for an "EMBEDDED" server. The second
        // argument is here a PostgreSQL URI, where the embedded bench gives the path of a file.
        orv::appserver::installEmbeddedBridge();
        api = orv::transport::connect(QStringLiteral("EMBEDDED"), QString::fromUtf8(g_dbUri));
        // The session has to be logged in before the applies, as with the daemon, so that both
        // sides run them as the same user.
        api->call(
            QStringLiteral("ProgramLogin"),
            {QVariantList{QString(), QStringLiteral("ADMIN"), kPassword, QStringLiteral("C"), 1,
                          QStringLiteral("QBeNives"), QString(), QStringLiteral("EMBEDDED")},
             QVariant(), QString()});
    }
    return api;
}

// Declared ahead so that the two benchmarks can stand next to each other; the body, after the
// floor, is the same for both and only the API it gets differs.
void applyOnly(benchmark::State& state, orv::transport::AppServerApi* api);

void BM_DaemonApplyOnly(benchmark::State& state)
{
    // The argument is evaluated before applyOnly starts its loop, so a first connection and login
    // are not timed.
    applyOnly(state, connection().appServer());
}
BENCHMARK(BM_DaemonApplyOnly)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_InProcessPgApplyOnly(benchmark::State& state)
{
    applyOnly(state, inProcess().get());
}
BENCHMARK(BM_InProcessPgApplyOnly)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// What the database alone takes for the transaction an in-process single-row apply runs (BEGIN,
// the row, COMMIT: no idempotency record, which only applies through the daemon write), sent as
// one libpq pipeline with the row's statement prepared once: the share of
// BM_InProcessPgApplyOnly that no server code can save.
void BM_InProcessPgApplyOnly_Floor(benchmark::State& state)
{
    PGconn* c = PQconnectdb(g_dbUri.constData());
    // Done before pipeline mode is entered, since the synchronous libpq calls are not allowed in
    // it.
    PQclear(PQprepare(c, "ins",
                      "INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_NIVE, "
                      "COD_GRAE, NOM_GRAE) VALUES ($1, $2, $3, $4, $5, $6, $7)",
                      7, nullptr));
    for (auto _ : state) {
        state.PauseTiming();
        const int round = ++g_round;
        const QByteArray level = QByteArray::number(round + 100);
        const QByteArray now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
        state.ResumeTiming();
        for (int i = 0; i < kPosts; ++i) {
            const QByteArray code = QByteArray::number(i);
            const QByteArray name = "Grado " + code;
            const char* values[7] = {"ADMIN",          now.constData(), "A", "2", level.constData(),
                                     code.constData(), name.constData()};
            // Entered and left for every row, so that each transaction costs its own round trip.
            // One pipeline over all the rows would hide the wait that a single-row apply can't
            // avoid.
            PQenterPipelineMode(c);
            // BEGIN and COMMIT have no parameters but still go through the asynchronous
            // extended-query call, because PQexec can't be used inside a pipeline.
            PQsendQueryParams(c, "BEGIN READ WRITE", 0, nullptr, nullptr, nullptr, nullptr, 0);
            PQsendQueryPrepared(c, "ins", 7, values, nullptr, nullptr, 0);
            PQsendQueryParams(c, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0);
            // Ends the batch and sends it, so the server answers all three commands in one go.
            PQpipelineSync(c);
            // The results come in the order sent, each followed by a null that closes it. With the
            // sync that makes 3 x 2 + 1 = 7 calls to PQgetResult per row. The 3 must match the
            // number of commands sent above.
            for (int command = 0; command < 3; ++command) {
                PGresult* r = PQgetResult(c);
                // After a failed command the rest of the pipeline is not run and its results come
                // back as aborted, so they are caught by this check too.
                if (PQresultStatus(r) != PGRES_COMMAND_OK)
                    state.SkipWithError(PQresultErrorMessage(r));
                PQclear(r);
                PQclear(PQgetResult(c)); // the command's end
            }
            PQclear(PQgetResult(c)); // the sync
            // Only succeeds once every result has been read, the sync's included.
            PQexitPipelineMode(c);
        }
    }
    PQfinish(c);
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_InProcessPgApplyOnly_Floor)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void applyOnly(benchmark::State& state, orv::transport::AppServerApi* api)
{
    using orv::transport::FieldDesc;
    // The order is a contract with newValues below, which is matched by position: eight fields,
    // eight values. COD_EMPR, COD_NIVE and COD_GRAE, the ones with both flags set, are the three
    // that tell one row from another.
    const QList<FieldDesc> fields{{QStringLiteral("ACT_USUA"), FieldType::String, 8},
                                  {QStringLiteral("ACT_HORA"), FieldType::DateTime},
                                  {QStringLiteral("ACT_ESTA"), FieldType::String, 1},
                                  {QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true, true},
                                  {QStringLiteral("CAS_CONT"), FieldType::Integer},
                                  {QStringLiteral("COD_NIVE"), FieldType::Integer, 0, true, true},
                                  {QStringLiteral("COD_GRAE"), FieldType::String, 16, true, true},
                                  {QStringLiteral("NOM_GRAE"), FieldType::String, 128, true}};
    for (auto _ : state) {
        const int level = ++g_round + 100;
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < kPosts; ++i) {
            // The delta is built from nothing for each row and inside the timed loop, so its cost
            // is in the figure for the daemon and for the in-process server alike.
            orv::transport::Delta delta;
            delta.tableName = QStringLiteral("BE_NIVES");
            delta.fields = fields;
            orv::transport::DeltaRow row;
            row.kind = orv::transport::UpdateKind::Insert;
            // The empty QVariant holds the place of CAS_CONT; leaving it out would move the level
            // and the two texts one field to the left.
            row.newValues = {QStringLiteral("ADMIN"),
                             now,
                             QStringLiteral("A"),
                             2,
                             QVariant(),
                             level,
                             QString::number(i),
                             QStringLiteral("Grado %1").arg(i)};
            delta.rows.append(row);
            // Each apply carries a new 16-byte identifier, so no row can be taken for a repeat of
            // an earlier one.
            const auto r = api->applyUpdates(QStringLiteral("DtsPBeDNive"), delta,
                                             QUuid::createUuid().toRfc4122());
            // The apply reports refused rows in its result, so the count has to be checked for the
            // figure to mean 10,000 inserted rows.
            if (r.errorCount)
                state.SkipWithError("refused");
        }
    }
    state.SetItemsProcessed(state.iterations() * kPosts);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The values are the prefix of the database name, the rows to create, the password and 8
    // worker threads.
    return orv::bench::runWithDaemonOnPostgres(argc, argv, {"orv_bench_data_", kRows, kPassword, 8},
                                               g_dbUri, g_daemon, [] {
                                                   // Both objects are function statics, which would
                                                   // otherwise live until the process exits. The helper
                                                   // is given this step so that the client session and
                                                   // the in-process server can let go of the daemon and
                                                   // the database first.
                                                   connection().close();
                                                   inProcess().reset();
                                               });
}
