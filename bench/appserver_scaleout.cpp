// Reads and applies per second from 64 clients against 1, 2 and 4 daemons (orvane-appserver
// serve) on one PostgreSQL database on this machine, side by side in one run: each client's
// server text lists the daemons of the case and its calls are spread round-robin over them. The
// comparison is between the cases: 2 and 4 daemons against one. Needs ORV_TEST_PG_URI
// (scripts/pg-throwaway.sh); without it the benchmark says so and does nothing.
//
// The clients are processes of their own, as desktop clients are: 8 processes of 8 client
// threads, each thread with a session and a connection of its own. (Clients in one process
// share that process's gRPC poller, which then limits the rate whatever the number of daemons.)
// Every iteration starts the client processes, lets them log in, starts them together, lets
// them run ORV_BENCH_SECONDS seconds (5 by default) and adds up their calls.
//
// ORV_BENCH_DAEMON_CPUS pins each daemon to cores of its own, as if each ran on a host of its
// own: a list of cores per daemon, separated by ";" ("2,3;4-5;6,7;8,9": the first daemon on
// cores 2 and 3, the second on 4 and 5, ...). Run the clients and PostgreSQL on other cores, as
// bench/appserver_scaleout.sh does.
//
// Each round also says how busy the cores were (counters, from /proc/stat): client_cores_busy
// for the cores this process may run on (its clients' and, with the script, PostgreSQL's),
// daemon_cores_busy for the daemons' cores, and clients_cpu, the cores' worth of CPU that the
// client processes themselves took. When the clients' cores are saturated, the rate is what
// those cores can drive, not what the daemons can serve.
//
// The read is the point read of one grade by its key among 10,000 grades of company 99 (as in
// orv_bench_appserver_daemon); the apply inserts one new grade under a new idempotency key, as
// the client dataset sends a posted record.
#include "transport/AppServerApi.h"

#include "db/GradesDelta.h"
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

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace orv::transport;

namespace {

constexpr int kGrades = 10000;
constexpr int kClientProcesses = 8;
constexpr int kThreadsPerClient = 8;
constexpr int kDaemonThreads = 16;
QString g_first; // host:port of the daemon the support started
qint64 g_firstPid = 0;
QByteArray g_dbUri; // the benchmark's database

const QString kQuery =
    QStringLiteral("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 99 AND COD_NIVE = :PIN_COD_NIVE "
                   "AND COD_GRAE = :P_COD_GRAE");

int daemonThreads()
{
    const int set = qEnvironmentVariableIntValue("ORV_BENCH_THREADS");
    return set > 0 ? set : kDaemonThreads;
}

int runSeconds()
{
    const int set = qEnvironmentVariableIntValue("ORV_BENCH_SECONDS");
    return set > 0 ? set : 5;
}

// A taskset-style list of cores ("2,4-6").
std::vector<int> coreList(const QString& text)
{
    std::vector<int> cores;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList range = part.trimmed().split(QLatin1Char('-'));
        const int first = range.value(0).toInt();
        const int last = range.size() > 1 ? range.value(1).toInt() : first;
        for (int c = first; c <= last; ++c)
            cores.push_back(c);
    }
    return cores;
}

// The cores of daemon `index` (0 the first) from ORV_BENCH_DAEMON_CPUS; empty when unset.
std::vector<int> daemonCores(int index)
{
    const QStringList perDaemon =
        qEnvironmentVariable("ORV_BENCH_DAEMON_CPUS").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return index < perDaemon.size() ? coreList(perDaemon.at(index)) : std::vector<int>();
}

// Every daemon's cores together.
std::vector<int> allDaemonCores()
{
    std::vector<int> all;
    for (int i = 0;; ++i) {
        const std::vector<int> cores = daemonCores(i);
        if (cores.empty())
            return all;
        all.insert(all.end(), cores.begin(), cores.end());
    }
}

// The cores this process may run on.
std::vector<int> ownCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set))
                cores.push_back(c);
    return cores;
}

// Busy and total jiffies of each core, from /proc/stat.
struct CoreTimes
{
    std::vector<std::pair<qint64, qint64>> byCore; // busy, total
    static CoreTimes now()
    {
        CoreTimes t;
        QFile f(QStringLiteral("/proc/stat"));
        if (!f.open(QIODevice::ReadOnly))
            return t;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (!line.startsWith("cpu") || line.startsWith("cpu "))
                continue;
            // cpuN user nice system idle iowait irq softirq steal ...
            const QList<QByteArray> fields = line.simplified().split(' ');
            const int core = fields.value(0).mid(3).toInt();
            qint64 total = 0;
            for (int i = 1; i < fields.size() && i <= 8; ++i)
                total += fields.at(i).toLongLong();
            const qint64 idle = fields.value(4).toLongLong() + fields.value(5).toLongLong();
            if (int(t.byCore.size()) <= core)
                t.byCore.resize(size_t(core) + 1);
            t.byCore[size_t(core)] = {total - idle, total};
        }
        return t;
    }
    // The busy share of `cores` between `before` and this.
    double busySince(const CoreTimes& before, const std::vector<int>& cores) const
    {
        qint64 busy = 0, total = 0;
        for (int c : cores) {
            if (size_t(c) >= byCore.size() || size_t(c) >= before.byCore.size())
                continue;
            busy += byCore[size_t(c)].first - before.byCore[size_t(c)].first;
            total += byCore[size_t(c)].second - before.byCore[size_t(c)].second;
        }
        return total > 0 ? double(busy) / double(total) : 0.0;
    }
};

// CPU seconds of the waited-for child processes so far (a client's whole life, its logins
// included, counts once it has been waited for).
double childrenCpuSeconds()
{
    struct rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void pin(qint64 pid, const std::vector<int>& cores)
{
    if (cores.empty() || pid <= 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cores)
        CPU_SET(c, &set);
    // Every thread of the process: affinity is per thread on Linux.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (sched_setaffinity(pid_t(tid.toInt()), sizeof set, &set) != 0)
            std::fprintf(stderr, "no se pudo fijar el daemon %lld a sus núcleos\n", pid);
    }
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
        if (!m_pinnedFirst) {
            pin(g_firstPid, daemonCores(0));
            m_pinnedFirst = true;
        }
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
                pin(p->processId(), daemonCores(int(m_processes.size()) + 1));
                m_addresses.push_back(m.captured(1));
                m_processes.push_back(std::move(p));
                return true;
            }
        }
        std::fprintf(stderr, "el daemon no arrancó:\n%s\n", qPrintable(log));
        return false;
    }

    std::mutex m_lock;
    bool m_pinnedFirst = false;
    QTemporaryDir m_dir;
    std::vector<QString> m_addresses;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

MoreDaemons& moreDaemons()
{
    static MoreDaemons daemons;
    return daemons;
}

// --- the client processes ---------------------------------------------------------------------

std::unique_ptr<AppServerApi> openSession(const QString& server)
{
    auto api = connect(QStringLiteral("DCOM"), server);
    const MethodResult r =
        api->call(QStringLiteral("ProgramLogin"),
                  {QVariantList{QStringLiteral("bench"), QStringLiteral("ADMIN"),
                                QStringLiteral("bench-clave"), QStringLiteral("C"), 99,
                                QStringLiteral("QBeNives"), QStringLiteral("127.0.0.1"),
                                QStringLiteral("DCOM")},
                   QVariant(), QString()});
    return r.result.toInt() == 1 ? nullptr : std::move(api);
}

Delta newGrade(const QString& code)
{
    return orv::testsupport::newGradeDelta(99, 1, code, QStringLiteral("Grado ") + code);
}

// One client thread's calls until `stop`; answers how many succeeded (-1: one failed).
qint64 clientCalls(AppServerApi& api, bool applies, int thread, const std::atomic<bool>& stop)
{
    QRandomGenerator rng(quint32(::getpid()) * 64u + quint32(thread));
    const QString prefix = QStringLiteral("S%1-%2-").arg(::getpid(), 0, 36).arg(thread, 0, 36);
    qint64 n = 0;
    while (!stop.load(std::memory_order_relaxed)) {
        if (applies) {
            QByteArray key(16, '\0');
            rng.fillRange(reinterpret_cast<quint32*>(key.data()), 4);
            const ApplyResult r = api.applyUpdates(QStringLiteral("DtsPBeDNive"),
                                                   newGrade(prefix + QString::number(n, 36)), key);
            if (r.errorCount != 0)
                return -1;
        } else {
            const int i = int(rng.bounded(kGrades));
            const ParamList params = {
                {QStringLiteral("PIN_COD_NIVE"), FieldType::Integer, i % 12 + 1},
                {QStringLiteral("P_COD_GRAE"), FieldType::String,
                 QStringLiteral("G%1").arg(i, 8, 10, QLatin1Char('0'))}};
            if (api.getRecords(QStringLiteral("DtsPBeNives"), kQuery, params).rowCount() != 1)
                return -1;
        }
        ++n;
    }
    return n;
}

// `--client SERVER MODE`: logs in its client threads, says "listo", waits for a line on its
// input, calls for the run's seconds and prints the number of calls (or "error").
int runClient(const QString& server, bool applies)
{
    std::vector<std::unique_ptr<AppServerApi>> sessions;
    for (int t = 0; t < kThreadsPerClient; ++t) {
        sessions.push_back(openSession(server));
        if (!sessions.back()) {
            std::printf("error\n");
            return 1;
        }
    }
    std::printf("listo\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    std::atomic<bool> stop{false};
    std::vector<qint64> counts(size_t(kThreadsPerClient), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreadsPerClient; ++t) {
        threads.emplace_back([&, t] {
            try {
                counts[size_t(t)] = clientCalls(*sessions[size_t(t)], applies, t, stop);
            } catch (const std::exception&) {
                counts[size_t(t)] = -1;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(runSeconds()));
    stop = true;
    for (auto& t : threads)
        t.join();
    qint64 total = 0;
    for (qint64 c : counts) {
        if (c < 0) {
            std::printf("error\n");
            return 1;
        }
        total += c;
    }
    std::printf("%lld\n", total);
    return 0;
}

// --- the benchmark ----------------------------------------------------------------------------

void scaleOut(benchmark::State& state, bool applies)
{
    const QString server = moreDaemons().serverText(int(state.range(0)));
    if (server.isEmpty()) {
        state.SkipWithError("no arrancan los daemons");
        return;
    }
    for (auto _ : state) {
        std::vector<std::unique_ptr<QProcess>> clients;
        for (int i = 0; i < kClientProcesses; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--client"), server,
                      applies ? QStringLiteral("applies") : QStringLiteral("reads")});
            clients.push_back(std::move(p));
        }
        bool ready = true;
        for (auto& p : clients) {
            while (ready && !p->canReadLine())
                ready = p->waitForReadyRead(60000);
            ready = ready && p->readLine().trimmed() == "listo";
        }
        const CoreTimes before = CoreTimes::now();
        const double cpuBefore = childrenCpuSeconds();
        if (ready) {
            // QProcess writes when waited for: each client gets its line now, not when its
            // turn to be waited for comes.
            for (auto& p : clients) {
                p->write("\n");
                p->waitForBytesWritten(5000);
            }
        }
        qint64 total = 0;
        bool failed = !ready;
        for (auto& p : clients) {
            if (!ready)
                p->kill();
            p->waitForFinished(120000);
            bool ok = false;
            const qint64 n = p->readAll().trimmed().toLongLong(&ok);
            failed = failed || !ok || p->exitCode() != 0;
            total += ok ? n : 0;
        }
        if (failed) {
            state.SkipWithError("un cliente falló");
            return;
        }
        const CoreTimes after = CoreTimes::now();
        state.counters["client_cores_busy"] = after.busySince(before, ownCores());
        state.counters["daemon_cores_busy"] = after.busySince(before, allDaemonCores());
        state.counters["clients_cpu"] = (childrenCpuSeconds() - cpuBefore) / runSeconds();
        state.SetIterationTime(runSeconds());
        state.SetItemsProcessed(state.items_processed() + total);
    }
}

void BM_ScaleOutReads(benchmark::State& state)
{
    scaleOut(state, false);
}

void BM_ScaleOutApplies(benchmark::State& state)
{
    scaleOut(state, true);
}

} // namespace

BENCHMARK(BM_ScaleOutReads)
    ->ArgName("daemons")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_ScaleOutApplies)
    ->ArgName("daemons")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(1)
    ->UseManualTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--client")
        return runClient(QString::fromLocal8Bit(argv[2]), std::string(argv[3]) == "applies");
    return orv::bench::runWithDaemonOnPostgres(
        argc, argv,
        {"orv_bench_scale_", kGrades, QStringLiteral("bench-clave"), kDaemonThreads, &g_firstPid},
        g_dbUri, g_first, [] { moreDaemons().stop(); });
}
