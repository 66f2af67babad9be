// replay/ReplayCursor.cpp
#include "replay/ReplayCursor.hpp"

#include <utility>

#include "core/Errors.hpp"
#include "storage/TickStoreErrors.hpp"

namespace tav::replay {

ReplayCursor::ReplayCursor(std::unique_ptr<ReplayTickStore> store) : store_(std::move(store)) {
    if (!store_) {
        throw core::ValueError("ReplayCursor needs a tick store.");
    }
}

std::optional<RawTickRange> ReplayCursor::peek_raw_before(std::int64_t timestamp_ms) {
    if (!store_->peek_raw_before(timestamp_ms, raw_)) {
        return std::nullopt;
    }
    return raw_.records();
}

std::optional<RawTickRange> ReplayCursor::consume_raw_before(std::int64_t timestamp_ms) {
    if (!store_->consume_raw_before(timestamp_ms, raw_)) {
        return std::nullopt;
    }
    return raw_.records();
}

storage::Tick ReplayCursor::peek_previous() {
    const CursorPosition here = position();
    if (!here.global_tick_index || *here.global_tick_index <= 0) {
        throw storage::BeginningOfStream("ReplayCursor is already at the beginning.");
    }
    const std::int64_t index = *here.global_tick_index;
    storage::Tick previous = store_->seek_tick(index - 1);
    (void)store_->seek_tick(index);
    return previous;
}

storage::Tick ReplayCursor::rewind() {
    if (store_->total_ticks() == 0) {
        throw storage::InvalidSeek("Cannot rewind an empty ReplayCursor.");
    }
    return store_->seek_tick(0);
}

storage::Tick ReplayCursor::fast_forward() {
    const std::int64_t total = store_->total_ticks();
    if (total == 0) {
        throw storage::InvalidSeek("Cannot fast-forward an empty ReplayCursor.");
    }
    return store_->seek_tick(total - 1);
}

bool ReplayCursor::is_start() const {
    const auto stats = store_->statistics();
    return stats.total_ticks == 0 || stats.current_tick_index == 0;
}

CursorPosition ReplayCursor::position() const {
    const auto stats = store_->statistics();
    return CursorPosition{stats.current_tick_index, stats.current_chunk_id, stats.current_chunk_tick_index};
}

CursorStatistics ReplayCursor::statistics() const {
    const auto stats = store_->statistics();
    CursorStatistics result;
    result.is_open = stats.is_open;
    result.total_ticks = stats.total_ticks;
    result.chunk_count = stats.chunk_count;
    result.current_tick_index = stats.current_tick_index;
    result.current_chunk_id = stats.current_chunk_id;
    result.current_chunk_tick_index = stats.current_chunk_tick_index;
    if (stats.is_open) {
        result.is_start = is_start();
        result.is_end = is_end();
    }
    return result;
}

}  // namespace tav::replay
