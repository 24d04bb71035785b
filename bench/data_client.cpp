// The client dataset on the embedded application server, each benchmark beside its floor:
//  - BM_OpenLevels: open 100,000 rows of BE_NIVES through a PClientDataSet; the floor steps the
//    same rows with the sqlite3 C API, reading every value;
//  - BM_PostAutoApply: 10,000 single-row posts, each applied to the server at once; the floor
//    runs 10,000 autocommit parameterized INSERTs of the same rows through sqlite3;
//  - BM_PostAutoApplyLogged: the same posts beside the least work that leaves the same rows and
//    the same history: per row, one transaction with its INSERT, the operation's row and one
//    row per column it wrote in the change log, by prepared sqlite3 statements;
//  both floors open the file with the server's own connection settings (WAL, synchronous NORMAL,
//  mmap, page cache), so that each pair measures the same database work;
//  - BM_OpenMemory: bytes the 100,000 open rows take (heap growth and the store's own count)
//    beside the raw size of their values (counters; no floor).
#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "appserver/SqliteSettings.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "platform/HostInfo.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <cstdlib>

using namespace orv::data;

namespace {

// Every benchmark works on one demo database, built on first use by bench() and kept for the whole
// run. The dataset benchmarks share its single logged-in connection, while each floor opens a
// connection of its own on the same file. Reads select COD_EMPR 99 and posts write COD_EMPR 2, so
// the rows posted by one benchmark don't change what another one reads. Each pass of posts takes a
// new number from g_round, which keeps its rows apart from those of earlier passes.
constexpr int kRows = 100000;
constexpr int kPosts = 10000;
const QString kPassword = QStringLiteral("bench-clave");
const char* kAllRows = "SELECT * FROM BE_NIVES WHERE COD_EMPR = 99";

// The process-wide fixture: a temporary directory, the database in it and a client connection
// already logged in. Nothing here is reset between benchmarks.
struct Bench
{
    // The order matters: the database must exist before the login reads it, and the bridge must be
    // installed before the connection opens through it. A constructor has no benchmark state to
    // report to, so a failure ends the process.
    Bench()
    {
        // As the host and the daemon do at start-up.
        orv::platform::HostInfo::keepLocalTimeZone();
        path = dir.filePath(QStringLiteral("bench.sqlite"));
        // The password given here is the one the login below presents, so both must keep using
        // kPassword.
        if (orv::appserver::commandDemo(path, kRows, kPassword) != 0)
            std::abort();
        orv::appserver::installEmbeddedBridge();
        cn.setObjectName(QStringLiteral("DCOMCnction"));
        // The bridge is what puts the server in this process: Set_Appserver then names the kind of
        // server and the database file, and must come before ProgramLogin.
        cn.setServerName(PDCOMConnection::kBridgeProgId);
        cn.open();
        cn.Set_Appserver(QStringLiteral("EMBEDDED"), path);
        QVariantList response;
        QString error;
        // A result of 1 is taken as a refused login; any other value lets the run go on.
        if (cn.ProgramLogin({QString(), QStringLiteral("ADMIN"), kPassword, QStringLiteral("C"), 1,
                             QStringLiteral("QBeNives"), QString(), QStringLiteral("EMBEDDED")},
                            response, error) == 1)
            std::abort();
    }
    // Declared first so that it is destroyed last: members go in reverse order, so the connection
    // is gone before the directory and the database in it are removed.
    QTemporaryDir dir;
    QString path;
    PDCOMConnection cn;
};

// Built by the first call and returned by the later ones. The benchmarks call it before their
// timing loop, so creating 100,000 rows and logging in is not part of any figure.
Bench& bench()
{
    static Bench b;
    return b;
}

// Shared by BM_OpenLevels and BM_OpenMemory so that both open exactly the same rows. The
// connection, provider and command text have to be set before open() uses them.
void openLevels(PClientDataSet& qry)
{
    qry.setObjectName(QStringLiteral("QryBeNives"));
    qry.setRemoteServer(&bench().cn);
    qry.setProviderName(QStringLiteral("DtsPBeNives"));
    qry.setCommandText(QString::fromLatin1(kAllRows));
    qry.open();
}

void BM_OpenLevels(benchmark::State& state)
{
    bench();
    qsizetype rows = 0;
    for (auto _ : state) {
        // Made anew in each iteration, so the time covers building the dataset, opening it and
        // freeing its rows, with nothing left over from the previous pass.
        PClientDataSet qry;
        openLevels(qry);
        rows = qry.recordCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_OpenLevels)->Unit(benchmark::kMillisecond);

// The statement is prepared and finalized inside the loop, because the client's open also starts
// from the SQL text each time. Only the connection is reused.
void BM_OpenLevels_Floor(benchmark::State& state)
{
    sqlite3* db = nullptr;
    // Without the create flag, a wrong path fails to open instead of giving an empty new database.
    sqlite3_open_v2(bench().path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    orv::appserver::applySqliteConnectionSettings(db);
    qsizetype rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, kAllRows, -1, &s, nullptr);
        const int columns = sqlite3_column_count(s);
        rows = 0;
        // Every value feeds this sum, which goes to DoNotOptimize below, so the compiler can't
        // drop the reads.
        qint64 sum = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                // SQLite types each value and not each column, so the type is asked for on every
                // cell. NULLs and blobs fall to the default and add nothing.
                switch (sqlite3_column_type(s, c)) {
                case SQLITE_INTEGER:
                    sum += sqlite3_column_int64(s, c);
                    break;
                case SQLITE_FLOAT:
                    sum += qint64(sqlite3_column_double(s, c));
                    break;
                case SQLITE_TEXT:
                    // Takes the first byte and the length, so the text is really fetched: "A" adds
                    // 65 + 1 = 66. An empty text adds 0, since its first byte is the terminator.
                    sum += sqlite3_column_text(s, c)[0] + sqlite3_column_bytes(s, c);
                    break;
                default:
                    break;
                }
            }
            ++rows;
        }
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_close(db);
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_OpenLevels_Floor)->Unit(benchmark::kMillisecond);

int g_round = 0; // each run writes its own grade codes

// The body of both post benchmarks, which differ only in the floor they are read against. Opening
// the dataset and finding its fields happen with the timer paused; only the appends and posts are
// measured, plus the dataset's destruction at the end of the pass.
void postAutoApply(benchmark::State& state)
{
    bench();
    for (auto _ : state) {
        state.PauseTiming();
        // Incremented before use, so the first pass writes level 101. The grade codes 0 to 9999
        // repeat in each pass, and the level is what keeps the rows distinct.
        const int round = ++g_round;
        PClientDataSet qry;
        qry.setObjectName(QStringLiteral("QryBeDnive"));
        qry.setRemoteServer(&bench().cn);
        qry.setProviderName(QStringLiteral("DtsPBeDNive"));
        qry.setPMainTable(QStringLiteral("BE_NIVES"));
        qry.params().add(QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt).setValue(2);
        qry.params().add(QStringLiteral("PIN_COD_NIVE"), FieldType::Integer).setValue(round + 100);
        qry.open();
        // Looked up once per pass, so the loop sets values without searching by name. The pointers
        // belong to this dataset and must not be used beyond it.
        Field* usua = qry.fieldByName(QStringLiteral("ACT_USUA"));
        Field* hora = qry.fieldByName(QStringLiteral("ACT_HORA"));
        Field* esta = qry.fieldByName(QStringLiteral("ACT_ESTA"));
        Field* empr = qry.fieldByName(QStringLiteral("COD_EMPR"));
        Field* nive = qry.fieldByName(QStringLiteral("COD_NIVE"));
        Field* grae = qry.fieldByName(QStringLiteral("COD_GRAE"));
        Field* nom = qry.fieldByName(QStringLiteral("NOM_GRAE"));
        const QDateTime now = QDateTime::currentDateTime();
        state.ResumeTiming();
        // CAS_CONT is never set here; the floors leave it NULL too, so the stored rows match.
        for (int i = 0; i < kPosts; ++i) {
            qry.append();
            usua->setAsString(QStringLiteral("ADMIN"));
            hora->setAsDateTime(now);
            esta->setAsString(QStringLiteral("A"));
            empr->setAsInteger(2);
            nive->setAsInteger(round + 100);
            grae->setAsString(QString::number(i));
            nom->setAsString(QStringLiteral("Grado %1").arg(i));
            qry.post();
        }
        // A change still pending means a post did not reach the server, and the time would then
        // cover less work than the floor's. The run is marked as failed instead of giving a
        // figure.
        if (qry.changeCount() != 0)
            state.SkipWithError("changes left pending");
    }
    state.SetItemsProcessed(state.iterations() * kPosts);
}

void BM_PostAutoApply(benchmark::State& state)
{
    postAutoApply(state);
}
// One iteration is already 10,000 posts, so the count is fixed instead of letting the library
// repeat it until its minimum time is reached.
BENCHMARK(BM_PostAutoApply)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PostAutoApplyLogged(benchmark::State& state)
{
    postAutoApply(state);
}
BENCHMARK(BM_PostAutoApplyLogged)->Unit(benchmark::kMillisecond)->Iterations(1);

// There is no BEGIN, so each step is a transaction of its own, as each post is on the other side.
void BM_PostAutoApply_Floor(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(bench().path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    orv::appserver::applySqliteConnectionSettings(db);
    // The fixture's connection has the same file open. If it holds a lock, this one waits up to 5
    // seconds instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    const char* sql = "INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, CAS_CONT, "
                      "COD_NIVE, COD_GRAE, NOM_GRAE) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    for (auto _ : state) {
        state.PauseTiming();
        const int round = ++g_round;
        const QByteArray now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        state.ResumeTiming();
        for (int i = 0; i < kPosts; ++i) {
            const QByteArray code = QByteArray::number(i);
            const QByteArray name = "Grado " + code;
            sqlite3_bind_text(s, 1, "ADMIN", -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 2, now.constData(), int(now.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 3, "A", -1, SQLITE_STATIC);
            sqlite3_bind_int(s, 4, 2);
            sqlite3_bind_null(s, 5);
            sqlite3_bind_int(s, 6, round + 100);
            // SQLITE_TRANSIENT makes SQLite copy the bytes: the two arrays die at the end of this
            // pass, while the statement keeps its bindings across a reset. The texts bound as
            // SQLITE_STATIC outlive the loop and need no copy.
            sqlite3_bind_text(s, 7, code.constData(), int(code.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 8, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(s) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(db));
            // A finished statement has to be reset before it is bound and run again.
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_PostAutoApply_Floor)->Unit(benchmark::kMillisecond)->Iterations(1);

// Each row takes 11 steps: BEGIN, the row, the operation, seven changes and COMMIT. A pass of
// 10,000 posts therefore stores 90,000 rows, against 10,000 in the plain floor.
void BM_PostAutoApplyLogged_Floor(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(bench().path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    orv::appserver::applySqliteConnectionSettings(db);
    sqlite3_busy_timeout(db, 5000);
    // Reports a failure and still returns the statement, which is null in that case.
    const auto prepare = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
            state.SkipWithError(sqlite3_errmsg(db));
        return s;
    };
    // Fits all five statements because none of them returns rows, so SQLITE_DONE is the only good
    // outcome. The reset leaves each one ready for the next post.
    const auto step = [&](sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE)
            state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_reset(s);
    };
    for (auto _ : state) {
        state.PauseTiming();
        const int round = ++g_round;
        const QByteArray now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
        sqlite3_stmt* begin = prepare("BEGIN");
        sqlite3_stmt* commit = prepare("COMMIT");
        sqlite3_stmt* row = prepare(
            "INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, CAS_CONT, COD_NIVE, "
            "COD_GRAE, NOM_GRAE) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        sqlite3_stmt* op = prepare("INSERT INTO orv_change_op (op_kind, cod_usua, op_time, "
                                   "cod_empr, tabl) VALUES ('A', 'ADMIN', ?, 2, 'BE_NIVES')");
        sqlite3_stmt* change = prepare(
            "INSERT INTO orv_change (op_id, seq, kind, tabl, cod_empr, row_key, col, col_type, "
            "new_value) VALUES (?, 1, 'I', 'BE_NIVES', 2, ?, ?, ?, ?)");
        state.ResumeTiming();
        const QByteArray level = QByteArray::number(round + 100);
        for (int i = 0; i < kPosts; ++i) {
            const QByteArray code = QByteArray::number(i);
            const QByteArray name = "Grado " + code;
            step(begin);
            sqlite3_bind_text(row, 1, "ADMIN", -1, SQLITE_STATIC);
            sqlite3_bind_text(row, 2, now.constData(), int(now.size()), SQLITE_STATIC);
            sqlite3_bind_text(row, 3, "A", -1, SQLITE_STATIC);
            sqlite3_bind_int(row, 4, 2);
            sqlite3_bind_null(row, 5);
            sqlite3_bind_int(row, 6, round + 100);
            sqlite3_bind_text(row, 7, code.constData(), int(code.size()), SQLITE_STATIC);
            sqlite3_bind_text(row, 8, name.constData(), int(name.size()), SQLITE_STATIC);
            step(row);
            sqlite3_bind_text(op, 1, now.constData(), int(now.size()), SQLITE_STATIC);
            step(op);
            // Has to be read between the operation's insert and the first change: each later
            // insert on this connection replaces the value. It ties the seven changes to their
            // operation.
            const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
            // The three key values as a JSON array of strings: in the first pass, grade 7 gives
            // ["2","101","7"].
            const QByteArray key = "[\"2\",\"" + level + "\",\"" + code + "\"]";
            // One entry per column the post wrote, with its value as text. CAS_CONT has none
            // because it stays NULL. The array owns its bytes until the end of the pass, so the
            // binds below can be SQLITE_STATIC.
            const struct
            {
                const char* col;
                int type;
                QByteArray value;
            } columns[] = {{"ACT_USUA", 1, "ADMIN"}, {"ACT_HORA", 11, now},  {"ACT_ESTA", 1, "A"},
                           {"COD_EMPR", 2, "2"},     {"COD_NIVE", 3, level}, {"COD_GRAE", 1, code},
                           {"NOM_GRAE", 1, name}};
            for (const auto& c : columns) {
                sqlite3_bind_int64(change, 1, id);
                sqlite3_bind_text(change, 2, key.constData(), int(key.size()), SQLITE_STATIC);
                sqlite3_bind_text(change, 3, c.col, -1, SQLITE_STATIC);
                sqlite3_bind_int(change, 4, c.type);
                sqlite3_bind_text(change, 5, c.value.constData(), int(c.value.size()),
                                  SQLITE_STATIC);
                step(change);
            }
            // The row and its history go in together, at the price of a single commit per post.
            step(commit);
        }
        // sqlite3_close refuses to close a connection that still has statements, so they are
        // finalized first. Finalizing a null one does nothing.
        for (sqlite3_stmt* s : {begin, commit, row, op, change})
            sqlite3_finalize(s);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_PostAutoApplyLogged_Floor)->Unit(benchmark::kMillisecond)->Iterations(1);

/// Bytes of the values themselves: integers at their type's width, date-times as 8 bytes,
/// text as its UTF-8 bytes, nulls as nothing.
qint64 rawBytes(const PClientDataSet& qry)
{
    // A row shaped like the posted ones, with grade 7, counts 28 bytes: ADMIN 5, date-time 8, A 1,
    // COD_EMPR 2, COD_NIVE 4, "7" 1 and "Grado 7" 7, with nothing for the null CAS_CONT.
    qint64 total = 0;
    for (int r = 0; r < qry.rowCount(); ++r) {
        for (const Field* f : qry.fields()) {
            const QVariant v = qry.valueAt(r, f);
            if (v.isNull())
                continue;
            switch (f->dataType()) {
            case FieldType::SmallInt:
                total += 2;
                break;
            case FieldType::Integer:
                total += 4;
                break;
            case FieldType::LargeInt:
            case FieldType::Float:
            case FieldType::DateTime:
                total += 8;
                break;
            default:
                // Converted because a QString holds two bytes per UTF-16 unit, which would double
                // the size of plain ASCII text. Types without a case above are also measured by
                // their text.
                total += v.toString().toUtf8().size();
                break;
            }
        }
    }
    return total;
}

void BM_OpenMemory(benchmark::State& state)
{
    // Called before the first reading, so that the fixture's own memory is in "before" and not in
    // the growth.
    bench();
    double heap = 0, store = 0, raw = 0;
    for (auto _ : state) {
        // Large blocks come from mmap and are counted apart from the arena's.
        const auto inUse = [] {
            const struct mallinfo2 m = mallinfo2();
            // These are figures of the process and not of one object, so whatever the embedded
            // server keeps after the open is counted along with the dataset.
            return double(m.uordblks + m.hblkhd);
        };
        const double before = inUse();
        auto qry = std::make_unique<PClientDataSet>();
        openLevels(*qry);
        // Read while the dataset is still alive, and before storageBytes and rawBytes run, so that
        // nothing they allocate gets into the difference.
        heap = inUse() - before;
        state.PauseTiming();
        store = double(qry->storageBytes());
        raw = double(rawBytes(*qry));
        state.ResumeTiming();
    }
    state.counters["heap_bytes"] = heap;
    state.counters["store_bytes"] = store;
    state.counters["raw_bytes"] = raw;
    // Bytes held per byte of value: 1.5 would mean half as much again as the raw data. With no raw
    // bytes the ratio is reported as 0.
    state.counters["heap_ratio"] = raw > 0 ? heap / raw : 0;
    state.counters["store_ratio"] = raw > 0 ? store / raw : 0;
}
BENCHMARK(BM_OpenMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// Any subset of the benchmarks can be run with a filter, since each one builds the fixture itself
// if it is the first to need it.
BENCHMARK_MAIN();
