// storage/VAZAStreamingTickStore.cpp
#include "storage/VAZAStreamingTickStore.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string>
#include <variant>

#include "core/IsoTime.hpp"

namespace tav::storage {

namespace {

constexpr const char* NOT_POSITIONED = "VAZAStreamingTickStore cursor is not positioned.";
constexpr const char* AT_END = "VAZAStreamingTickStore is already at the end.";

Tick tick_of(const VAZATickRecord& record) noexcept {
    return Tick::from_bid_ask(core::from_epoch_ns(record.timestamp_ns), record.bid, record.ask, record.volume);
}

//! The first record at or after `ns` in a chunk (times rising).
std::size_t first_at_or_after(std::span<const VAZATickRecord> records, std::int64_t ns) noexcept {
    const auto it = std::partition_point(records.begin(), records.end(),
                                         [ns](const VAZATickRecord& r) { return r.timestamp_ns < ns; });
    return static_cast<std::size_t>(it - records.begin());
}

//! "2024-01-02 00:00:00.005002" (a naive instant, as the store's ticks carry it).
std::string describe_ns(std::int64_t ns) {
    constexpr std::int64_t NS_PER_S = 1'000'000'000;
    std::int64_t seconds = ns / NS_PER_S;
    std::int64_t fraction = ns % NS_PER_S;
    if (fraction < 0) {
        fraction += NS_PER_S;
        --seconds;
    }
    std::string text = core::format_iso_naive(core::LocalTime{std::chrono::seconds{seconds}},
                                              core::IsoPrecision::SECONDS, ' ');
    if (fraction != 0) {
        char digits[16];
        if (fraction % 1000 == 0) {
            std::snprintf(digits, sizeof(digits), ".%06lld", static_cast<long long>(fraction / 1000));
        } else {
            std::snprintf(digits, sizeof(digits), ".%09lld", static_cast<long long>(fraction));
        }
        text += digits;
    }
    return text;
}

//! The argument as the caller gave it: text as written, integers as digits.
std::string describe(const TimeValue& value) {
    if (const auto* text = value.get_if<std::string>()) {
        return *text;
    }
    if (const auto* number = value.get_if<std::int64_t>()) {
        return std::to_string(*number);
    }
    if (const auto ns = vaza_epoch_ns(value)) {
        return describe_ns(*ns);
    }
    return value.repr();
}

std::size_t parse_cache_size(const std::string& text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc{} || result.ptr != end || text.empty()) {
        throw TickStoreError("Invalid VAZAStreamingTickStore cache_size: " + text);
    }
    return value < 0 ? 0 : static_cast<std::size_t>(value);
}

}  // namespace

VAZAStreamingTickStore::VAZAStreamingTickStore(std::optional<std::filesystem::path> path, std::size_t cache_size)
    : path_(std::move(path)), cache_size_(cache_size) {}

void VAZAStreamingTickStore::open(std::optional<std::filesystem::path> source, const TickStoreOptions& options) {
    require_supported_options(options, {"cache_size"}, "Unsupported VAZAStreamingTickStore option(s)");
    std::size_t cache_size = cache_size_;
    if (const auto it = options.find("cache_size"); it != options.end()) {
        cache_size = parse_cache_size(it->second);
    }
    std::optional<std::filesystem::path> path = source ? std::move(source) : path_;
    if (!path || path->empty()) {
        throw TickStoreError("VAZA path is required.");
    }
    std::error_code ignored;
    if (!std::filesystem::exists(*path, ignored)) {
        throw core::FileNotFoundError("VAZA file was not found: " + path->string());
    }

    close();
    try {
        OVTBinaryReader reader(*path);
        reader.open();
        const auto& index = reader.index();
        std::vector<std::int64_t> starts;
        starts.reserve(index.size());
        std::int64_t running = 0;
        for (const auto& entry : index) {
            starts.push_back(running);
            running += entry.tick_count;
        }
        TickStoreMetadata metadata;
        const core::Json& stored = reader.metadata();
        if (const core::Json* symbol = core::find_key(stored, "symbol"); symbol != nullptr && !symbol->is_null()) {
            metadata.symbol = symbol->is_string() ? symbol->get<std::string>() : core::dump_json(*symbol);
        }
        metadata.timeframe = "Tick";
        const auto header_total = reader.header().tick_count;
        const auto total = static_cast<std::int64_t>(
            std::min<std::uint64_t>(header_total, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
        metadata.tick_count = total;
        if (total > 0 && !index.empty()) {
            metadata.first_timestamp = core::from_epoch_ns(index.front().start_ns);
            metadata.last_timestamp = core::from_epoch_ns(index.back().end_ns);
        }
        if (const core::Json* digits = core::find_key(stored, "price_precision");
            digits != nullptr && digits->is_number_integer()) {
            const auto value = digits->get<std::int64_t>();
            if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) {
                metadata.price_digits = static_cast<int>(value);
            }
        }
        reader_.emplace(std::move(reader));
        path_ = std::move(path);
        cache_size_ = cache_size;
        total_ = total;
        chunk_starts_ = std::move(starts);
        metadata_ = std::move(metadata);
        reset();
    } catch (...) {
        close();
        throw;
    }
}

void VAZAStreamingTickStore::close() noexcept {
    reader_.reset();
    total_ = 0;
    chunk_starts_.clear();
    position_.reset();
    metadata_ = TickStoreMetadata{};
    cache_.clear();
    current_chunk_id_ = -1;
    current_chunk_ = {};
    peeked_.reset();
}

void VAZAStreamingTickStore::require_open() const {
    if (!reader_) {
        throw TickStoreError("VAZAStreamingTickStore is not open.");
    }
}

VAZAPosition VAZAStreamingTickStore::position_of(std::int64_t index) const {
    if (index < 0 || index >= total_) {
        throw InvalidSeek("Tick index out of range: " + std::to_string(index));
    }
    // The last chunk whose start is not above the index.
    const auto after = std::upper_bound(chunk_starts_.begin(), chunk_starts_.end(), index);
    if (after == chunk_starts_.begin()) {
        throw TickStoreError("VAZA index is missing.");
    }
    const auto chunk_id = static_cast<std::int64_t>(after - chunk_starts_.begin()) - 1;
    return VAZAPosition{index, chunk_id, index - chunk_starts_[static_cast<std::size_t>(chunk_id)]};
}

VAZAPosition VAZAStreamingTickStore::next_position() const {
    if (position_) {
        const auto& index = reader_->index();
        const auto& current = *position_;
        if (current.chunk_tick_index + 1 < index[static_cast<std::size_t>(current.chunk_id)].tick_count) {
            return VAZAPosition{current.global_tick_index + 1, current.chunk_id, current.chunk_tick_index + 1};
        }
    }
    return position_of(next_index());
}

std::span<const VAZATickRecord> VAZAStreamingTickStore::chunk(std::int64_t chunk_id) {
    if (chunk_id == current_chunk_id_) {
        return current_chunk_;
    }
    const auto cached = std::find_if(cache_.begin(), cache_.end(),
                                     [chunk_id](const CachedChunk& entry) { return entry.chunk_id == chunk_id; });
    if (cached != cache_.end()) {
        std::rotate(cached, cached + 1, cache_.end());  // to the most recently used end
    } else {
        try {
            reader_->read_chunk_into(chunk_id, spare_);
        } catch (const OVTBinaryFormatError& error) {
            throw TickStoreError(error.what());
        }
        // Positions are computed from the index, so a chunk holding another
        // number of ticks than its entry promises cannot be walked safely.
        if (spare_.size() != reader_->index()[static_cast<std::size_t>(chunk_id)].tick_count) {
            spare_.clear();
            throw TickStoreError("VAZA chunk count does not match index.");
        }
        cache_.push_back(CachedChunk{chunk_id, std::move(spare_)});
        const std::size_t limit = std::max<std::size_t>(1, cache_size_);
        while (cache_.size() > limit) {
            spare_ = std::move(cache_.front().records);
            cache_.erase(cache_.begin());
        }
    }
    current_chunk_id_ = chunk_id;
    current_chunk_ = cache_.back().records.records();
    return current_chunk_;
}

Tick VAZAStreamingTickStore::tick_at(const VAZAPosition& position) {
    const auto records = chunk(position.chunk_id);
    if (static_cast<std::uint64_t>(position.chunk_tick_index) >= records.size()) {
        // The index promised more ticks than the chunk holds.
        throw TickStoreError("VAZA chunk count does not match index.");
    }
    return tick_of(records[static_cast<std::size_t>(position.chunk_tick_index)]);
}

Tick VAZAStreamingTickStore::move_to(const VAZAPosition& position) {
    Tick tick = tick_at(position);
    position_ = position;
    return tick;
}

Tick VAZAStreamingTickStore::current_tick() {
    require_open();
    if (!position_) {
        throw InvalidSeek(NOT_POSITIONED);
    }
    return tick_at(*position_);
}

Tick VAZAStreamingTickStore::next_tick() {
    require_open();
    if (total_ == 0) {
        throw EndOfStream("VAZAStreamingTickStore is empty.");
    }
    const std::int64_t next = next_index();
    if (next >= total_) {
        throw EndOfStream(AT_END);
    }
    if (peeked_) {
        const PeekedTick peeked = *peeked_;
        peeked_.reset();
        if (peeked.position.global_tick_index == next) {
            position_ = peeked.position;
            return peeked.tick;
        }
    }
    return move_to(next_position());
}

Tick VAZAStreamingTickStore::peek_next() {
    require_open();
    const std::int64_t next = next_index();
    if (next >= total_) {
        throw EndOfStream(AT_END);
    }
    if (peeked_ && peeked_->position.global_tick_index == next) {
        return peeked_->tick;
    }
    const VAZAPosition position = next_position();
    const Tick tick = tick_at(position);
    peeked_ = PeekedTick{position, tick};
    return tick;
}

Tick VAZAStreamingTickStore::previous_tick() {
    require_open();
    if (!position_ || position_->global_tick_index == 0) {
        throw BeginningOfStream("VAZAStreamingTickStore is already at the beginning.");
    }
    peeked_.reset();
    const VAZAPosition& current = *position_;
    if (current.chunk_tick_index > 0) {
        return move_to(VAZAPosition{current.global_tick_index - 1, current.chunk_id, current.chunk_tick_index - 1});
    }
    return move_to(position_of(current.global_tick_index - 1));
}

Tick VAZAStreamingTickStore::seek_to_ns(std::int64_t target_ns, const std::string& described) {
    require_open();
    peeked_.reset();
    const auto& index = reader_->index();
    const auto found = std::partition_point(index.begin(), index.end(),
                                            [target_ns](const VAZAIndexEntry& e) { return e.end_ns < target_ns; });
    const std::string message = "No tick exists at or after timestamp: ";
    if (found == index.end()) {
        throw InvalidSeek(message + described);
    }
    const auto chunk_id = static_cast<std::int64_t>(found - index.begin());
    const auto records = chunk(chunk_id);
    const std::size_t offset = first_at_or_after(records, target_ns);
    const std::int64_t global = chunk_starts_[static_cast<std::size_t>(chunk_id)] + static_cast<std::int64_t>(offset);
    if (offset >= records.size() || global >= total_) {
        throw InvalidSeek(message + described);  // the index disagrees with the chunk
    }
    return move_to(VAZAPosition{global, chunk_id, static_cast<std::int64_t>(offset)});
}

Tick VAZAStreamingTickStore::seek_timestamp(core::UtcTimeNs timestamp) {
    require_open();
    return seek_to_ns(core::epoch_ns(timestamp), describe_ns(core::epoch_ns(timestamp)));
}

Tick VAZAStreamingTickStore::seek_timestamp(const TimeValue& timestamp) {
    require_open();
    const auto ns = vaza_epoch_ns(timestamp);
    if (!ns) {
        throw InvalidSeek("No tick exists at or after timestamp: " + describe(timestamp));
    }
    return seek_to_ns(*ns, describe(timestamp));
}

Tick VAZAStreamingTickStore::seek_index(std::int64_t index) {
    require_open();
    peeked_.reset();
    return move_to(position_of(index));
}

Tick VAZAStreamingTickStore::seek_chunk(std::int64_t chunk_id) {
    require_open();
    peeked_.reset();
    if (chunk_id < 0 || static_cast<std::uint64_t>(chunk_id) >= chunk_starts_.size()) {
        throw InvalidSeek("Chunk ID out of range: " + std::to_string(chunk_id));
    }
    const std::int64_t start = chunk_starts_[static_cast<std::size_t>(chunk_id)];
    if (start >= total_) {
        throw InvalidSeek("Tick index out of range: " + std::to_string(start));
    }
    return move_to(VAZAPosition{start, chunk_id, 0});
}

std::int64_t VAZAStreamingTickStore::current_index() const {
    if (!position_) {
        throw InvalidSeek(NOT_POSITIONED);
    }
    return position_->global_tick_index;
}

core::UtcTimeNs VAZAStreamingTickStore::current_timestamp() { return current_tick().timestamp(); }

bool VAZAStreamingTickStore::has_next() const {
    require_open();
    if (total_ == 0) {
        return false;
    }
    return !position_ || position_->global_tick_index < total_ - 1;
}

bool VAZAStreamingTickStore::has_previous() const {
    require_open();
    return position_ && position_->global_tick_index > 0;
}

std::int64_t VAZAStreamingTickStore::total_ticks() const {
    require_open();
    return total_;
}

bool VAZAStreamingTickStore::is_end() const {
    require_open();
    if (total_ == 0) {
        return true;
    }
    return position_ && position_->global_tick_index >= total_ - 1;
}

void VAZAStreamingTickStore::reset() noexcept {
    position_.reset();
    peeked_.reset();
}

StreamingTickStoreStatistics VAZAStreamingTickStore::statistics() const {
    StreamingTickStoreStatistics stats;
    if (!reader_) {
        return stats;
    }
    stats.is_open = true;
    stats.total_ticks = total_;
    stats.chunk_count = static_cast<std::int64_t>(reader_->index().size());
    if (position_) {
        stats.current_tick_index = position_->global_tick_index;
        stats.current_chunk_id = position_->chunk_id;
        stats.current_chunk_tick_index = position_->chunk_tick_index;
    }
    stats.cached_chunk_ids.reserve(cache_.size());
    for (const auto& entry : cache_) {
        stats.cached_chunk_ids.push_back(entry.chunk_id);
    }
    return stats;
}

VAZATickArray VAZAStreamingTickStore::peek_raw_before(std::int64_t timestamp_ms) {
    VAZATickArray out;
    peek_raw_before(timestamp_ms, out);
    return out;
}

void VAZAStreamingTickStore::peek_raw_before(std::int64_t timestamp_ms, VAZATickArray& out) {
    require_open();
    out.clear();
    if (next_index() >= total_) {
        return;
    }
    std::int64_t boundary_ns = 0;
    if (__builtin_mul_overflow(timestamp_ms, std::int64_t{1'000'000}, &boundary_ns)) {
        boundary_ns = timestamp_ms < 0 ? std::numeric_limits<std::int64_t>::min()
                                       : std::numeric_limits<std::int64_t>::max();
    }
    const auto chunk_count = static_cast<std::int64_t>(chunk_starts_.size());
    VAZAPosition at = next_position();
    while (true) {
        const auto records = chunk(at.chunk_id);
        const std::size_t stop = first_at_or_after(records, boundary_ns);
        const auto from = static_cast<std::size_t>(at.chunk_tick_index);
        if (stop > from) {
            out.append(records.subspan(from, stop - from));
        }
        if (stop < records.size() || at.chunk_id + 1 >= chunk_count) {
            break;
        }
        ++at.chunk_id;
        at.chunk_tick_index = 0;
    }
    // A damaged file whose chunks hold more than its header counts must not
    // carry the cursor past the last tick.
    const auto room = static_cast<std::size_t>(total_ - next_index());
    if (out.size() > room) {
        out.resize_for_overwrite(room);
    }
}

VAZATickArray VAZAStreamingTickStore::consume_raw_before(std::int64_t timestamp_ms) {
    VAZATickArray out;
    consume_raw_before(timestamp_ms, out);
    return out;
}

void VAZAStreamingTickStore::consume_raw_before(std::int64_t timestamp_ms, VAZATickArray& out) {
    peek_raw_before(timestamp_ms, out);
    if (out.empty()) {
        return;
    }
    position_ = position_of(next_index() + static_cast<std::int64_t>(out.size()) - 1);
    peeked_.reset();
}

}  // namespace tav::storage
