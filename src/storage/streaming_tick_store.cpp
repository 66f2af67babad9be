// storage/streaming_tick_store.cpp
#include "storage/streaming_tick_store.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "core/Errors.hpp"
#include "storage/ovttick_format.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::storage {

namespace fs = std::filesystem;

namespace {

constexpr const char* NOT_OPEN = "StreamingTickStore is not open.";
constexpr const char* STREAMING_TICK_STORE_NOT_POSITIONED = "StreamingTickStore cursor is not positioned.";

[[noreturn]] void no_tick_at_or_after(std::int64_t timestamp_micros) {
    throw InvalidSeek("No tick exists at or after timestamp: " + std::to_string(timestamp_micros));
}

std::optional<std::string> take(TickStoreOptions& options, std::string_view name) {
    const auto found = options.find(name);
    if (found == options.end()) {
        return std::nullopt;
    }
    std::string value = found->second;
    options.erase(found);
    return value;
}

std::int64_t parse_cache_size(const std::string& text) {
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || at != end || text.empty()) {
        throw TickStoreError("StreamingTickStore option cache_size must be an integer: '" + text + "'");
    }
    return value;
}

bool parse_prefetch(const std::string& text) {
    if (text == "1" || text == "true" || text == "True") {
        return true;
    }
    if (text == "0" || text == "false" || text == "False" || text.empty()) {
        return false;
    }
    throw TickStoreError("StreamingTickStore option prefetch must be a boolean: '" + text + "'");
}

std::int64_t timestamp_to_micros(const TimeValue& value) {
    if (const auto* number = value.get_if<std::int64_t>()) {
        return *number;
    }
    if (const auto* instant = value.get_if<core::UtcTimeNs>()) {
        return core::epoch_us(core::to_utc_time(*instant));
    }
    const auto instant = canonical_utc_datetime(value);
    if (!instant) {
        throw core::ValueError("StreamingTickStore cannot seek to timestamp " + value.repr() + ".");
    }
    return core::epoch_us(*instant);
}

}  // namespace

// ------------------------------------------------------------ PositionTracker

const StreamPosition& PositionTracker::require() const {
    if (!position_) {
        throw InvalidSeek(STREAMING_TICK_STORE_NOT_POSITIONED);
    }
    return *position_;
}

// ------------------------------------------------------------- ChunkNavigator

ChunkNavigator::ChunkNavigator(OVTIndex index)
    : index_(std::move(index)), total_ticks_(static_cast<std::int64_t>(index_.header.source_tick_count)) {
    starts_.reserve(index_.entries.size());
    std::int64_t start = 0;
    for (const auto& entry : index_.entries) {
        starts_.push_back(start);
        start += static_cast<std::int64_t>(entry.tick_count);
    }
}

StreamPosition ChunkNavigator::position_for_tick(std::int64_t global_tick_index) const {
    if (global_tick_index < 0 || global_tick_index >= total_ticks_) {
        throw InvalidSeek("Tick index out of range: " + std::to_string(global_tick_index));
    }
    // The last chunk whose start is not above the number.
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), global_tick_index);
    const auto chunk = static_cast<std::int64_t>(after - starts_.begin()) - 1;
    return {global_tick_index, chunk, global_tick_index - starts_[static_cast<std::size_t>(chunk)]};
}

StreamPosition ChunkNavigator::position_for_chunk(std::int64_t chunk_id) const {
    if (chunk_id < 0 || chunk_id >= chunk_count()) {
        throw InvalidSeek("Chunk ID out of range: " + std::to_string(chunk_id));
    }
    return {starts_[static_cast<std::size_t>(chunk_id)], chunk_id, 0};
}

StreamPosition ChunkNavigator::position_for_timestamp(std::int64_t timestamp_micros) const {
    if (total_ticks_ == 0) {
        throw InvalidSeek("Cannot seek an empty StreamingTickStore.");
    }
    const auto& entries = index_.entries;
    const auto found = std::partition_point(entries.begin(), entries.end(), [&](const OVTIndexEntry& entry) {
        return entry.last_timestamp_micros < timestamp_micros;
    });
    if (found == entries.end()) {
        no_tick_at_or_after(timestamp_micros);
    }
    return position_for_chunk(static_cast<std::int64_t>(found - entries.begin()));
}

StreamPosition ChunkNavigator::refine_timestamp_position(const StreamPosition& base,
                                                         std::span<const DecodedTick> ticks,
                                                         std::int64_t timestamp_micros) const {
    const auto found = std::partition_point(ticks.begin(), ticks.end(), [&](const DecodedTick& tick) {
        return tick.timestamp_micros < timestamp_micros;
    });
    if (found == ticks.end()) {
        no_tick_at_or_after(timestamp_micros);
    }
    const auto place = static_cast<std::int64_t>(found - ticks.begin());
    return {base.global_tick_index + place, base.chunk_id, place};
}

// --------------------------------------------------------------- TickIterator

std::optional<Tick> TickIterator::next() {
    try {
        return store_->next_tick();
    } catch (const EndOfStream&) {
        return std::nullopt;
    }
}

// --------------------------------------------------------- StreamingTickStore

namespace streaming_tick_store {

std::optional<int> infer_digits_from_scale(std::uint64_t price_scale) noexcept {
    int digits = 0;
    while (price_scale > 1 && price_scale % 10 == 0) {
        price_scale /= 10;
        ++digits;
    }
    if (price_scale == 1) {
        return digits;
    }
    return std::nullopt;
}

}  // namespace streaming_tick_store

StreamingTickStore::StreamingTickStore(std::optional<fs::path> ovttick_path, std::optional<fs::path> ovtindex_path,
                                       std::int64_t cache_size, bool prefetch)
    : ovttick_path_(std::move(ovttick_path)),
      ovtindex_path_(std::move(ovtindex_path)),
      cache_size_(cache_size),
      prefetch_(prefetch) {}

void StreamingTickStore::open(std::optional<StreamingTickStoreSource> source, const TickStoreOptions& options) {
    TickStoreOptions rest = options;
    const auto option_tick = take(rest, "ovttick_path");
    const auto option_index = take(rest, "ovtindex_path");
    fs::path tick_path = option_tick.value_or(std::string{});
    fs::path index_path = option_index.value_or(std::string{});
    if (source) {
        if (const auto* paths = std::get_if<OVTSourcePaths>(&*source)) {
            if (const auto found = paths->find("ovttick_path"); found != paths->end()) {
                tick_path = found->second;
            }
            if (const auto found = paths->find("ovtindex_path"); found != paths->end()) {
                index_path = found->second;
            }
        } else if (const auto* pair = std::get_if<OVTSourcePair>(&*source)) {
            tick_path = pair->first;
            index_path = pair->second;
        } else if (option_tick) {
            throw TickStoreError("Unsupported StreamingTickStore source.");
        } else {
            tick_path = std::get<fs::path>(*source);
        }
    }
    if (tick_path.empty() && ovttick_path_) {
        tick_path = *ovttick_path_;
    }
    if (index_path.empty() && ovtindex_path_) {
        index_path = *ovtindex_path_;
    }
    if (tick_path.empty() || index_path.empty()) {
        throw TickStoreError("Both OVTTICK and OVTINDEX paths are required.");
    }

    const auto size_option = take(rest, "cache_size");
    const auto prefetch_option = take(rest, "prefetch");
    const std::int64_t cache_size = size_option ? parse_cache_size(*size_option) : cache_size_;
    const bool prefetch = prefetch_option ? parse_prefetch(*prefetch_option) : prefetch_;
    require_supported_options(rest, {}, "Unsupported StreamingTickStore open option(s)");

    // Every check before any state changes: a failed open keeps the old pair.
    OVTIndex index = ovtindex_format::validate_ovtindex_file(index_path, tick_path);
    const auto source_report = ovtindex_format::validate_source(tick_path);
    // Volumes kept with their decimals are stored times the file's volume scale.
    const std::int64_t volume_scale = ovttick_format::read_volume_scale(tick_path);
    auto cache = std::make_unique<ChunkCache>(tick_path, index_path, cache_size, prefetch);
    auto navigator = std::make_unique<ChunkNavigator>(std::move(index));

    TickStoreMetadata metadata;
    metadata.timeframe = "Tick";
    const auto& header = navigator->index().header;
    metadata.tick_count = static_cast<std::int64_t>(header.source_tick_count);
    if (header.source_tick_count != 0) {
        metadata.first_timestamp = core::to_utc_time_ns(core::from_epoch_us(header.source_first_timestamp_micros));
        metadata.last_timestamp = core::to_utc_time_ns(core::from_epoch_us(header.source_last_timestamp_micros));
    }
    metadata.price_digits = streaming_tick_store::infer_digits_from_scale(source_report.header.price_scale);

    cache_ = std::move(cache);
    navigator_ = std::move(navigator);
    ovttick_path_ = std::move(tick_path);
    ovtindex_path_ = std::move(index_path);
    cache_size_ = cache_size;
    prefetch_ = prefetch;
    price_scale_ = source_report.header.price_scale;
    scale_ = static_cast<double>(price_scale_);
    volume_scale_ = static_cast<double>(volume_scale);
    metadata_ = std::move(metadata);
    tracker_.reset();
    peeked_.reset();
}

void StreamingTickStore::close() noexcept {
    cache_.reset();
    navigator_.reset();
    tracker_.reset();
    peeked_.reset();
    metadata_ = TickStoreMetadata{};
    price_scale_ = 1;
    scale_ = 1.0;
    volume_scale_ = 1.0;
}

void StreamingTickStore::require_open() const {
    if (!is_open()) {
        throw TickStoreError(NOT_OPEN);
    }
}

Tick StreamingTickStore::to_tick(const DecodedTick& decoded) const noexcept {
    const double bid = static_cast<double>(decoded.bid_price) / scale_;
    const double ask = static_cast<double>(decoded.ask_price) / scale_;
    return Tick(core::to_utc_time_ns(core::from_epoch_us(decoded.timestamp_micros)), bid, ask, (bid + ask) / 2.0,
                static_cast<double>(decoded.volume) / volume_scale_,
                TickFlags::from_bits(decoded.record_flags & TickFlags::KNOWN_BITS));
}

Tick StreamingTickStore::tick_at(const StreamPosition& position) {
    const TickChunkPtr chunk = cache_->get_chunk(position.chunk_id);
    return to_tick(chunk->ticks[static_cast<std::size_t>(position.chunk_tick_index)]);
}

Tick StreamingTickStore::seek_timestamp(const TimeValue& timestamp) {
    require_open();
    peeked_.reset();
    const std::int64_t micros = timestamp_to_micros(timestamp);
    const StreamPosition base = navigator_->position_for_timestamp(micros);
    const TickChunkPtr chunk = cache_->get_chunk(base.chunk_id);
    const StreamPosition position = navigator_->refine_timestamp_position(base, chunk->ticks, micros);
    const Tick tick = to_tick(chunk->ticks[static_cast<std::size_t>(position.chunk_tick_index)]);
    tracker_.set(position);
    return tick;
}

Tick StreamingTickStore::seek_chunk(std::int64_t chunk_id) {
    require_open();
    peeked_.reset();
    const StreamPosition position = navigator_->position_for_chunk(chunk_id);
    tracker_.set(position);
    return tick_at(position);
}

Tick StreamingTickStore::seek_tick(std::int64_t global_tick_index) {
    require_open();
    peeked_.reset();
    const StreamPosition position = navigator_->position_for_tick(global_tick_index);
    tracker_.set(position);
    return tick_at(position);
}

Tick StreamingTickStore::current_tick() {
    require_open();
    return tick_at(tracker_.require());
}

std::int64_t StreamingTickStore::next_number() const {
    if (navigator_->total_ticks() == 0) {
        throw EndOfStream("StreamingTickStore is empty.");
    }
    const auto& position = tracker_.position();
    const std::int64_t next = position ? position->global_tick_index + 1 : 0;
    if (next >= navigator_->total_ticks()) {
        throw EndOfStream("StreamingTickStore is already at the end.");
    }
    return next;
}

// Stepping stays inside the current chunk most of the time; only a chunk
// boundary needs the navigator's search.
StreamPosition StreamingTickStore::position_after_current(std::int64_t next) const {
    const auto& position = tracker_.position();
    if (position && position->global_tick_index + 1 == next) {
        const auto& entry = navigator_->index().entries[static_cast<std::size_t>(position->chunk_id)];
        if (position->chunk_tick_index + 1 < static_cast<std::int64_t>(entry.tick_count)) {
            return {next, position->chunk_id, position->chunk_tick_index + 1};
        }
    }
    return navigator_->position_for_tick(next);
}

Tick StreamingTickStore::next_tick() {
    require_open();
    const std::int64_t next = next_number();
    if (peeked_ && peeked_->position.global_tick_index == next) {
        const Peeked peeked = *peeked_;
        peeked_.reset();
        tracker_.set(peeked.position);
        return peeked.tick;
    }
    peeked_.reset();
    const StreamPosition position = position_after_current(next);
    tracker_.set(position);
    return tick_at(position);
}

Tick StreamingTickStore::previous_tick() {
    require_open();
    const auto& position = tracker_.position();
    if (!position || position->global_tick_index == 0) {
        throw BeginningOfStream("StreamingTickStore is already at the beginning.");
    }
    return seek_tick(position->global_tick_index - 1);
}

Tick StreamingTickStore::peek_next() {
    require_open();
    const std::int64_t next = next_number();
    if (peeked_ && peeked_->position.global_tick_index == next) {
        return peeked_->tick;
    }
    const StreamPosition position = position_after_current(next);
    const Tick tick = tick_at(position);
    peeked_.emplace(Peeked{position, tick});
    return tick;
}

bool StreamingTickStore::is_end() const {
    require_open();
    const std::int64_t total = navigator_->total_ticks();
    if (total == 0) {
        return true;
    }
    const auto& position = tracker_.position();
    return position && position->global_tick_index == total - 1;
}

bool StreamingTickStore::has_next() const {
    require_open();
    const std::int64_t total = navigator_->total_ticks();
    if (total == 0) {
        return false;
    }
    const auto& position = tracker_.position();
    return !position || position->global_tick_index < total - 1;
}

bool StreamingTickStore::has_previous() const {
    require_open();
    const auto& position = tracker_.position();
    return position && position->global_tick_index > 0;
}

std::int64_t StreamingTickStore::total_ticks() const {
    require_open();
    return navigator_->total_ticks();
}

std::int64_t StreamingTickStore::current_index() const { return tracker_.require().global_tick_index; }

core::UtcTimeNs StreamingTickStore::current_timestamp() { return current_tick().timestamp(); }

void StreamingTickStore::reset() noexcept {
    tracker_.reset();
    peeked_.reset();
}

StreamingTickStoreStatistics StreamingTickStore::statistics() const {
    StreamingTickStoreStatistics statistics;
    if (!is_open()) {
        return statistics;
    }
    statistics.is_open = true;
    statistics.total_ticks = navigator_->total_ticks();
    statistics.chunk_count = navigator_->chunk_count();
    if (const auto& position = tracker_.position()) {
        statistics.current_tick_index = position->global_tick_index;
        statistics.current_chunk_id = position->chunk_id;
        statistics.current_chunk_tick_index = position->chunk_tick_index;
    }
    statistics.cached_chunk_ids = cache_->cached_chunk_ids();
    return statistics;
}

}  // namespace tav::storage
