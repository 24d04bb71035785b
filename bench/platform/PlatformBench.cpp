// Benchmarks of the platform layer, each beside its floor: the least work that gives the same
// answer (see bench/compare.sh for the naming rule).
#include "platform/IniFile.h"
#include "platform/OrvanePath.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A settings file of the usual size: a few sections of a few dozen keys, CRLF line ends.
struct SettingsFile
{
    SettingsFile()
    {
        path = dir.filePath(QStringLiteral("textos.ini"));
        QByteArray text = "; Configuración\r\n";
        for (int s = 0; s < 6; ++s) {
            text += "[Seccion" + QByteArray::number(s) + "]\r\n";
            for (int k = 0; k < 40; ++k)
                text +=
                    "Clave" + QByteArray::number(k) + " = valor " + QByteArray::number(k) + "\r\n";
            text += "\r\n";
        }
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    QTemporaryDir dir;
    QString path;
};

void BM_IniReadString(benchmark::State& state)
{
    SettingsFile file;
    const orv::platform::IniFile ini(file.path);
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.readString("seccion5", "CLAVE39"));
}
BENCHMARK(BM_IniReadString);

// Read the file and find the line by a case-insensitive prefix match, nothing more.
void BM_IniReadString_Floor(benchmark::State& state)
{
    SettingsFile file;
    for (auto _ : state) {
        QFile f(file.path);
        f.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(f.readAll());
        QString value;
        bool inSection = false;
        for (const QStringView line : QStringView(text).split(u'\n')) {
            const QStringView t = line.trimmed();
            if (t.startsWith(u'['))
                inSection = t.compare(u"[Seccion5]", Qt::CaseInsensitive) == 0;
            else if (inSection && t.startsWith(u"clave39", Qt::CaseInsensitive))
                value = t.mid(t.indexOf(u'=') + 1).trimmed().toString();
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_IniReadString_Floor);

void BM_IniWriteString(benchmark::State& state)
{
    SettingsFile file;
    orv::platform::IniFile ini(file.path);
    int i = 0;
    for (auto _ : state)
        ini.writeString("Seccion3", "Clave20", QString::number(++i));
}
BENCHMARK(BM_IniWriteString);

// Write the same bytes in place, without the atomic replace.
void BM_IniWriteString_Floor(benchmark::State& state)
{
    SettingsFile file;
    QFile in(file.path);
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    for (auto _ : state) {
        QFile f(file.path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
}
BENCHMARK(BM_IniWriteString_Floor);

void BM_MapOrvanePath(benchmark::State& state)
{
    qputenv("ORVANE_ROOT", "/srv/orvane");
    const QString path = QStringLiteral(R"(c:\Orvane\Consultas\QBeNives\Niveles 2024.qbe)");
    for (auto _ : state)
        benchmark::DoNotOptimize(orv::platform::mapOrvanePath(path));
}
BENCHMARK(BM_MapOrvanePath);

// A plain prefix replacement and separator swap.
void BM_MapOrvanePath_Floor(benchmark::State& state)
{
    const QString root = QStringLiteral("/srv/orvane");
    const QString path = QStringLiteral(R"(c:\Orvane\Consultas\QBeNives\Niveles 2024.qbe)");
    for (auto _ : state) {
        QString mapped = root + path.mid(9);
        mapped.replace(u'\\', u'/');
        benchmark::DoNotOptimize(mapped);
    }
}
BENCHMARK(BM_MapOrvanePath_Floor);

} // namespace

BENCHMARK_MAIN();
