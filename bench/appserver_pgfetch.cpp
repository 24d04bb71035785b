// Reading a 100,000-row result through the PostgreSQL backend (row-by-row fetch into columnar
// chunks) against libpq fetching the whole result at once and reading every value. Needs
// ORV_TEST_PG_URI (scripts/pg-throwaway.sh); without it the benchmark says so and does nothing.
#include "appserver/postgres/PgBackend.h"

#include <benchmark/benchmark.h>

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>

using namespace orv::appserver;
using orv::transport::DataPacket;

namespace {

// Set once in main before any benchmark runs; both benchmarks connect with it.
QByteArray g_uri;

// The rows are computed by the server from g, so no table has to exist: g = 1 gives COD_GRAE
// 'G00000001' and ACT_HORA 07:08:10. COD_NIVE must stay first, because the floor parses column 0
// as a number.
const char kSql[] =
    "SELECT g AS COD_NIVE, 99::smallint AS COD_EMPR, 'G' || lpad(g::text, 8, '0') AS COD_GRAE, "
    "'Grado ' || g || ' de Educación Básica' AS NOM_GRAE, "
    "timestamp '2024-05-06 07:08:09' + g * interval '1 second' AS ACT_HORA "
    "FROM generate_series(1, 100000) AS g";

void BM_PgFetch(benchmark::State& state)
{
    // Connecting happens before the loop, so only the query and its fetch are timed.
    auto backend = openPostgresBackend(QString::fromUtf8(g_uri));
    auto conn = backend->connect();
    for (auto _ : state) {
        qsizetype rows = 0;
        // The callback runs once per chunk, so rows holds the full count only after query returns.
        conn->query(QString::fromUtf8(kSql), {}, 2000,
                    [&](DataPacket&& chunk) { rows += chunk.rowCount(); });
        if (rows != 100000)
            state.SkipWithError("filas incompletas");
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_PgFetch_Floor(benchmark::State& state)
{
    PGconn* c = PQconnectdb(g_uri.constData());
    for (auto _ : state) {
        // The final 0 asks for text format, so integers arrive as digits and need strtoll.
        PGresult* r = PQexecParams(c, kSql, 0, nullptr, nullptr, nullptr, nullptr, 0);
        long long sum = 0;
        const int n = PQntuples(r);
        for (int row = 0; row < n; ++row) {
            sum += std::strtoll(PQgetvalue(r, row, 0), nullptr, 10);
            for (int col = 1; col < 5; ++col)
                sum += PQgetlength(r, row, col);
        }
        // Keeps sum observable, so the compiler can't drop the loop that reads the values.
        benchmark::DoNotOptimize(sum);
        PQclear(r);
    }
    PQfinish(c);
    state.SetItemsProcessed(state.iterations() * 100000);
}

} // namespace

// Wall time, since CPU time would miss the waiting on the server.
BENCHMARK(BM_PgFetch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PgFetch_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    g_uri = qgetenv("ORV_TEST_PG_URI");
    if (g_uri.isEmpty()) {
        std::fprintf(stderr, "ORV_TEST_PG_URI no definida: se omite la lectura en PostgreSQL\n");
        // Zero, so a run without a database still counts as success.
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
