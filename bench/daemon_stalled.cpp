// Stalled readers: a victim session calls BuscarFechaServidor every 10 ms while 8 other sessions
// each open a large read on a connection of their own, take its first message and stop reading,
// reopening it every 11 s (what a client that hangs, or one that means harm, does). The daemon
// runs 4 worker threads on PostgreSQL over loopback. Reported as counters of one run: the
// victim's p50 and p99 latency without and with the stalled readers, and their ratio (goal:
// p99 with them within 2x of p99 without). bench/compare.sh only prints it.
//
//   eval "$(bash scripts/pg-throwaway.sh start)"; export ORV_TEST_PG_URI
//   build/release/bin/orv_bench_daemon_stalled
#include "platform/Exceptions.h"
#include "support/DaemonOnPostgres.h"
#include "transport/AppServerApi.h"
#include "transport/WireCodec.h"
#include "transport/appserver.grpc.pb.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace orv::transport;

namespace {

const QString kPassword = QStringLiteral("lector-clave");
QString g_daemon;
QByteArray g_dbUri;

QVariantList loginArgs()
{
    return {QVariantList{QString(), QStringLiteral("ADMIN"), kPassword, QStringLiteral("C"), 1,
                         QStringLiteral("QBeNives"), QString(), QStringLiteral("DCOM")},
            QVariant(), QString()};
}

std::unique_ptr<orv::rpc::AppServer::Stub> ownConnection()
{
    grpc::ChannelArguments args;
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    return orv::rpc::AppServer::NewStub(grpc::CreateCustomChannel(
        g_daemon.toStdString(), grpc::InsecureChannelCredentials(), args));
}

std::string login(orv::rpc::AppServer::Stub& stub)
{
    orv::rpc::CallRequest request;
    request.set_method("ProgramLogin");
    encodeVariantList(loginArgs(), request.mutable_args());
    grpc::ClientContext context;
    orv::rpc::CallResponse response;
    if (!stub.Call(&context, request, &response).ok())
        return {};
    return QByteArray::fromStdString(response.session_token()).toHex().toStdString();
}

// One reader that stops: opens the read, takes one message, holds it for 11 s, again.
void stall(std::atomic<bool>& stop)
{
    auto stub = ownConnection();
    const std::string session = login(*stub);
    orv::rpc::GetRecordsRequest request;
    request.set_provider("DtsPTemporal");
    request.set_command_text(
        "SELECT n, repeat('x', 100000) AS t FROM generate_series(1, 400) AS n");
    while (!stop) {
        grpc::ClientContext context;
        context.AddMetadata(kSessionMetadata, session);
        auto reader = stub->GetRecords(&context, request);
        orv::rpc::Packet first;
        reader->Read(&first);
        for (int i = 0; i < 110 && !stop; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        context.TryCancel();
        while (reader->Read(&first)) {
        }
    }
}

// The victim's latencies, in milliseconds, over `seconds`.
std::vector<double> victim(AppServerApi& api, int seconds)
{
    std::vector<double> ms;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const auto t0 = std::chrono::steady_clock::now();
        try {
            api.call(QStringLiteral("BuscarFechaServidor"), {});
        } catch (const orv::Exception&) {
            ms.push_back(1e9); // a failed call counts as the worst
            continue;
        }
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

double at(const std::vector<double>& sorted, double q)
{
    return sorted.empty() ? 0.0 : sorted[size_t(q * double(sorted.size() - 1))];
}

void BM_VictimBesideStalledReaders(benchmark::State& state)
{
    constexpr int kStalled = 8;
    constexpr int kSeconds = 25;
    auto api = connect(QStringLiteral("DCOM"), g_daemon);
    api->call(QStringLiteral("ProgramLogin"), loginArgs());
    for (auto _ : state) {
        const std::vector<double> alone = victim(*api, kSeconds);
        std::atomic<bool> stop{false};
        std::vector<std::thread> readers;
        for (int i = 0; i < kStalled; ++i)
            readers.emplace_back([&] { stall(stop); });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::vector<double> beside = victim(*api, kSeconds);
        stop = true;
        for (std::thread& t : readers)
            t.join();
        state.counters["calls"] = double(beside.size());
        state.counters["p50_alone_ms"] = at(alone, 0.50);
        state.counters["p99_alone_ms"] = at(alone, 0.99);
        state.counters["p50_stalled_ms"] = at(beside, 0.50);
        state.counters["p99_stalled_ms"] = at(beside, 0.99);
        state.counters["max_stalled_ms"] = beside.empty() ? 0.0 : beside.back();
        state.counters["p99_ratio"] = at(alone, 0.99) > 0 ? at(beside, 0.99) / at(alone, 0.99) : 0;
    }
}
BENCHMARK(BM_VictimBesideStalledReaders)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    orv::bench::DaemonOnPostgres options;
    options.databasePrefix = "orv_stalled_";
    options.password = kPassword;
    options.threads = 4;
    return orv::bench::runWithDaemonOnPostgres(argc, argv, options, g_dbUri, g_daemon);
}
