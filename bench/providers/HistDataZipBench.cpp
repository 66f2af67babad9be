// bench/providers/HistDataZipBench.cpp
//
// HistData archives: streaming one 64 MiB tick member out of its ZIP into a
// file, and detecting that ZIP (the copy, then the member's CSV detection and
// preview, which read the copy whole), both in member bytes per second; and the preview of a folder
// of twelve monthly ZIPs. bench/reference/histdata_zip_python.py reads the
// same members with Python's zipfile as the reference.
#include <benchmark/benchmark.h>

#include <zip.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "providers/imports/HistDataImportAdapter.hpp"

namespace {

using tav::providers::imports::HistDataImportAdapter;
using tav::providers::imports::ImportSource;

//! Headerless tick rows of one month, about `bytes` long.
std::string month_of_ticks(int month, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 64);
    char line[64];
    for (long i = 0; text.size() < bytes; ++i) {
        const long s = i / 4;
        const int n = std::snprintf(line, sizeof line, "2024%02d%02ld %02ld%02ld%02ld%03ld,1.%05ld,1.%05ld,0\n", month,
                                    1 + s / 86400 % 28, s / 3600 % 24, s / 60 % 60, s % 60, i % 4 * 250,
                                    10000 + i % 900, 10012 + i % 900);
        text.append(line, static_cast<std::size_t>(n));
    }
    return text;
}

void write_zip(const std::filesystem::path& path, const std::string& entry, const std::string& content) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    zip_file_add(archive, entry.c_str(), source, ZIP_FL_OVERWRITE);
    zip_close(archive);
}

class Archives {
public:
    Archives() {
        root_ = std::filesystem::temp_directory_path() / ("tav-histdata-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "year");
        const std::string big = month_of_ticks(1, 64u << 20);
        big_bytes_ = big.size();
        write_zip(root_ / "HISTDATA_COM_ASCII_EURUSD_T202401.zip", "DAT_ASCII_EURUSD_T_202401.csv", big);
        for (int month = 1; month <= 12; ++month) {
            char name[64];
            std::snprintf(name, sizeof name, "DAT_ASCII_EURUSD_T_2024%02d", month);
            write_zip(root_ / "year" / (std::string(name) + ".zip"), std::string(name) + ".csv",
                      month_of_ticks(month, 4u << 20));
        }
    }
    ~Archives() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    [[nodiscard]] std::filesystem::path big() const { return root_ / "HISTDATA_COM_ASCII_EURUSD_T202401.zip"; }
    [[nodiscard]] std::filesystem::path year() const { return root_ / "year"; }
    [[nodiscard]] std::size_t big_bytes() const { return big_bytes_; }

private:
    std::filesystem::path root_;
    std::size_t big_bytes_ = 0;
};

const Archives& archives() {
    static const Archives files;
    return files;
}

//! The member copy alone: what Python's zipfile reference does.
void BM_HistDataZipMemberCopy(benchmark::State& state) {
    const tav::providers::imports::HistDataMember member{archives().big(), "DAT_ASCII_EURUSD_T_202401.csv"};
    const auto target = archives().big().parent_path() / "0000_copy.csv";
    for (auto _ : state) {
        HistDataImportAdapter::copy_archive_member(member, target, HistDataImportAdapter::MAX_MEMBER_BYTES);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archives().big_bytes()));
}
BENCHMARK(BM_HistDataZipMemberCopy)->Unit(benchmark::kMillisecond);

void BM_HistDataZipDetect(benchmark::State& state) {
    const auto source = ImportSource::from_path(archives().big());
    const HistDataImportAdapter adapter;
    for (auto _ : state) {
        benchmark::DoNotOptimize(adapter.detect(source));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archives().big_bytes()));
}
BENCHMARK(BM_HistDataZipDetect)->Unit(benchmark::kMillisecond);

void BM_HistDataPreviewTwelveMonthlyZips(benchmark::State& state) {
    const auto source = ImportSource::from_path(archives().year());
    const HistDataImportAdapter adapter;
    for (auto _ : state) {
        benchmark::DoNotOptimize(adapter.preview(source, {}));
    }
}
BENCHMARK(BM_HistDataPreviewTwelveMonthlyZips)->Unit(benchmark::kMillisecond);

}  // namespace
