// storage/TickStore.cpp
#include "storage/TickStore.hpp"
#include "storage/tick_series_order.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>
#include <utility>

#include "core/AtomicFile.hpp"
#include "core/CsvReader.hpp"
#include "core/Errors.hpp"
#include "core/FileWriter.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "storage/UserDataManager.hpp"
#include "storage/ovttick_importer.hpp"
#include "storage/replay_timezone.hpp"
#include "storage/volume_capability.hpp"

namespace tav::storage {

namespace fs = std::filesystem;
using core::TickSeries;
using core::UtcTime;

namespace {

// --- Process-wide chunk root ---------------------------------------------------

std::mutex& chunk_root_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<fs::path>& chunk_root_setting() {
    static std::optional<fs::path> root;
    return root;
}

// --- Metadata ------------------------------------------------------------------

int decimal_places(double value) {
    std::string text = core::format_fixed(value, 10);
    const auto point = text.find('.');
    if (point == std::string::npos) {
        return 0;
    }
    std::size_t end = text.size();
    while (end > point + 1 && text[end - 1] == '0') {
        --end;
    }
    return static_cast<int>(end - point - 1);
}

std::string spread_mode(const TickSeries& table) {
    const auto bids = table.bids();
    const auto asks = table.asks();
    const double first = asks[0] - bids[0];
    const double tolerance = 1e-8 + 1e-5 * std::fabs(first);
    for (std::size_t i = 1; i < table.size(); ++i) {
        const double spread = asks[i] - bids[i];
        if (!(std::fabs(spread - first) <= tolerance)) {
            return "variable";
        }
    }
    return "fixed";
}

TickStoreMetadata build_metadata(const TickSeries& table, std::optional<std::string> symbol) {
    TickStoreMetadata metadata;
    metadata.symbol = std::move(symbol);
    metadata.timeframe = "Tick";
    metadata.tick_count = static_cast<std::int64_t>(table.size());
    if (!table.empty()) {
        metadata.first_timestamp = core::to_utc_time_ns(table.times().front());
        metadata.last_timestamp = core::to_utc_time_ns(table.times().back());
        metadata.price_digits = std::max({decimal_places(table.bids()[0]), decimal_places(table.asks()[0]),
                                          decimal_places(table.mids()[0])});
        metadata.spread_mode = spread_mode(table);
    }
    return metadata;
}

core::Json optional_text_json(const std::optional<std::string>& value) {
    return value ? core::Json(*value) : core::Json(nullptr);
}

core::Json optional_time_json(const std::optional<core::UtcTimeNs>& value) {
    return value ? core::Json(core::format_iso_utc(core::to_utc_time(*value), core::IsoPrecision::AUTO))
                 : core::Json(nullptr);
}

[[noreturn]] void invalid_metadata_option(const std::string& reason) {
    throw TickStoreError("TickStore open option 'metadata' is not valid: " + reason);
}

std::optional<core::UtcTimeNs> metadata_time(const core::Json& object, std::string_view key) {
    const auto text = core::optional_string(object, key);
    if (!text) {
        return std::nullopt;
    }
    const auto parsed = core::parse_iso_datetime(core::trim_ascii(*text));
    if (!parsed || !parsed->utc_ns()) {
        invalid_metadata_option(std::string(key) + " is not a timestamp: " + *text);
    }
    return parsed->utc_ns();
}

//! The metadata of an "metadata" option: a JSON object with the record's field names.
TickStoreMetadata parse_metadata_option(const std::string& text) {
    core::Json object;
    try {
        object = core::parse_json(text);
    } catch (const core::Error& error) {
        invalid_metadata_option(error.what());
    }
    if (!object.is_object()) {
        invalid_metadata_option("expected an object");
    }
    static constexpr std::string_view FIELDS[] = {"symbol",         "timeframe",      "tick_count",  "first_timestamp",
                                                  "last_timestamp", "price_digits",   "spread_mode"};
    for (const auto& [key, value] : object.items()) {
        if (std::find(std::begin(FIELDS), std::end(FIELDS), key) == std::end(FIELDS)) {
            invalid_metadata_option("unknown field " + key);
        }
    }
    TickStoreMetadata metadata;
    try {
        metadata.symbol = core::optional_string(object, "symbol");
        metadata.timeframe = core::optional_string(object, "timeframe");
        metadata.tick_count = core::optional_int(object, "tick_count").value_or(0);
        metadata.first_timestamp = metadata_time(object, "first_timestamp");
        metadata.last_timestamp = metadata_time(object, "last_timestamp");
        if (const auto digits = core::optional_int(object, "price_digits")) {
            metadata.price_digits = static_cast<int>(*digits);
        }
        metadata.spread_mode = core::optional_string(object, "spread_mode");
    } catch (const core::TypeError& error) {
        invalid_metadata_option(error.what());
    }
    return metadata;
}

std::optional<TickStoreMetadata> metadata_from_options(const TickStoreOptions& options) {
    require_supported_options(options, {TickStore::METADATA_OPTION}, "Unsupported TickStore open option(s)");
    const auto it = options.find(TickStore::METADATA_OPTION);
    if (it == options.end()) {
        return std::nullopt;
    }
    return parse_metadata_option(it->second);
}

// --- Time texts ----------------------------------------------------------------

//! The shown form of a seek target: "2024-01-02 10:00:00", with ".ffffff" or
//! ".fffffffff" when the instant has such digits.
std::string message_time(core::UtcTimeNs instant) {
    using namespace std::chrono;
    const auto day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss<nanoseconds> time{instant - day};
    char text[64];
    int length = std::snprintf(text, sizeof(text), "%04d-%02u-%02u %02lld:%02lld:%02lld",
                               static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                               static_cast<unsigned>(date.day()), static_cast<long long>(time.hours().count()),
                               static_cast<long long>(time.minutes().count()),
                               static_cast<long long>(time.seconds().count()));
    const long long fraction = time.subseconds().count();
    if (fraction % 1000 != 0) {
        length += std::snprintf(text + length, sizeof(text) - static_cast<std::size_t>(length), ".%09lld", fraction);
    } else if (fraction != 0) {
        length += std::snprintf(text + length, sizeof(text) - static_cast<std::size_t>(length), ".%06lld",
                                fraction / 1000);
    }
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace

TickSeries stable_sorted_ticks(TickSeries series) {
    const auto times = series.times();
    if (std::is_sorted(times.begin(), times.end())) {
        return series;
    }
    std::vector<std::size_t> order(series.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return times[a] < times[b]; });
    TickSeries sorted;
    sorted.reserve(series.size());
    const bool with_volume = series.has_volume();
    if (with_volume) {
        sorted.add_volume_column();
    }
    const auto bids = series.bids();
    const auto asks = series.asks();
    const auto mids = series.mids();
    const auto volumes = series.volumes();
    for (const std::size_t i : order) {
        sorted.append(core::TickRow{times[i], bids[i], asks[i], mids[i],
                                    with_volume ? std::optional<double>(volumes[i]) : std::nullopt});
    }
    sorted.attributes() = series.attributes();
    return sorted;
}


// --- Chunk root --------------------------------------------------------------------

fs::path TickStore::chunk_root() {
    const std::lock_guard lock(chunk_root_mutex());
    auto& root = chunk_root_setting();
    if (!root) {
        root = UserDataManager().get_tick_directory() / "Chunks";
    }
    return *root;
}

void TickStore::set_chunk_root(fs::path root) {
    const std::lock_guard lock(chunk_root_mutex());
    chunk_root_setting() = std::move(root);
}

void TickStore::set_chunk_root(const UserDataManager& workspace) {
    set_chunk_root(workspace.get_tick_directory() / "Chunks");
}

// --- Opening -------------------------------------------------------------------------

void TickStore::open(std::optional<fs::path> source, const TickStoreOptions& options) {
    const auto given = metadata_from_options(options);
    if (source) {
        load_csv(*source);
    } else {
        TickSeries empty;
        empty.add_volume_column();
        install(std::move(empty), false, std::nullopt, std::nullopt);
    }
    if (given) {
        metadata_ = *given;
    }
}

void TickStore::open(const TickSeries& table, const TickStoreOptions& options) {
    const auto given = metadata_from_options(options);
    TickSeries normalized;
    normalized.add_volume_column();
    if (!table.empty()) {
        const VolumeCapability capability = dataframe_volume_capability(&table);
        normalized.reserve(table.size());
        const auto times = table.times();
        const auto bids = table.bids();
        const auto asks = table.asks();
        const auto mids = table.mids();
        const auto volumes = table.volumes();
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (std::isnan(bids[i]) || std::isnan(asks[i]) || std::isnan(mids[i])) {
                continue;
            }
            normalized.append(core::TickRow{times[i], bids[i], asks[i], mids[i],
                                            table.has_volume() ? volumes[i] : core::MISSING_VALUE});
        }
        normalized = stable_sorted_ticks(std::move(normalized));
        apply_volume_capability(normalized, capability);
    }
    install(std::move(normalized), false, std::nullopt, std::nullopt);
    if (given) {
        metadata_ = *given;
    }
}

void TickStore::open(std::span<const Tick> records, const TickStoreOptions& options) {
    TickSeries table;
    table.reserve(records.size());
    table.add_volume_column();
    for (const Tick& tick : records) {
        table.append(core::TickRow{core::to_utc_time(tick.timestamp()), tick.bid(), tick.ask(), tick.mid(),
                                   tick.volume()});
    }
    open(table, options);
}

TickStoreOptions TickStore::metadata_option(const TickStoreMetadata& metadata) {
    core::Json object = core::Json::object();
    object["symbol"] = optional_text_json(metadata.symbol);
    object["timeframe"] = optional_text_json(metadata.timeframe);
    object["tick_count"] = metadata.tick_count;
    object["first_timestamp"] = optional_time_json(metadata.first_timestamp);
    object["last_timestamp"] = optional_time_json(metadata.last_timestamp);
    object["price_digits"] = metadata.price_digits ? core::Json(*metadata.price_digits) : core::Json(nullptr);
    object["spread_mode"] = optional_text_json(metadata.spread_mode);
    return {{std::string(METADATA_OPTION), core::dump_json(object)}};
}

void TickStore::close() {
    TickSeries empty;
    empty.add_volume_column();
    install(std::move(empty), false, std::nullopt, std::nullopt);
}

void TickStore::install(TickSeries table, bool zoned, std::optional<fs::path> path,
                        std::optional<std::string> symbol) {
    std::vector<std::int64_t> epoch_ms;
    epoch_ms.reserve(table.size());
    for (const UtcTime time : table.times()) {
        epoch_ms.push_back(std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count());
    }
    metadata_ = build_metadata(table, std::move(symbol));
    table_ = std::move(table);
    epoch_ms_ = std::move(epoch_ms);
    path_ = std::move(path);
    zoned_ = zoned;
    position_ = -1;
}

// --- Cursor --------------------------------------------------------------------------

Tick TickStore::tick_at(std::size_t index) const noexcept {
    const auto volumes = table_.volumes();
    return Tick(core::to_utc_time_ns(table_.times()[index]), table_.bids()[index], table_.asks()[index],
                table_.mids()[index], volumes.empty() ? Tick::NO_VOLUME : volumes[index]);
}

Tick TickStore::current_tick() const { return tick_at(static_cast<std::size_t>(current_index())); }

Tick TickStore::next_tick() {
    const Tick tick = peek_next();
    ++position_;
    return tick;
}

Tick TickStore::peek_next() const {
    if (!has_next()) {
        throw EndOfStream("TickStore is already at the end of the stream.");
    }
    return tick_at(static_cast<std::size_t>(position_ + 1));
}

Tick TickStore::previous_tick() {
    if (!has_previous()) {
        throw BeginningOfStream("TickStore is already at the beginning of the stream.");
    }
    --position_;
    return tick_at(static_cast<std::size_t>(position_));
}

Tick TickStore::seek_timestamp(core::UtcTimeNs timestamp) {
    if (epoch_ms_.empty()) {
        throw InvalidSeek("Cannot seek an empty TickStore.");
    }
    const std::int64_t target = std::chrono::floor<std::chrono::milliseconds>(timestamp).time_since_epoch().count();
    const auto at = std::lower_bound(epoch_ms_.begin(), epoch_ms_.end(), target);
    if (at == epoch_ms_.end()) {
        throw InvalidSeek("No tick exists at or after timestamp: " + message_time(timestamp));
    }
    position_ = at - epoch_ms_.begin();
    return tick_at(static_cast<std::size_t>(position_));
}

Tick TickStore::seek_index(std::int64_t index) {
    if (index < 0 || index >= total_ticks()) {
        throw InvalidSeek("Tick index out of range: " + std::to_string(index));
    }
    position_ = index;
    return tick_at(static_cast<std::size_t>(index));
}

std::int64_t TickStore::current_index() const {
    if (position_ < 0) {
        throw InvalidSeek("TickStore cursor is not positioned.");
    }
    return position_;
}

core::UtcTimeNs TickStore::current_timestamp() const {
    return core::to_utc_time_ns(table_.times()[static_cast<std::size_t>(current_index())]);
}

bool TickStore::has_next() const { return position_ + 1 < total_ticks(); }

bool TickStore::has_previous() const { return position_ > 0; }

std::int64_t TickStore::total_ticks() const { return tick_count(); }

TickStoreMetadata TickStore::metadata() const { return metadata_; }

void TickStore::reset() { position_ = -1; }

// --- Direct access -------------------------------------------------------------------

Tick TickStore::get_tick(std::int64_t index) const {
    if (index < 0 || index >= tick_count()) {
        throw core::IndexError("Tick index out of range: " + std::to_string(index));
    }
    return tick_at(static_cast<std::size_t>(index));
}

TickSeries TickStore::get_ticks(std::int64_t start, std::int64_t end) const {
    const std::int64_t count = tick_count();
    const std::int64_t stop = std::min(std::max(start, end), count);
    const std::int64_t begin = std::min(std::max<std::int64_t>(0, start), std::max<std::int64_t>(0, stop));
    return table_.slice(static_cast<std::size_t>(begin), static_cast<std::size_t>(std::max(begin, stop)));
}

std::int64_t TickStore::find_tick_index_at_or_after(core::UtcTimeNs timestamp) const {
    if (epoch_ms_.empty()) {
        return 0;
    }
    const std::int64_t target = std::chrono::floor<std::chrono::milliseconds>(timestamp).time_since_epoch().count();
    const auto at = std::lower_bound(epoch_ms_.begin(), epoch_ms_.end(), target);
    return std::min<std::int64_t>(at - epoch_ms_.begin(), tick_count() - 1);
}

}  // namespace tav::storage
