// Counted, not timed: how many settings writes a burst of header resizes
// costs, and how many sorts and repaints a 5,000-row fill costs inside and
// outside a widget batch. The figures are the counters; times are incidental.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <memory>

#include "../support/BenchApplication.hpp"
#include "ui/ProductionUISettings.hpp"
#include "ui/performance/WidgetUpdateBatch.hpp"

namespace {

QApplication& application() { return tav::bench::application(); }

class CountingBackend final : public tav::ui::SettingsBackend {
public:
    explicit CountingBackend(QSettings& settings) : inner_(settings) {}
    QVariant value(const QString& key) const override { return inner_.value(key); }
    void set_value(const QString& key, const QVariant& value) override {
        ++writes;
        inner_.set_value(key, value);
    }
    void clear() override { inner_.clear(); }
    void sync() override { inner_.sync(); }
    int writes = 0;

private:
    tav::ui::QSettingsBackend inner_;
};

void wait_ms(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void BM_HeaderResizeBurstWrites(benchmark::State& state) {
    application();
    QTemporaryDir dir;
    QSettings ini(dir.filePath("prefs.ini"), QSettings::IniFormat);
    auto backend = std::make_shared<CountingBackend>(ini);
    tav::ui::ProductionUISettings store(backend);
    QTableWidget table(10, 5);
    store.bind_table("positions", table);
    for (auto _ : state) {
        backend->writes = 0;
        for (int i = 0; i < 100; ++i) {
            table.horizontalHeader()->resizeSection(i % 5, 60 + i);
        }
        wait_ms(400);
        benchmark::DoNotOptimize(backend->writes);
    }
    state.counters["settings_writes_per_100_resizes"] = backend->writes;
}
BENCHMARK(BM_HeaderResizeBurstWrites)->Iterations(3)->Unit(benchmark::kMillisecond);

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

void fill(QTableWidget& table, int rows) {
    table.setRowCount(0);
    for (int r = 0; r < rows; ++r) {
        table.insertRow(r);
        table.setItem(r, 0, new QTableWidgetItem(QString::number((r * 7919) % rows)));
        table.setItem(r, 1, new QTableWidgetItem(QStringLiteral("EURUSD")));
        QCoreApplication::processEvents();  // a fill spread over event-loop turns, as a live feed is
        if (r % 500 == 0) {
            table.viewport()->update();
        }
    }
}

void BM_TableFill(benchmark::State& state) {
    application();
    const bool batched = state.range(0) != 0;
    constexpr int ROWS = 5000;
    QWidget panel;  // tables live inside panels, not as windows of their own
    panel.resize(600, 400);
    QTableWidget table(0, 2, &panel);
    table.resize(600, 400);
    table.setSortingEnabled(true);
    table.sortByColumn(0, Qt::AscendingOrder);
    panel.show();
    wait_ms(100);
    PaintCounter counter;
    table.viewport()->installEventFilter(&counter);
    int sorts = 0;
    QObject::connect(table.model(), &QAbstractItemModel::layoutChanged, [&] { ++sorts; });
    for (auto _ : state) {
        counter.paints = 0;
        sorts = 0;
        if (batched) {
            tav::ui::batched_widget_updates({&table}, {}, [&] { fill(table, ROWS); });
        } else {
            fill(table, ROWS);
        }
        wait_ms(100);  // the platform delivers the scheduled repaint on its update timer
    }
    state.counters["sorts"] = sorts;
    state.counters["viewport_paints"] = counter.paints;
}
BENCHMARK(BM_TableFill)->Arg(0)->Arg(1)->ArgName("batched")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
