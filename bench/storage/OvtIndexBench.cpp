// Records indexed per second: building the OVTINDEX of a 10-million-record
// OVTTICK file (400 MB, read in large blocks), and the full OVTTICK
// validation that makes the same pass.
#include <benchmark/benchmark.h>

#include <fcntl.h>

#include <filesystem>
#include <random>

#include "core/FileWriter.hpp"
#include "storage/OVTIndexBuilder.hpp"
#include "storage/ovttick_format.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tav::storage;

constexpr std::uint64_t RECORDS = 10'000'000;

// Written once per process and removed at exit.
class LargeFile {
public:
    LargeFile() {
        std::random_device device;
        dir_ = fs::temp_directory_path() / ("tav_ovt_bench_" + std::to_string(device()));
        fs::create_directories(dir_);
        path_ = dir_ / "EURUSD.ovttick";
        const auto metadata = ovttick_format::encode_tlv_text(ovttick_format::TLV_SYMBOL, "EURUSD");
        const std::int64_t first = 1'700'000'000'000'000;
        const auto header = ovttick_format::pack_header(FileUuid::random(), metadata.size(), RECORDS, first,
                                                        first + static_cast<std::int64_t>(RECORDS - 1) * 250, 100000);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        tav::core::FileWriter out(fd, path_);
        out.write(header.data(), header.size());
        out.write(metadata);
        ovttick_format::RecordBytes record{};
        for (std::uint64_t i = 0; i < RECORDS; ++i) {
            const auto n = static_cast<std::int64_t>(i);
            ovttick_format::pack_tick_record_into(record, first + n * 250, 110000 + n % 50, 110003 + n % 50, 1,
                                                  ovttick_format::RECORD_FLAG_VOLUME_UNAVAILABLE);
            out.write(record.data(), record.size());
        }
        out.close();
    }
    ~LargeFile() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    [[nodiscard]] const fs::path& path() const { return path_; }
    [[nodiscard]] fs::path index_path() const { return dir_ / "EURUSD.ovtindex"; }

private:
    fs::path dir_;
    fs::path path_;
};

const LargeFile& large_file() {
    static const LargeFile file;
    return file;
}

void BM_BuildIndex10M(benchmark::State& state) {
    const auto& file = large_file();
    const OVTIndexBuilder builder;
    for (auto _ : state) {
        const auto stats = builder.build(file.path());
        benchmark::DoNotOptimize(stats.chunks_written);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * RECORDS));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * RECORDS * 40));
    state.SetLabel("records indexed");
}
BENCHMARK(BM_BuildIndex10M)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ValidateOvttickFull10M(benchmark::State& state) {
    const auto& file = large_file();
    for (auto _ : state) {
        const auto report = ovttick_format::validate_ovttick_file(file.path(), true);
        benchmark::DoNotOptimize(report.metadata_entries);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * RECORDS));
    state.SetLabel("records validated");
}
BENCHMARK(BM_ValidateOvttickFull10M)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OpenCheckIndexAgainstSource(benchmark::State& state) {
    const auto& file = large_file();
    (void)OVTIndexBuilder{}.build(file.path());
    for (auto _ : state) {
        const auto index = ovtindex_format::validate_ovtindex_file(file.index_path(), file.path());
        benchmark::DoNotOptimize(index.entries.data());
    }
}
BENCHMARK(BM_OpenCheckIndexAgainstSource)->Unit(benchmark::kMicrosecond);

}  // namespace
