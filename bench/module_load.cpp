// Time from QOpLoadDllW to the levels screen shown, login round trip included: embedded (the
// application server in-process on a demo SQLite file) and through the daemon (set
// ORV_BENCH_DAEMON=host:port, ORV_BENCH_USER and ORV_BENCH_PASSWORD; skipped otherwise).
//
// Each iteration loads the module as the host does and waits until the screen is visible;
// the unload is outside the timing. The _Floor partners time the login round trip alone, the
// part of a load no screen can avoid (bench/compare.sh prints the ratio).

#include "host/HostLogin.h"
#include "host/ModuleLoader.h"
#include "platform/MessageService.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"

#include <QApplication>
#include <QDateTime>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using orv::host::LoadTexts;
using orv::testsupport::TestHost;

void answerEveryBox()
{
    orv::platform::MessageService::setAnswerer(
        [](const orv::platform::MessageRequest&) { return orv::platform::IDNO; });
}

void runLoads(benchmark::State& state, const LoadTexts& texts)
{
    for (auto _ : state) {
        TestHost host;
        QWidget* screen = host.open(texts);
        QApplication::processEvents();
        if (!screen || !screen->isVisible()) {
            state.SkipWithError("la pantalla no se mostró");
            break;
        }
        state.PauseTiming();
        host.close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_LoadScreenEmbedded(benchmark::State& state)
{
    static auto demo = std::make_unique<orv::testsupport::DemoDatabase>();
    if (!demo->isValid()) {
        state.SkipWithError("no se pudo crear la base de demostración");
        return;
    }
    runLoads(state, demo->loadTexts("ADMIN"));
}
BENCHMARK(BM_LoadScreenEmbedded)->Unit(benchmark::kMillisecond);

// The floor of a load: the one login round trip that every load must make (the password check
// on the server dominates it).
void loginOnly(benchmark::State& state, const QString& protocol, const QString& server,
               const QString& user, const QString& password)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(orv::host::hostLogin(protocol, server, user, password));
}

void BM_LoadScreenEmbedded_Floor(benchmark::State& state)
{
    static auto demo = std::make_unique<orv::testsupport::DemoDatabase>();
    if (!demo->isValid()) {
        state.SkipWithError("no se pudo crear la base de demostración");
        return;
    }
    loginOnly(state, "EMBEDDED", demo->path(), "ADMIN", demo->password());
}
BENCHMARK(BM_LoadScreenEmbedded_Floor)->Unit(benchmark::kMillisecond);

void BM_LoadScreenDaemon_Floor(benchmark::State& state)
{
    const QString daemon = qEnvironmentVariable("ORV_BENCH_DAEMON");
    if (daemon.isEmpty()) {
        state.SkipWithError("ORV_BENCH_DAEMON no está definido");
        return;
    }
    loginOnly(state, "DCOM", daemon, qEnvironmentVariable("ORV_BENCH_USER", "ADMIN"),
              qEnvironmentVariable("ORV_BENCH_PASSWORD"));
}
BENCHMARK(BM_LoadScreenDaemon_Floor)->Unit(benchmark::kMillisecond);

void BM_LoadScreenDaemon(benchmark::State& state)
{
    const QString daemon = qEnvironmentVariable("ORV_BENCH_DAEMON");
    if (daemon.isEmpty()) {
        state.SkipWithError("ORV_BENCH_DAEMON no está definido");
        return;
    }
    const QString user = qEnvironmentVariable("ORV_BENCH_USER", "ADMIN");
    const QString password = qEnvironmentVariable("ORV_BENCH_PASSWORD");
    const orv::host::HostSession s = orv::host::hostLogin("DCOM", daemon, user, password);
    LoadTexts t;
    t.protocol = "DCOM";
    t.session = s.sessionValue;
    t.server = daemon;
    t.user = user;
    t.password = password;
    t.permisos = s.permisos;
    t.version = "14.0.1;" + QDateTime::currentDateTime().toString("dd/MM/yyyy HH:mm:ss");
    runLoads(state, t);
}
BENCHMARK(BM_LoadScreenDaemon)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    answerEveryBox();
    if (qEnvironmentVariableIsEmpty("ORV_BIN_DIR"))
        qputenv("ORV_BIN_DIR", QCoreApplication::applicationDirPath().toUtf8());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
