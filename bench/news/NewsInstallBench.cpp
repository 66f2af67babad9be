// Installing and loading a calendar of 5,000 events, as the News Manager's
// Import and Update and a replay's start do it: a weekly XML export in the
// feed's own layout (tab-indented, CDATA values, windows-1252 declaration,
// empty elements for missing figures) is parsed, normalised, validated and
// written to news.doza; the replay then loads news.doza into the news engine.
// Aims: an install under 150 ms, a load under 50 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "news/ForexFactoryProvider.hpp"
#include "news/NewsDownloader.hpp"
#include "news/NewsEngine.hpp"

namespace {

using namespace tav::news;
namespace fs = std::filesystem;

constexpr int NEWS_INSTALL_BENCH_EVENTS = 5'000;

class NewsInstallBenchFolder {
public:
    NewsInstallBenchFolder()
        : path_(fs::temp_directory_path() / ("tav-news-install-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(path_);
    }
    ~NewsInstallBenchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string news_install_bench_cell(const char* tag, const std::string& value) {
    if (value.empty()) {
        return std::string("\t\t<") + tag + " />\n";
    }
    return std::string("\t\t<") + tag + "><![CDATA[" + value + "]]></" + tag + ">\n";
}

//! Twenty events a day over 250 days, the figures and times of a real week's rows.
std::string news_install_bench_export() {
    static const char* const COUNTRIES[] = {"USD", "EUR", "GBP", "JPY", "AUD", "NZD", "CAD", "CHF"};
    static const char* const IMPACTS[] = {"High", "Medium", "Low", "Low", "Holiday"};
    static const char* const TIMES[] = {"1:30pm", "3:00pm", "8:30am", "12:01am", "10:35am", "All Day", "Tentative"};
    static const char* const FIGURES[] = {"216K", "0.3%", "-1.5", "4.50%", "2.45|2.8", "", "53.0"};
    std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<weeklyevents>\n";
    for (int i = 0; i < NEWS_INSTALL_BENCH_EVENTS; ++i) {
        const int day = i / 20;
        char date[48];
        std::snprintf(date, sizeof date, "%02d-%02d-%04d", day % 336 / 28 + 1, day % 28 + 1, 2024 + day / 336);
        xml += "\t<event>\n\t\t<title>Indicator " + std::to_string(i % 20) + " m/m</title>\n\t\t<country>" +
               COUNTRIES[i % 8] + "</country>\n";
        xml += news_install_bench_cell("date", date);
        xml += news_install_bench_cell("time", TIMES[i % 7]);
        xml += news_install_bench_cell("impact", IMPACTS[i % 5]);
        xml += news_install_bench_cell("forecast", FIGURES[i % 7]);
        xml += news_install_bench_cell("previous", FIGURES[(i + 3) % 7]);
        xml += news_install_bench_cell("url", "https://www.forexfactory.com/calendar/" + std::to_string(100 + i % 20) +
                                                  "-indicator-" + std::to_string(i % 20));
        xml += "\t</event>\n";
    }
    return xml + "</weeklyevents>\n";
}

struct NewsInstallBenchSite {
    NewsInstallBenchFolder folder;
    fs::path export_file = folder.path() / "ff_calendar_thisweek.xml";
    fs::path database = folder.path() / "News";

    NewsInstallBenchSite() { std::ofstream(export_file, std::ios::binary) << news_install_bench_export(); }

    [[nodiscard]] std::unique_ptr<NewsDownloader> downloader() const {
        NewsDownloaderOptions options;
        options.database_path = database;
        options.providers = {std::make_shared<ForexFactoryProvider>()};
        auto downloader = std::make_unique<NewsDownloader>(std::move(options));
        downloader->initialize();
        return downloader;
    }
};

void news_install_bench_run(benchmark::State& state, NewsDownloader& downloader, const fs::path& file, bool update) {
    const DownloadResult result = downloader.import_files(FOREX_FACTORY_PROVIDER_NAME, {file}, update);
    if (!result.success || result.normalized_events.size() != NEWS_INSTALL_BENCH_EVENTS) {
        state.SkipWithError(result.message.c_str());
    }
}

void BM_NewsImport(benchmark::State& state) {
    const NewsInstallBenchSite site;
    const std::unique_ptr<NewsDownloader> downloader = site.downloader();
    for (auto _ : state) {
        news_install_bench_run(state, *downloader, site.export_file, false);
    }
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(downloader->database_file()));
    state.SetItemsProcessed(state.iterations() * NEWS_INSTALL_BENCH_EVENTS);
}
BENCHMARK(BM_NewsImport)->Unit(benchmark::kMillisecond);

void BM_NewsUpdate(benchmark::State& state) {
    const NewsInstallBenchSite site;
    const std::unique_ptr<NewsDownloader> downloader = site.downloader();
    news_install_bench_run(state, *downloader, site.export_file, false);
    for (auto _ : state) {
        news_install_bench_run(state, *downloader, site.export_file, true);
    }
    state.SetItemsProcessed(state.iterations() * NEWS_INSTALL_BENCH_EVENTS);
}
BENCHMARK(BM_NewsUpdate)->Unit(benchmark::kMillisecond);

void BM_NewsLoadForReplay(benchmark::State& state) {
    const NewsInstallBenchSite site;
    const std::unique_ptr<NewsDownloader> downloader = site.downloader();
    news_install_bench_run(state, *downloader, site.export_file, false);
    NewsEngine engine;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.load_doza(downloader->database_file()));
    }
    state.SetItemsProcessed(state.iterations() * NEWS_INSTALL_BENCH_EVENTS);
}
BENCHMARK(BM_NewsLoadForReplay)->Unit(benchmark::kMillisecond);

}  // namespace
