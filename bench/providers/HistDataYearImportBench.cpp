// bench/providers/HistDataYearImportBench.cpp
//
// A year of HistData ticks (30 million rows in its own format: no header,
// "20170102 170000123,1.051550,1.051970,0", New York clock, Sunday 17:00 to
// Friday 17:00) imported through an import session as the Imports tab runs
// it: preview, the confirmation's preflight, then the run to the stored tick
// file in a repository over a temporary workspace. Reports rows per second,
// the peak resident memory of the run and that peak over the file's size.
// The aims: at least 3 times pandas' read_csv of the same file
// (bench/reference/histdata_ticks_pandas.py), and a peak of at most twice the
// file.
//
// The file is written once into a temporary folder and removed at exit. With
// TAV_HISTDATA_YEAR_FILE set, that path is used instead (written when absent)
// and kept, so the pandas reference can read the very same file afterwards.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../support/PeakResidentMemory.hpp"
#include "providers/imports/ImportPreflight.hpp"
#include "providers/imports/ImportSession.hpp"
#include "storage/DataRepository.hpp"

namespace {

using namespace tav::providers::imports;
namespace fs = std::filesystem;

constexpr long HIST_DATA_YEAR_IMPORT_ROWS = 30'000'000;

//! HistData's week in its New York clock: Sunday 17:00 to Friday 17:00. One
//! tick each second, a second one every third second: 30 M rows is about a year.
void write_year_of_ticks(const fs::path& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!out) {
        std::abort();
    }
    std::setvbuf(out.get(), nullptr, _IOFBF, 1 << 20);
    using namespace std::chrono;
    const sys_days first = year{2017} / January / 1;  // a Sunday
    long rows = 0;
    long price = 51550;
    for (int d = 0; rows < HIST_DATA_YEAR_IMPORT_ROWS; ++d) {
        const year_month_day day{first + days{d}};
        const int weekday = d % 7;  // 0 is Sunday
        const int from = weekday == 0 ? 17 * 3600 : (weekday == 6 ? 86400 : 0);
        const int to = weekday == 5 ? 17 * 3600 : (weekday == 6 ? 0 : 86400);
        char date[16];
        std::snprintf(date, sizeof date, "%04d%02u%02u", static_cast<int>(day.year()),
                      static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
        for (int s = from; s < to && rows < HIST_DATA_YEAR_IMPORT_ROWS; ++s) {
            for (int k = 0; k < (s % 3 == 0 ? 2 : 1) && rows < HIST_DATA_YEAR_IMPORT_ROWS; ++k, ++rows) {
                price = 40000 + (price + 7 * (rows % 13) - 41) % 30000;
                std::fprintf(out.get(), "%s %02d%02d%02d%03d,1.%06ld,1.%06ld,0\n", date, s / 3600, s / 60 % 60,
                             s % 60, k * 400 + static_cast<int>(rows % 7) * 50, price, price + 420);
            }
        }
    }
}

class YearFile {
public:
    YearFile() {
        if (const char* kept = std::getenv("TAV_HISTDATA_YEAR_FILE"); kept != nullptr && *kept != '\0') {
            file_ = kept;
            workspace_ = fs::temp_directory_path() / ("tav-histdata-year-bench-" + std::to_string(::getpid()));
        } else {
            root_ = fs::temp_directory_path() / ("tav-histdata-year-bench-" + std::to_string(::getpid()));
            file_ = root_ / "DAT_ASCII_EURUSD_T_2017.csv";
            workspace_ = root_ / "workspace";
        }
        if (!fs::exists(file_)) {
            if (!file_.parent_path().empty()) {
                fs::create_directories(file_.parent_path());
            }
            write_year_of_ticks(file_);
        }
        bytes_ = fs::file_size(file_);
    }
    ~YearFile() {
        std::error_code ec;
        fs::remove_all(root_.empty() ? workspace_ : root_, ec);
    }
    YearFile(const YearFile&) = delete;
    YearFile& operator=(const YearFile&) = delete;

    [[nodiscard]] const fs::path& file() const { return file_; }
    [[nodiscard]] const fs::path& workspace() const { return workspace_; }
    [[nodiscard]] std::uintmax_t bytes() const { return bytes_; }

private:
    fs::path root_;
    fs::path file_;
    fs::path workspace_;
    std::uintmax_t bytes_ = 0;
};

const YearFile& year_file() {
    static const YearFile instance;
    return instance;
}

void BM_HistDataYearOfTicksImport(benchmark::State& state) {
    const YearFile& source = year_file();
    bool completed = true;
    double peak = 0;
    double rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(source.workspace(), ec);
        fs::create_directories(source.workspace() / "app");
        auto repository = std::make_unique<tav::storage::DataRepository>(
            tav::storage::StorageSettings(tav::storage::UserDataManager(
                tav::storage::ApplicationLayout::from_project_root(source.workspace() / "app"), std::nullopt,
                [](const std::string&) { return std::optional<std::string>{}; })));
        tav::bench::reset_peak_resident();
        state.ResumeTiming();

        // What the Imports tab does: the preview, the confirmation's preflight, the run.
        ImportSession session(ImportSource::from_path(source.file()), *repository);
        const ImportPreview preview = session.preview(ImportOptions{});
        const ImportPreflight preflight = build_import_preflight(preview, ImportOptions{});
        // Registration needs the instruments layer's context builder, which this
        // program lacks; it writes one small metadata file and is left out.
        const ImportResult result = session.run(preflight.options, {}, nullptr, false);
        completed = completed && result.success;
        if (!result.success && !result.errors.empty()) {
            state.SkipWithError(result.errors.front().c_str());
            break;
        }
        rows = static_cast<double>(result.statistics.value("rows", std::int64_t{0}));

        state.PauseTiming();
        peak = tav::bench::peak_resident_bytes();
        repository.reset();
        state.ResumeTiming();
    }
    if (!completed) {
        state.SkipWithError("the import did not complete");
    }
    state.SetItemsProcessed(state.iterations() * HIST_DATA_YEAR_IMPORT_ROWS);
    state.counters["rows_per_s"] = benchmark::Counter(rows * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    state.counters["file_MB"] = static_cast<double>(source.bytes()) / 1e6;
    state.counters["peak_rss_MB"] = peak / 1e6;
    state.counters["peak_over_file"] = peak / static_cast<double>(source.bytes());
}
BENCHMARK(BM_HistDataYearOfTicksImport)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
