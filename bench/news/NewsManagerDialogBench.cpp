// Opening the News Manager over an installed database of a week's events: the
// downloader, the provider list and the database's state are read and the
// dialog is laid out and shown. Aim: under 100 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "../support/BenchApplication.hpp"
#include "news/ForexFactoryProvider.hpp"
#include "news/ui/NewsManagerDialog.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tav::news;

void BM_OpenNewsManager(benchmark::State& state) {
    tav::bench::application();
    const fs::path folder = fs::temp_directory_path() / ("tav_news_manager_bench_" + std::to_string(std::random_device{}()));
    std::string csv = "Title,Country,Date,Time,Impact\n";
    for (int i = 0; i < 120; ++i) {
        csv += "Indicator " + std::to_string(i) + ",USD,01-" + std::to_string(13 + i % 5) + "-2025,8:30am,High\n";
    }
    DownloadRequest request;
    request.provider = "ForexFactory";
    request.settings = {{"payload", csv}, {"source_format", "csv"}};
    NewsDownloaderOptions options;
    options.database_path = folder;
    options.providers = {std::make_shared<ForexFactoryProvider>()};
    if (!NewsDownloader(options).download(request).success) {
        state.SkipWithError("the database was not installed");
        return;
    }
    for (auto _ : state) {
        NewsManagerDialog dialog(nullptr, folder);
        dialog.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(dialog.database_values());
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_OpenNewsManager)->Unit(benchmark::kMillisecond);

}  // namespace
