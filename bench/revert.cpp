// Reverting a group update of the grades of company 99 (the demo's large data): the group
// update itself (one statement, its change log written row by row), the preview of its revert
// and the revert, for 1,000 and 10,000 grades, on SQLite and, when ORV_TEST_PG_URI names a
// server, on PostgreSQL.
#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "db/TempPgDatabase.h"
#include "db/TempSqliteDatabase.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>
#include <optional>

using namespace orv;

namespace {

const QString kPassword = QStringLiteral("clave de prueba");

// Holds one scratch database, the server opened on it and a logged-in session. Only one of the two
// optionals is ever filled.
struct Demo
{
    std::optional<testsupport::TempSqliteDatabase> sqlite;
    std::optional<testsupport::TempPgDatabase> pg;
    // Declared after the databases, so it is destroyed before them: members go in reverse order,
    // and this reference to the server is dropped while its database still exists.
    std::shared_ptr<appserver::Server> server;
    QByteArray token;
    // Stays false on every early return of the constructor; the server may then be null, so check
    // it before calling any method.
    bool ok = false;

    Demo(bool postgres, int rows)
    {
        QString database;
        if (postgres) {
            pg.emplace();
            if (!pg->available())
                return;
            database = pg->uri();
        } else {
            sqlite.emplace();
            database = sqlite->path();
        }
        if (appserver::commandDemo(database, rows, kPassword) != 0)
            return;
        appserver::ServerConfig config;
        config.database = database;
        server = appserver::Server::open(config);
        // The login fills `token` through the call. It enters company 99, the same company that
        // update() changes.
        const transport::MethodResult r =
            server->call(token, QStringLiteral("ProgramLogin"),
                         {QVariantList{QStringLiteral("bench"), QStringLiteral("ADMIN"), kPassword,
                                       QStringLiteral("C"), 99, QStringLiteral("QBeNives"),
                                       QStringLiteral("127.0.0.1"), QStringLiteral("EMBEDDED")},
                          QVariant(), QString()});
        // A result of 1 means the login was refused; an empty token would leave the later calls
        // without a session.
        ok = r.result.toInt() != 1 && !token.isEmpty();
    }

    // The group update, renaming every grade of company 99 with a text of the round; answers the
    // operation's number.
    qint64 update(int round)
    {
        // The round number makes each update write a new text: 'Ronda 1', then 'Ronda 2', so no
        // round rewrites the values already there.
        const QString sql = QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = 'Ronda %1' WHERE "
                                           "COD_EMPR = 99 AND COD_GRAE <> '-1'")
                                .arg(round);
        // The call can write to its token argument, as the login does, so it gets a copy and the
        // session's token stays as it was.
        QByteArray t = token;
        server->call(
            t, QStringLiteral("EjecutarSQL"),
            {QVariantList{sql, QVariant(), QVariant(), QVariant(),
                          QVariantList{QStringLiteral("E"), QStringLiteral("BE_NIVES"), sql},
                          QString()},
             QVariant(), QString()});
        // The number is read back as the most recent operation, which holds only while nothing
        // else writes to this database. When step is 0 this lookup is timed too.
        return latest();
    }
    qint64 latest()
    {
        const QVariantList ops = generic(
            {QStringLiteral("OperacionesRecientes"), QVariant(), QVariant(), QVariant(), 1});
        // First column of the first row; value() gives defaults, so an empty answer becomes 0.
        return ops.value(0).toList().value(0).toLongLong();
    }
    QVariantList generic(const QVariantList& input)
    {
        QByteArray t = token;
        const transport::MethodResult r =
            server->call(t, QStringLiteral("Generic"), {input, QVariant()});
        // Result 0 is success. The output list is the second argument, and its first element is
        // dropped; a failure gives an empty list.
        return r.result.toInt() == 0 ? r.args.value(1).toList().mid(1) : QVariantList();
    }
};

// `step` picks what is timed: 0 the group update, 1 the preview, 2 the revert.
void run(benchmark::State& state, bool postgres, int step)
{
    const int rows = int(state.range(0));
    // Built before the loop, so filling the database and logging in are not timed; all iterations
    // of a run share it.
    Demo demo(postgres, rows);
    if (!demo.ok) {
        state.SkipWithError(postgres ? "ORV_TEST_PG_URI no definida" : "sin base de demostración");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        if (step == 0) {
            demo.update(++round);
            continue;
        }
        // Each preview or revert needs a fresh operation to work on, so the update that makes it
        // runs with the clock stopped.
        state.PauseTiming();
        const qint64 op = demo.update(++round);
        state.ResumeTiming();
        const QVariantList out = demo.generic(
            {step == 1 ? QStringLiteral("VistaPreviaDeshacer") : QStringLiteral("Deshacer"), op,
             QString()});
        if (out.isEmpty())
            state.SkipWithError("la función remota falló");
    }
    // Counts grades, not operations: 3 iterations over 1,000 rows give 3,000 items.
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_GroupUpdate_Sqlite(benchmark::State& s)
{
    run(s, false, 0);
}
void BM_RevertPreview_Sqlite(benchmark::State& s)
{
    run(s, false, 1);
}
void BM_Revert_Sqlite(benchmark::State& s)
{
    run(s, false, 2);
}
void BM_GroupUpdate_Postgres(benchmark::State& s)
{
    run(s, true, 0);
}
void BM_RevertPreview_Postgres(benchmark::State& s)
{
    run(s, true, 1);
}
void BM_Revert_Postgres(benchmark::State& s)
{
    run(s, true, 2);
}

} // namespace

// Arg reaches run() as state.range(0). The fixed count of three keeps the library from choosing
// many more iterations, each with its own untimed update.
#define ORV_REVERT_BENCH(f)                                                                        \
    BENCHMARK(f)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3)
ORV_REVERT_BENCH(BM_GroupUpdate_Sqlite);
ORV_REVERT_BENCH(BM_RevertPreview_Sqlite);
ORV_REVERT_BENCH(BM_Revert_Sqlite);
ORV_REVERT_BENCH(BM_GroupUpdate_Postgres);
ORV_REVERT_BENCH(BM_RevertPreview_Postgres);
ORV_REVERT_BENCH(BM_Revert_Postgres);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
