// replay/TickFixtures.hpp
//
// Test support for tick replay: ticks at readable UTC times, VAZA containers
// written by the project's own writer, and random tick streams that cross
// week, month and year boundaries.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

#include "core/Json.hpp"
#include "replay/ReplayTickStore.hpp"
#include "storage/OVTBinaryWriter.hpp"
#include "storage/Tick.hpp"

namespace tav::replay::testing {

//! Epoch milliseconds of a UTC wall time.
inline std::int64_t utc_ms(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0,
                           int millisecond = 0) {
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    return duration_cast<milliseconds>(date.time_since_epoch()).count() +
           ((hour * 60LL + minute) * 60LL + second) * 1000LL + millisecond;
}

inline storage::Tick tick_at_ms(std::int64_t ms, double bid, double ask = -1.0, double volume = 1.0) {
    return storage::Tick::from_bid_ask(core::from_epoch_ns(ms * 1'000'000LL), bid, ask < 0 ? bid + 0.0002 : ask, volume);
}

inline std::vector<RawTickRecord> to_records(const std::vector<storage::Tick>& ticks) {
    std::vector<RawTickRecord> records;
    records.reserve(ticks.size());
    for (const auto& tick : ticks) {
        records.push_back(RawTickRecord{tick.timestamp().time_since_epoch().count(), tick.bid(), tick.ask(), tick.volume()});
    }
    return records;
}

//! A VAZA container of `ticks` in chunks of `chunk_size`, written by the project's writer.
inline void write_vaza(const std::filesystem::path& path, const std::vector<storage::Tick>& ticks,
                       std::uint32_t chunk_size = 4) {
    storage::OVTBinaryWriter writer(path, core::Json::object(), chunk_size);
    writer.open();
    const auto records = to_records(ticks);
    if (!records.empty()) {
        writer.write_records(records);
    }
    writer.close();
}

//! `count` ticks from `start_ms` with random gaps (mostly small, some of days),
//! prices on a 0.00001 grid and whole volumes; times strictly rising.
inline std::vector<storage::Tick> random_ticks(std::size_t count, std::int64_t start_ms, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> small_gap(0, 90'000);
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> big_gap(3'600'000, 3 * 86'400'000);
    std::uniform_int_distribution<int> step(-30, 30);
    std::uniform_int_distribution<int> volume(0, 9);
    std::vector<storage::Tick> ticks;
    ticks.reserve(count);
    std::int64_t t = start_ms;
    int price = 110'000;
    for (std::size_t i = 0; i < count; ++i) {
        t += 1 + (kind(random) < 3 ? big_gap(random) : small_gap(random));
        price += step(random);
        ticks.push_back(tick_at_ms(t, price / 100000.0, (price + 2) / 100000.0, volume(random)));
    }
    return ticks;
}

}  // namespace tav::replay::testing
