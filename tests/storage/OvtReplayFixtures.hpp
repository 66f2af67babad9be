// storage/OvtReplayFixtures.hpp
//
// OVTTICK/OVTINDEX pairs made the way the application makes them: a tick CSV
// imported by the project's importer, then indexed by the index builder.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/IsoTime.hpp"
#include "storage/OVTIndexBuilder.hpp"
#include "storage/OvtFileFixtures.hpp"
#include "storage/Tick.hpp"
#include "storage/ovttick_importer.hpp"

namespace tav::storage::testing {

struct OvtPair {
    fs::path ovttick;
    fs::path ovtindex;
};

//! Imports `csv` (text) as `name`.ovttick in `dir` and indexes it in chunks of `chunk_size`.
inline OvtPair import_pair(const fs::path& dir, const std::string& name, const std::string& csv,
                           std::uint64_t chunk_size, std::uint64_t price_scale = 100000) {
    const fs::path input = dir / (name + ".csv");
    std::ofstream(input, std::ios::binary | std::ios::trunc) << csv;
    OvtPair pair{dir / (name + ".ovttick"), dir / (name + ".ovtindex")};
    (void)CSVToOVTTICKImporter().import_csv(input, pair.ovttick, ImportOptions("EURUSD", "Test", price_scale));
    (void)OVTIndexBuilder().build(pair.ovttick, pair.ovtindex, chunk_size);
    return pair;
}

//! The CSV text of ticks on whole microseconds with integer volumes.
inline std::string csv_of(const std::vector<Tick>& ticks) {
    std::string csv = "timestamp,bid,ask,volume\n";
    char number[64];
    for (const auto& tick : ticks) {
        csv += core::format_iso_utc(core::to_utc_time(tick.timestamp()), core::IsoPrecision::MICROSECONDS);
        std::snprintf(number, sizeof number, ",%.5f,%.5f,%.0f\n", tick.bid(), tick.ask(), tick.volume());
        csv += number;
    }
    return csv;
}

//! `count` rows one millisecond apart from 2024-01-02, bid 1.00000 + i/100000, ask bid + 0.00002.
inline std::string rising_csv(int count) {
    std::string csv = "timestamp,bid,ask\n";
    char row[96];
    for (int i = 0; i < count; ++i) {
        std::snprintf(row, sizeof row, "2024-01-02T00:00:%02d.%03d+00:00,%d.%05d,%d.%05d\n", i / 1000, i % 1000,
                      1 + i / 100000, i % 100000, 1 + (i + 2) / 100000, (i + 2) % 100000);
        csv += row;
    }
    return csv;
}

}  // namespace tav::storage::testing
