// CSV rows imported per second on a 10-million-row tick CSV (the fixed-point
// path of a power-of-ten scale and the general decimal path of scale 25000),
// with pandas read_csv of the same file timed in the same run for comparison,
// and ticks per second through the OVTTICK store's next_tick. pandas is
// Debian's python3-pandas under /usr/bin/python3.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "storage/OVTIndexBuilder.hpp"
#include "storage/ovttick_importer.hpp"
#include "storage/streaming_tick_store.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tav::storage;

constexpr int OVT_TICK_REPLAY_BENCH_ROWS = 10'000'000;

// Written once per process and removed at exit. Prices are multiples of
// 0.00004, so scale 25000 represents them exactly too.
class LargeCsv {
public:
    LargeCsv() {
        std::random_device device;
        dir_ = fs::temp_directory_path() / ("tav_ovtreplay_bench_" + std::to_string(device()));
        fs::create_directories(dir_);
        std::FILE* out = std::fopen(csv().c_str(), "wb");
        std::fputs("Timestamp,Bid,Ask,Volume\n", out);
        for (int i = 0; i < OVT_TICK_REPLAY_BENCH_ROWS; ++i) {
            const long long ms = 1704153600000LL + i * 7LL;  // one tick every 7 ms
            const long long seconds = ms / 1000;
            const int day_seconds = static_cast<int>(seconds % 86400);
            const int day = 2 + static_cast<int>(seconds / 86400 - 1704153600LL / 86400);
            const int bid = 110000 + 4 * (i % 97);
            std::fprintf(out, "2024-01-%02d %02d:%02d:%02d.%03d,1.%05d,1.%05d,%d\n", day, day_seconds / 3600,
                         day_seconds / 60 % 60, day_seconds % 60, static_cast<int>(ms % 1000), bid - 100000,
                         bid - 100000 + 8, 1 + i % 5);
        }
        std::fclose(out);
    }
    ~LargeCsv() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    [[nodiscard]] fs::path csv() const { return dir_ / "EURUSD.csv"; }
    [[nodiscard]] fs::path ovttick() const { return dir_ / "EURUSD.ovttick"; }
    [[nodiscard]] fs::path ovtindex() const { return dir_ / "EURUSD.ovtindex"; }

private:
    fs::path dir_;
};

const LargeCsv& large_csv() {
    static const LargeCsv file;
    return file;
}

//! Seconds pandas.read_csv takes over the file (interpreter start-up and the
//! pandas import excluded), or a negative number when pandas is unavailable.
double pandas_read_csv_seconds(const fs::path& csv) {
    const std::string command =
        "/usr/bin/python3 -c \"import sys,time,pandas; t=time.perf_counter(); pandas.read_csv(sys.argv[1]); "
        "print(time.perf_counter()-t)\" '" +
        csv.string() + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    double seconds = -1;
    if (std::fscanf(pipe, "%lf", &seconds) != 1) {
        seconds = -1;
    }
    ::pclose(pipe);
    return seconds;
}

void import_rows(benchmark::State& state, std::uint64_t scale) {
    const auto& file = large_csv();
    ImportOptions options("EURUSD", "Benchmark", scale);
    options.display_digits = 5;
    const CSVToOVTTICKImporter importer;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto stats = importer.import_csv(file.csv(), file.ovttick(), options);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(stats.ticks_written);
    }
    state.counters["rows_per_second"] = benchmark::Counter(static_cast<double>(OVT_TICK_REPLAY_BENCH_ROWS) / seconds);
    if (scale == 100000) {
        const double pandas = pandas_read_csv_seconds(file.csv());
        if (pandas > 0) {
            state.counters["pandas_read_csv_rows_per_second"] = benchmark::Counter(OVT_TICK_REPLAY_BENCH_ROWS / pandas);
            state.counters["speedup_vs_pandas"] = benchmark::Counter(pandas / seconds);
        } else {
            state.SetLabel("pandas unavailable");
        }
    }
}

void BM_ImportCsvRowsPowerOfTenScale(benchmark::State& state) { import_rows(state, 100000); }
BENCHMARK(BM_ImportCsvRowsPowerOfTenScale)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ImportCsvRowsGeneralScale(benchmark::State& state) { import_rows(state, 25000); }
BENCHMARK(BM_ImportCsvRowsGeneralScale)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_StoreNextTick(benchmark::State& state) {
    const auto& file = large_csv();
    if (!fs::exists(file.ovttick())) {
        (void)CSVToOVTTICKImporter().import_csv(file.csv(), file.ovttick(), ImportOptions("EURUSD", "Benchmark", 100000));
    }
    (void)OVTIndexBuilder().build(file.ovttick(), file.ovtindex());
    StreamingTickStore store(file.ovttick(), file.ovtindex());
    store.open();
    std::int64_t ticks = 0;
    for (auto _ : state) {
        store.reset();
        double sum = 0;
        while (store.has_next()) {
            sum += store.next_tick().mid();
            ++ticks;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ticks_per_second"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StoreNextTick)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
