// Decoding one million datafeed records, into fresh columns and into reused
// ones, against a plain copy of the same bytes (the floor) and fresh columns
// of the decoded table's size. Python's
// struct.iter_unpack over the same records is bench/reference/hour_decode_python.py.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/FreshColumns.hpp"
#include "providers/dukascopy_downloader/HourFileFormat.hpp"

namespace {

using namespace tav::providers::dukascopy;

std::string records(std::size_t count) {
    std::string out(count * RECORD_SIZE, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t fields[5] = {static_cast<std::uint32_t>(i % 3'600'000),
                                         108515U + static_cast<std::uint32_t>(i % 7), 108512U, 0x3FC00000U,
                                         0x40100000U};
        for (int f = 0; f < 5; ++f) {
            for (int b = 0; b < 4; ++b) {
                out[i * RECORD_SIZE + f * 4 + b] = static_cast<char>(fields[f] >> (24 - 8 * b));
            }
        }
    }
    return out;
}

void BM_ParseMillionRecords(benchmark::State& state) {
    const std::string payload = records(1'000'000);
    const auto hour = tav::core::UtcTime{std::chrono::hours(480'000)};
    for (auto _ : state) {
        auto parsed = parse_ticks("EURUSD", hour, payload);
        benchmark::DoNotOptimize(parsed.table.frame.bid.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_ParseMillionRecords)->Unit(benchmark::kMillisecond);

// Hour after hour into the same table, as a download run decodes: the
// columns are allocated and faulted in once.
void BM_ParseMillionRecordsReused(benchmark::State& state) {
    const std::string payload = records(1'000'000);
    const auto hour = tav::core::UtcTime{std::chrono::hours(480'000)};
    ParsedHour parsed;
    parse_ticks_into(parsed, "EURUSD", hour, payload);
    for (auto _ : state) {
        parse_ticks_into(parsed, "EURUSD", hour, payload);
        benchmark::DoNotOptimize(parsed.table.frame.bid.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_ParseMillionRecordsReused)->Unit(benchmark::kMillisecond);

// The floor: copying the same 20 MB.
void BM_MemcpyFloor(benchmark::State& state) {
    const std::string payload = records(1'000'000);
    std::string copy(payload.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), payload.data(), payload.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_MemcpyFloor)->Unit(benchmark::kMillisecond);

// The floor of a fresh table: writing the decoded table's 56 MB into newly
// sized columns, as every decoded hour needs (first-touch page faults), sized
// the way the decoder sizes them.
void BM_FreshColumnsFloor(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::vector<double>> columns(7);
        for (auto& column : columns) {
            tav::core::size_fresh_column(column, 1'000'000);
            for (int i = 0; i < 1'000'000; ++i) {
                column[static_cast<std::size_t>(i)] = i;
            }
        }
        benchmark::DoNotOptimize(columns.data());
    }
}
BENCHMARK(BM_FreshColumnsFloor)->Unit(benchmark::kMillisecond);

}  // namespace
