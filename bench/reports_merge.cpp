// The mail merge's data file: 100,000 rows x 6 columns.
//
// BM_MergeDataFile: escribirArchivoDatos over a local client dataset, as the product runs it:
// the dataset's controls frozen, the walk from the first record with the progress form counting
// every record (and letting events run), each value's display text cleaned of tabs and line
// breaks, UTF-8 lines with CR LF written under a temporary name and renamed into place.
// BM_MergeDataFile_Floor: the same walk and the same text written the same way (QSaveFile,
// UTF-8, CR LF, the same cleaning), without the progress form.

#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "reports/merge/MergeDataFile.h"

#include <QApplication>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 100000;
using orv::transport::FieldType;

struct Rows
{
    orv::data::ClientDataSet ds;
    QStringList codigos, titulos;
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
        for (int i = 0; i < kRows; ++i)
            ds.appendRecord({double(100000 + i), QStringLiteral("Empleado número %1").arg(i),
                             1000000.0 + i * 3.25, QDate(2000, 1, 1).addDays(i % 9000), i % 12 + 1,
                             i % 97 == 0 ? QStringLiteral("Grado\t%1\r\nnocturno").arg(i % 12)
                                         : QStringLiteral("Grado %1 de la escuela").arg(i % 12)});
        ds.first();
        for (const orv::data::Field* f : ds.fields()) {
            codigos << f->fieldName();
            titulos << f->displayLabel();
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

void BM_MergeDataFile_Floor(benchmark::State& state)
{
    Rows& r = rows();
    QList<const orv::data::Field*> campos;
    for (const QString& c : r.codigos)
        campos << r.ds.fieldByName(c);
    for (auto _ : state) {
        QSaveFile f(nuevoArchivo("floor"));
        f.setDirectWriteFallback(false);
        f.open(QIODevice::WriteOnly);
        f.write(orv::reports::merge::lineaArchivo(r.titulos).toUtf8() + "\r\n");
        r.ds.disableControls();
        QStringList valores;
        for (r.ds.first(); !r.ds.eof(); r.ds.next()) {
            valores.clear();
            for (const orv::data::Field* c : campos)
                valores << c->displayText();
            f.write(orv::reports::merge::lineaArchivo(valores).toUtf8() + "\r\n");
        }
        r.ds.first();
        r.ds.enableControls();
        f.commit();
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
