// tests/replay/TickPreparationFixtures.hpp
//
// VAZA containers for the tick preparation tests, written by the project's
// own writer: a hundred days of irregular ticks from Monday 2024-01-01 in
// chunks of 500, with whole-number volumes so that sums do not depend on
// the order they are added in.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/UtcTime.hpp"
#include "replay/bounded_tick_context.hpp"
#include "storage/VazaTestSupport.hpp"

namespace tav::replay::testing {

inline constexpr std::int64_t SECOND_NS = 1'000'000'000LL;
inline constexpr std::int64_t HOUR_NS = 3600 * SECOND_NS;
inline constexpr std::int64_t DAY_NS = 24 * HOUR_NS;
inline constexpr std::int64_t JAN_1_2024_NS = 1'704'067'200'000'000'000LL;  // a Monday

//! Ticks 5 to 7 minutes apart over `days` days; prices wander, volumes are 0..4.
inline std::vector<storage::VAZATickRecord> irregular_ticks(int days, std::int64_t first_ns = JAN_1_2024_NS) {
    std::vector<storage::VAZATickRecord> out;
    std::uint64_t state = 12345;
    double price = 1.1;
    for (std::int64_t t = first_ns; t < first_ns + days * DAY_NS;) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto r = static_cast<std::int64_t>(state >> 33);
        price += 0.0001 * static_cast<double>(r % 21 - 10);
        out.push_back({t, price, price + 0.00015, static_cast<double>(r % 5)});
        t += 300 * SECOND_NS + (r % 120) * SECOND_NS;
    }
    return out;
}

inline void write_vaza(const std::filesystem::path& path, const std::vector<storage::VAZATickRecord>& records,
                       std::uint32_t chunk_size = 500) {
    storage::testing::write_container(path, storage::testing::valid_metadata(records), {records}, chunk_size);
}

inline core::UtcTime at_ns(std::int64_t ns) { return core::UtcTime{std::chrono::microseconds{ns / 1000}}; }

//! What the reference path makes of every tick before `cutoff_ns`, as one fragment.
inline std::vector<tick_aggregation::TickBucketCandle> reference_before(
    const std::vector<storage::VAZATickRecord>& records, std::size_t timeframe, std::int64_t cutoff_ns) {
    std::vector<storage::VAZATickRecord> before;
    for (const auto& r : records) {
        if (r.timestamp_ns < cutoff_ns) {
            before.push_back(r);
        }
    }
    return tick_aggregation::aggregate_candles_reference(before, timeframe);
}

//! The candles of a context as bucket records, for comparison with the reference.
inline std::vector<tick_aggregation::TickBucketCandle> as_buckets(const TickBootstrapContext& context) {
    std::vector<tick_aggregation::TickBucketCandle> out;
    for (std::size_t i = 0; i < context.candles.size(); ++i) {
        const core::CandleRow row = context.candles.row(i);
        out.push_back({std::chrono::duration_cast<std::chrono::nanoseconds>(row.time.time_since_epoch()).count(),
                       row.open, row.high, row.low, row.close, row.volume.value_or(0.0), row.volume.has_value()});
    }
    return out;
}

}  // namespace tav::replay::testing
