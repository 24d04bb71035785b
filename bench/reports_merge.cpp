// The mail merge's data file: 100,000 rows x 6 columns.
//
// BM_MergeDataFile: escribirArchivoDatos over a local client dataset, as the product runs it:
// the dataset's controls frozen, the walk from the first record with the progress form counting
// every record (and letting events run), each value's display text cleaned of tabs and line
// breaks, UTF-8 lines with CR LF written to an unnamed file that takes its name once it is on
// disk (QSaveFile).
// BM_MergeDataFile_Floor: the least work that gives the same bytes with the same guarantee: the
// same values, held in plain arrays, formatted straight into one buffer (numbers with
// std::to_chars, the date and the thousands by hand, the same cleaning of tabs and line breaks)
// and written with one write(2) to an unnamed file (O_TMPFILE) that is flushed (fdatasync) and
// linked under its name, as QSaveFile does. Before timing, it checks that its file is the
// product's byte for byte.

#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "reports/merge/MergeDataFile.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;
using orv::transport::FieldType;

// The rows' values as the floor reads them: plain arrays, the texts in UTF-8, the date as its
// day, month and year.
struct Plain
{
    std::vector<double> codigo, salario;
    std::vector<std::string> nombre, grado;
    std::vector<int> dia, mes, anio, nivel;
    std::string titulos; // the title line's labels, each followed by a tab
};

struct Rows
{
    orv::data::ClientDataSet ds;
    QStringList codigos, titulos;
    Plain plain;
    Rows()
    {
        ds.setObjectName("QryEmpleados");
        ds.addField("COD_EMPL", FieldType::Float)->setDisplayLabel("Código");
        ds.addField("NOM_EMPL", FieldType::String, 40)->setDisplayLabel("Nombre");
        ds.addField("SAL_EMPL", FieldType::Float)->setDisplayFormat("#,##0.00");
        ds.addField("FEC_INGR", FieldType::Date)->setDisplayLabel("Ingreso");
        ds.addField("COD_NIVE", FieldType::Integer)->setDisplayLabel("Nivel");
        ds.addField("NOM_GRAE", FieldType::String, 128)->setDisplayLabel("Grado");
        ds.createDataSet();
        ds.setLogChanges(false);
        for (int i = 0; i < kRows; ++i) {
            const QString nombre = QStringLiteral("Empleado número %1").arg(i);
            const QDate fecha = QDate(2000, 1, 1).addDays(i % 9000);
            const QString grado = i % 97 == 0
                                      ? QStringLiteral("Grado\t%1\r\nnocturno").arg(i % 12)
                                      : QStringLiteral("Grado %1 de la escuela").arg(i % 12);
            ds.appendRecord(
                {double(100000 + i), nombre, 1000000.0 + i * 3.25, fecha, i % 12 + 1, grado});
            plain.codigo.push_back(double(100000 + i));
            plain.nombre.push_back(nombre.toStdString());
            plain.salario.push_back(1000000.0 + i * 3.25);
            plain.dia.push_back(fecha.day());
            plain.mes.push_back(fecha.month());
            plain.anio.push_back(fecha.year());
            plain.nivel.push_back(i % 12 + 1);
            plain.grado.push_back(grado.toStdString());
        }
        ds.first();
        for (const orv::data::Field* f : ds.fields()) {
            codigos << f->fieldName();
            titulos << f->displayLabel();
            plain.titulos += f->displayLabel().toStdString() + '\t';
        }
    }
};

Rows& rows()
{
    static Rows r;
    return r;
}

QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

/// A new file name for every run, across repetitions: an existing file would be asked about.
QString nuevoArchivo(const char* prefijo)
{
    static int n = 0;
    return workDir().filePath(QStringLiteral("%1%2.txt").arg(QLatin1String(prefijo)).arg(n++));
}

void BM_MergeDataFile(benchmark::State& state)
{
    Rows& r = rows();
    for (auto _ : state) {
        const QString ruta = nuevoArchivo("ours");
        orv::reports::merge::escribirArchivoDatos(ruta, &r.ds, r.codigos, r.titulos, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_MergeDataFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// A text value as the data file holds it: a CR LF pair becomes one blank, and so does each lone
// tab, CR, LF, line separator (U+2028) and paragraph separator (U+2029).
void appendClean(std::string& out, const std::string& v)
{
    for (size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '\r' && i + 1 < v.size() && v[i + 1] == '\n') {
            out += ' ';
            ++i;
        } else if (c == '\t' || c == '\r' || c == '\n') {
            out += ' ';
        } else if (c == '\xE2' && i + 2 < v.size() && v[i + 1] == '\x80' &&
                   (v[i + 2] == '\xA8' || v[i + 2] == '\xA9')) {
            out += ' ';
            i += 2;
        } else {
            out += c;
        }
    }
}

void appendNumber(std::string& out, double v)
{
    // Fifteen significant digits, without an exponent for these magnitudes, as the field shows.
    char text[32];
    out.append(text,
               std::to_chars(text, text + sizeof text, v, std::chars_format::general, 15).ptr);
}

void appendNumber(std::string& out, long long v)
{
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, v).ptr);
}

void appendTwoDigits(std::string& out, int v)
{
    out += char('0' + v / 10);
    out += char('0' + v % 10);
}

// "#,##0.00": two decimals, the thousands grouped by commas (the values are positive).
void appendAmount(std::string& out, double v)
{
    const long long cents = std::llround(v * 100);
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, cents / 100).ptr;
    const int whole = int(end - digits);
    for (int d = 0; d < whole; ++d) {
        if (d > 0 && (whole - d) % 3 == 0)
            out += ',';
        out += digits[d];
    }
    out += '.';
    appendTwoDigits(out, int(cents % 100));
}

std::string floorBytes(const Plain& p)
{
    std::string out;
    out.reserve(size_t(kRows) * 96);
    out += p.titulos;
    out += "\r\n";
    for (size_t i = 0; i < p.codigo.size(); ++i) {
        appendNumber(out, p.codigo[i]);
        out += '\t';
        appendClean(out, p.nombre[i]);
        out += '\t';
        appendAmount(out, p.salario[i]);
        out += '\t';
        appendTwoDigits(out, p.dia[i]);
        out += '/';
        appendTwoDigits(out, p.mes[i]);
        out += '/';
        appendNumber(out, (long long)p.anio[i]);
        out += '\t';
        appendNumber(out, (long long)p.nivel[i]);
        out += '\t';
        appendClean(out, p.grado[i]);
        out += "\t\r\n";
    }
    return out;
}

// Writes `bytes` under `path` the way QSaveFile does: an unnamed file in the same folder, on
// disk before it takes its name.
bool writeFloor(const QString& path, const std::string& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(workDir().path());
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok =
        ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fdatasync(fd) == 0;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    ok = ok && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
    ::close(fd);
    return ok;
}

void BM_MergeDataFile_Floor(benchmark::State& state)
{
    Rows& r = rows();
    const QString theirs = nuevoArchivo("check");
    orv::reports::merge::escribirArchivoDatos(theirs, &r.ds, r.codigos, r.titulos, nullptr);
    QFile check(theirs);
    check.open(QIODevice::ReadOnly);
    if (check.readAll().toStdString() != floorBytes(r.plain)) {
        state.SkipWithError("el suelo no escribe los mismos bytes que el producto");
        return;
    }
    for (auto _ : state) {
        if (!writeFloor(nuevoArchivo("floor"), floorBytes(r.plain)))
            state.SkipWithError("no se puede escribir el archivo");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_MergeDataFile_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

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
