// Memory: the daemon's resident memory before and after 100 messages just under its receive
// limit (64 MB), sent by 4 clients at once, on PostgreSQL over loopback. The goal is an RSS
// after within 1.5x of the RSS before: a large message must not leave its memory behind.
// Reported as counters of one run; bench/compare.sh only prints it.
//
//   eval "$(bash scripts/pg-throwaway.sh start)"; export ORV_TEST_PG_URI
//   build/release/bin/orv_bench_daemon_memory
#include "support/DaemonOnPostgres.h"
#include "support/ProcessMemory.h"
#include "transport/AppServerApi.h"

#include <QFile>

#include <atomic>
#include <thread>
#include <vector>

using namespace orv::transport;

namespace {

const QString kPassword = QStringLiteral("memoria-clave");
QString g_daemon;
QByteArray g_dbUri;
qint64 g_pid = 0;

std::unique_ptr<AppServerApi> loggedIn()
{
    auto api = connect(QStringLiteral("DCOM"), g_daemon);
    api->call(QStringLiteral("ProgramLogin"),
              {QVariantList{QString(), QStringLiteral("ADMIN"), kPassword, QStringLiteral("C"), 1,
                            QStringLiteral("QBeNives"), QString(), QStringLiteral("DCOM")},
               QVariant(), QString()});
    return api;
}

void BM_LargeMessagesGiveTheirMemoryBack(benchmark::State& state)
{
    constexpr int kClients = 4;
    constexpr int kMessages = 100;
    const QString payload(60 * 1024 * 1024, QLatin1Char('m'));
    std::vector<std::unique_ptr<AppServerApi>> apis;
    for (int i = 0; i < kClients; ++i)
        apis.push_back(loggedIn());
    // A few small calls first, so that "before" is a daemon that has served something.
    for (auto& api : apis)
        api->call(QStringLiteral("BuscarFechaServidor"), {});
    for (auto _ : state) {
        const double before = orv::bench::residentMb(g_pid);
        std::atomic<bool> done{false};
        double peak = before;
        std::thread sampler([&] {
            while (!done) {
                peak = std::max(peak, orv::bench::residentMb(g_pid));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c)
            threads.emplace_back([&, c] {
                for (int i = c; i < kMessages; i += kClients)
                    apis[size_t(c)]->call(QStringLiteral("BuscarFechaServidor"), {payload});
            });
        for (std::thread& t : threads)
            t.join();
        done = true;
        sampler.join();
        // The daemon gives the memory back as each call ends; a moment for the last ones.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double after = orv::bench::residentMb(g_pid);
        state.counters["rss_before_mb"] = before;
        state.counters["rss_peak_mb"] = std::max(peak, after);
        state.counters["rss_after_mb"] = after;
        state.counters["after_over_before"] = before > 0 ? after / before : 0;
    }
}
BENCHMARK(BM_LargeMessagesGiveTheirMemoryBack)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    orv::bench::DaemonOnPostgres options;
    options.databasePrefix = "orv_memory_";
    options.password = kPassword;
    options.threads = 8;
    options.daemonPid = &g_pid;
    return orv::bench::runWithDaemonOnPostgres(argc, argv, options, g_dbUri, g_daemon);
}
