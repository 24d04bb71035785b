// What a group update's preview costs beside the plain count of its rows: the preview runs the
// statement, reads the first rows before and after it and rolls it back. One level of the
// large demo company (about a twelfth of its grades) and a small level of company 1.
#include "appserver/Commands.h"
#include "appserver/Server.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace orv::appserver;

namespace {

// Both benchmarks send the same UPDATE text to one in-process server and differ only in the remote
// method they name, so their times compare directly. A shared fixture builds the SQLite database
// and logs in on first use, and its token then serves both. One runner picks the statement from
// the benchmark's argument, times the calls and reports the row count found in the last reply.
constexpr int kRows = 100000;

struct Demo
{
    Demo()
    {
        path = dir.filePath(QStringLiteral("bench.sqlite"));
        if (commandDemo(path, kRows, QStringLiteral("bench")) != 0)
            std::abort();
        ServerConfig config;
        config.database = path;
        server = Server::open(config);
        server->call(
            token, QStringLiteral("ProgramLogin"),
            {QVariantList{QStringLiteral("b"), QStringLiteral("ADMIN"), QStringLiteral("bench"),
                          QStringLiteral("C"), 1, QStringLiteral("QBeNives"), QString(), QString()},
             QVariant(), QString()});
    }
    // Declared before the server so that it is destroyed after it: the database's directory
    // outlives this reference to the server.
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<Server> server;
    QByteArray token;
};

Demo& demo()
{
    static Demo d;
    return d;
}

QString rename(int company, int level)
{
    return QStringLiteral("Update BE_NIVES set  NOM_GRAE = 'Nuevo', ACT_USUA = :PST_COD_USUA, "
                          "ACT_HORA = :PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA WHERE COD_EMPR = %1 "
                          "AND COD_NIVE = %2 AND COD_GRAE <> '-1'")
        .arg(company)
        .arg(level);
}

void run(benchmark::State& state, const char* method)
{
    // The first use builds the database here, before the timed loop, so the setup stays out of the
    // figures.
    Demo& d = demo();
    // Argument 99 gives company 99, level 3; the other registered argument, 1, gives company 1,
    // level 2.
    const QString sql = state.range(0) == 99 ? rename(99, 3) : rename(1, 2);
    const QVariantList input{sql, QVariant(), QVariant(), QVariant(),
                             QVariantList{QStringLiteral("E"), QStringLiteral("BE_NIVES"), sql}};
    qint64 rows = 0;
    for (auto _ : state) {
        // The call can write to its token, as the login does, so each round passes a fresh copy.
        QByteArray t = d.token;
        const auto r = d.server->call(t, QString::fromLatin1(method),
                                      {QVariant(input), QVariant(), QString()});
        if (r.result.toInt() != 0)
            state.SkipWithError(r.args.value(2).toString().toUtf8().constData());
        // The count comes either alone or as the second element of a list: both 250 and {x, 250}
        // give 250.
        rows = r.args.value(1).typeId() == QMetaType::QVariantList
                   ? r.args.value(1).toList().value(1).toLongLong()
                   : r.args.value(1).toLongLong();
    }
    state.counters["rows"] = double(rows);
}

void BM_ContarSQL(benchmark::State& state)
{
    run(state, "ContarSQL");
}
void BM_VistaPreviaSQL(benchmark::State& state)
{
    run(state, "VistaPreviaSQL");
}

BENCHMARK(BM_ContarSQL)->Arg(1)->Arg(99)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VistaPreviaSQL)->Arg(1)->Arg(99)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
