// Sessions and queries per second against the daemon (orvane-appserver serve) on PostgreSQL over
// loopback, with 1, 8 and 64 concurrent clients, each on its own connection; the floors do the
// same with libpq straight to the database. Needs ORV_TEST_PG_URI (scripts/pg-throwaway.sh):
// without it the benchmark says so and does nothing.
//
// The query is a point read of one grade by its key among 10,000 grades of company 99, sent to
// the levels provider as a client text with parameters. Its floors: libpq running the same
// statement prepared once per connection, and pgbench running it with -M prepared and with
// -M extended (BM_DaemonQueries_Pgbench).
//
// BM_DaemonCalls (a remote method that reads no database) runs beside the transport's own floor:
// BM_Echo calls the smallest unary gRPC service (an echo of a few bytes, orv_bench_echo_server, a
// process of its own like the daemon) served with each server API of the same gRPC and its queue
// settings, on each polling engine, from clients with the product's channel settings; the best of
// them at each number of clients is the floor (bench/appserver_pgbench.sh picks it). No floor
// runs the daemon: the most a daemon between client and database can give is computed from the
// stock pieces, 1 / (1 / echo + 1 / pgbench), by the script.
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
#include <map>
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

// Point reads of one grade through libpq, the statement prepared once per connection (as the
// daemon prepares its reading statements).
void BM_DaemonQueries_Floor(benchmark::State& state)
{
    PGconn* c = PQconnectdb(g_dbUri.constData());
    QRandomGenerator rng(quint32(state.thread_index() + 1));
    PQclear(PQprepare(c, "point",
                      "SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 99 AND COD_NIVE = $1 "
                      "AND COD_GRAE = $2",
                      2, nullptr));
    for (auto _ : state) {
        const int i = int(rng.bounded(kGrades));
        const QByteArray nive = QByteArray::number(i % 12 + 1);
        const QByteArray grae = QStringLiteral("G%1").arg(i, 8, 10, QLatin1Char('0')).toLatin1();
        const char* values[] = {nive.constData(), grae.constData()};
        PGresult* r = PQexecPrepared(c, "point", 2, values, nullptr, nullptr, 0);
        if (PQntuples(r) != 1)
            state.SkipWithError("la fila no aparece");
        PQclear(r);
    }
    PQfinish(c);
    state.SetItemsProcessed(state.iterations());
}

// pgbench running the same point read with the same number of clients (its threads capped at 8,
// as pgbench advises), for three seconds, with the statement prepared once per connection
// (prepared:1, -M prepared) or sent with its parameters each time (prepared:0, -M extended): the
// database's own rate, measured in the same run as the daemon (with
// --benchmark_enable_random_interleaving, rounds of the two alternate). The iteration time is
// pgbench's own measure (transactions over rate, without its connection time). pgbench builds
// the grade's key in the statement ('G' || lpad(...)): it cannot bind a text it computed.
void BM_DaemonQueries_Pgbench(benchmark::State& state)
{
    const int clients = int(state.range(0));
    const bool prepared = state.range(1) != 0;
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
                      {QStringLiteral("-n"), QStringLiteral("-M"),
                       prepared ? QStringLiteral("prepared") : QStringLiteral("extended"),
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

// One way of serving the echo: the server's API and queues (orv_bench_echo_server's arguments)
// and gRPC's polling engine in the server process.
struct EchoVariant
{
    QStringList arguments; // api [queues]
    QString engine;        // GRPC_POLL_STRATEGY
    std::string name() const
    {
        return QStringLiteral("BM_Echo/api:%1/queues:%2/engine:%3")
            .arg(arguments.value(0), arguments.value(1, QStringLiteral("0")), engine)
            .toStdString();
    }
};

// The sync server with gRPC's default queue and with several (each polled by its own thread
// pool), the callback server (no queues of its own), and the asynchronous one with one queue per
// thread as the daemon has, with 1, 4 and 16 threads: each on both engines that gRPC offers on
// Linux.
std::vector<EchoVariant> echoVariants()
{
    std::vector<EchoVariant> all;
    const QList<QStringList> servers = {{QStringLiteral("sync"), QStringLiteral("1")},
                                        {QStringLiteral("sync"), QStringLiteral("4")},
                                        {QStringLiteral("callback")},
                                        {QStringLiteral("async"), QStringLiteral("1")},
                                        {QStringLiteral("async"), QStringLiteral("4")},
                                        {QStringLiteral("async"), QStringLiteral("16")}};
    for (const QString& engine : {QStringLiteral("poll"), QStringLiteral("epoll1")})
        for (const QStringList& arguments : servers)
            all.push_back({arguments, engine});
    return all;
}

// An echo server process, started on first use and ended with the benchmark (it stops when its
// standard input closes).
class EchoServer
{
public:
    explicit EchoServer(const EchoVariant& variant)
    {
        m_process.setProgram(QCoreApplication::applicationDirPath() +
                             QStringLiteral("/orv_bench_echo_server"));
        m_process.setArguments(variant.arguments);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GRPC_POLL_STRATEGY"), variant.engine);
        m_process.setProcessEnvironment(env);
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

const std::string& echoAddress(const EchoVariant& variant)
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<EchoServer>> servers;
    std::lock_guard guard(lock);
    auto& s = servers[variant.name()];
    if (!s)
        s = std::make_unique<EchoServer>(variant);
    return s->address();
}

// Each client thread has a channel and a TCP connection of its own, with the channel arguments
// of the product's connection, and calls the echo with 16 bytes.
void echoCalls(benchmark::State& state, const EchoVariant& variant)
{
    orv::transport::prepareGrpcRuntime();
    const std::string& address = echoAddress(variant);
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

} // namespace

BENCHMARK(BM_DaemonSessions)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BM_DaemonSessions_Floor)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BM_DaemonQueries)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BM_DaemonQueries_Floor)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BM_DaemonCalls)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BM_DaemonQueries_Pgbench)
    ->ArgNames({"clients", "prepared"})
    ->ArgsProduct({{1, 8, 64}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (const EchoVariant& v : echoVariants()) {
        benchmark::RegisterBenchmark(v.name().c_str(),
                                     [v](benchmark::State& state) { echoCalls(state, v); })
            ->Threads(1)
            ->Threads(8)
            ->Threads(64)
            ->UseRealTime();
    }
    // Sixteen workers, each with a database connection that the server keeps open: more than
    // the machine's cores would only queue in PostgreSQL.
    return orv::bench::runWithDaemonOnPostgres(
        argc, argv, {"orv_bench_", kGrades, QStringLiteral("bench-clave"), 16}, g_dbUri, g_daemon);
}
