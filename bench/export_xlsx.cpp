// 100,000 rows x 8 columns to a workbook.
//
// BM_ExcelExport: TvxExcelExport over a local client dataset, as the product runs it: the rows
// read from the dataset, a number format per column, the wait form, the workbook written in
// constant-memory mode under a temporary name, synced and renamed.
// BM_ExcelExport_Floor: a plain libxlsxwriter program writing the same cells (the same values
// already in C types, the same formats, constant-memory mode, synced at the end).
// BM_ExcelExportVsCalc: the same export again, paired with
// BM_ExcelExportVsCalc_Floor: LibreOffice headless converting the same rows from a CSV file to
// .xlsx (the CSV is written before the clock starts).

#include "data/ClientDataSet.h"
#include "export/TvxExcelExport.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <xlsxwriter.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Sizes the dataset, both writing loops and the items-processed figures, so every rate here is in
// rows per second over the same amount of data.
constexpr int kRows = 100000;
using orv::transport::FieldType;

QTemporaryDir& workDir()
{
    // Built on the first call and kept until the process exits, when its destructor removes the
    // directory with all the workbooks, the CSV file and the LibreOffice profile.
    static QTemporaryDir dir;
    return dir;
}

/// The rows, once: a code, a name, a salary, an entry date, an audit date-time, a level, a
/// grade name and a bonus.
struct Rows
{
    orv::data::ClientDataSet ds;
    // Parallel to the dataset: element i of each vector holds the value of record i. The floor
    // reads only these, so a field changed in the constructor must change in both places.
    std::vector<double> code, salary, date, stamp, level, bonus;
    std::vector<std::string> name, grade;

    Rows()
    {
        ds.setObjectName("QryEmpleados");
        ds.addField("COD_EMPL", FieldType::Float)->setDisplayLabel("Código");
        ds.addField("NOM_EMPL", FieldType::String, 40)->setDisplayLabel("Nombre");
        ds.addField("SAL_EMPL", FieldType::Float)->setDisplayFormat("#,##0.00");
        ds.addField("FEC_INGR", FieldType::Date)->setDisplayLabel("Ingreso");
        ds.addField("ACT_HORA", FieldType::DateTime);
        ds.addField("COD_NIVE", FieldType::Integer);
        ds.addField("NOM_GRAE", FieldType::String, 128)->setDisplayLabel("Grado");
        ds.addField("BON_EMPL", FieldType::Currency);
        ds.createDataSet();
        ds.setLogChanges(false);
        // Day zero of spreadsheet serial dates: 2000-01-01 becomes 36526.
        const QDate origin(1899, 12, 30);
        for (int i = 0; i < kRows; ++i) {
            const QDate d = QDate(2000, 1, 1).addDays(i % 9000);
            // The time runs from 08:00:00 to 17:59:59 (28800 + 35999 seconds), so it never wraps
            // past midnight and the day stays the one computed beside it.
            const QDateTime t(QDate(2024, 1, 1).addDays(i % 365), QTime(8, 0).addSecs(i % 36000));
            const QString n = QStringLiteral("Empleado número %1").arg(i);
            const QString g = QStringLiteral("Grado %1 de la escuela").arg(i % 12);
            // The values follow the order of the addField calls above.
            ds.appendRecord(
                {double(100000 + i), n, 1000000.0 + i * 3.25, d, t, i % 12 + 1, g, i * 0.5});
            code.push_back(100000 + i);
            name.push_back(n.toStdString());
            salary.push_back(1000000.0 + i * 3.25);
            date.push_back(double(origin.daysTo(d)));
            // Whole days plus the fraction of a day: row 0, 2024-01-01 08:00, is 45292 + 28800000
            // / 86400000, about 45292.333.
            stamp.push_back(double(origin.daysTo(t.date())) +
                            t.time().msecsSinceStartOfDay() / 86400000.0);
            // Levels run from 1 to 12 while the number in the grade name runs from 0 to 11: row 13
            // has level 2 and "Grado 1 de la escuela".
            level.push_back(i % 12 + 1);
            grade.push_back(g.toStdString());
            bonus.push_back(i * 0.5);
        }
        ds.first();
    }
};

Rows& rows()
{
    // The library may call a benchmark function several times to settle its iteration count; the
    // static keeps the rows from being built again. Callers fetch them before their timed loop, so
    // the first build is not measured either.
    static Rows r;
    return r;
}

// Shared body of the two export benchmarks. The exporter is set up once, outside the clock, and
// every iteration exports to the same file name.
void runExport(benchmark::State& state)
{
    Rows& r = rows();
    orv::exporting::TvxExcelExport xls;
    xls.Dataset = &r.ds;
    xls.Campos = {"COD_EMPL", "NOM_EMPL", "SAL_EMPL", "FEC_INGR",
                  "ACT_HORA", "COD_NIVE", "NOM_GRAE", "BON_EMPL"};
    xls.FileName = workDir().filePath("ours.xlsx");
    xls.ShowExcelAfterExport = false;
    xls.Formatos.shortDateFormat = "dd/mm/yyyy";
    // Minutes are nn in this notation, where mm is the month; the floor's date-time format writes
    // the same pattern as hh:mm.
    xls.Formatos.shortTimeFormat = "hh:nn";
    for (auto _ : state)
        xls.ExportDataSet();
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ExcelExport(benchmark::State& state)
{
    runExport(state);
}
BENCHMARK(BM_ExcelExport)->Unit(benchmark::kMillisecond);

void BM_ExcelExport_Floor(benchmark::State& state)
{
    Rows& r = rows();
    const std::string file = workDir().filePath("floor.xlsx").toStdString();
    // options.tmpdir takes only a pointer, so this string must outlive every workbook opened in
    // the loop.
    std::string tmpdir = workDir().path().toStdString();
    for (auto _ : state) {
        lxw_workbook_options options{};
        // In this mode a row is flushed to a temporary file as soon as a later one is started, so
        // cells must be written row by row, in rising order.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmpdir.data();
        options.use_zip64 = LXW_TRUE;
        lxw_workbook* wb = workbook_new_opt(file.c_str(), &options);
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Orvane - QryEmpleados");
        // Formats belong to their workbook and are freed by workbook_close, so each iteration has
        // to create them again.
        auto fmt = [wb](const char* code) {
            lxw_format* f = workbook_add_format(wb);
            format_set_num_format(f, code);
            return f;
        };
        lxw_format* plain = fmt("0");
        lxw_format* text = fmt("@");
        lxw_format* money = fmt("#,##0.00");
        lxw_format* day = fmt("dd/mm/yyyy");
        lxw_format* stamp = fmt("dd/mm/yyyy hh:mm");
        lxw_format* currency = fmt("\"$\" #,##0.00");
        // The display labels given in Rows, or the field name where none was given, as for
        // SAL_EMPL.
        const char* titles[] = {"Código",   "Nombre",   "SAL_EMPL", "Ingreso",
                                "ACT_HORA", "COD_NIVE", "Grado",    "BON_EMPL"};
        for (lxw_col_t c = 0; c < 8; ++c)
            worksheet_write_string(ws, 0, c, titles[c], nullptr);
        // The widths are the sizes of the two string fields, 40 for the name and 128 for the
        // grade.
        worksheet_set_column(ws, 1, 1, 40, nullptr);
        worksheet_set_column(ws, 6, 6, 128, nullptr);
        for (int i = 0; i < kRows; ++i) {
            // Row 0 holds the titles, so record i goes to row i + 1 and the last one to row
            // 100000.
            const lxw_row_t row = lxw_row_t(i + 1);
            worksheet_write_number(ws, row, 0, r.code[size_t(i)], plain);
            worksheet_write_string(ws, row, 1, r.name[size_t(i)].c_str(), text);
            worksheet_write_number(ws, row, 2, r.salary[size_t(i)], money);
            worksheet_write_number(ws, row, 3, r.date[size_t(i)], day);
            worksheet_write_number(ws, row, 4, r.stamp[size_t(i)], stamp);
            worksheet_write_number(ws, row, 5, r.level[size_t(i)], plain);
            worksheet_write_string(ws, row, 6, r.grade[size_t(i)].c_str(), text);
            worksheet_write_number(ws, row, 7, r.bonus[size_t(i)], currency);
        }
        // Assembles and writes the .xlsx file and frees the workbook; until then there is no
        // finished file to sync.
        workbook_close(wb);
        // The product syncs its file before renaming it; so does the floor.
        if (const int fd = ::open(file.c_str(), O_RDONLY); fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ExcelExport_Floor)->Unit(benchmark::kMillisecond);

void BM_ExcelExportVsCalc(benchmark::State& state)
{
    runExport(state);
}
BENCHMARK(BM_ExcelExportVsCalc)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExcelExportVsCalc_Floor(benchmark::State& state)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty()) {
        state.SkipWithError("soffice no instalado (scripts/install-deps.sh --bench)");
        return;
    }
    Rows& r = rows();
    const QString csv = workDir().filePath("calc.csv");
    {
        // Closed by its destructor at the end of this block, so that the whole CSV is on hand
        // before soffice opens it.
        QFile f(csv);
        f.open(QIODevice::WriteOnly);
        f.write("Código,Nombre,SAL_EMPL,Ingreso,ACT_HORA,COD_NIVE,Grado,BON_EMPL\n");
        const orv::data::Dataset& ds = r.ds;
        for (int i = 0; i < kRows; ++i) {
            QStringList cells;
            for (int c = 0; c < 8; ++c) {
                // Dates get an explicit, locale-free form: row 1 gives 2000-01-02 and 2024-01-02
                // 08:00:01. The cells are joined without quoting, which holds only while no
                // generated text contains a comma.
                const QVariant v = ds.valueAt(i, ds.field(c));
                cells << (v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate)
                          : v.typeId() == QMetaType::QDateTime
                              ? v.toDateTime().toString("yyyy-MM-dd HH:mm:ss")
                              : v.toString());
            }
            f.write(cells.join(',').toUtf8() + '\n');
        }
    }
    // A profile of its own keeps the run apart from the user's settings and from a LibreOffice
    // already open. The option expects a URL, not a path.
    const QString profile = QUrl::fromLocalFile(workDir().filePath("lo-profile")).toString();
    const QStringList args = {
        "-env:UserInstallation=" + profile, "--headless", "--convert-to", "xlsx", "--outdir",
        workDir().filePath("calc"),         csv};
    // A first start builds LibreOffice's profile; it is not what is measured.
    QProcess::execute(soffice, args);
    for (auto _ : state) {
        // Blocks until soffice exits, so the time covers the whole process, start-up included. A
        // failed start or a crash gives a negative code and is reported like any other non-zero
        // exit.
        if (QProcess::execute(soffice, args) != 0)
            state.SkipWithError("soffice falló");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ExcelExportVsCalc_Floor)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The export's closing message is answered at once.
    orv::platform::MessageService::setAnswerer(
        [](const orv::platform::MessageRequest&) { return orv::platform::IDOK; });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
