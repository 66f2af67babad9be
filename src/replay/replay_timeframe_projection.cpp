// replay/replay_timeframe_projection.cpp
#include "replay/replay_timeframe_projection.hpp"

#include <algorithm>

#include "core/Sha1.hpp"
#include "replay/TimeframeManager.hpp"
#include "replay/projection_timestamp_text.hpp"

namespace tav::replay {

std::string timestamps_digest(std::span<const core::UtcTime> times, bool zone_aware) {
    core::Sha1 digest;
    char text[TIMESTAMP_TEXT_CAPACITY];
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (i > 0) {
            digest.update("|");
        }
        digest.update(text, write_timestamp_text(text, times[i], zone_aware));
    }
    return digest.finish_hex();
}

ProjectionFingerprint projection_fingerprint(const CausalProjection* frame, std::string_view symbol,
                                             std::string_view market, std::string_view source_granularity,
                                             std::string_view target_timeframe,
                                             std::optional<core::UtcTime> cursor_timestamp) {
    const bool zone_aware = frame == nullptr || frame->zone_aware_times();
    ProjectionFingerprint print;
    print.symbol = symbol;
    print.market = market;
    print.source_granularity = source_granularity;
    print.target_timeframe = target_timeframe;
    print.cursor_timestamp = timestamp_text(cursor_timestamp, zone_aware);
    if (frame == nullptr || frame->empty()) {
        print.timestamps_hash = timestamps_digest({}, zone_aware);
        return print;
    }
    print.row_count = frame->size();
    const auto stamped = frame->projection_timestamps_hash();
    if (stamped && !stamped->empty() && frame->projection_timestamps_hash_row_count() == frame->size()) {
        print.timestamps_hash = *stamped;
    } else {
        print.timestamps_hash = timestamps_digest(frame->candles().times(), zone_aware);
    }
    return print;
}

ProjectionCacheKey projection_cache_key(std::string_view symbol, std::string_view market,
                                        std::string_view source_granularity, std::string_view target_timeframe,
                                        std::optional<core::UtcTime> cursor_timestamp,
                                        std::string_view source_version) {
    return {std::string(symbol),           std::string(market),
            std::string(source_granularity), std::string(target_timeframe),
            timestamp_text(cursor_timestamp), std::string(source_version)};
}

FormingCandleIdentity forming_candle_identity(std::string_view symbol, std::string_view timeframe,
                                              std::optional<core::UtcTime> bucket_start) {
    return {std::string(symbol), std::string(timeframe), timestamp_text(bucket_start)};
}

bool timestamps_match(std::span<const core::UtcTime> left, std::span<const core::UtcTime> right) noexcept {
    return std::equal(left.begin(), left.end(), right.begin(), right.end());
}

std::string source_granularity_name(const core::CandleSeries* source) {
    if (source == nullptr || source->empty()) {
        return "unknown";
    }
    const std::int64_t minutes = TimeframeManager::infer_minutes(*source);
    if (minutes < 60) {
        return "M" + std::to_string(minutes);
    }
    return "H" + std::to_string(minutes / 60);
}

std::uint64_t TimeframePublicationGate::begin(std::string_view requested_timeframe) {
    ++current_generation_;
    current_timeframe_ = requested_timeframe;
    return current_generation_;
}

bool TimeframePublicationGate::accepts(std::uint64_t generation, std::string_view timeframe) {
    if (generation != current_generation_) {
        reject(generation, "stale_generation");
        return false;
    }
    if (timeframe != current_timeframe_) {
        reject(generation, "stale_timeframe");
        return false;
    }
    return true;
}

void TimeframePublicationGate::reject(std::uint64_t generation, std::string_view reason) {
    if (rejected_.size() == MAX_REJECTIONS) {
        rejected_.pop_front();
    }
    rejected_.push_back({generation, current_generation_, std::string(reason)});
}

bool causal_timeframe_publication_holds(const TimeframePublicationObservation& observation,
                                        bool check_every_row) noexcept {
    const auto& o = observation;
    bool holds = o.requested == o.selected && o.active == o.requested && o.published == o.requested &&
                 o.projection_times.size() == o.chart_times.size();
    if (holds && !o.chart_times.empty()) {
        holds = o.chart_times.front() == o.projection_times.front() && o.chart_times.back() == o.projection_times.back();
    }
    if (holds && check_every_row) {
        holds = timestamps_match(o.chart_times, o.projection_times);
    }
    return holds;
}

std::string publication_invariant_message(const TimeframePublicationObservation& observation) {
    const auto& o = observation;
    return "timeframe publication invariant failed: requested=" + o.requested + " selected=" + o.selected +
           " active=" + o.active + " published=" + o.published +
           " projection_rows=" + std::to_string(o.projection_times.size()) +
           " chart_rows=" + std::to_string(o.chart_times.size());
}

}  // namespace tav::replay
