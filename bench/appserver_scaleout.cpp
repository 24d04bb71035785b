// Reads and applies per second from 64 clients against 1, 2 and 4 daemons (orvane-appserver
// serve) on one PostgreSQL database on this machine, side by side in one run: each client's
// server text lists the daemons of the case and its calls are spread round-robin over them. The
// comparison is between the cases: 2 and 4 daemons against one. Needs ORV_TEST_PG_URI
// (scripts/pg-throwaway.sh); without it the benchmark says so and does nothing.
//
// The read is the point read of one grade by its key among 10,000 grades of company 99 (as in
// orv_bench_appserver_daemon); the apply inserts one new grade under a new idempotency key, as
// the client dataset sends a posted record.
#include "transport/AppServerApi.h"

#include "support/DaemonOnPostgres.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace orv::transport;

namespace {

constexpr int kGrades = 10000;
constexpr int kDaemonThreads = 16;
QString g_first;    // host:port of the daemon the support started
QByteArray g_dbUri; // the benchmark's database

const QString kQuery =
    QStringLiteral("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 99 AND COD_NIVE = :PIN_COD_NIVE "
                   "AND COD_GRAE = :P_COD_GRAE");

// The worker threads of every daemon: those of the first one (ORV_BENCH_THREADS overrides them
// there too).
int daemonThreads()
{
    const int set = qEnvironmentVariableIntValue("ORV_BENCH_THREADS");
    return set > 0 ? set : kDaemonThreads;
}

// The other daemons on the same database, started on first use and stopped at the end.
class MoreDaemons
{
public:
    ~MoreDaemons() { stop(); }

    // The server text that lists the first `count` daemons.
    QString serverText(int count)
    {
        std::lock_guard guard(m_lock);
        while (int(m_addresses.size()) < count - 1 && start()) {
        }
        QStringList all{g_first};
        for (int i = 0; i < count - 1 && i < int(m_addresses.size()); ++i)
            all << m_addresses[size_t(i)];
        return all.size() == count ? all.join(QLatin1Char(',')) : QString();
    }

    void stop()
    {
        for (auto& p : m_processes) {
            ::kill(pid_t(p->processId()), SIGTERM);
            p->waitForFinished(30000);
        }
        m_processes.clear();
    }

private:
    bool start()
    {
        const QString config =
            m_dir.filePath(QStringLiteral("appserver-%1.ini").arg(m_processes.size() + 2));
        QFile f(config);
        f.open(QIODevice::WriteOnly);
        f.write("[server]\nlisten = 127.0.0.1:0\nthreads = " + QByteArray::number(daemonThreads()) +
                "\ntrace = false\ndatabase = " + g_dbUri + "\n");
        f.close();
        auto p = std::make_unique<QProcess>();
        p->start(QDir(QCoreApplication::applicationDirPath())
                     .filePath(QStringLiteral("orvane-appserver")),
                 {QStringLiteral("serve"), QStringLiteral("--config"), config});
        const QRegularExpression listening(QStringLiteral("escuchando en (127\\.0\\.0\\.1:\\d+)"));
        QString log;
        while (p->state() != QProcess::NotRunning) {
            p->waitForReadyRead(200);
            log += QString::fromUtf8(p->readAllStandardError());
            if (const auto m = listening.match(log); m.hasMatch()) {
                m_addresses.push_back(m.captured(1));
                m_processes.push_back(std::move(p));
                return true;
            }
        }
        std::fprintf(stderr, "el daemon no arrancó:\n%s\n", qPrintable(log));
        return false;
    }

    std::mutex m_lock;
    QTemporaryDir m_dir;
    std::vector<QString> m_addresses;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

MoreDaemons& moreDaemons()
{
    static MoreDaemons daemons;
    return daemons;
}

std::unique_ptr<AppServerApi> openSession(benchmark::State& state)
{
    const QString server = moreDaemons().serverText(int(state.range(0)));
    if (server.isEmpty()) {
        state.SkipWithError("no arrancan los daemons");
        return nullptr;
    }
    auto api = connect(QStringLiteral("DCOM"), server);
    const MethodResult r =
        api->call(QStringLiteral("ProgramLogin"),
                  {QVariantList{QStringLiteral("bench"), QStringLiteral("ADMIN"),
                                QStringLiteral("bench-clave"), QStringLiteral("C"), 99,
                                QStringLiteral("QBeNives"), QStringLiteral("127.0.0.1"),
                                QStringLiteral("DCOM")},
                   QVariant(), QString()});
    if (r.result.toInt() == 1) {
        state.SkipWithError("no se pudo iniciar la sesión");
        return nullptr;
    }
    return api;
}

void BM_ScaleOutReads(benchmark::State& state)
{
    auto api = openSession(state);
    if (!api)
        return;
    QRandomGenerator rng(quint32(state.thread_index() + 1));
    for (auto _ : state) {
        const int i = int(rng.bounded(kGrades));
        const ParamList params = {{QStringLiteral("PIN_COD_NIVE"), FieldType::Integer, i % 12 + 1},
                                  {QStringLiteral("P_COD_GRAE"), FieldType::String,
                                   QStringLiteral("G%1").arg(i, 8, 10, QLatin1Char('0'))}};
        if (api->getRecords(QStringLiteral("DtsPBeNives"), kQuery, params).rowCount() != 1)
            state.SkipWithError("la fila no aparece");
    }
    state.SetItemsProcessed(state.iterations());
}

Delta newGrade(const QString& code)
{
    Delta d;
    d.tableName = QStringLiteral("BE_NIVES");
    d.fields = {{QStringLiteral("ACT_USUA"), FieldType::String, 8},
                {QStringLiteral("ACT_HORA"), FieldType::DateTime},
                {QStringLiteral("ACT_ESTA"), FieldType::String, 1},
                {QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true, true},
                {QStringLiteral("COD_NIVE"), FieldType::Integer, 0, true, true},
                {QStringLiteral("COD_GRAE"), FieldType::String, 16, true, true},
                {QStringLiteral("NOM_GRAE"), FieldType::String, 128, true}};
    d.rows = {DeltaRow{UpdateKind::Insert,
                       {},
                       {QStringLiteral("ADMIN"), QDateTime::currentDateTime(), QStringLiteral("A"),
                        99, 1, code, QStringLiteral("Grado ") + code},
                       {}}};
    return d;
}

void BM_ScaleOutApplies(benchmark::State& state)
{
    static std::atomic<qint64> next{0};
    auto api = openSession(state);
    if (!api)
        return;
    for (auto _ : state) {
        const qint64 n = next++;
        QByteArray key(16, '\0');
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(key.data()), 4);
        const ApplyResult r = api->applyUpdates(
            QStringLiteral("DtsPBeDNive"), newGrade(QStringLiteral("S%1").arg(n, 10, 36)), key);
        if (r.errorCount != 0)
            state.SkipWithError("la aplicación falló");
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_ScaleOutReads)->ArgName("daemons")->Arg(1)->Arg(2)->Arg(4)->Threads(64)->UseRealTime();
BENCHMARK(BM_ScaleOutApplies)
    ->ArgName("daemons")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Threads(64)
    ->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return orv::bench::runWithDaemonOnPostgres(
        argc, argv, {"orv_bench_scale_", kGrades, QStringLiteral("bench-clave"), kDaemonThreads},
        g_dbUri, g_first, [] { moreDaemons().stop(); });
}
