// Trade review and AI export costs: one AI package of 100 trades with four
// 1920 x 1080 screenshots each (time and peak resident memory), and one
// search keystroke in the review workspace over 10,000 entries.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

#include "../support/BenchApplication.hpp"
#include "journal/AIExportManager.hpp"
#include "journal/JournalManager.hpp"
#include "journal/ui/QtImageCodec.hpp"
#include "journal/ui/TradeReviewWorkspace.hpp"

namespace {

namespace fs = std::filesystem;
using tav::journal::JournalCandidate;
using tav::journal::JournalManager;

QApplication& application() { return tav::bench::application(); }

struct Scratch {
    fs::path folder = fs::temp_directory_path() / ("tav_review_bench_" + std::to_string(std::random_device{}()));
    Scratch() { fs::create_directories(folder); }
    ~Scratch() {
        std::error_code error;
        fs::remove_all(folder, error);
    }
};

JournalCandidate candidate(int i) {
    JournalCandidate c;
    c.trade_id = "T" + std::to_string(i);
    c.order_number = std::to_string(1000 + i);
    c.symbol = i % 3 == 0 ? "EURUSD" : i % 3 == 1 ? "GBPJPY" : "XAUUSD";
    c.direction = i % 2 == 0 ? "BUY" : "SELL";
    c.entry_price = 1.1 + i * 1e-4;
    c.stop_loss = 1.09;
    c.take_profit = 1.12;
    c.result_money = (i % 5 - 2) * 12.5;
    c.result_r = (i % 5 - 2) * 0.5;
    c.strategy = i % 4 == 0 ? "Breakout" : "Pullback";
    c.mistake = i % 7 == 0 ? "Moved stop" : "";
    c.remarks = "Trade number " + std::to_string(i) + " followed the plan";
    c.trade_status = "CLOSED";
    return c;
}

void write_chart_png(const fs::path& path, int seed) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor("#101720"));
    QPainter painter(&image);
    std::mt19937 random(static_cast<unsigned>(seed));
    std::uniform_int_distribution<int> wiggle(-12, 12);
    int price = 540;
    for (int x = 0; x < 1920; x += 6) {
        price = std::clamp(price + wiggle(random), 20, 1060);
        painter.fillRect(x, price - 15, 4, 30, wiggle(random) > 0 ? QColor("#26a69a") : QColor("#ef5350"));
    }
    painter.end();
    image.save(QString::fromStdString(path.string()), "PNG");
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_AIExport100Trades4Screenshots1080p(benchmark::State& state) {
    application();
    Scratch scratch;
    const fs::path journal = scratch.folder / "Bench.ovj";
    JournalManager store(journal, false);
    std::vector<JournalCandidate> candidates;
    for (int i = 0; i < 100; ++i) candidates.push_back(candidate(i));
    store.save_context_entries(candidates, "2024-03-01T10:00:00+00:00");
    // Four distinct sources, referenced by every trade's four roles.
    const char* roles[] = {"htf_screenshot", "mtf_screenshot", "entry_tf_screenshot", "result_screenshot"};
    fs::create_directories(scratch.folder / "Bench_Screenshots");
    for (int r = 0; r < 4; ++r) {
        write_chart_png(scratch.folder / "Bench_Screenshots" / (std::string(roles[r]) + ".png"), r);
    }
    // Point every row's four roles at the files.
    sqlite3* db = nullptr;
    sqlite3_open(journal.c_str(), &db);
    sqlite3_exec(db,
                 "UPDATE journal_entries SET htf_screenshot = 'Bench_Screenshots/htf_screenshot.png', "
                 "mtf_screenshot = 'Bench_Screenshots/mtf_screenshot.png', "
                 "entry_tf_screenshot = 'Bench_Screenshots/entry_tf_screenshot.png', "
                 "result_screenshot = 'Bench_Screenshots/result_screenshot.png'",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    tav::journal::ui::QtImageCodec codec;
    tav::journal::AIExportManager manager(journal, codec, "bench");
    const fs::path out = scratch.folder / "out";
    for (auto _ : state) {
        const tav::journal::AIExportResult result = manager.export_package(out);
        benchmark::DoNotOptimize(result.optimized_package_bytes);
        state.PauseTiming();
        fs::remove(result.zip_path);
        state.ResumeTiming();
    }
    state.counters["peak_rss_MiB"] = static_cast<double>(peak_rss_kib()) / 1024.0;
}

void BM_ReviewSearchKeystroke10k(benchmark::State& state) {
    application();
    Scratch scratch;
    const fs::path journal = scratch.folder / "Big.ovj";
    JournalManager store(journal, false);
    std::vector<JournalCandidate> candidates;
    for (int i = 0; i < 10000; ++i) candidates.push_back(candidate(i));
    store.save_context_entries(candidates, "2024-03-01T10:00:00+00:00");
    store.open_ovj(journal);
    tav::journal::ui::TradeReviewWorkspace workspace(store);
    const QString queries[] = {"usd brea", "usd break"};
    std::size_t turn = 0;
    for (auto _ : state) {
        workspace.search_box()->setText(queries[turn++ % 2]);
        benchmark::DoNotOptimize(workspace.filtered_count());
    }
}

}  // namespace

BENCHMARK(BM_AIExport100Trades4Screenshots1080p)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReviewSearchKeystroke10k)->Unit(benchmark::kMillisecond);
