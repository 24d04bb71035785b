// The record notes button asks the server, after every scroll and post of its data set, whether
// the new record has notes. On a store of 20,000 notes spread over 2,000 records of one form:
//  - BM_NoteCheck: the check as the button runs it (the count statement through the embedded
//    server, a data set of its own); the floor prepares, binds and steps the same statement
//    with sqlite3 on the same file, with the server's pragmas;
//  - BM_NoteCheckWithForm: the check the way it was first written, building the notes form for
//    every check (no floor: compare it with BM_NoteCheck).
#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "data/PDCOMConnection.h"
#include "notes/NotasSql.h"
#include "notes/TFrmNotas.h"

#include <QApplication>
#include <QRegularExpression>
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
    QString path;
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

void BM_NoteCheck_Floor(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(bench().path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (const char* pragma :
         {"PRAGMA mmap_size=268435456", "PRAGMA temp_store=MEMORY", "PRAGMA cache_size=-16384"})
        sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
    // The product's statement with its named parameters as positional ones, bound in the
    // order they stand in the text.
    QString sql = notes::sql::cuenta(true);
    const QRegularExpression nombre(QStringLiteral(":(P_[A-Z_]+)"));
    QStringList orden;
    for (const auto& m : nombre.globalMatch(sql))
        orden << m.captured(1);
    sql.replace(nombre, QStringLiteral("?"));
    const QByteArray text = sql.toUtf8();
    int i = 0;
    int found = 0;
    for (auto _ : state) {
        const QByteArray key = QByteArray::number(i++ % (kRecords + 100));
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, text.constData(), -1, &s, nullptr);
        for (int p = 0; p < orden.size(); ++p) {
            const QString& n = orden.at(p);
            const char* v = n == u"P_FOR_NOTA"   ? "FRMBENIVES"
                            : n == u"P_USU_NOTA" ? "ADMIN"
                            : n == u"P_CAM_NOTA" ? "COD_NIVE"
                                                 : key.constData();
            sqlite3_bind_text(s, p + 1, v, -1, SQLITE_TRANSIENT);
        }
        if (sqlite3_step(s) == SQLITE_ROW)
            found += sqlite3_column_int(s, 0) > 0;
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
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
