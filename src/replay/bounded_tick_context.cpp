// replay/bounded_tick_context.cpp
#include "replay/bounded_tick_context.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "replay/candle_timeframes.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryReader.hpp"

namespace tav::replay {

namespace tick_aggregation {

namespace {

constexpr std::int64_t NS_PER_MS = 1'000'000;

bool is_vector_timeframe(std::size_t timeframe) noexcept {
    const std::string_view code = TIMEFRAME_RULES[timeframe].code;
    return code == "H1" || code == "M5" || code == "M15" || code == "H4" || code == "D1" || code == "W1";
}

// The per-tick bucket of the vector path: integer floor division only.
std::int64_t vector_bucket_start_ns(std::size_t timeframe, std::int64_t ns) noexcept {
    const TimeframeRule& rule = TIMEFRAME_RULES[timeframe];
    if (rule.kind == BucketKind::WEEK) {
        const std::int64_t day = floor_div(ns, NANOSECONDS_PER_DAY);
        // Day 0 of the epoch was a Thursday: this is the Monday on or before.
        return (day - (((day + 3) % 7) + 7) % 7) * NANOSECONDS_PER_DAY;
    }
    const std::int64_t length = rule.interval_ms * NS_PER_MS;
    return floor_div(ns, length) * length;
}

}  // namespace

std::size_t require_tick_timeframe(std::string_view timeframe) {
    std::string upper(timeframe);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    if (upper.empty()) {
        upper = "M1";
    }
    if (const auto found = find_timeframe(upper)) {
        return *found;
    }
    throw core::ValueError(std::string{TICK_CONTEXT_UNSUPPORTED_PREFIX} + std::string{timeframe});
}

std::int64_t bucket_start_ns(std::size_t timeframe, std::int64_t ns) noexcept {
    const TimeframeRule& rule = TIMEFRAME_RULES[timeframe];
    if (rule.kind == BucketKind::MONTH) {
        return month_start_ms(floor_div(ns, NS_PER_MS)) * NS_PER_MS;
    }
    return vector_bucket_start_ns(timeframe, ns);
}

bool can_use_vector_aggregation(std::span<const storage::VAZATickRecord> ticks) noexcept {
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const storage::VAZATickRecord& r = ticks[i];
        if (!std::isfinite(r.bid) || !std::isfinite(r.ask) || !std::isfinite(r.volume)) {
            return false;
        }
        if (i > 0 && r.timestamp_ns < ticks[i - 1].timestamp_ns) {
            return false;
        }
    }
    return true;
}

bool uses_vector_path(std::span<const storage::VAZATickRecord> ticks, std::size_t timeframe) noexcept {
    return is_vector_timeframe(timeframe) && can_use_vector_aggregation(ticks);
}

std::vector<TickBucketCandle> aggregate_candles_vector(std::span<const storage::VAZATickRecord> ticks,
                                                       std::size_t timeframe) {
    std::vector<TickBucketCandle> out;
    for (const storage::VAZATickRecord& r : ticks) {
        const std::int64_t bucket = vector_bucket_start_ns(timeframe, r.timestamp_ns);
        const double mid = (r.bid + r.ask) / 2.0;
        if (out.empty() || out.back().bucket_ns != bucket) {
            out.push_back(TickBucketCandle{bucket, mid, mid, mid, mid, r.volume, true});
            continue;
        }
        TickBucketCandle& c = out.back();
        c.high = std::max(c.high, mid);
        c.low = std::min(c.low, mid);
        c.close = mid;
        c.volume += r.volume;
    }
    return out;
}

std::vector<TickBucketCandle> aggregate_candles_reference(std::span<const storage::VAZATickRecord> ticks,
                                                          std::size_t timeframe) {
    std::vector<storage::VAZATickRecord> ordered(ticks.begin(), ticks.end());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const storage::VAZATickRecord& a, const storage::VAZATickRecord& b) {
                         return a.timestamp_ns < b.timestamp_ns;
                     });
    std::vector<TickBucketCandle> out;
    // A bucket opens with its first tick, priced or not; one without any
    // price is dropped at the end, its volume with it.
    std::vector<bool> priced;
    for (const storage::VAZATickRecord& r : ordered) {
        const std::int64_t bucket = bucket_start_ns(timeframe, r.timestamp_ns);
        if (out.empty() || out.back().bucket_ns != bucket) {
            out.push_back(TickBucketCandle{bucket, 0.0, 0.0, 0.0, 0.0, 0.0, false});
            priced.push_back(false);
        }
        TickBucketCandle& c = out.back();
        const double mid = (r.bid + r.ask) / 2.0;
        if (!std::isnan(mid)) {
            if (!priced.back()) {
                c.open = c.high = c.low = mid;
                priced.back() = true;
            }
            c.high = std::max(c.high, mid);
            c.low = std::min(c.low, mid);
            c.close = mid;
        }
        if (!std::isnan(r.volume)) {
            c.volume += r.volume;
            c.has_volume = true;
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (priced[i]) {
            out[kept++] = out[i];
        }
    }
    out.resize(kept);
    return out;
}

std::vector<TickBucketCandle> aggregate_candles(std::span<const storage::VAZATickRecord> ticks, std::size_t timeframe) {
    return uses_vector_path(ticks, timeframe) ? aggregate_candles_vector(ticks, timeframe)
                                              : aggregate_candles_reference(ticks, timeframe);
}

}  // namespace tick_aggregation

namespace {

using tick_aggregation::TickBucketCandle;
using BucketMap = std::map<std::int64_t, TickBucketCandle>;

core::UtcTimeNs as_instant(std::int64_t ns) { return core::UtcTimeNs{std::chrono::nanoseconds{ns}}; }

// An earlier fragment's bucket meets the same bucket from a newer chunk: the
// earlier one brings the open, the newer one keeps the close.
void fold_earlier(BucketMap& map, const TickBucketCandle& earlier) {
    auto [it, inserted] = map.try_emplace(earlier.bucket_ns, earlier);
    if (inserted) {
        return;
    }
    TickBucketCandle& c = it->second;
    c.open = earlier.open;
    c.high = std::max(c.high, earlier.high);
    c.low = std::min(c.low, earlier.low);
    if (earlier.has_volume) {
        c.volume = c.has_volume ? earlier.volume + c.volume : earlier.volume;
        c.has_volume = true;
    }
}

// The vector fold: each bucket run of an ordered, finite fragment goes
// straight into the map, with no intermediate table.
void fold_vector(BucketMap& map, std::span<const storage::VAZATickRecord> ticks, std::size_t timeframe) {
    const TimeframeRule& rule = TIMEFRAME_RULES[timeframe];
    const std::int64_t length = rule.interval_ms * 1'000'000;
    std::size_t i = 0;
    while (i < ticks.size()) {
        const std::int64_t bucket = floor_div(ticks[i].timestamp_ns, length) * length;
        const std::int64_t next = bucket + length;
        double mid = (ticks[i].bid + ticks[i].ask) / 2.0;
        TickBucketCandle c{bucket, mid, mid, mid, mid, ticks[i].volume, true};
        for (++i; i < ticks.size() && ticks[i].timestamp_ns < next; ++i) {
            mid = (ticks[i].bid + ticks[i].ask) / 2.0;
            c.high = std::max(c.high, mid);
            c.low = std::min(c.low, mid);
            c.close = mid;
            c.volume += ticks[i].volume;
        }
        fold_earlier(map, c);
    }
}

bool is_straight_fold_timeframe(std::size_t timeframe) noexcept {
    const std::string_view code = TIMEFRAME_RULES[timeframe].code;
    return code == "H1" || code == "M5" || code == "M15";
}

std::string iso_text(core::UtcTime instant) { return core::format_iso_utc(instant, core::IsoPrecision::AUTO); }

struct TickSearch {
    std::int64_t chunk = 0;
    std::size_t offset = 0;
};

}  // namespace

TickBootstrapContext bounded_tick_context(const std::filesystem::path& path, core::UtcTime replay_start,
                                          std::string_view timeframe, int context_bars,
                                          const BoundedTickContextOptions& options) {
    if (context_bars < 1) {
        throw core::ValueError(std::string{TICK_CONTEXT_MIN_BARS_MESSAGE});
    }
    const std::size_t frame = tick_aggregation::require_tick_timeframe(timeframe);
    storage::DatasetSourceCoordinator& coordinator =
        options.coordinator != nullptr ? *options.coordinator : storage::dataset_source_coordinator();
    std::optional<storage::DatasetSourceReadScope> own_lease;
    const storage::DatasetSourceLease* lease = options.source_lease;
    if (lease == nullptr) {
        own_lease.emplace(coordinator.acquire_read(path));
        lease = &own_lease->lease();
    }

    storage::OVTBinaryReader reader(path);
    reader.open();
    const std::vector<storage::VAZAIndexEntry>& index = reader.index();
    const auto chunk_count = static_cast<std::int64_t>(index.size());
    const std::int64_t start_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(replay_start.time_since_epoch()).count();

    // The first tick at or after the start: in the chunk the index points at,
    // else the first tick of a later chunk (the start fell into a gap).
    storage::VAZATickArray records;
    std::optional<TickSearch> found;
    for (std::int64_t id = chunk_count == 0 ? 0 : reader.seek_chunk_for_timestamp(as_instant(start_ns));
         id < chunk_count; ++id) {
        reader.read_chunk_into(id, records);
        const auto* hit = std::lower_bound(
            records.begin(), records.end(), start_ns,
            [](const storage::VAZATickRecord& r, std::int64_t t) { return r.timestamp_ns < t; });
        if (hit != records.end()) {
            found = TickSearch{id, static_cast<std::size_t>(hit - records.begin())};
            break;
        }
    }
    if (!found) {
        throw core::ValueError(std::string{TICK_CONTEXT_NO_TICK_PREFIX} + iso_text(replay_start));
    }

    TickBootstrapContext result;
    std::int64_t chunk_first_tick = 0;
    for (std::int64_t id = 0; id < found->chunk; ++id) {
        chunk_first_tick += index[static_cast<std::size_t>(id)].tick_count;
    }
    const std::int64_t actual_start_ns = records[found->offset].timestamp_ns;
    result.start_tick_index = chunk_first_tick + static_cast<std::int64_t>(found->offset);
    result.seek_chunk = found->chunk;
    result.context_chunk = found->chunk;
    result.total_ticks = static_cast<std::int64_t>(reader.header().tick_count);
    result.total_chunks = chunk_count;
    result.dataset_start = as_instant(index.front().start_ns);
    result.dataset_end = as_instant(index.back().end_ns);
    result.replay_start = as_instant(actual_start_ns);
    const std::int64_t cutoff_ns = tick_aggregation::bucket_start_ns(frame, actual_start_ns);

    const auto wanted = static_cast<std::size_t>(context_bars);
    const bool straight_fold = is_straight_fold_timeframe(frame);
    BucketMap buckets;
    std::vector<storage::VAZATickRecord> scratch;
    for (std::int64_t id = found->chunk; id >= 0; --id) {
        if (coordinator.is_cancelled(*lease) || (options.cancel_check && options.cancel_check())) {
            throw core::RuntimeError(std::string{TICK_CONTEXT_INVALIDATED_MESSAGE});
        }
        if (id != found->chunk) {
            reader.read_chunk_into(id, records);
        }
        ++result.chunks_loaded;
        result.ticks_loaded += static_cast<std::int64_t>(records.size());
        result.bytes_loaded += static_cast<std::int64_t>(records.size()) * storage::vaza::TICK_RECORD_SIZE;
        result.context_chunk = id;

        std::span<const storage::VAZATickRecord> fragment = records.records();
        const bool ordered = std::is_sorted(fragment.begin(), fragment.end(),
                                            [](const storage::VAZATickRecord& a, const storage::VAZATickRecord& b) {
                                                return a.timestamp_ns < b.timestamp_ns;
                                            });
        if (ordered) {
            const auto* end = std::lower_bound(
                fragment.data(), fragment.data() + fragment.size(), cutoff_ns,
                [](const storage::VAZATickRecord& r, std::int64_t t) { return r.timestamp_ns < t; });
            fragment = fragment.first(static_cast<std::size_t>(end - fragment.data()));
        } else {
            scratch.clear();
            std::copy_if(fragment.begin(), fragment.end(), std::back_inserter(scratch),
                         [cutoff_ns](const storage::VAZATickRecord& r) { return r.timestamp_ns < cutoff_ns; });
            fragment = scratch;
        }
        if (straight_fold && tick_aggregation::can_use_vector_aggregation(fragment)) {
            fold_vector(buckets, fragment, frame);
        } else {
            for (const TickBucketCandle& c : tick_aggregation::aggregate_candles(fragment, frame)) {
                fold_earlier(buckets, c);
            }
        }
        if (buckets.size() > wanted) {
            break;
        }
        if (options.tick_budget && result.ticks_loaded >= *options.tick_budget && id > 0) {
            // Stopped inside the history: the oldest bucket may go on in the
            // chunk not read, so only the ones after it are whole.
            result.budget_exhausted = true;
            if (!buckets.empty()) {
                buckets.erase(buckets.begin());
            }
            break;
        }
    }

    const std::size_t skip = buckets.size() > wanted ? buckets.size() - wanted : 0;
    result.candles.reserve(buckets.size() - skip);
    std::size_t position = 0;
    for (const auto& [bucket_ns, c] : buckets) {
        if (position++ < skip) {
            continue;
        }
        result.candles.append(core::UtcTime{std::chrono::microseconds{bucket_ns / 1000}}, c.open, c.high, c.low,
                              c.close, c.has_volume ? std::optional<double>{c.volume} : std::nullopt);
    }
    result.context_start = result.candles.empty()
                               ? result.replay_start
                               : core::UtcTimeNs{std::chrono::nanoseconds{result.candles.times().front().time_since_epoch()}};
    return result;
}

}  // namespace tav::replay
