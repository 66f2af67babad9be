// The broker's instrument list at its real size: reading 100,000 CSV rows into
// records, and the canonical JSON text plus SHA-256 checksum of 100,000
// records (what every refresh and every load of the cache file computes).
// Aims: each < 1 s. bench/reference/instrument_master_python.py times
// Python's csv.DictReader over the same text and json.dumps(sort_keys=True,
// separators=(",", ":")) with hashlib.sha256 over the same records.
#include <string>

#include <benchmark/benchmark.h>

#include "providers/zerodha/InstrumentMasterRecord.hpp"
#include "providers/zerodha/ZerodhaInstrumentMasterParser.hpp"

namespace {

using namespace tav::providers::zerodha;

constexpr int INSTRUMENT_MASTER_BENCH_ROWS = 100'000;

//! Equities, options and futures in turn, as in the broker's list; the Python reference writes the same text.
std::string instrument_list() {
    std::string csv =
        "instrument_token,exchange_token,tradingsymbol,name,last_price,expiry,strike,tick_size,lot_size,"
        "instrument_type,segment,exchange\n";
    for (int i = 0; i < INSTRUMENT_MASTER_BENCH_ROWS; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 3) {
            case 0:
                csv += std::to_string(100000 + i) + "," + n + ",SYM" + n + ",Company " + n + ",0,,,0.05,1,EQ,NSE,NSE\n";
                break;
            case 1:
                csv += std::to_string(100000 + i) + "," + n + ",NIFTY" + n + "CE,NIFTY,0,2025-01-30," +
                       std::to_string(20000 + i % 80 * 50) + ",0.05,75,CE,NFO-OPT,NFO\n";
                break;
            default:
                csv += std::to_string(100000 + i) + "," + n + ",BSE" + n + "FUT,SENSEX,0,2025-02-27,,0.05,10,FUT,BFO-FUT,BFO\n";
                break;
        }
    }
    return csv;
}

void BM_ParseInstrumentList100k(benchmark::State& state) {
    const std::string csv = instrument_list();
    for (auto _ : state) {
        auto parsed = parse_zerodha_instrument_master(csv);
        benchmark::DoNotOptimize(parsed);
        // Freeing the list is not reading it; the Python reference times the reading alone.
        state.PauseTiming();
        parsed = {};
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(parse_zerodha_instruments(csv).size());
}
BENCHMARK(BM_ParseInstrumentList100k)->Unit(benchmark::kMillisecond);

void BM_CanonicalJsonAndChecksum100k(benchmark::State& state) {
    const auto records = parse_zerodha_instruments(instrument_list());
    for (auto _ : state) {
        benchmark::DoNotOptimize(instrument_master_checksum(records));
    }
    state.counters["records"] = static_cast<double>(records.size());
}
BENCHMARK(BM_CanonicalJsonAndChecksum100k)->Unit(benchmark::kMillisecond);

}  // namespace
