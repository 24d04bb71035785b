// Provider reads (many rows, and a point read), applies and a client's update through the
// server on a SQLite demo database, each beside its floor: the same work done with the SQLite
// library directly.
#include "appserver/Commands.h"
#include "appserver/Providers.h"
#include "appserver/Rights.h"
#include "appserver/Server.h"
#include "appserver/SqliteSettings.h"
#include "db/GradesDelta.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <vector>

using namespace orv::appserver;
using orv::transport::Delta;
using orv::transport::DeltaRow;
using orv::transport::FieldType;
using orv::transport::UpdateKind;

namespace {

constexpr int kRows = 100000;

struct DemoDatabase
{
    DemoDatabase()
    {
        path = dir.filePath(QStringLiteral("bench.sqlite"));
        if (commandDemo(path, kRows, QStringLiteral("bench")) != 0)
            std::abort();
        // A user of company 1 alone, for whom the large company is someone else's.
        if (commandUser(path, QStringLiteral("UNO"), QStringLiteral("C"), 1, QStringLiteral("1"),
                        QStringLiteral("SSSSSSSSS"), QStringLiteral("bench")) != 0)
            std::abort();
        ServerConfig config;
        config.database = path;
        server = Server::open(config);
        token = login(QStringLiteral("ADMIN"));
        unoToken = login(QStringLiteral("UNO"));
    }
    QByteArray login(const QString& user)
    {
        QByteArray t;
        server->call(
            t, QStringLiteral("ProgramLogin"),
            {QVariantList{QStringLiteral("b"), user, QStringLiteral("bench"), QStringLiteral("C"),
                          1, QStringLiteral("QBeNives"), QString(), QString()},
             QVariant(), QString()});
        return t;
    }
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<Server> server;
    QByteArray token;
    QByteArray unoToken;
};

DemoDatabase& demo()
{
    static DemoDatabase d;
    return d;
}

const char* kLevelQuery = "SELECT * FROM BE_NIVES WHERE COD_EMPR = 99 AND COD_NIVE = 3";

void BM_ProviderRead(benchmark::State& state)
{
    DemoDatabase& d = demo();
    qsizetype rows = 0;
    for (auto _ : state) {
        const auto p = d.server->getRecords(d.token, QStringLiteral("DtsPBeNives"),
                                            QString::fromLatin1(kLevelQuery), {});
        rows = p.rowCount();
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ProviderRead)->Unit(benchmark::kMillisecond);

// The same rows stepped with sqlite3, every value kept as the server's packet keeps it: integers
// as integers, texts decoded into strings, column by column. (Boxing each value in a QVariant,
// as this floor first did, is more work than the server does, and flattered it.)
void BM_ProviderRead_Floor(benchmark::State& state)
{
    DemoDatabase& d = demo();
    sqlite3* db = nullptr;
    sqlite3_open_v2(d.path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    orv::appserver::applySqliteConnectionSettings(db);
    qsizetype rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, kLevelQuery, -1, &s, nullptr);
        const int columns = sqlite3_column_count(s);
        std::vector<std::vector<qint64>> ints{static_cast<size_t>(columns)};
        std::vector<QList<QString>> texts{static_cast<size_t>(columns)};
        rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                if (sqlite3_column_type(s, i) == SQLITE_INTEGER)
                    ints[size_t(i)].push_back(sqlite3_column_int64(s, i));
                else
                    texts[size_t(i)].push_back(
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                                          sqlite3_column_bytes(s, i)));
            }
            ++rows;
        }
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(ints);
        benchmark::DoNotOptimize(texts);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ProviderRead_Floor)->Unit(benchmark::kMillisecond);

// A point read of one grade by its key among company 99's 100,000 rows, with parameters, as
// the daemon's clients send it to the levels provider: a different grade every call, the same
// text. Beside it the floor: the same statement prepared once on a connection of its own, each
// call bound, stepped and its one value decoded.
const char* kPointRead = "SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 99 AND COD_NIVE = "
                         ":PIN_COD_NIVE AND COD_GRAE = :P_COD_GRAE";

QString pointGrade(int i)
{
    return QStringLiteral("G%1").arg(i, 8, 10, QLatin1Char('0'));
}

void BM_PointRead(benchmark::State& state)
{
    DemoDatabase& d = demo();
    const QString sql = QString::fromLatin1(kPointRead);
    int i = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        const int grade = (i++ * 7919) % kRows;
        const auto p = d.server->getRecords(
            d.token, QStringLiteral("DtsPBeNives"), sql,
            {{QStringLiteral("PIN_COD_NIVE"), FieldType::Integer, grade % 12 + 1},
             {QStringLiteral("P_COD_GRAE"), FieldType::String, pointGrade(grade)}});
        rows += p.rowCount();
    }
    if (rows != qsizetype(state.iterations()))
        state.SkipWithError("la lectura no encontró cada grado");
}
BENCHMARK(BM_PointRead)->Unit(benchmark::kMicrosecond);

void BM_PointRead_Floor(benchmark::State& state)
{
    DemoDatabase& d = demo();
    sqlite3* db = nullptr;
    sqlite3_open_v2(d.path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    orv::appserver::applySqliteConnectionSettings(db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, kPointRead, -1, &s, nullptr);
    int i = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        const int grade = (i++ * 7919) % kRows;
        const QByteArray code = pointGrade(grade).toUtf8();
        sqlite3_bind_int(s, 1, grade % 12 + 1);
        sqlite3_bind_text(s, 2, code.constData(), int(code.size()), SQLITE_STATIC);
        while (sqlite3_step(s) == SQLITE_ROW) {
            QString name =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                                  sqlite3_column_bytes(s, 0));
            benchmark::DoNotOptimize(name);
            ++rows;
        }
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    if (rows != qsizetype(state.iterations()))
        state.SkipWithError("la lectura no encontró cada grado");
}
BENCHMARK(BM_PointRead_Floor)->Unit(benchmark::kMicrosecond);

// One grade inserted per apply, as the grades dataset does after each post.
void BM_ApplyInsert(benchmark::State& state)
{
    DemoDatabase& d = demo();
    Delta delta = orv::testsupport::gradesDelta();
    static int n = 0;
    for (auto _ : state) {
        delta.rows = {orv::testsupport::gradeInsert(2, 11, QStringLiteral("A%1").arg(++n),
                                                    QStringLiteral("Grado"))};
        const auto r = d.server->applyUpdates(d.token, QStringLiteral("DtsPBeDNive"), delta,
                                              QByteArray::number(n) + "-bench");
        benchmark::DoNotOptimize(r.errorCount);
    }
}
BENCHMARK(BM_ApplyInsert)->Unit(benchmark::kMicrosecond);

// The same row written with one prepared INSERT per transaction.
void BM_ApplyInsert_Floor(benchmark::State& state)
{
    DemoDatabase& d = demo();
    sqlite3* db = nullptr;
    sqlite3_open_v2(d.path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    orv::appserver::applySqliteConnectionSettings(db);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_NIVE, "
                       "COD_GRAE, NOM_GRAE) VALUES ('ADMIN', '2024-01-01 00:00:00', 'A', 2, 12, ?, "
                       "'Grado')",
                       -1, &s, nullptr);
    static int n = 0;
    for (auto _ : state) {
        const QByteArray code = "F" + QByteArray::number(++n);
        sqlite3_bind_text(s, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}
BENCHMARK(BM_ApplyInsert_Floor)->Unit(benchmark::kMicrosecond);

// A client's UPDATE of its company's grades of one level (Execute through the levels
// provider) by the user of company 1, beside company 99's 100,000 rows: the server keeps the
// condition off other companies' rows and still finds the user's through the company key.
const char* kClientUpdate = "UPDATE BE_NIVES SET NOM_GRAE = NOM_GRAE WHERE COD_NIVE = 4";

void BM_ClientUpdate(benchmark::State& state)
{
    DemoDatabase& d = demo();
    qint64 rows = 0;
    for (auto _ : state) {
        rows = d.server->execute(d.unoToken, QStringLiteral("DtsPBeNives"),
                                 QString::fromLatin1(kClientUpdate), {});
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ClientUpdate)->Unit(benchmark::kMicrosecond);

// The same rows updated by the same text with the company named, each in its own transaction.
void BM_ClientUpdate_Floor(benchmark::State& state)
{
    DemoDatabase& d = demo();
    sqlite3* db = nullptr;
    sqlite3_open_v2(d.path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    orv::appserver::applySqliteConnectionSettings(db);
    sqlite3_busy_timeout(db, 5000);
    const QByteArray sql = QByteArray(kClientUpdate) + " AND COD_EMPR = 1";
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
    qint64 rows = 0;
    for (auto _ : state) {
        sqlite3_step(s);
        sqlite3_reset(s);
        rows = sqlite3_changes(db);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ClientUpdate_Floor)->Unit(benchmark::kMicrosecond);

// What a read's rights cost by themselves, with no database: the statement a session with the
// query right runs (the daemon's point read of a grade), and the server's own copy of a start-up
// read that a session without it gets (the empty opening, the selected company). A read through
// the daemon takes hundreds of microseconds; these take nanoseconds.
void BM_ReadStatement(benchmark::State& state)
{
    const ProviderDef& levels = *findProvider(QStringLiteral("DtsPBeNives"));
    const ProviderDef& company = *findProvider(QStringLiteral("DtsGnEmpre"));
    const Rights rights = effectiveRights(u'C', state.range(0) ? QStringLiteral("SSSSSSSSS")
                                                               : QStringLiteral("NNNNNNNNN"));
    const QString user = QStringLiteral("ADMIN");
    const QString pointRead =
        QStringLiteral("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 99 AND COD_NIVE = "
                       ":PIN_COD_NIVE AND COD_GRAE = :P_COD_GRAE");
    const QString emptyOpen =
        QStringLiteral("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1') AND COD_EMPR = 1 AND 1=0");
    const QString selected =
        QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR");
    const orv::transport::ParamList params;
    for (auto _ : state) {
        if (state.range(0)) {
            benchmark::DoNotOptimize(readStatement(levels, rights, user, pointRead, params));
        } else {
            benchmark::DoNotOptimize(readStatement(levels, rights, user, emptyOpen, params));
            benchmark::DoNotOptimize(readStatement(company, rights, user, selected, params));
        }
    }
    state.SetLabel(state.range(0) ? "con derecho de consulta" : "sin derecho: dos lecturas");
}
BENCHMARK(BM_ReadStatement)->Arg(1)->Arg(0);

} // namespace

BENCHMARK_MAIN();
