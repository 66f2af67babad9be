// fuzz/storage/TickCsvSeeds.hpp
//
// Tick CSV texts the importers' seeds start from: a plain file, the header
// aliases, quoting and short rows, zones and exponents.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/support/FuzzInput.hpp"

namespace tav::fuzz {

inline constexpr std::array<std::string_view, 5> TICK_CSV_SEEDS{
    "timestamp,bid,ask,volume\n"
    "2024-01-02T00:00:00Z,1.10000,1.10002,3\n"
    "2024-01-02T00:00:00.5Z,1.10001,1.10003,1\n"
    "2024-01-02T00:00:01Z,1.10002,1.10004,0\n"
    "2024-01-02T00:00:02Z,1.10003,1.10005,2\n"
    "2024-01-03T00:00:00Z,1.10004,1.10006,5\n",
    "\xEF\xBB\xBFTimestamp,Bid,Ask,Volume\n"
    "2024-01-02T00:00:00Z,1.23456,1.234560,3\n"
    "\n"
    "\"2024-01-02 00:00:00.0000015+00:00\",\"1.5\",1.50001,\n"
    "2024-01-02T02:00:01+02:00,-0.5,0,1e3\r\n",
    "Date Time,Bid-Price,ASK PRICE\n2024-01-02T00:00:00,1,2\n",
    "timestamp,bid,ask,volume,note\n"
    "2024-01-02T00:00:00,\"1\",\"2\",,\"a \"\"multi\"\"\nline, note\"\n"
    "2024-01-02T00:00:01,1,2\r"
    "2024-01-02T00:00:02,1,2,7,extra,cells\n",
    "time,bid,ask,mid,bid_volume,ask_volume\n"
    "20240102T00:00:00,1.5E-3,0.00150000000000000000000000000000,0.0015,1,2\n"
    "2024-01-02 23:59:59.999999,1.1,1.2,1.15,0,0\n",
};

//! The texts above as ticks_<n>.csv in `folder`.
inline void write_tick_csv_seeds(const std::filesystem::path& folder) {
    int number = 0;
    for (const std::string_view csv : TICK_CSV_SEEDS) {
        write_seed(folder / ("ticks_" + std::to_string(++number) + ".csv"), csv);
    }
}

}  // namespace tav::fuzz
