// The levels report to PDF (prepare + export) for 10,000 grades in twelve levels, beside its
// floor: a plain QPdfWriter loop over the same datasets, with the same resolution, fonts, texts,
// highlight fills, lines and page breaks, written to memory as well.

#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "reports/LevelsReport.h"
#include "reports/engine/PdfExport.h"
#include "reports/engine/Report.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

namespace {

using orv::data::ClientDataSet;
using orv::data::Dataset;
using orv::data::FieldType;

constexpr int kGrades = 10000;
// Grades are dealt out by i % 12 + 1, so levels 1 to 4 get 834 grades each and levels 5 to 12 get
// 833.
constexpr int kLevels = 12;

// The input both benchmarks share: levels as master, grades filtered to the current level, and one
// company record. The handlers set in the constructor capture this, so the object must stay at one
// address.
struct Data
{
    ClientDataSet levels, grades, company;
    // Level number the grades filter compares with. Levels start at 1, so 0 lets no grade through.
    qint64 current = 0;

    Data()
    {
        for (const char* f : {"COD_NIVE"})
            levels.addField(f, FieldType::Integer);
        levels.addField("DtfNmbNive", FieldType::String, 128);
        levels.createDataSet();
        for (int l = 1; l <= kLevels; ++l)
            levels.appendRecord({l, QString("%1. Nivel de prueba").arg(l)});
        grades.addField("COD_NIVE", FieldType::Integer);
        grades.addField("COD_GRAE", FieldType::String, 16);
        grades.addField("NOM_GRAE", FieldType::String, 128);
        grades.createDataSet();
        // For example, i = 9999 gives level 4, code G009999 and a name ending in 10000.
        for (int i = 0; i < kGrades; ++i)
            grades.appendRecord({i % kLevels + 1, QString("G%1").arg(i, 6, 10, QChar('0')),
                                 QString("Grado de escolaridad número %1").arg(i + 1)});
        // The grades follow the level, as the screen's grades dataset does.
        grades.setOnFilterRecord(
            [this](Dataset& d, bool& accept) { accept = d.field(0)->asInteger() == current; });
        grades.setFiltered(true);
        // Set after the level rows are appended, so filling the table does not run it. An empty
        // levels dataset selects level 0, which matches no grade.
        levels.setAfterScroll(
            [this](Dataset& d) { follow(d.isEmpty() ? 0 : d.field(0)->asInteger()); });
        company.addField("NOM_EMPR", FieldType::String, 80);
        company.addField("NIT_EMPR", FieldType::Float);
        company.addField("BMP_REPO", FieldType::Blob);
        company.createDataSet();
        company.appendRecord({QString("ORVANE DEMO S.A."), 900123456.0, QVariant()});
        levels.first();
    }
    // The filter reads current, a change the grades dataset cannot see for itself. Switching the
    // filter off and on makes it apply the new value, so current has to be assigned first.
    void follow(qint64 level)
    {
        current = level;
        grades.setFiltered(false);
        grades.setFiltered(true);
    }
};

// Built on the first call, which both benchmarks make before their timed loop, so filling the
// tables is not measured.
Data& data()
{
    static Data d;
    return d;
}

// Design, dataset registration and value handler are set up once outside the timing. Each
// iteration prepares the report anew and exports it to a fresh memory buffer.
void BM_LevelsReportPdf(benchmark::State& state)
{
    Data& d = data();
    orv::reports::engine::Report report;
    orv::reports::disenarReporteNiveles(report);
    report.registerDataset("QryBeNives", &d.levels);
    report.registerDataset("QryBeDnive", &d.grades);
    report.registerDataset("QryGnEmpre", &d.company);
    // Answers the two names with the same user and program texts the floor draws as literals; any
    // other name gets a null value.
    report.setOnGetValue([](const QString& n) -> QVariant {
        if (n == "gStCodUsua")
            return QString("ADMIN");
        if (n == "gStNomProg")
            return QString("QBeNives");
        return QVariant();
    });
    orv::reports::engine::PdfOptions pdf;
    pdf.title = "Niveles de Escolaridad";
    // Overwritten in every iteration, so the counters show the last document. Comparing them with
    // the floor's shows whether both did similar work.
    qint64 bytes = 0, pages = 0;
    for (auto _ : state) {
        const auto prepared = report.prepare();
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        orv::reports::engine::exportPdf(prepared, buffer, pdf);
        bytes = out.size();
        pages = qint64(prepared.pages.size());
    }
    state.counters["pages"] = double(pages);
    state.counters["bytes"] = double(bytes);
}

// Pixel sizes are in the floor's scaled units: 13 becomes 162.5 dots at 1200 dpi. Hinting is
// turned off so that glyph widths follow the scale.
QFont font(int px, bool bold = false, bool italic = false)
{
    QFont f("Arial");
    f.setPixelSize(px);
    f.setBold(bold);
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The same pages drawn directly: header, level lines, grade rows with every other one shaded,
// footer, at the report's positions (engine units of 1/96 inch, scaled to 1200 dpi).
void BM_LevelsReportPdf_Floor(benchmark::State& state)
{
    Data& d = data();
    // 3.77953 is 96 / 25.4, the units in a millimetre. The margins are 10 mm, which leaves a width
    // of about 740 units.
    const double w = (215.9 - 20) * 3.77953, left = 10 * 3.77953, top = 10 * 3.77953;
    // About 978 of 1056 units; the 40 kept free above the bottom margin hold the footer, whose
    // lowest baseline is at bodyBottom + 33.
    const double pageH = 279.4 * 3.77953, bodyBottom = pageH - top - 40;
    const QFont f13b = font(13, true), f12b = font(12, true), f12 = font(12), f11 = font(11),
                f11b = font(11, true), f11i = font(11, false, true);
    qint64 bytes = 0, pages = 0;
    for (auto _ : state) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(1200);
        writer.setTitle("Niveles de Escolaridad");
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(215.9, 279.4), QPageSize::Millimeter),
                                         QPageLayout::Portrait, QMarginsF()));
        QPainter p(&writer);
        p.scale(1200 / 96.0, 1200 / 96.0);
        int page = 0;
        double y = 0;
        const QString empresa = d.company.field(0)->asString();
        // Goes through an integer because QString::number on a double keeps six significant digits
        // by default and would print 9.00123e+08.
        const QString nit = "NIT: " + QString::number(qint64(d.company.field(1)->asFloat()));
        // Starts a page and puts y back below the heading. It leaves f11 as the current font, so
        // callers must select their own again.
        auto header = [&] {
            ++page;
            p.setPen(Qt::black);
            p.setFont(f13b);
            p.drawText(QPointF(left + 130, top + 34), empresa);
            p.setFont(f12b);
            p.drawText(QPointF(left + 130, top + 52), nit);
            p.drawText(QPointF(left + 130, top + 76),
                       "Beneficio Educacional - Niveles de Escolaridad");
            p.setFont(f12);
            p.drawText(QPointF(left + 130, top + 94), "Definición Niveles de Escolaridad");
            p.setFont(f11);
            p.drawText(QPointF(left + w - 80, top + 32), "Página: " + QString::number(page));
            p.drawText(QPointF(left + w - 100, top + 48), "Fecha: 24/12/2026");
            p.drawText(QPointF(left + w - 80, top + 64), "Hora: 18:30:05");
            p.drawLine(QPointF(left, top + 92), QPointF(left + w, top + 92));
            y = top + 96;
        };
        auto footer = [&] {
            p.setPen(Qt::black);
            p.drawLine(QPointF(left, bodyBottom), QPointF(left + w, bodyBottom));
            p.setFont(f11);
            p.drawText(QPointF(left + 2, bodyBottom + 17), "Usuario: ADMIN");
            p.drawText(QPointF(left + 300, bodyBottom + 17), "Orvane by Mirabel V14.0");
            p.drawText(QPointF(left + w - 110, bodyBottom + 17), "Orvane: QBeNives");
            p.setFont(f11i);
            p.drawText(QPointF(left + 340, bodyBottom + 33), "Tessaline");
        };
        // Breaks the page before drawing anything that would cross bodyBottom; an exact fit stays.
        // The footer must come before newPage, while the old page can still be painted. A page of
        // rows alone holds 46.
        auto room = [&](double h) {
            if (y + h > bodyBottom) {
                footer();
                writer.newPage();
                header();
            }
        };
        header();
        // Moving through the levels fires the after-scroll handler, which refilters the grades for
        // the inner loop.
        for (d.levels.first(); !d.levels.eof(); d.levels.next()) {
            // The level band takes 62 units and a row 18, so a band is never left at the foot of a
            // page without its first grade.
            room(58 + 4 + 18);
            p.fillRect(QRectF(left, y + 8, w, 20), QColor(185, 209, 234));
            p.setPen(Qt::black);
            p.drawRect(QRectF(left, y + 8, w, 20));
            p.setFont(f13b);
            p.drawText(QPointF(left + 2, y + 23),
                       "NIVEL DE ESCOLARIDAD: " + d.levels.field(1)->asString());
            p.setPen(QPen(Qt::black, 2));
            p.drawLine(QPointF(left, y + 34), QPointF(left + w, y + 34));
            p.drawLine(QPointF(left, y + 54), QPointF(left + w, y + 54));
            p.setPen(Qt::black);
            p.setFont(f11b);
            p.drawText(QPointF(left + 290, y + 48), "GRADOS DE ESCOLARIDAD ASOCIADOS");
            y += 62;
            int line = 0;
            p.setFont(f12);
            for (d.grades.first(); !d.grades.eof(); d.grades.next()) {
                room(18);
                // Needed for every row, since room may just have drawn a footer and header with
                // other fonts.
                p.setFont(f12);
                // The count restarts with each level, so its first row is shaded, the second
                // plain, and a page break does not disturb the pattern.
                if (++line % 2)
                    p.fillRect(QRectF(left + 18, y, w - 18, 18), QColor(192, 192, 192));
                p.setPen(Qt::black);
                p.drawText(QPointF(left + 20, y + 13),
                           d.grades.field(1)->asString() + " - " + d.grades.field(2)->asString());
                y += 18;
            }
        }
        // Page breaks draw the footer only for pages that are followed by another, so the last one
        // is closed here.
        footer();
        // Ending the painter completes the PDF in the buffer; the size read before this would be
        // too small.
        p.end();
        bytes = out.size();
        pages = page;
    }
    state.counters["pages"] = double(pages);
    state.counters["bytes"] = double(bytes);
}

BENCHMARK(BM_LevelsReportPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelsReportPdf_Floor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must precede the application object, which picks its platform plugin when constructed. A
    // value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
