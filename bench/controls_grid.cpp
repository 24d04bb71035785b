// Page steps through a 100,000-row grid. BM_GridPageStep drives TOrvaneDBgrid over a local
// client dataset (PageDown moves the dataset's cursor a page, the grid follows and the viewport
// is repainted at once); BM_GridPageStep_Floor does the same with a plain QTableView over a
// model that answers every cell from the row number, the least a Qt table can cost.

#include "controls/TOrvaneDBgrid.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {

// Both grids take their row count from here, and the end-of-table checks below depend on it.
constexpr int kRows = 100000;

// Stores no rows: each cell is computed from its index when the view asks, so the floor has no
// data access to pay for.
class TrivialModel final : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex& = {}) const override { return kRows; }
    int columnCount(const QModelIndex& = {}) const override { return 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // An empty answer for the other roles leaves font, colour and alignment to the view's
        // defaults.
        if (role != Qt::DisplayRole)
            return {};
        // Row 41 reads 42, G41 and Grado 41, the same values the dataset benchmark appends for i =
        // 41.
        switch (index.column()) {
        case 0:
            return index.row() + 1;
        case 1:
            return QStringLiteral("G%1").arg(index.row());
        default:
            return QStringLiteral("Grado %1").arg(index.row());
        }
    }
};

// Runs the same timed step for both grids. The callbacks are there because one tracks its position
// in a dataset and the other in a current index.
void pageSteps(benchmark::State& state, QTableView& view, const std::function<void()>& toTop,
               const std::function<bool()>& atBottom)
{
    view.resize(640, 420);
    view.show();
    // Handles the events of the first show before timing starts, so that they do not count as part
    // of the first page step.
    QApplication::processEvents();
    for (auto _ : state) {
        QTest::keyClick(&view, Qt::Key_PageDown);
        // repaint() paints before it returns, while update() would only queue the painting and
        // leave it out of the step.
        view.viewport()->repaint();
        // At the last row PageDown has nowhere left to go, so the position returns to the top with
        // the timer paused and every timed step starts above the bottom.
        if (atBottom()) {
            state.PauseTiming();
            toTop();
            QApplication::processEvents();
            state.ResumeTiming();
        }
    }
    state.counters["rows"] = kRows;
}

void BM_GridPageStep(benchmark::State& state)
{
    // Declared before the data source and the grid, so it is destroyed after both of them and
    // their links to it never dangle.
    orv::data::ClientDataSet ds;
    ds.addField(QStringLiteral("COD_NIVE"), orv::transport::FieldType::Integer);
    ds.addField(QStringLiteral("COD_GRAE"), orv::transport::FieldType::String, 16);
    ds.addField(QStringLiteral("NOM_GRAE"), orv::transport::FieldType::String, 128);
    ds.createDataSet();
    // Controls stay disabled until the rows are loaded and the change log is merged. All of this
    // happens before pageSteps starts its loop.
    ds.disableControls();
    for (int i = 0; i < kRows; ++i)
        ds.appendRecord({i + 1, QStringLiteral("G%1").arg(i), QStringLiteral("Grado %1").arg(i)});
    ds.mergeChangeLog();
    ds.enableControls();
    ds.first();
    orv::data::DataSource dts;
    dts.setDataSet(&ds);
    orv::controls::TOrvaneDBgrid grid;
    grid.setDataSource(&dts);
    pageSteps(
        state, grid, [&] { ds.first(); }, [&] { return ds.eof() || ds.recNo() >= kRows; });
}
BENCHMARK(BM_GridPageStep)->Unit(benchmark::kMicrosecond);

void BM_GridPageStep_Floor(benchmark::State& state)
{
    TrivialModel model;
    QTableView view;
    view.setModel(&model);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Gives the view a current cell to page from, as first() does for the dataset.
    view.setCurrentIndex(model.index(0, 0));
    // Index rows count from 0, so the last one is kRows - 1, or 99,999.
    pageSteps(
        state, view, [&] { view.setCurrentIndex(model.index(0, 0)); },
        [&] { return view.currentIndex().row() >= kRows - 1; });
}
BENCHMARK(BM_GridPageStep_Floor)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // A platform set by the caller wins. The default has to be in the environment before
    // QApplication is constructed, because that is when Qt loads its platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication takes its own options out of argc and argv first, and the benchmark library
    // then parses what is left.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
