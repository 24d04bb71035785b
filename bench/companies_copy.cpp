// Copying grades between companies, on a SQLite demo database whose company 99 holds 20,000
// grades over the twelve levels:
//  - BM_CopyLevels/N: N grades of company 99 (and their twelve levels, which they bring) copied
//    into company 1 by the remote function, as the levels screen's window asks for it: the plan
//    read from both companies, the rows, their audit entries and the change log's operation in
//    one transaction;
//  - BM_CopyLevels_Floor/N: the same rows inserted by one INSERT ... SELECT with sqlite3 in one
//    transaction, no plan, no log;
//  - BM_CompareCompanies: the comparison of companies 99 and 1 (no floor).
// Between rounds the copied rows and their log are removed, the time paused.
#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "appserver/SqlBackend.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>

using namespace orv;

namespace {

constexpr int kRows = 20000;
const QString kPassword = QStringLiteral("bench-clave");

struct Bench
{
    Bench()
    {
        path = dir.filePath(QStringLiteral("bench.sqlite"));
        if (appserver::commandDemo(path, kRows, kPassword) != 0)
            std::abort();
        server = appserver::Server::open({.database = path});
        const transport::MethodResult r =
            server->call(token, QStringLiteral("ProgramLogin"),
                         {QVariantList{QStringLiteral("host"), QStringLiteral("ADMIN"), kPassword,
                                       QStringLiteral("C"), 1, QStringLiteral("QBeNives"),
                                       QStringLiteral("127.0.0.1"), QStringLiteral("EMBEDDED")},
                          QVariant(), QString()});
        if (token.isEmpty())
            std::abort();
        own = appserver::openBackend(path)->connect();
    }

    // The first n grades the demo wrote into company 99, as a selection.
    static QVariantList selection(int n)
    {
        QVariantList keys;
        for (int i = 0; i < n; ++i)
            keys.push_back(
                QVariantList{i % 12 + 1, QStringLiteral("G%1").arg(i, 8, 10, QChar(u'0'))});
        return keys;
    }

    void cleanUp()
    {
        own->exec(QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_GRAE LIKE 'G%'"),
                  {});
        own->exec(QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE NOT IN "
                                 "(1, 2, 4, 7)"),
                  {});
        own->exec(QStringLiteral("DELETE FROM GN_LOGBO"), {});
        own->exec(QStringLiteral("DELETE FROM orv_change"), {});
        own->exec(QStringLiteral("DELETE FROM orv_change_op"), {});
    }

    QTemporaryDir dir;
    QString path;
    std::shared_ptr<appserver::Server> server;
    QByteArray token;
    std::unique_ptr<appserver::SqlConnection> own;
};

Bench& bench()
{
    static Bench b;
    return b;
}

void BM_CopyLevels(benchmark::State& state)
{
    Bench& b = bench();
    const QVariantList keys = Bench::selection(int(state.range(0)));
    for (auto _ : state) {
        const transport::MethodResult r =
            b.server->call(b.token, QStringLiteral("Generic"),
                           {QVariant(QVariantList{QStringLiteral("CopiarNivelesEmpresas"), 99, 1,
                                                  QVariant(keys), false, false}),
                            QVariant()});
        if (r.result.toInt() != 0)
            state.SkipWithError(r.args.value(1).toList().value(0).toString().toStdString().c_str());
        state.PauseTiming();
        b.cleanUp();
        state.ResumeTiming();
    }
}

void BM_CopyLevels_Floor(benchmark::State& state)
{
    Bench& b = bench();
    sqlite3* db = nullptr;
    sqlite3_open(b.path.toUtf8().constData(), &db);
    const QByteArray sql =
        "INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_NIVE, COD_GRAE, "
        "NOM_GRAE) SELECT 'ADMIN', ACT_HORA, 'A', 1, COD_NIVE, COD_GRAE, NOM_GRAE FROM BE_NIVES "
        "WHERE COD_EMPR = 99 AND (COD_GRAE = '-1' AND COD_NIVE NOT IN (1, 2, 4, 7) OR COD_GRAE "
        "IN (SELECT COD_GRAE FROM BE_NIVES WHERE COD_EMPR = 99 AND COD_GRAE <> '-1' ORDER BY "
        "COD_GRAE LIMIT " +
        QByteArray::number(state.range(0)) + "))";
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        b.cleanUp();
        state.ResumeTiming();
    }
    sqlite3_close(db);
}

void BM_CompareCompanies(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state) {
        const transport::MethodResult r = b.server->call(
            b.token, QStringLiteral("Generic"),
            {QVariant(QVariantList{QStringLiteral("CompararNivelesEmpresas"), 99, 1}), QVariant()});
        benchmark::DoNotOptimize(r);
    }
}

BENCHMARK(BM_CopyLevels)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyLevels_Floor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompareCompanies)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
