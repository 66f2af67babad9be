// Journal screenshot and panel costs: grabbing a 1920 x 1080 chart and
// publishing its PNG through the screenshot manager, and re-rendering the
// journal panel for a candidate notification whose texts did not change.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

#include "../support/BenchApplication.hpp"
#include "journal/ScreenshotManager.hpp"
#include "journal/ui/FloatingJournalPanel.hpp"
#include "journal/ui/QtChartImageSource.hpp"

namespace {

namespace fs = std::filesystem;

QApplication& screenshot_bench_application() { return tav::bench::application(); }

// Paints something chart-like so the PNG encoder has real content to squeeze.
class BusyChart : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor("#101720"));
        gradient.setColorAt(1, QColor("#203040"));
        painter.fillRect(rect(), gradient);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> wiggle(-12, 12);
        int price = height() / 2;
        for (int x = 0; x < width(); x += 6) {
            price = std::clamp(price + wiggle(random), 20, height() - 20);
            painter.fillRect(x, price - 15, 4, 30, wiggle(random) > 0 ? QColor("#26a69a") : QColor("#ef5350"));
        }
    }
};

void BM_CaptureChartPng1080p(benchmark::State& state) {
    screenshot_bench_application();
    BusyChart chart;
    chart.resize(1920, 1080);
    tav::journal::ui::QtChartImageSource source(&chart);
    const fs::path folder = fs::temp_directory_path() / ("tav_journal_bench_" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    const fs::path journal = folder / "Bench.ovj";
    const tav::journal::ScreenshotManager manager;
    const std::string reference = manager.capture_chart(&source, journal, 1, "htf", {}, "2024-01-01T00:00:00Z");
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.capture_chart(&source, journal, 1, "htf", reference, "2024-01-01T00:00:00Z"));
    }
    state.counters["png_bytes"] = static_cast<double>(fs::file_size(folder / reference));
    fs::remove_all(folder);
}
BENCHMARK(BM_CaptureChartPng1080p)->Unit(benchmark::kMillisecond);

void BM_PanelRenderUnchangedCandidate(benchmark::State& state) {
    screenshot_bench_application();
    QWidget chart;
    chart.resize(1200, 700);
    auto* panel = new tav::journal::ui::FloatingJournalPanel(&chart);
    tav::journal::JournalCandidate candidate;
    candidate.trade_id = "T1";
    candidate.order_number = "7";
    candidate.symbol = "EURUSD";
    candidate.direction = "BUY";
    candidate.strategy = "Breakout retest on the hourly";
    candidate.mistake = "Moved the stop";
    candidate.remarks = "Entered late after the news candle";
    panel->apply_journal_candidate(candidate);
    for (auto _ : state) {
        panel->apply_journal_candidate(candidate);
    }
}
BENCHMARK(BM_PanelRenderUnchangedCandidate)->Unit(benchmark::kMicrosecond);

}  // namespace
