// Load: ORV_LOAD_SESSIONS client sessions (200) at once for ORV_LOAD_SECONDS (60) against the
// daemon on PostgreSQL over loopback, each on a connection of its own logging in, then over and
// over changing company, reading the grades of a level and applying one new grade. Reported as
// counters of one run: errors (every failed call), calls per second, p50 and p99 latency of the
// calls, and the daemon's resident memory before and after. Not a comparison with a floor:
// bench/compare.sh only prints it.
//
//   eval "$(bash scripts/pg-throwaway.sh start)"; export ORV_TEST_PG_URI
//   build/release/bin/orv_load_sessions
#include "db/GradesDelta.h"
#include "platform/Exceptions.h"
#include "support/DaemonOnPostgres.h"
#include "support/ProcessMemory.h"
#include "transport/AppServerApi.h"

#include <QDateTime>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace orv::transport;

namespace {

const QString kPassword = QStringLiteral("carga-clave");
// Benchmark functions receive only a State, so main hands these to runWithDaemonOnPostgres and the
// benchmark reads them as globals. The session threads read g_daemon without a lock, so it must
// not change while they run.
QString g_daemon;
QByteArray g_dbUri;
qint64 g_pid = 0;

Delta oneGrade(int company, int level, const QString& code)
{
    return orv::testsupport::newGradeDelta(company, level, code, QStringLiteral("Carga"));
}

void BM_LoadSessions(benchmark::State& state)
{
    // An unset, non-numeric, zero or negative variable falls back to the default, here and for the
    // seconds.
    const int sessions = qEnvironmentVariableIntValue("ORV_LOAD_SESSIONS") > 0
                             ? qEnvironmentVariableIntValue("ORV_LOAD_SESSIONS")
                             : 200;
    const int seconds = qEnvironmentVariableIntValue("ORV_LOAD_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("ORV_LOAD_SECONDS")
                            : 60;
    for (auto _ : state) {
        // Taken before any session connects, to compare with the reading after all threads have
        // ended.
        const double before = orv::bench::residentMb(g_pid);
        std::atomic<long> errors{0}, calls{0}, loginErrors{0};
        std::mutex mutex;
        std::vector<double> latencies; // milliseconds
        std::atomic<bool> go{false};
        const auto start = std::chrono::steady_clock::now();
        // The deadline counts from before the threads are created, so their start-up and logins
        // use up part of the run time.
        const auto end = start + std::chrono::seconds(seconds);
        std::vector<std::thread> threads;
        for (int s = 0; s < sessions; ++s) {
            // The session number is copied because the loop changes it; the rest is captured by
            // reference, which holds because every thread is joined before these locals go out of
            // scope.
            threads.emplace_back([&, s] {
                std::vector<double> mine;
                // Runs one call and records it whether it succeeds or fails: a failure adds an
                // error, and its latency and count are kept too. Only orv::Exception is caught;
                // any other type would leave the thread and terminate the process.
                const auto timed = [&](auto&& body) {
                    const auto t0 = std::chrono::steady_clock::now();
                    try {
                        body();
                    } catch (const orv::Exception&) {
                        ++errors;
                    }
                    mine.push_back(std::chrono::duration<double, std::milli>(
                                       std::chrono::steady_clock::now() - t0)
                                       .count());
                    ++calls;
                };
                // Sessions wait here until all threads exist, so that the logins start together.
                while (!go)
                    std::this_thread::yield();
                std::unique_ptr<AppServerApi> api;
                // Connecting and logging in make a single latency sample.
                timed([&] {
                    api = connect(QStringLiteral("DCOM"), g_daemon);
                    const MethodResult r =
                        api->call(QStringLiteral("ProgramLogin"),
                                  {QVariantList{QString(), QStringLiteral("ADMIN"), kPassword,
                                                QStringLiteral("C"), 1, QStringLiteral("QBeNives"),
                                                QString(), QStringLiteral("DCOM")},
                                   QVariant(), QString()});
                    if (r.result.toInt() == 1) {
                        // A refused login counts twice, here and in errors through the throw; a
                        // failed connection counts only in errors.
                        ++loginErrors;
                        throw orv::Exception(r.args.value(2).toString());
                    }
                });
                if (!api || !api->hasSession())
                    return;
                // The deadline is checked only between rounds, so a round already begun finishes
                // its three calls.
                for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
                    // Companies alternate between 1 and 2 and levels cycle through 1 to 12:
                    // session 5 in round 9 uses company 2 and level 3.
                    const int company = 1 + (i % 2);
                    const int level = 1 + (s + i) % 12;
                    timed([&] {
                        api->call(QStringLiteral("AsignaEmpresa"), {QVariantList{company}});
                    });
                    timed([&] {
                        api->getRecords(
                            QStringLiteral("DtsPBeDNive"), QString(),
                            {{QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt, company},
                             {QStringLiteral("PIN_COD_NIVE"), FieldType::Integer, level}});
                    });
                    timed([&] {
                        // Session and round make the code unique within a run: session 3 in round
                        // 7 adds L3.7.
                        const QString code = QStringLiteral("L%1.%2").arg(s).arg(i);
                        const ApplyResult r = api->applyUpdates(QStringLiteral("DtsPBeNives"),
                                                                oneGrade(company, level, code),
                                                                QUuid::createUuid().toRfc4122());
                        // An apply can return normally with rows refused, so the throw makes timed
                        // count it as an error.
                        if (r.errorCount != 0)
                            throw orv::Exception(r.errors.value(0).message);
                    });
                }
                // Each thread merges its samples once, at its end, so no timed call waits for this
                // lock.
                std::lock_guard lock(mutex);
                latencies.insert(latencies.end(), mine.begin(), mine.end());
            });
        }
        go = true;
        for (std::thread& t : threads)
            t.join();
        // Measured up to the last join, so calls per second also covers rounds that outlast the
        // deadline.
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::sort(latencies.begin(), latencies.end());
        // Needs the sorted samples and truncates the position: with 1,000 of them, p99 reads index
        // 989 and p50 index 499.
        const auto at = [&](double q) {
            return latencies.empty() ? 0.0 : latencies[size_t(q * double(latencies.size() - 1))];
        };
        state.counters["sessions"] = sessions;
        state.counters["errors"] = double(errors.load());
        state.counters["login_errors"] = double(loginErrors.load());
        state.counters["calls_per_s"] = double(calls.load()) / elapsed;
        state.counters["p50_ms"] = at(0.50);
        state.counters["p99_ms"] = at(0.99);
        state.counters["rss_before_mb"] = before;
        state.counters["rss_after_mb"] = orv::bench::residentMb(g_pid);
    }
}
// One iteration, since a second would start again at code L0.0. Real time is reported because the
// main thread mostly sleeps in join.
BENCHMARK(BM_LoadSessions)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    orv::bench::DaemonOnPostgres options;
    options.databasePrefix = "orv_load_";
    // Must be the password the sessions log in with.
    options.password = kPassword;
    options.threads = 8;
    options.daemonPid = &g_pid;
    return orv::bench::runWithDaemonOnPostgres(argc, argv, options, g_dbUri, g_daemon);
}
