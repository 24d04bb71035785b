// The levels as of a moment over 100,000 logged changes, beside its floor: the plain read of
// the same log rows (the company's changes after the moment, by the log's primary key, newest
// first) with sqlite3 or libpq and statements of its own, with no rebuild. On SQLite, and on
// PostgreSQL when ORV_TEST_PG_URI names a server (a database of its own is created and dropped).
// The changes are made through the server as a screen makes them: 1,000 grades added in one apply,
// then renamed 1,000 at a time, 99 times.
//
// Runs: floor and as-of interleaved, 3 times each, for a moment before every change (all
// 100,000 undone) and one halfway; min / median / max of each, and the ratio of the medians.
#include "appserver/Commands.h"
#include "appserver/RecordHistory.h"
#include "appserver/Server.h"
#include "appserver/SqlBackend.h"
#include "db/GradesDelta.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace orv::appserver;
using orv::transport::DataPacket;
using orv::transport::DeltaRow;
using orv::transport::FieldType;
using orv::transport::UpdateKind;

namespace {

constexpr int kGrades = 1000;
constexpr int kRenames = 99; // with the inserts: 100,000 changed rows
const QString kPassword = QStringLiteral("bench");

[[noreturn]] void die(const char* what)
{
    std::fprintf(stderr, "history_asof: %s\n", what);
    std::exit(1);
}

// A PostgreSQL database of the benchmark's own, dropped at the end.
struct PgDatabase
{
    explicit PgDatabase(const QString& server) : server(server)
    {
        name = QStringLiteral("orv_bench_history_") +
               QUuid::createUuid().toString(QUuid::Id128).left(12);
        run(QStringLiteral("CREATE DATABASE %1").arg(name));
        QUrl url(server);
        url.setPath(QLatin1Char('/') + name);
        uri = url.toString();
    }
    ~PgDatabase() { run(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name)); }
    void run(const QString& sql) const
    {
        PGconn* c = PQconnectdb(server.toUtf8().constData());
        if (PQstatus(c) != CONNECTION_OK)
            die(PQerrorMessage(c));
        PGresult* r = PQexec(c, sql.toUtf8().constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            die(PQerrorMessage(c));
        PQclear(r);
        PQfinish(c);
    }
    QString server, name, uri;
};

QByteArray login(Server& server)
{
    QByteArray t;
    server.call(
        t, QStringLiteral("ProgramLogin"),
        {QVariantList{QStringLiteral("b"), QStringLiteral("ADMIN"), kPassword, QStringLiteral("C"),
                      1, QStringLiteral("QBeNives"), QString(), QString()},
         QVariant(), QString()});
    if (t.isEmpty())
        die("login");
    return t;
}

// The floor: the log rows of company 1 after the moment, newest first, every value read, with
// the engine's own client library and statements written here (the first operation after the
// moment, then its changes and those after it by the log's primary key).
constexpr const char* kFloorFirst =
    "SELECT COALESCE(MIN(op_id), 0) FROM orv_change_op WHERE op_time > %1";
constexpr const char* kFloorRows =
    "SELECT c.op_id, c.seq, c.kind, c.row_key, c.col, c.col_type, c.old_value FROM orv_change c "
    "WHERE c.cod_empr = 1 AND c.op_id >= %1 ORDER BY c.op_id DESC, c.seq DESC";

qsizetype floorRead(const QString& database, bool postgres, const QDateTime& moment)
{
    const QByteArray when = moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
    qsizetype rows = 0;
    if (postgres) {
        PGconn* pg = PQconnectdb(database.toUtf8().constData());
        if (PQstatus(pg) != CONNECTION_OK)
            die(PQerrorMessage(pg));
        const char* first[] = {when.constData()};
        PGresult* r = PQexecParams(pg, QByteArray(kFloorFirst).replace("%1", "$1").constData(), 1,
                                   nullptr, first, nullptr, nullptr, 0);
        const QByteArray op = PQgetvalue(r, 0, 0);
        PQclear(r);
        const char* from[] = {op.constData()};
        r = PQexecParams(pg, QByteArray(kFloorRows).replace("%1", "$1").constData(), 1, nullptr,
                         from, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            die(PQerrorMessage(pg));
        std::size_t bytes = 0;
        for (int i = 0; i < PQntuples(r); ++i)
            for (int f = 0; f < PQnfields(r); ++f)
                bytes += std::strlen(PQgetvalue(r, i, f));
        rows = PQntuples(r);
        PQclear(r);
        PQfinish(pg);
        return bytes > 0 ? rows : 0;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        die("sqlite3_open_v2");
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, QByteArray(kFloorFirst).replace("%1", "?1").constData(), -1, &s,
                       nullptr);
    sqlite3_bind_text(s, 1, when.constData(), int(when.size()), SQLITE_STATIC);
    const sqlite3_int64 op = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, QByteArray(kFloorRows).replace("%1", "?1").constData(), -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, op);
    std::size_t bytes = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        ++rows;
        for (int f = 0; f < sqlite3_column_count(s); ++f)
            bytes += std::size_t(sqlite3_column_bytes(s, f));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return bytes > 0 ? rows : 0;
}

// The grades the benchmark changes, as the database has them, in the delta's columns.
QList<QVariantList> benchGrades(SqlConnection& c)
{
    const DataPacket p = c.queryAll(
        QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_NIVE, COD_GRAE, "
                       "NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 4 AND COD_GRAE "
                       "LIKE 'B%' ORDER BY COD_GRAE"),
        {});
    QList<QVariantList> out;
    for (qsizetype r = 0; r < p.rowCount(); ++r) {
        QVariantList v;
        for (int f = 0; f < p.fieldCount(); ++f)
            v << p.value(r, f);
        out << v;
    }
    return out;
}

struct Stats
{
    double min, median, max;
};
Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

void runEngine(const char* engine, const QString& database)
{
    const bool postgres = !database.endsWith(QLatin1String(".sqlite"));
    if (commandDemo(database, 0, kPassword) != 0)
        die("demo");
    ServerConfig config;
    config.database = database;
    std::shared_ptr<Server> server = Server::open(config);
    const QByteArray token = login(*server);
    std::unique_ptr<SqlConnection> direct = openBackend(database)->connect();

    QElapsedTimer made;
    made.start();
    const QDateTime before = QDateTime::currentDateTime();
    QThread::msleep(20);
    {
        orv::transport::Delta d = orv::testsupport::gradesDelta();
        for (int i = 0; i < kGrades; ++i)
            d.rows << orv::testsupport::gradeInsert(
                1, 4, QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0')),
                QStringLiteral("Grado %1").arg(i));
        if (server->applyUpdates(token, QStringLiteral("DtsPBeDNive"), d, {}).errorCount != 0)
            die("insert");
    }
    QDateTime halfway;
    for (int round = 1; round <= kRenames; ++round) {
        if (round == kRenames / 2 + 1) {
            QThread::msleep(20);
            halfway = QDateTime::currentDateTime();
            QThread::msleep(20);
        }
        orv::transport::Delta d = orv::testsupport::gradesDelta();
        for (const QVariantList& g : benchGrades(*direct)) {
            QVariantList after = g;
            after[6] = QStringLiteral("Grado %1, vuelta %2").arg(g[5].toString()).arg(round);
            d.rows << DeltaRow{UpdateKind::Modify, g, after, {}};
        }
        if (server->applyUpdates(token, QStringLiteral("DtsPBeDNive"), d, {}).errorCount != 0)
            die("rename");
    }
    const double makeSeconds = made.elapsed() / 1000.0;
    const DataPacket counted =
        direct->queryAll(QStringLiteral("SELECT COUNT(*) FROM orv_change WHERE cod_empr = 1"), {});
    const DataPacket rowsCounted = direct->queryAll(
        QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT op_id, seq FROM orv_change WHERE "
                       "cod_empr = 1) x"),
        {});
    std::printf("%s: %lld changed rows logged (%lld column rows) in %.1f s\n", engine,
                rowsCounted.value(0, 0).toLongLong(), counted.value(0, 0).toLongLong(),
                makeSeconds);

    for (const auto& [label, moment] :
         {std::pair{"before every change", before}, std::pair{"halfway", halfway}}) {
        std::vector<double> floor, asOf;
        qsizetype floorRows = 0, answered = 0;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer t;
            t.start();
            floorRows = floorRead(database, postgres, moment);
            floor.push_back(t.nsecsElapsed() / 1e6);

            t.restart();
            QByteArray session = token;
            const orv::transport::MethodResult r = server->call(
                session, QStringLiteral("Generic"),
                {QVariant(QVariantList{QStringLiteral("NivelesALaFecha"), 1, moment}), QVariant()});
            asOf.push_back(t.nsecsElapsed() / 1e6);
            if (r.result.toInt() != 0)
                die(r.args.value(1).toList().value(0).toString().toUtf8().constData());
            answered = r.args.value(1).toList().value(2).toList().size();
        }
        const Stats f = stats(floor), a = stats(asOf);
        std::printf("  %-20s floor %8.1f / %8.1f / %8.1f ms (%lld log rows)   as of %8.1f / %8.1f "
                    "/ %8.1f ms (%lld rows)   ratio %.2f\n",
                    label, f.min, f.median, f.max, (long long)floorRows, a.min, a.median, a.max,
                    (long long)answered, a.median / f.median);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("min / median / max of 3 interleaved runs\n");
    {
        QTemporaryDir dir;
        runEngine("SQLite", dir.filePath(QStringLiteral("history.sqlite")));
    }
    const QString pg = qEnvironmentVariable("ORV_TEST_PG_URI");
    if (pg.isEmpty()) {
        std::printf("PostgreSQL: ORV_TEST_PG_URI no definida\n");
        return 0;
    }
    PgDatabase db(pg);
    runEngine("PostgreSQL", db.uri);
    return 0;
}
