// setup/BoundedTickContext.cpp
#include "setup/BoundedTickContext.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Errors.hpp"
#include "replay/candle_timeframes.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryReader.hpp"

namespace tav::setup {

namespace {

// One candle being built while the chunks are walked from late to early: the
// first record seen is the bucket's close, the last one seen its open.
struct ReverseCandle {
    std::int64_t bucket_ms = 0;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;
    bool has_volume = false;
};

std::int64_t floor_ms(std::int64_t ns) noexcept { return replay::floor_div(ns, 1'000'000); }

core::UtcTimeNs as_ns(std::int64_t ns) { return core::UtcTimeNs{std::chrono::nanoseconds{ns}}; }

}  // namespace

BoundedTickContext bounded_tick_context(const std::filesystem::path& path, core::UtcTime replay_start,
                                        std::string_view timeframe, int context_bars,
                                        storage::DatasetSourceCoordinator* coordinator) {
    if (context_bars < 1) {
        throw core::ValueError("Tick context needs at least one candle.");
    }
    const replay::TimeframeRule& rule = replay::TIMEFRAME_RULES[replay::require_timeframe(timeframe)];
    const auto wanted = static_cast<std::size_t>(context_bars);

    std::optional<storage::DatasetSourceReadScope> lease;
    if (coordinator != nullptr) {
        lease.emplace(coordinator->acquire_read(path));
    }

    storage::OVTBinaryReader reader(path);
    reader.open();
    const std::vector<storage::VAZAIndexEntry>& index = reader.index();

    BoundedTickContext result;
    result.file_bytes = reader.file_size();
    result.total_chunks = static_cast<std::int64_t>(index.size());
    if (index.empty()) {
        return result;
    }
    // Counted from the entries rather than trusting their stored starts.
    std::vector<std::int64_t> chunk_first(index.size() + 1, 0);
    for (std::size_t i = 0; i < index.size(); ++i) {
        chunk_first[i + 1] = chunk_first[i] + index[i].tick_count;
    }
    result.total_ticks = chunk_first.back();
    result.dataset_start = as_ns(index.front().start_ns);
    result.dataset_end = as_ns(index.back().end_ns);

    const std::int64_t start_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(replay_start.time_since_epoch()).count();
    auto chunk_id = reader.seek_chunk_for_timestamp(as_ns(start_ns));
    storage::VAZATickArray records;
    auto read_chunk = [&](std::int64_t id) {
        reader.read_chunk_into(id, records);
        ++result.chunks_read;
        result.ticks_read += static_cast<std::int64_t>(records.size());
        result.bytes_read += storage::vaza::CHUNK_HEADER_SIZE + records.size() * sizeof(storage::VAZATickRecord);
        result.earliest_chunk_read = id;
    };
    read_chunk(chunk_id);
    const auto* found = std::lower_bound(records.begin(), records.begin() + records.size(), start_ns,
                                         [](const storage::VAZATickRecord& r, std::int64_t t) { return r.timestamp_ns < t; });
    std::int64_t boundary_source_ns = start_ns;
    std::size_t scan_end = records.size();
    if (found != records.begin() + records.size()) {
        const auto offset = static_cast<std::size_t>(found - records.begin());
        result.seek_chunk = chunk_id;
        result.start_tick_index = chunk_first[static_cast<std::size_t>(chunk_id)] + static_cast<std::int64_t>(offset);
        result.start_tick_timestamp = as_ns(found->timestamp_ns);
        boundary_source_ns = found->timestamp_ns;
    } else if (static_cast<std::size_t>(chunk_id) + 1 < index.size()) {
        // The start falls in the gap after this chunk: the next chunk's first
        // tick is the start tick, and this chunk is the first to aggregate.
        result.seek_chunk = chunk_id + 1;
        result.start_tick_index = chunk_first[static_cast<std::size_t>(chunk_id) + 1];
        result.start_tick_timestamp = as_ns(index[static_cast<std::size_t>(chunk_id) + 1].start_ns);
        boundary_source_ns = index[static_cast<std::size_t>(chunk_id) + 1].start_ns;
    } else {
        result.seek_chunk = chunk_id;
        result.start_tick_index = result.total_ticks;
    }
    const std::int64_t boundary_ms = replay::bucket_start_ms(rule, floor_ms(boundary_source_ns));
    const std::int64_t boundary_ns = boundary_ms * 1'000'000;

    std::vector<ReverseCandle> reversed;
    reversed.reserve(wanted + 2);
    while (true) {
        for (std::size_t i = scan_end; i-- > 0;) {
            const storage::VAZATickRecord& r = records[i];
            if (r.timestamp_ns >= boundary_ns) {
                continue;
            }
            const double mid = (r.bid + r.ask) / 2.0;
            if (std::isnan(mid)) {
                continue;
            }
            const std::int64_t bucket = replay::bucket_start_ms(rule, floor_ms(r.timestamp_ns));
            if (reversed.empty() || reversed.back().bucket_ms != bucket) {
                reversed.push_back(ReverseCandle{bucket, mid, mid, mid, mid, 0.0, false});
            } else {
                ReverseCandle& c = reversed.back();
                c.open = mid;
                c.high = std::max(c.high, mid);
                c.low = std::min(c.low, mid);
            }
            if (std::isfinite(r.volume)) {
                reversed.back().volume += r.volume;
                reversed.back().has_volume = true;
            }
        }
        if (reversed.size() > wanted || chunk_id == 0) {
            break;
        }
        --chunk_id;
        read_chunk(chunk_id);
        scan_end = records.size();
    }

    if (lease && coordinator->is_cancelled(lease->lease())) {
        throw core::RuntimeError("Tick source was republished while its context was read: " + path.string());
    }

    const std::size_t keep = std::min(wanted, reversed.size());
    result.candles.reserve(keep);
    for (std::size_t i = keep; i-- > 0;) {
        const ReverseCandle& c = reversed[i];
        result.candles.append(core::UtcTime{std::chrono::milliseconds{c.bucket_ms}}, c.open, c.high, c.low, c.close,
                              c.has_volume ? c.volume : core::MISSING_VALUE);
    }
    if (!result.candles.empty()) {
        result.context_start = result.candles.times().front();
    }
    return result;
}

}  // namespace tav::setup
