// The employees' studies on the server, on a SQLite demo database with 100,000 grades and
// 100,000 studies in company 99: the usage counts of a company, and what keeping the studies
// costs a delete of a grade, by record and in group. Each runs beside the same work on a server
// whose studies table is empty (Arg 1), which is the delete's cost without the studies.
#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "appserver/SqlBackend.h"
#include "db/GradesDelta.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace orv::appserver;
using orv::transport::Delta;
using orv::transport::DeltaRow;
using orv::transport::FieldType;
using orv::transport::UpdateKind;

namespace {

constexpr int kRows = 100000;

struct StudiesDatabase
{
    StudiesDatabase()
    {
        path = dir.filePath(QStringLiteral("studies.sqlite"));
        if (commandDemo(path, kRows, QStringLiteral("bench")) != 0)
            std::abort();
        std::unique_ptr<SqlConnection> c = openBackend(path)->connect();
        c->begin();
        // One study per grade of company 99, forty rows a statement.
        const orv::transport::DataPacket grades = c->queryAll(
            QStringLiteral("SELECT COD_NIVE, COD_GRAE FROM BE_NIVES WHERE COD_EMPR = 99 AND "
                           "COD_GRAE <> '-1'"),
            {});
        for (qsizetype start = 0; start < grades.rowCount(); start += 40) {
            QStringList values;
            for (qsizetype i = start; i < std::min(start + 40, grades.rowCount()); ++i)
                values << QStringLiteral("(99, %1, 1, %2, '%3')")
                              .arg(i + 1)
                              .arg(grades.value(i, 0).toInt())
                              .arg(grades.value(i, 1).toString());
            c->exec(QStringLiteral("INSERT INTO BI_ESTUD (COD_EMPR, COD_EMPL, NRO_ESTU, COD_NIVE, "
                                   "COD_GRAE) VALUES ") +
                        values.join(QStringLiteral(", ")),
                    {});
        }
        c->exec(QStringLiteral("CREATE TABLE SIN_ESTUDIOS (COD_EMPR SMALLINT, COD_EMPL DOUBLE "
                               "PRECISION, COD_NIVE INTEGER, COD_GRAE VARCHAR(16))"),
                {});
        c->commit();

        ServerConfig config;
        config.database = path;
        servers[0] = Server::open(config);
        config.studies.table = QStringLiteral("SIN_ESTUDIOS");
        servers[1] = Server::open(config);
        for (int i = 0; i < 2; ++i)
            tokens[i] = login(*servers[i]);
    }
    static QByteArray login(Server& server)
    {
        QByteArray t;
        server.call(t, QStringLiteral("ProgramLogin"),
                    {QVariantList{QStringLiteral("b"), QStringLiteral("ADMIN"),
                                  QStringLiteral("bench"), QStringLiteral("C"), 99,
                                  QStringLiteral("QBeNives"), QString(), QString()},
                     QVariant(), QString()});
        return t;
    }
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<Server> servers[2];
    QByteArray tokens[2];
};

StudiesDatabase& db()
{
    static StudiesDatabase d;
    return d;
}

// The counts of every level and grade of the large company.
void BM_StudiesPerLevel(benchmark::State& state)
{
    StudiesDatabase& d = db();
    const int s = int(state.range(0));
    qsizetype values = 0;
    for (auto _ : state) {
        QByteArray t = d.tokens[s];
        const auto r =
            d.servers[s]->call(t, QStringLiteral("Generic"),
                               {QVariantList{QStringLiteral("EstudiosPorNivel"), 99}, QVariant()});
        values = r.args.value(1).toList().size();
        benchmark::DoNotOptimize(values);
    }
    state.counters["rows"] = double(values / 4);
}
BENCHMARK(BM_StudiesPerLevel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// An unused grade of the large company added and deleted again, an apply each, as the grades
// dataset sends them: the delete checks that no study names the grade.
void BM_DeleteGrade(benchmark::State& state)
{
    StudiesDatabase& d = db();
    const int s = int(state.range(0));
    static int n = 0;
    for (auto _ : state) {
        const QString code = QStringLiteral("D%1").arg(++n);
        Delta delta = orv::testsupport::newGradeDelta(99, 5, code, QStringLiteral("Grado"));
        d.servers[s]->applyUpdates(d.tokens[s], QStringLiteral("DtsPBeDNive"), delta, {});
        const orv::transport::DataPacket row = d.servers[s]->getRecords(
            d.tokens[s], QStringLiteral("DtsPTemporal"),
            QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_NIVE, COD_GRAE, "
                           "NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 99 AND COD_NIVE = 5 AND "
                           "COD_GRAE = '%1'")
                .arg(code),
            {});
        QVariantList old;
        for (int i = 0; i < row.fieldCount(); ++i)
            old << row.value(0, i);
        delta.rows = {DeltaRow{UpdateKind::Delete, old, {}, {}}};
        const auto r =
            d.servers[s]->applyUpdates(d.tokens[s], QStringLiteral("DtsPBeDNive"), delta, {});
        if (r.errorCount != 0)
            state.SkipWithError("the delete was refused");
    }
}
BENCHMARK(BM_DeleteGrade)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A group delete of one unused grade: the server compares the studies that point nowhere in
// the session's companies before and after the statement.
void BM_GroupDeleteGrade(benchmark::State& state)
{
    StudiesDatabase& d = db();
    const int s = int(state.range(0));
    static int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString code = QStringLiteral("G%1").arg(++n);
        d.servers[s]->applyUpdates(
            d.tokens[s], QStringLiteral("DtsPBeDNive"),
            orv::testsupport::newGradeDelta(99, 6, code, QStringLiteral("Grado")), {});
        state.ResumeTiming();
        const QString del = QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 99 AND COD_NIVE "
                                           "= 6 AND COD_GRAE = '%1'")
                                .arg(code);
        QByteArray t = d.tokens[s];
        const auto r = d.servers[s]->call(
            t, QStringLiteral("EjecutarSQL"),
            {QVariantList{del, QVariant(), QVariant(), QVariant(),
                          QVariantList{QStringLiteral("D"), QStringLiteral("BE_NIVES"), del}},
             QVariant(), QString()});
        if (r.result.toInt() != 0)
            state.SkipWithError("the group delete was refused");
    }
}
BENCHMARK(BM_GroupDeleteGrade)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
