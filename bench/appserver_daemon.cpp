// Sessions and queries per second against the daemon (orvane-appserver serve) on PostgreSQL over
// loopback, with 1, 8 and 64 concurrent clients, each on its own connection; the floors do the
// same with libpq straight to the database. Needs ORV_TEST_PG_URI (scripts/pg-throwaway.sh):
// without it the benchmark says so and does nothing.
//
// The query is a point read of one grade by its key among 10,000 grades of company 99, sent to
// the levels provider as a client text with parameters.
#include "appserver/Commands.h"
#include "transport/AppServerApi.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <libpq-fe.h>

#include <csignal>
#include <cstdio>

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

void BM_DaemonQueries_Floor(benchmark::State& state)
{
    PGconn* c = PQconnectdb(g_dbUri.constData());
    QRandomGenerator rng(quint32(state.thread_index() + 1));
    const char* sql = "SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 99 AND COD_NIVE = $1 "
                      "AND COD_GRAE = $2";
    for (auto _ : state) {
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

bool run(PGconn* c, const QByteArray& sql)
{
    PGresult* r = PQexec(c, sql.constData()); // our own constant statements only
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok)
        std::fprintf(stderr, "%s", PQresultErrorMessage(r));
    PQclear(r);
    return ok;
}

} // namespace

BENCHMARK(BM_DaemonSessions)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BM_DaemonSessions_Floor)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BM_DaemonQueries)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BM_DaemonQueries_Floor)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BM_DaemonCalls)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray server = qgetenv("ORV_TEST_PG_URI");
    if (server.isEmpty()) {
        std::fprintf(stderr, "ORV_TEST_PG_URI no definida: se omiten las pruebas del daemon "
                             "(arranque un PostgreSQL con scripts/pg-throwaway.sh start)\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);

    // A database of its own, filled by the server's own commands.
    const QByteArray name =
        "orv_bench_" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
    PGconn* admin = PQconnectdb(server.constData());
    if (PQstatus(admin) != CONNECTION_OK || !run(admin, "CREATE DATABASE " + name)) {
        std::fprintf(stderr, "no se pudo crear la base de pruebas: %s", PQerrorMessage(admin));
        return 1;
    }
    QUrl url(QString::fromUtf8(server));
    url.setPath(QLatin1Char('/') + QString::fromLatin1(name));
    g_dbUri = url.toString().toUtf8();
    const QString database = QString::fromUtf8(g_dbUri);
    int rc = 1;
    QTemporaryDir dir;
    QProcess daemon;
    if (orv::appserver::commandInit(database) == 0 &&
        orv::appserver::commandDemo(database, kGrades, QStringLiteral("bench-clave")) == 0) {
        const QString config = dir.filePath(QStringLiteral("appserver.ini"));
        QFile f(config);
        f.open(QIODevice::WriteOnly);
        // Sixteen workers, each with a database connection that the server keeps open: more
        // than the machine's cores would only queue in PostgreSQL.
        f.write("[server]\nlisten = 127.0.0.1:0\nthreads = 16\ntrace = false\ndatabase = " +
                g_dbUri + "\n");
        f.close();
        daemon.start(QDir(QCoreApplication::applicationDirPath())
                         .filePath(QStringLiteral("orvane-appserver")),
                     {QStringLiteral("serve"), QStringLiteral("--config"), config});
        QString log;
        const QRegularExpression listening(QStringLiteral("escuchando en (127\\.0\\.0\\.1:\\d+)"));
        while (daemon.state() != QProcess::NotRunning && g_daemon.isEmpty()) {
            daemon.waitForReadyRead(200);
            log += QString::fromUtf8(daemon.readAllStandardError());
            const auto m = listening.match(log);
            if (m.hasMatch())
                g_daemon = m.captured(1);
        }
        if (!g_daemon.isEmpty()) {
            benchmark::RunSpecifiedBenchmarks();
            rc = 0;
        } else {
            std::fprintf(stderr, "el daemon no arrancó:\n%s\n", qPrintable(log));
        }
        ::kill(pid_t(daemon.processId()), SIGTERM);
        daemon.waitForFinished(30000);
    }
    benchmark::Shutdown();
    run(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    PQfinish(admin);
    return rc;
}
