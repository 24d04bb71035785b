// The record notes button asks the server, after every scroll and post of its data set, whether
// the new record has notes. On a store of 20,000 notes spread over 2,000 records of one form:
//  - BM_NoteCheck: the check as the button runs it (the remote function ExistenNotas through
//    the embedded server); the floor answers the same question the least costly way:
//    on a copy of the same file with an index on the record's place (form, field and key, case
//    blind, with author and kind so that the index alone answers), one statement prepared once
//    that asks whether a note the user may read exists there, stepped with sqlite3 and the
//    server's connection settings. The floor first checks that it answers as the product does
//    for every record of the run;
//  - BM_NoteCheckWithForm: the check the way it was first written, building the notes form for
//    every check (no floor: compare it with BM_NoteCheck).
#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "appserver/SqliteSettings.h"
#include "data/PDCOMConnection.h"
#include "notes/TFrmNotas.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>

using namespace orv;

namespace {

constexpr int kNotes = 20000;
constexpr int kRecords = 2000;
const QString kPassword = QStringLiteral("bench-clave");

struct Bench
{
    Bench()
    {
        path = dir.filePath(QStringLiteral("bench.sqlite"));
        if (appserver::commandDemo(path, 0, kPassword) != 0)
            std::abort();
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP, "
                           "ALE_NOTA, TIP_ALER, TEM_NOTA, USU_NOTA) VALUES ('FrmBeNives', ?, "
                           "'COD_NIVE', ?, 'N', ?, 'tema', ?)",
                           -1, &s, nullptr);
        for (int i = 1; i <= kNotes; ++i) {
            const QByteArray key = QByteArray::number(i % kRecords);
            sqlite3_bind_int(s, 1, i);
            sqlite3_bind_text(s, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 3, i % 3 ? "U" : "G", -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 4, i % 2 ? "ADMIN" : "DIRECTOR", -1, SQLITE_STATIC);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // The floor's copy, with the index the check needs; the product's file stays as the
        // schema makes it.
        floorPath = dir.filePath(QStringLiteral("floor.sqlite"));
        const QByteArray copy = "VACUUM INTO '" + floorPath.toUtf8() + "'";
        sqlite3_exec(db, copy.constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        sqlite3_open(floorPath.toUtf8().constData(), &db);
        if (sqlite3_exec(db,
                         "CREATE INDEX floor_nota_registro ON GN_NOTAS (FOR_NOTA COLLATE NOCASE, "
                         "CAM_NOTA COLLATE NOCASE, CON_CAMP COLLATE NOCASE, USU_NOTA COLLATE "
                         "NOCASE, TIP_ALER)",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_close(db);

        appserver::installEmbeddedBridge();
        cn.setObjectName(QStringLiteral("DCOMCnction"));
        cn.setServerName(data::PDCOMConnection::kBridgeProgId);
        cn.open();
        cn.Set_Appserver(QStringLiteral("EMBEDDED"), path);
        QVariantList response;
        QString error;
        if (cn.ProgramLogin({QString(), QStringLiteral("ADMIN"), kPassword, QStringLiteral("C"), 1,
                             QStringLiteral("QBeNives"), QString(), QStringLiteral("EMBEDDED")},
                            response, error) == 1)
            std::abort();
    }
    QTemporaryDir dir;
    QString path, floorPath;
    data::PDCOMConnection cn;
};

Bench& bench()
{
    static Bench b;
    return b;
}

void BM_NoteCheck(benchmark::State& state)
{
    bench();
    int i = 0;
    int found = 0;
    for (auto _ : state) {
        const QString key = QString::number(i++ % (kRecords + 100)); // some records have none
        found += notes::TFrmNotas::existenNotas(&bench().cn, QStringLiteral("ADMIN"),
                                                QStringLiteral("FrmBeNives"),
                                                QStringLiteral("COD_NIVE"), key);
    }
    state.counters["found"] = found;
}
BENCHMARK(BM_NoteCheck)->Unit(benchmark::kMicrosecond);

// Whether a note of `user`'s, or a generic one, is attached to the record `key` of the form's
// field: one row of the index, or none.
class FloorCheck
{
public:
    FloorCheck()
    {
        sqlite3_open_v2(bench().floorPath.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE,
                        nullptr);
        appserver::applySqliteConnectionSettings(m_db);
        sqlite3_prepare_v2(m_db,
                           "SELECT EXISTS (SELECT 1 FROM GN_NOTAS WHERE FOR_NOTA = ?1 COLLATE "
                           "NOCASE AND CAM_NOTA = ?2 COLLATE NOCASE AND CON_CAMP = ?3 COLLATE "
                           "NOCASE AND (USU_NOTA = ?4 COLLATE NOCASE OR TIP_ALER = 'G'))",
                           -1, &m_statement, nullptr);
        sqlite3_bind_text(m_statement, 1, "FrmBeNives", -1, SQLITE_STATIC);
        sqlite3_bind_text(m_statement, 2, "COD_NIVE", -1, SQLITE_STATIC);
        sqlite3_bind_text(m_statement, 4, "ADMIN", -1, SQLITE_STATIC);
    }
    ~FloorCheck()
    {
        sqlite3_finalize(m_statement);
        sqlite3_close(m_db);
    }
    FloorCheck(const FloorCheck&) = delete;
    FloorCheck& operator=(const FloorCheck&) = delete;

    bool exists(const QByteArray& key)
    {
        sqlite3_bind_text(m_statement, 3, key.constData(), int(key.size()), SQLITE_STATIC);
        const bool found =
            sqlite3_step(m_statement) == SQLITE_ROW && sqlite3_column_int(m_statement, 0) != 0;
        sqlite3_reset(m_statement);
        return found;
    }

    /// Whether the plan reads the index alone.
    bool usesIndex()
    {
        sqlite3_stmt* plan = nullptr;
        sqlite3_prepare_v2(
            m_db, ("EXPLAIN QUERY PLAN " + QByteArray(sqlite3_sql(m_statement))).constData(), -1,
            &plan, nullptr);
        bool covering = false;
        while (sqlite3_step(plan) == SQLITE_ROW)
            covering =
                covering || QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)))
                                .contains("COVERING INDEX floor_nota_registro");
        sqlite3_finalize(plan);
        return covering;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};

void BM_NoteCheck_Floor(benchmark::State& state)
{
    bench();
    FloorCheck floor;
    if (!floor.usesIndex()) {
        state.SkipWithError("la consulta del suelo no usa su índice");
        return;
    }
    for (int k = 0; k < kRecords + 100; ++k) {
        const QByteArray key = QByteArray::number(k);
        if (floor.exists(key) !=
            notes::TFrmNotas::existenNotas(&bench().cn, QStringLiteral("ADMIN"),
                                           QStringLiteral("FrmBeNives"), QStringLiteral("COD_NIVE"),
                                           QString::fromLatin1(key))) {
            state.SkipWithError("el suelo no responde como el producto");
            return;
        }
    }
    int i = 0;
    int found = 0;
    for (auto _ : state) {
        const QByteArray key = QByteArray::number(i++ % (kRecords + 100));
        found += floor.exists(key);
    }
    state.counters["found"] = found;
}
BENCHMARK(BM_NoteCheck_Floor)->Unit(benchmark::kMicrosecond);

void BM_NoteCheckWithForm(benchmark::State& state)
{
    bench();
    int i = 0;
    int found = 0;
    for (auto _ : state) {
        const QString key = QString::number(i++ % (kRecords + 100));
        notes::TFrmNotas frm;
        found +=
            frm.PExistenNotas(nullptr, &bench().cn, QStringLiteral("ADMIN"),
                              QStringLiteral("FrmBeNives"), QStringLiteral("COD_NIVE"), key, key);
    }
    state.counters["found"] = found;
}
BENCHMARK(BM_NoteCheckWithForm)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
