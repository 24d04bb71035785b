// The levels import on 20,000 grades (level 1 to 12, new codes):
//  - BM_ReadWorkbook: the .xlsx read as a table (libzip, shared strings, the sheet);
//  - BM_ReadText: the same rows as a UTF-8 text separated by semicolons;
//  - BM_RefuseZipBomb: a package whose sheet is 80 MB of spaces (a few hundred KB compressed),
//    read until the size limit refuses it; the counter peak_rss_mb is the process's peak
//    resident memory while it runs (the peak is reset once the files are written), the
//    counter before_mb what the process held when it started;
//  - BM_ServerPreview: "ImportaNiveles" in preview on the embedded server (SQLite demo);
//  - BM_ServerApply: the same rows applied in one transaction with their audit entries and
//    change log (the rows are taken out again between runs, off the clock).
// The server's benchmarks run on a SQLite file of their own, or on the database that
// ORV_BENCH_IMPORT_DB names (a postgresql:// URI of an empty database the demo data may fill).
#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "appserver/SqlBackend.h"
#include "import/LevelImportRows.h"
#include "import/TableFile.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdlib>

using namespace orv;

namespace {

constexpr int kRows = 20000;
const QString kPassword = QStringLiteral("bench-clave");

struct Files
{
    Files()
    {
        workbook = dir.filePath(QStringLiteral("niveles.xlsx"));
        lxw_workbook* wb = workbook_new(QFile::encodeName(workbook).constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        worksheet_write_string(ws, 0, 0, "COD_NIVE", nullptr);
        worksheet_write_string(ws, 0, 1, "COD_GRAE", nullptr);
        worksheet_write_string(ws, 0, 2, "NOM_GRAE", nullptr);
        QByteArray text = "COD_NIVE;COD_GRAE;NOM_GRAE\n";
        for (int i = 0; i < kRows; ++i) {
            const QByteArray code = "B" + QByteArray::number(i);
            const QByteArray name = "Grado importado número " + QByteArray::number(i);
            worksheet_write_number(ws, lxw_row_t(i + 1), 0, i % 12 + 1, nullptr);
            worksheet_write_string(ws, lxw_row_t(i + 1), 1, code.constData(), nullptr);
            worksheet_write_string(ws, lxw_row_t(i + 1), 2, name.constData(), nullptr);
            text += QByteArray::number(i % 12 + 1) + ';' + code + ';' + name + '\n';
        }
        if (workbook_close(wb) != LXW_NO_ERROR)
            std::abort();
        csv = dir.filePath(QStringLiteral("niveles.csv"));
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(text);
        f.close();

        bomb = dir.filePath(QStringLiteral("bomba.xlsx"));
        int error = 0;
        zip_t* z = zip_open(QFile::encodeName(bomb).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        bombSheet = "<worksheet><sheetData>" + QByteArray(80 * 1024 * 1024, ' ') +
                    "</sheetData></worksheet>";
        static const QByteArray book =
            "<workbook><sheets><sheet name=\"H\" sheetId=\"1\"/></sheets></workbook>";
        zip_file_add(z, "xl/workbook.xml",
                     zip_source_buffer(z, book.constData(), zip_uint64_t(book.size()), 0), 0);
        zip_file_add(z, "xl/worksheets/sheet1.xml",
                     zip_source_buffer(z, bombSheet.constData(), zip_uint64_t(bombSheet.size()), 0),
                     0);
        if (zip_close(z) != 0)
            std::abort();
        bombSheet.clear();
        bombSheet.squeeze();
    }
    QTemporaryDir dir;
    QString workbook, csv, bomb;
    QByteArray bombSheet;
};

Files& files()
{
    static Files f;
    return f;
}

void BM_ReadWorkbook(benchmark::State& state)
{
    for (auto _ : state) {
        const importing::TableFile t = importing::readTableFile(files().workbook);
        if (t.rows.size() != kRows)
            state.SkipWithError("filas leídas");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadWorkbook)->Unit(benchmark::kMillisecond);

void BM_ReadText(benchmark::State& state)
{
    for (auto _ : state) {
        const importing::TableFile t = importing::readTableFile(files().csv);
        if (t.rows.size() != kRows)
            state.SkipWithError("filas leídas");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond);

double statusMb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toDouble() /
                   1024.0;
    return 0;
}
double peakResidentMb()
{
    return statusMb("VmHWM:");
}
double residentMb()
{
    return statusMb("VmRSS:");
}

void BM_RefuseZipBomb(benchmark::State& state)
{
    files();
    // Forget the peak the fixture's 80 MB sheet left.
    if (QFile clear(QStringLiteral("/proc/self/clear_refs")); clear.open(QIODevice::WriteOnly))
        clear.write("5");
    state.counters["before_mb"] = residentMb();
    for (auto _ : state) {
        try {
            importing::readTableFile(files().bomb);
            state.SkipWithError("la bomba se leyó");
        } catch (const EInOutError&) {
        }
    }
    state.counters["peak_rss_mb"] = peakResidentMb();
}
BENCHMARK(BM_RefuseZipBomb)->Unit(benchmark::kMillisecond);

struct Server
{
    Server()
    {
        path = qEnvironmentVariable("ORV_BENCH_IMPORT_DB");
        if (path.isEmpty())
            path = dir.filePath(QStringLiteral("bench.sqlite"));
        if (appserver::commandDemo(path, 0, kPassword) != 0)
            std::abort();
        appserver::ServerConfig config;
        config.database = path;
        server = appserver::Server::open(config);
        const transport::MethodResult r =
            server->call(token, QStringLiteral("ProgramLogin"),
                         {QVariantList{QStringLiteral("bench"), QStringLiteral("ADMIN"), kPassword,
                                       QStringLiteral("C"), 1, QStringLiteral("QBeNives"),
                                       QStringLiteral("127.0.0.1"), QStringLiteral("EMBEDDED")},
                          QVariant(), QString()});
        if (token.isEmpty())
            std::abort();
        const importing::TableFile t = importing::readTableFile(files().csv);
        importing::LevelImport import(t, importing::guessLevelColumns(t.header));
        rows = import.serverRows();
    }
    transport::MethodResult run(const char* mode)
    {
        return server->call(
            token, QStringLiteral("Generic"),
            {QVariantList{QStringLiteral("ImportaNiveles"), QString::fromLatin1(mode), true,
                          QStringLiteral("niveles.csv"), rows},
             QVariant()});
    }
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<appserver::Server> server;
    QByteArray token;
    QVariantList rows;
};

Server& server()
{
    static Server s;
    return s;
}

void BM_ServerPreview(benchmark::State& state)
{
    Server& s = server();
    for (auto _ : state)
        if (s.run("V").result.toInt() != 0)
            state.SkipWithError("vista previa");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ServerPreview)->Unit(benchmark::kMillisecond);

void BM_ServerApply(benchmark::State& state)
{
    Server& s = server();
    for (auto _ : state) {
        if (s.run("A").result.toInt() != 0)
            state.SkipWithError("aplicar");
        state.PauseTiming();
        auto c = appserver::openBackend(s.path)->connect();
        c->exec(QStringLiteral("DELETE FROM BE_NIVES WHERE COD_GRAE LIKE 'B%'"), {});
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ServerApply)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
