// Sessions and queries per second against the daemon (orvane-appserver serve) on PostgreSQL over
// loopback, with 1, 8 and 64 concurrent clients, each on its own connection; the floors do the
// same with libpq straight to the database. Needs ORV_TEST_PG_URI (scripts/pg-throwaway.sh):
// without it the benchmark says so and does nothing.
//
// The query is a point read of one grade by its key among 10,000 grades of company 99, sent to
// the levels provider as a client text with parameters.
//
// BM_DaemonCalls (a remote method that reads no database) runs beside the transport's own floor:
// BM_EchoSync and BM_EchoCallback call the smallest unary gRPC service (an echo of a few bytes,
// orv_bench_echo_server, a process of its own like the daemon) with the synchronous and the
// callback server API of the same gRPC, from clients with the product's channel settings.
#include "appserver/Commands.h"
#include "transport/AppServerApi.h"
#include "transport/GrpcRuntime.h"

#include "echo.grpc.pb.h"

#include "support/DaemonOnPostgres.h"

#include <benchmark/benchmark.h>
#include <grpcpp/grpcpp.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>

#include <libpq-fe.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <mutex>

using namespace orv::transport;

namespace {

constexpr int kGrades = 10000;
QString g_daemon;   // host:port
QByteArray g_dbUri; // the benchmark's database

const QString kQuery =
    QStringLiteral("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 99 AND COD_NIVE = :PIN_COD_NIVE "
                   "AND COD_GRAE = :P_COD_GRAE");

QVariantList loginRequest()
{
    return {QStringLiteral("bench"),
            QStringLiteral("ADMIN"),
            QStringLiteral("bench-clave"),
            QStringLiteral("C"),
            1,
            QStringLiteral("QBeNives"),
            QStringLiteral("127.0.0.1"),
            QStringLiteral("DCOM")};
}

std::unique_ptr<AppServerApi> openSession()
{
    auto api = connect(QStringLiteral("DCOM"), g_daemon);
    const MethodResult r =
        api->call(QStringLiteral("ProgramLogin"), {loginRequest(), QVariant(), QString()});
    if (r.result.toInt() == 1)
        throw std::runtime_error(r.args.value(2).toString().toStdString());
    return api;
}

void BM_DaemonSessions(benchmark::State& state)
{
    for (auto _ : state) {
        auto api = openSession();
        benchmark::DoNotOptimize(api->hasSession());
    }
    state.SetItemsProcessed(state.iterations());
}

// A new database connection with one read: what a session costs without the server.
void BM_DaemonSessions_Floor(benchmark::State& state)
{
    for (auto _ : state) {
        PGconn* c = PQconnectdb(g_dbUri.constData());
        PGresult* r = PQexecParams(c, "SELECT COD_USUA FROM GN_USUAR WHERE COD_USUA = 'ADMIN'", 0,
                                   nullptr, nullptr, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(PQntuples(r));
        PQclear(r);
        PQfinish(c);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DaemonQueries(benchmark::State& state)
{
    auto api = openSession();
    QRandomGenerator rng(quint32(state.thread_index() + 1));
    for (auto _ : state) {
        const int i = int(rng.bounded(kGrades));
        const ParamList params = {{QStringLiteral("PIN_COD_NIVE"), FieldType::Integer, i % 12 + 1},
                                  {QStringLiteral("P_COD_GRAE"), FieldType::String,
                                   QStringLiteral("G%1").arg(i, 8, 10, QLatin1Char('0'))}};
        const DataPacket p = api->getRecords(QStringLiteral("DtsPBeNives"), kQuery, params);
        if (p.rowCount() != 1)
            state.SkipWithError("la fila no aparece");
    }
    state.SetItemsProcessed(state.iterations());
}

// A remote method that reads no database (the server's date): what the transport and the
// service cost a call by themselves.
void BM_DaemonCalls(benchmark::State& state)
{
    auto api = openSession();
    for (auto _ : state) {
        const MethodResult r = api->call(QStringLiteral("BuscarFechaServidor"), {QVariant()});
        benchmark::DoNotOptimize(r.result);
    }
    state.SetItemsProcessed(state.iterations());
}

// Point reads of one grade through libpq; with `api`, each one after an empty call to the daemon.
void libpqQueries(benchmark::State& state, AppServerApi* api)
{
    PGconn* c = PQconnectdb(g_dbUri.constData());
    QRandomGenerator rng(quint32(state.thread_index() + 1));
    const char* sql = "SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 99 AND COD_NIVE = $1 "
                      "AND COD_GRAE = $2";
    for (auto _ : state) {
        if (api)
            benchmark::DoNotOptimize(
                api->call(QStringLiteral("BuscarFechaServidor"), {QVariant()}));
        const int i = int(rng.bounded(kGrades));
        const QByteArray nive = QByteArray::number(i % 12 + 1);
        const QByteArray grae = QStringLiteral("G%1").arg(i, 8, 10, QLatin1Char('0')).toLatin1();
        const char* values[] = {nive.constData(), grae.constData()};
        PGresult* r = PQexecParams(c, sql, 2, nullptr, values, nullptr, nullptr, 0);
        if (PQntuples(r) != 1)
            state.SkipWithError("la fila no aparece");
        PQclear(r);
    }
    PQfinish(c);
    state.SetItemsProcessed(state.iterations());
}

void BM_DaemonQueries_Floor(benchmark::State& state)
{
    libpqQueries(state, nullptr);
}

// The least any daemon can take for these queries: one round trip from the client to the daemon
// (an empty call, a remote method that reads no database) and one from there to the database
// (the floor's libpq read), one after the other.
void BM_DaemonQueries_TwoHops(benchmark::State& state)
{
    libpqQueries(state, openSession().get());
}

// pgbench running the same point read with the same number of clients (its threads capped at 8,
// as pgbench advises), for three seconds: the database's own rate, measured in the same run as
// the daemon (with --benchmark_enable_random_interleaving, rounds of the two alternate). The
// iteration time is pgbench's own measure (transactions over rate, without its connection time).
void BM_DaemonQueries_Pgbench(benchmark::State& state)
{
    const int clients = int(state.range(0));
    QTemporaryFile script;
    if (!script.open()) {
        state.SkipWithError("no se puede escribir el guion de pgbench");
        return;
    }
    script.write("\\set i random(0, 9999)\n"
                 "\\set n :i % 12 + 1\n"
                 "SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 99 AND COD_NIVE = :n AND "
                 "COD_GRAE = 'G' || lpad(CAST(:i AS text), 8, '0');\n");
    script.flush();
    for (auto _ : state) {
        QProcess pgbench;
        pgbench.start(QStringLiteral("pgbench"),
                      {QStringLiteral("-n"), QStringLiteral("-M"), QStringLiteral("extended"),
                       QStringLiteral("-T"), QStringLiteral("3"), QStringLiteral("-c"),
                       QString::number(clients), QStringLiteral("-j"),
                       QString::number(std::min(clients, 8)), QStringLiteral("-f"),
                       script.fileName(), QString::fromUtf8(g_dbUri)});
        if (!pgbench.waitForFinished(60000) || pgbench.exitCode() != 0) {
            state.SkipWithError("pgbench falló (¿está instalado?)");
            return;
        }
        const QString out = QString::fromUtf8(pgbench.readAllStandardOutput());
        const auto done =
            QRegularExpression(QStringLiteral("actually processed: (\\d+)")).match(out);
        const auto tps = QRegularExpression(QStringLiteral("tps = ([0-9.]+)")).match(out);
        const double transactions = done.captured(1).toDouble();
        const double rate = tps.captured(1).toDouble();
        if (transactions <= 0 || rate <= 0) {
            state.SkipWithError("pgbench no dio su tasa");
            return;
        }
        state.SetIterationTime(transactions / rate);
        state.SetItemsProcessed(qint64(transactions));
    }
}

// An echo server process of the given API ("sync" or "callback"), started on first use and
// ended with the benchmark (it stops when its standard input closes).
class EchoServer
{
public:
    explicit EchoServer(const char* mode)
    {
        m_process.setProgram(QCoreApplication::applicationDirPath() +
                             QStringLiteral("/orv_bench_echo_server"));
        m_process.setArguments({QString::fromLatin1(mode)});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (m_process.waitForStarted(5000) && m_process.waitForReadyRead(5000)) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("port "))
                m_address = "127.0.0.1:" + line.mid(5).toStdString();
        }
    }
    ~EchoServer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
    const std::string& address() const { return m_address; }

private:
    QProcess m_process;
    std::string m_address;
};

EchoServer& echoServer(bool callback)
{
    static std::mutex lock;
    static std::unique_ptr<EchoServer> servers[2];
    std::lock_guard guard(lock);
    auto& s = servers[callback ? 1 : 0];
    if (!s)
        s = std::make_unique<EchoServer>(callback ? "callback" : "sync");
    return *s;
}

// Each client thread has a channel and a TCP connection of its own, with the channel arguments
// of the product's connection, and calls the echo with 16 bytes.
void echoCalls(benchmark::State& state, bool callback)
{
    orv::transport::prepareGrpcRuntime();
    const std::string& address = echoServer(callback).address();
    if (address.empty()) {
        state.SkipWithError("no arranca orv_bench_echo_server");
        return;
    }
    grpc::ChannelArguments args;
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    args.SetMaxReceiveMessageSize(-1);
    args.SetMaxSendMessageSize(-1);
    args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 100);
    args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 1000);
    auto channel = grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), args);
    channel->WaitForConnected(std::chrono::system_clock::now() + std::chrono::seconds(5));
    auto stub = orv::bench::Echo::NewStub(channel);
    orv::bench::Bytes in;
    in.set_data(std::string(16, 'x'));
    for (auto _ : state) {
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
        orv::bench::Bytes out;
        const grpc::Status status = stub->Echo(&context, in, &out);
        if (!status.ok())
            state.SkipWithError(status.error_message().c_str());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EchoSync(benchmark::State& state)
{
    echoCalls(state, false);
}

void BM_EchoCallback(benchmark::State& state)
{
    echoCalls(state, true);
}

} // namespace

BENCHMARK(BM_DaemonSessions)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BM_DaemonSessions_Floor)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BM_DaemonQueries)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BM_DaemonQueries_Floor)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BM_DaemonCalls)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BM_DaemonQueries_TwoHops)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BM_DaemonQueries_Pgbench)
    ->ArgName("clients")
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_EchoSync)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BM_EchoCallback)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Sixteen workers, each with a database connection that the server keeps open: more than
    // the machine's cores would only queue in PostgreSQL.
    return orv::bench::runWithDaemonOnPostgres(
        argc, argv, {"orv_bench_", kGrades, QStringLiteral("bench-clave"), 16}, g_dbUri, g_daemon);
}
