// The levels screen's remote functions on the demo's large company (100 000 grades of company 99
// over twelve levels, on SQLite), each beside its floor: the same rows read with the SQLite
// library directly. A screen calls RegistraVisita and CambiosDeOtros when it first shows a
// company, and NombreParecido when a grade is saved with a new name.
#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "appserver/SqliteSettings.h"
#include "db/GradesDelta.h"

#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>

using namespace orv::appserver;
using orv::transport::FieldType;

namespace {

constexpr int kRows = 100000;
constexpr int kChanged = 20; // grades another user changed since the visit

struct Demo
{
    Demo()
    {
        path = dir.filePath(QStringLiteral("bench.sqlite"));
        if (commandDemo(path, kRows, QStringLiteral("bench")) != 0)
            std::abort();
        if (commandUser(path, QStringLiteral("OTRO"), QStringLiteral("C"), 99, QStringLiteral("99"),
                        QStringLiteral("SSSSSSSSS"), QStringLiteral("bench")) != 0)
            std::abort();
        ServerConfig config;
        config.database = path;
        server = Server::open(config);
        token = login(QStringLiteral("ADMIN"));
        QVariantList visit = generic(token, {QStringLiteral("RegistraVisita")});
        QThread::msleep(5);
        since = visit.value(2).toDateTime();
        // Another user renames some grades after the visit.
        QByteArray other = login(QStringLiteral("OTRO"));
        orv::transport::Delta d = orv::testsupport::gradesDelta();
        const orv::transport::DataPacket level =
            server->getRecords(other, QStringLiteral("DtsPBeDNive"), QString(),
                               {{QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt, 99},
                                {QStringLiteral("PIN_COD_NIVE"), FieldType::Integer, 1}});
        for (qsizetype r = 0; r < level.rowCount() && d.rows.size() < kChanged; ++r) {
            QVariantList old;
            for (const auto& f : d.fields)
                old << level.value(r, level.indexOf(f.name));
            QVariantList now = old;
            now[6] = QStringLiteral("Cambiado %1").arg(r);
            d.rows.push_back({orv::transport::UpdateKind::Modify,
                              old,
                              now,
                              {false, false, false, false, false, false, true}});
        }
        const auto r = server->applyUpdates(other, QStringLiteral("DtsPBeDNive"), d, {});
        if (r.errorCount != 0) {
            qCritical("%s", qPrintable(r.errors.value(0).message));
            std::abort();
        }
    }
    QByteArray login(const QString& user)
    {
        QByteArray t;
        server->call(
            t, QStringLiteral("ProgramLogin"),
            {QVariantList{QStringLiteral("b"), user, QStringLiteral("bench"), QStringLiteral("C"),
                          99, QStringLiteral("QBeNives"), QString(), QString()},
             QVariant(), QString()});
        return t;
    }
    QVariantList generic(QByteArray& t, const QVariantList& input)
    {
        const auto r = server->call(t, QStringLiteral("Generic"), {input, QVariant()});
        if (r.result.toInt() != 0) {
            qCritical("%s", qPrintable(r.args.value(1).toList().value(0).toString()));
            std::abort();
        }
        return r.args.value(1).toList();
    }
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<Server> server;
    QByteArray token;
    QDateTime since;
};

Demo& demo()
{
    static Demo d;
    return d;
}

sqlite3* openRaw(const Demo& d)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(d.path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    applySqliteConnectionSettings(db);
    return db;
}

void BM_CambiosDeOtros(benchmark::State& state)
{
    Demo& d = demo();
    qsizetype n = 0;
    for (auto _ : state) {
        n = d.generic(d.token, {QStringLiteral("CambiosDeOtros"), d.since}).size() - 1;
        benchmark::DoNotOptimize(n);
    }
    if (n != kChanged)
        state.SkipWithError("not every change was listed");
}
BENCHMARK(BM_CambiosDeOtros)->Unit(benchmark::kMillisecond);

// The same rows read with sqlite3: the company's rows changed after the moment (by the index on
// the moment) and the deleted rows of the change log after it, without the session, the remote
// call's envelope or the company scope.
void BM_CambiosDeOtros_Floor(benchmark::State& state)
{
    Demo& d = demo();
    sqlite3* db = openRaw(d);
    const QByteArray since = d.since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
    const char* const statements[] = {
        "SELECT ACT_ESTA, COD_NIVE, COD_GRAE, NOM_GRAE, ACT_USUA, ACT_HORA FROM BE_NIVES WHERE "
        "COD_EMPR = 99 AND ACT_HORA > ?",
        "SELECT o.cod_usua, o.op_time, c.op_id, c.seq, c.col, c.old_value FROM orv_change c JOIN "
        "orv_change_op o ON o.op_id = c.op_id WHERE c.op_id > (SELECT COALESCE(MAX(op_id), 0) "
        "FROM orv_change_op WHERE op_time <= ?1) AND o.op_time > ?1 AND c.kind = 'D' AND "
        "c.tabl = 'BE_NIVES' AND c.cod_empr = 99 ORDER BY c.op_id, c.seq"};
    for (auto _ : state) {
        int n = 0;
        for (const char* sql : statements) {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
            sqlite3_bind_text(s, 1, since.constData(), int(since.size()), SQLITE_STATIC);
            while (sqlite3_step(s) == SQLITE_ROW)
                n += sqlite3_column_bytes(s, 3) > 0 ? 1 : 0;
            sqlite3_finalize(s);
        }
        benchmark::DoNotOptimize(n);
    }
    sqlite3_close(db);
}
BENCHMARK(BM_CambiosDeOtros_Floor)->Unit(benchmark::kMillisecond);

void BM_RegistraVisita(benchmark::State& state)
{
    Demo& d = demo();
    for (auto _ : state)
        benchmark::DoNotOptimize(d.generic(d.token, {QStringLiteral("RegistraVisita")}));
}
BENCHMARK(BM_RegistraVisita)->Unit(benchmark::kMicrosecond);

// A name compared with every grade of a level of about 8 300 grades, none of them alike (the
// whole level is read: the answer is "none").
void BM_NombreParecido(benchmark::State& state)
{
    Demo& d = demo();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            d.generic(d.token, {QStringLiteral("NombreParecido"), 3, QStringLiteral("NUEVO"),
                                QString::fromUtf8("Educación Básica")}));
}
BENCHMARK(BM_NombreParecido)->Unit(benchmark::kMillisecond);

// A name's comparison key made with Qt alone: decomposed, its marks left out, its blanks
// collapsed, folded.
QString plainKey(const QString& name)
{
    QString key;
    for (const QChar c : name.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing &&
            c.category() != QChar::Mark_SpacingCombining && c.category() != QChar::Mark_Enclosing)
            key += c;
    return key.simplified().toCaseFolded();
}

// The level's names read with sqlite3 and each one's comparison key made with Qt alone.
void BM_NombreParecido_Floor(benchmark::State& state)
{
    Demo& d = demo();
    sqlite3* db = openRaw(d);
    const QString key = plainKey(QString::fromUtf8("Educación Básica"));
    for (auto _ : state) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT COD_GRAE, NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 99 AND "
                           "COD_NIVE = 3 AND COD_GRAE <> '-1' ORDER BY COD_GRAE",
                           -1, &s, nullptr);
        bool found = false;
        while (sqlite3_step(s) == SQLITE_ROW)
            found =
                found ||
                plainKey(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                                           sqlite3_column_bytes(s, 1))) == key;
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(found);
    }
    sqlite3_close(db);
}
BENCHMARK(BM_NombreParecido_Floor)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
