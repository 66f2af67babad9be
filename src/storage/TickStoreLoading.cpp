// storage/TickStoreLoading.cpp
//
// The store's loads from files: tick CSV text read into a series, its import
// into published day chunks, and a time range read back from those chunks.
#include "storage/TickStore.hpp"
#include "storage/tick_series_order.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "core/AtomicFile.hpp"
#include "core/CsvReader.hpp"
#include "core/Errors.hpp"
#include "core/FileWriter.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "storage/ovttick_importer.hpp"
#include "storage/replay_timezone.hpp"
#include "storage/volume_capability.hpp"

namespace tav::storage {

namespace fs = std::filesystem;
using core::TickSeries;
using core::UtcTime;

namespace {

// --- Field conversion ----------------------------------------------------------

std::string tick_store_lower_trimmed(std::string_view text) {
    std::string out(core::trim_ascii(text));
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

//! A price or volume field: blank or non-numeric gives NaN.
double parse_number(std::string_view text) noexcept {
    text = core::trim_ascii(text);
    if (text.empty()) {
        return core::MISSING_VALUE;
    }
    double value = 0.0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error == std::errc{} && stop == end) {
        return value;
    }
    // Signs, infinities, "nan" and out-of-range magnitudes take the careful road.
    try {
        return core::parse_double(text).value_or(core::MISSING_VALUE);
    } catch (...) {
        return core::MISSING_VALUE;
    }
}

//! A time field; nothing when unparsable or outside the nanosecond range of tick times.
std::optional<UtcTime> parse_time(std::string_view text, bool& zoned) noexcept {
    const auto parsed = core::parse_iso_datetime(core::trim_ascii(text));
    if (!parsed || !parsed->utc_ns()) {
        return std::nullopt;
    }
    if (parsed->utc_offset) {
        zoned = true;
    }
    return parsed->utc_us();
}

// --- Reading tick CSV rows -----------------------------------------------------

struct CsvColumns {
    int time = -1;
    int bid = -1;
    int ask = -1;
    int mid = -1;
    int volume = -1;
    int bid_volume = -1;
    int ask_volume = -1;
};

//! Reads the header row and picks the columns a tick CSV load uses.
CsvColumns read_tick_header(core::CsvReader& reader) {
    CsvColumns columns;
    if (reader.next()) {
        for (std::size_t i = 0; i < reader.size(); ++i) {
            const std::string name = tick_store_lower_trimmed(reader.field(i));
            const int index = static_cast<int>(i);
            // The first column of a name wins, should a header repeat one.
            const auto take = [&](int& slot) {
                if (slot < 0) {
                    slot = index;
                }
            };
            // Time, bid, ask and volume go by the names every tick CSV reader
            // accepts, so a file the importers read (and the system's own
            // "timestamp" files) loads here too.
            if (name == "mid") {
                take(columns.mid);
            } else if (name == "bid_volume") {
                take(columns.bid_volume);
            } else if (name == "ask_volume") {
                take(columns.ask_volume);
            } else if (const auto column = tick_csv_column(name)) {
                switch (*column) {
                    case TickCsvColumn::TIMESTAMP:
                        take(columns.time);
                        break;
                    case TickCsvColumn::BID:
                        take(columns.bid);
                        break;
                    case TickCsvColumn::ASK:
                        take(columns.ask);
                        break;
                    case TickCsvColumn::VOLUME:
                        take(columns.volume);
                        break;
                }
            }
        }
    }
    std::string missing;
    const std::pair<int, std::string_view> required[] = {
        {columns.time, "time"}, {columns.bid, "bid"}, {columns.ask, "ask"}};
    for (const auto& [index, name] : required) {
        if (index < 0) {
            missing += missing.empty() ? "" : ", ";
            missing += name;
        }
    }
    if (!missing.empty()) {
        throw core::ValueError("Tick CSV is missing required columns: " + missing);
    }
    if (columns.volume >= 0) {
        // A real volume column makes the side volumes irrelevant.
        columns.bid_volume = -1;
        columns.ask_volume = -1;
    }
    return columns;
}

struct ParsedBlock {
    TickSeries series;
    bool zoned = false;
    //! Some row held a bid or ask volume (and the file has no volume column).
    bool volume_from_sides = false;
    std::int64_t rows_read = 0;

    void clear() {
        series = TickSeries{};
        zoned = false;
        volume_from_sides = false;
        rows_read = 0;
    }
};

//! Reads up to `max_rows` records into `block`, keeping only rows with a time,
//! bid, ask and mid. No allocation per row once the columns are reserved.
void read_tick_rows(core::CsvReader& reader, const CsvColumns& columns, std::int64_t max_rows,
                    std::size_t reserve_rows, ParsedBlock& block) {
    block.series.reserve(reserve_rows);
    block.series.add_volume_column();
    const auto field = [&reader](int index) { return index < 0 ? std::string_view{} : reader.field(index); };
    while (block.rows_read < max_rows && reader.next()) {
        ++block.rows_read;
        double volume = core::MISSING_VALUE;
        if (columns.volume >= 0) {
            volume = parse_number(reader.field(static_cast<std::size_t>(columns.volume)));
        } else if (columns.bid_volume >= 0 || columns.ask_volume >= 0) {
            const double bid_volume = parse_number(field(columns.bid_volume));
            const double ask_volume = parse_number(field(columns.ask_volume));
            if (!std::isnan(bid_volume) || !std::isnan(ask_volume)) {
                block.volume_from_sides = true;
                volume = (std::isnan(bid_volume) ? 0.0 : bid_volume) + (std::isnan(ask_volume) ? 0.0 : ask_volume);
            }
        }
        const auto time = parse_time(reader.field(static_cast<std::size_t>(columns.time)), block.zoned);
        if (!time) {
            continue;
        }
        const double bid = parse_number(reader.field(static_cast<std::size_t>(columns.bid)));
        const double ask = parse_number(reader.field(static_cast<std::size_t>(columns.ask)));
        const double mid = columns.mid >= 0 ? parse_number(reader.field(static_cast<std::size_t>(columns.mid)))
                                            : (bid + ask) / 2.0;
        if (std::isnan(bid) || std::isnan(ask) || std::isnan(mid)) {
            continue;
        }
        block.series.append(core::TickRow{*time, bid, ask, mid, volume});
    }
}

//! A guess of the rows left in `text` from the length of its first lines, so
//! the columns are allocated once.
std::size_t estimate_rows(std::string_view text) {
    const std::string_view sample = text.substr(0, 64 * 1024);
    const auto lines = static_cast<std::size_t>(std::count(sample.begin(), sample.end(), '\n'));
    if (lines == 0) {
        return 1;
    }
    return text.size() / std::max<std::size_t>(1, sample.size() / lines) + 16;
}

//! Orders the rows of a CSV block and attaches its volume capability.
void finish_csv_block(ParsedBlock& block) {
    block.series = stable_sorted_ticks(std::move(block.series));
    const VolumeCapability capability =
        block.volume_from_sides ? VolumeCapability(VolumeSemantics::DERIVED_ACTIVITY, "bid_volume+ask_volume",
                                                   VolumeQuality::PROVIDER_DECLARED)
                                : infer_legacy_volume_capability(block.series);
    apply_volume_capability(block.series, capability);
}

//! ISO text of a tick time for the index: the offset only for zoned sources,
//! microseconds only when present.
std::string index_time_text(UtcTime time, bool zoned) {
    char buffer[core::ISO_TEXT_CAPACITY];
    const std::size_t length = zoned ? core::write_iso_utc(buffer, time, core::IsoPrecision::AUTO)
                                     : core::write_iso_naive(buffer, core::LocalTime{time.time_since_epoch()},
                                                             core::IsoPrecision::AUTO);
    return std::string(buffer, length);
}

std::string date_text(std::chrono::sys_days day) { return core::format_iso_date(day); }

void require_folder_name(const std::string& symbol) {
    if (symbol.empty() || symbol == "." || symbol == ".." || symbol.find_first_of("/\\") != std::string::npos) {
        throw core::ValueError("Tick chunk symbol is not a valid folder name: " + symbol);
    }
}


// --- Staged day-chunk import ---------------------------------------------------

//! The day files and index of one import, written under hidden names first.
//! Only commit() moves them over the published files; until then, and after
//! any failure, the earlier files and index stay exactly as they were, and the
//! staged files are deleted when the staging ends.
class ChunkImportStaging {
public:
    ChunkImportStaging(fs::path root, std::string symbol, std::string source)
        : root_(std::move(root)), symbol_(std::move(symbol)), source_(std::move(source)) {}
    ChunkImportStaging(const ChunkImportStaging&) = delete;
    ChunkImportStaging& operator=(const ChunkImportStaging&) = delete;

    ~ChunkImportStaging() {
        if (committed_) {
            return;
        }
        writer_.reset();  // abandons unflushed bytes; the file goes anyway
        std::error_code ignored;
        for (const auto& [date, day] : days_) {
            fs::remove(day.temp_path, ignored);
        }
        if (!index_temp_.empty()) {
            fs::remove(index_temp_, ignored);
        }
    }

    //! Appends a sorted block's rows to the staged files of their UTC dates.
    void write_block(const TickSeries& block, bool zoned) {
        const auto times = block.times();
        std::size_t begin = 0;
        while (begin < times.size()) {
            const auto day = std::chrono::floor<std::chrono::days>(times[begin]);
            std::size_t end = begin + 1;
            while (end < times.size() && std::chrono::floor<std::chrono::days>(times[end]) == day) {
                ++end;
            }
            write_group(block, begin, end, day, zoned);
            begin = end;
        }
    }

    //! Publishes the staged day files and the index; returns the index path.
    fs::path commit() {
        if (writer_) {
            writer_->close();
            writer_.reset();
        }
        std::vector<const StagedDay*> entries;
        entries.reserve(days_.size());
        for (const auto& [date, day] : days_) {
            entries.push_back(&day);
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const StagedDay* a, const StagedDay* b) { return a->start_text < b->start_text; });
        core::Json chunks = core::Json::array();
        for (const StagedDay* day : entries) {
            core::Json entry = core::Json::object();
            entry["symbol"] = symbol_;
            entry["path"] = day->relative_path;
            entry["start_timestamp"] = day->start_text;
            entry["end_timestamp"] = day->end_text;
            entry["tick_count"] = day->tick_count;
            entry["date"] = day->date;
            entry["source"] = source_;
            chunks.push_back(std::move(entry));
        }
        core::Json index = core::Json::object();
        index["version"] = 1;
        index["symbol"] = symbol_;
        index["chunks"] = std::move(chunks);

        const fs::path index_path = root_ / symbol_ / "index.json";
        index_temp_ = core::temp_names::hidden_unique()(index_path);
        {
            core::FileWriter writer(open_for_writing(index_temp_, false), index_temp_);
            writer.write(core::dump_json(index, core::JsonStyle::indented(2)));
            writer.close();
        }
        // Everything is written: swap the day files in, then the index that lists them.
        for (auto& [date, day] : days_) {
            rename(day.temp_path, day.final_path);
            day.temp_path.clear();
        }
        rename(index_temp_, index_path);
        committed_ = true;
        return index_path;
    }

private:
    struct StagedDay {
        fs::path final_path;
        fs::path temp_path;
        std::string relative_path;
        std::string date;
        std::string start_text;
        std::string end_text;
        std::int64_t tick_count = 0;
    };

    static int open_for_writing(const fs::path& path, bool append) {
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
        const int fd = ::open(path.c_str(), flags, 0644);
        if (fd < 0) {
            throw core::OsError("Cannot write " + path.string() + ": " + std::strerror(errno));
        }
        return fd;
    }

    static void rename(const fs::path& from, const fs::path& to) {
        if (from.empty()) {
            return;
        }
        std::error_code error;
        fs::rename(from, to, error);
        if (error) {
            throw core::OsError("Cannot replace " + to.string() + ": " + error.message());
        }
    }

    StagedDay& staged_day(std::chrono::sys_days day) {
        std::string date = date_text(day);
        const auto found = days_.find(date);
        if (found != days_.end()) {
            return found->second;
        }
        const fs::path relative = fs::path(symbol_) / date.substr(0, 4) / date.substr(5, 2) /
                                  (symbol_ + "_" + date + "_ticks.csv");
        StagedDay staged;
        staged.final_path = root_ / relative;
        staged.relative_path = relative.string();
        fs::create_directories(staged.final_path.parent_path());
        staged.temp_path = core::temp_names::hidden_unique()(staged.final_path);
        staged.date = date;
        auto& placed = days_.emplace(std::move(date), std::move(staged)).first->second;
        // Create it now, so that a failure below still finds and removes it.
        core::FileWriter(open_for_writing(placed.temp_path, false), placed.temp_path).close();
        return placed;
    }

    core::FileWriter& writer_for(StagedDay& day) {
        if (writer_ && writer_->path() == day.temp_path) {
            return *writer_;
        }
        if (writer_) {
            writer_->close();
            writer_.reset();
        }
        writer_.emplace(open_for_writing(day.temp_path, true), day.temp_path);
        return *writer_;
    }

    void write_group(const TickSeries& block, std::size_t begin, std::size_t end, std::chrono::sys_days day,
                     bool zoned) {
        StagedDay& staged = staged_day(day);
        core::FileWriter& writer = writer_for(staged);
        if (staged.tick_count == 0) {
            writer.write("timestamp,bid,ask,mid,volume\n");
        }
        const auto times = block.times();
        const auto bids = block.bids();
        const auto asks = block.asks();
        const auto mids = block.mids();
        const auto volumes = block.volumes();
        // Fractions of a second are written when any row of this group has one.
        bool fractional = false;
        for (std::size_t i = begin; i < end && !fractional; ++i) {
            fractional = (times[i].time_since_epoch().count() % 1'000'000) != 0;
        }
        const auto precision = fractional ? core::IsoPrecision::MICROSECONDS : core::IsoPrecision::SECONDS;
        char stamp[core::ISO_TEXT_CAPACITY];
        for (std::size_t i = begin; i < end; ++i) {
            const std::size_t length =
                zoned ? core::write_iso_utc(stamp, times[i], precision, ' ')
                      : core::write_iso_naive(stamp, core::LocalTime{times[i].time_since_epoch()}, precision, ' ');
            line_.assign(stamp, length);
            line_ += ',';
            line_ += core::shortest_repr(bids[i]);
            line_ += ',';
            line_ += core::shortest_repr(asks[i]);
            line_ += ',';
            line_ += core::shortest_repr(mids[i]);
            line_ += ',';
            if (!volumes.empty() && !std::isnan(volumes[i])) {
                line_ += core::shortest_repr(volumes[i]);
            }
            line_ += '\n';
            writer.write(line_);
        }
        std::string first = index_time_text(times[begin], zoned);
        std::string last = index_time_text(times[end - 1], zoned);
        if (staged.tick_count == 0 || first < staged.start_text) {
            staged.start_text = std::move(first);
        }
        if (staged.tick_count == 0 || last > staged.end_text) {
            staged.end_text = std::move(last);
        }
        staged.tick_count += static_cast<std::int64_t>(end - begin);
    }

    fs::path root_;
    std::string symbol_;
    std::string source_;
    std::map<std::string, StagedDay> days_;
    std::optional<core::FileWriter> writer_;
    fs::path index_temp_;
    std::string line_;
    bool committed_ = false;
};

// --- Range loading -------------------------------------------------------------

//! A range bound as a canonical instant; integers count as epoch nanoseconds
//! and a calendar date as its midnight.
UtcTime range_bound(const TimeValue& value, std::string_view which) {
    if (const auto* number = value.get_if<std::int64_t>()) {
        return core::to_utc_time(core::from_epoch_ns(*number));
    }
    if (const auto* date = value.get_if<TimeValue::Date>()) {
        return UtcTime{std::chrono::sys_days{*date}};
    }
    if (const auto instant = canonical_utc_datetime(value)) {
        return *instant;
    }
    throw core::ValueError("Tick range " + std::string(which) + " is not a timestamp: " + value.repr());
}

std::optional<UtcTime> entry_time(const core::Json& entry, std::string_view key) {
    const core::Json* value = core::find_key(entry, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const auto parsed = core::parse_iso_datetime(core::trim_ascii(value->get_ref<const std::string&>()));
    if (!parsed) {
        return std::nullopt;
    }
    return parsed->utc_us();
}

//! Appends the rows of one day file with start <= time <= end to `out`, as read.
void read_day_file(const fs::path& path, UtcTime start, UtcTime end, TickSeries& out, bool& zoned) {
    if (!fs::exists(path)) {
        throw core::FileNotFoundError("Tick chunk file was not found: " + path.string());
    }
    const core::MappedFile file(path);
    core::CsvReader reader(file.text());
    int columns[5] = {-1, -1, -1, -1, -1};
    if (reader.next()) {
        for (std::size_t i = 0; i < reader.size(); ++i) {
            const std::string name = tick_store_lower_trimmed(reader.field(i));
            for (std::size_t c = 0; c < TickStore::OUTPUT_COLUMNS.size(); ++c) {
                if (name == TickStore::OUTPUT_COLUMNS[c] && columns[c] < 0) {
                    columns[c] = static_cast<int>(i);
                }
            }
        }
    }
    std::string missing;
    for (std::size_t c = 0; c < TickStore::OUTPUT_COLUMNS.size(); ++c) {
        if (columns[c] < 0) {
            missing += missing.empty() ? "" : ", ";
            missing += TickStore::OUTPUT_COLUMNS[c];
        }
    }
    if (!missing.empty()) {
        throw core::ValueError("Tick chunk file " + path.string() + " is missing columns: " + missing);
    }
    const auto field = [&reader](int index) { return reader.field(static_cast<std::size_t>(index)); };
    while (reader.next()) {
        const auto time = parse_time(field(columns[0]), zoned);
        if (!time || *time < start || *time > end) {
            continue;
        }
        out.append(core::TickRow{*time, parse_number(field(columns[1])), parse_number(field(columns[2])),
                                 parse_number(field(columns[3])), parse_number(field(columns[4]))});
    }
}

double elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}


}  // namespace

// --- TickCsvTimings --------------------------------------------------------------

core::Json TickCsvTimings::to_json() const {
    core::Json out = core::Json::object();
    out["csv_read_ms"] = csv_read_ms;
    out["normalize_ms"] = normalize_ms;
    out["array_build_ms"] = array_build_ms;
    out["total_ms"] = total_ms;
    return out;
}


// --- Loading ---------------------------------------------------------------------------

const TickSeries& TickStore::load_csv(const fs::path& path) { return load_csv_with_timings(path).table; }

TickCsvLoad TickStore::load_csv_with_timings(const fs::path& path) {
    using clock = std::chrono::steady_clock;
    const auto started = clock::now();
    if (!fs::exists(path)) {
        throw core::FileNotFoundError("Tick CSV was not found: " + path.string());
    }
    TickCsvTimings timings;
    ParsedBlock block;
    {
        const core::MappedFile file(path);
        core::CsvReader reader(file.text());
        const CsvColumns columns = read_tick_header(reader);
        read_tick_rows(reader, columns, std::numeric_limits<std::int64_t>::max(),
                       estimate_rows(file.text().substr(reader.offset())), block);
    }
    timings.csv_read_ms = elapsed_ms(started);

    const auto normalizing = clock::now();
    if (block.series.empty()) {
        throw core::ValueError("No valid tick rows were found.");
    }
    finish_csv_block(block);
    timings.normalize_ms = elapsed_ms(normalizing);

    const auto building = clock::now();
    install(std::move(block.series), block.zoned, path, symbol_from_file_name(path));
    timings.array_build_ms = elapsed_ms(building);
    timings.total_ms = elapsed_ms(started);
    return TickCsvLoad{table_, timings};
}

fs::path TickStore::import_csv_to_chunks(const fs::path& path, std::optional<std::string> symbol,
                                         std::string_view source, std::int64_t chunk_rows,
                                         std::optional<fs::path> output_root) {
    if (!fs::exists(path)) {
        throw core::FileNotFoundError("Tick CSV was not found: " + path.string());
    }
    if (chunk_rows <= 0) {
        throw core::ValueError("chunk_rows must be positive.");
    }
    const std::string name = upper(symbol && !symbol->empty() ? *symbol : symbol_from_file_name(path));
    require_folder_name(name);
    const fs::path root = output_root ? *output_root : chunk_root();
    fs::create_directories(root / name);

    const core::MappedFile file(path);
    core::CsvReader reader(file.text());
    const CsvColumns columns = read_tick_header(reader);
    const std::size_t reserve_rows =
        std::min(static_cast<std::size_t>(chunk_rows), estimate_rows(file.text().substr(reader.offset())));

    ChunkImportStaging staging(root, name, std::string(source));
    ParsedBlock block;
    bool any_block = false;
    while (!reader.at_end()) {
        block.clear();
        read_tick_rows(reader, columns, chunk_rows, reserve_rows, block);
        if (block.rows_read == 0) {
            break;
        }
        if (block.series.empty()) {
            throw core::ValueError("No valid tick rows were found.");
        }
        finish_csv_block(block);
        staging.write_block(block.series, block.zoned);
        any_block = true;
    }
    if (!any_block) {
        // A header without rows must not replace an index that lists real data.
        throw core::ValueError("No valid tick rows were found.");
    }
    return staging.commit();
}

const TickSeries& TickStore::load_range(std::string_view symbol, const TimeValue& start_datetime,
                                        const TimeValue& end_datetime, std::optional<fs::path> root) {
    const std::string name = upper(symbol);
    const fs::path base = root ? *root : chunk_root();
    const fs::path index_path = base / name / "index.json";
    if (!fs::exists(index_path)) {
        throw core::FileNotFoundError("Tick chunk index was not found: " + index_path.string());
    }
    const UtcTime start = range_bound(start_datetime, "start");
    const UtcTime end = range_bound(end_datetime, "end");
    if (end <= start) {
        throw core::ValueError("Tick range end must be after start.");
    }
    const core::Json index = core::read_json_file(index_path);
    TickSeries rows;
    rows.add_volume_column();
    bool zoned = false;
    if (const core::Json* chunks = core::find_key(index, "chunks"); chunks != nullptr && chunks->is_array()) {
        for (const core::Json& entry : *chunks) {
            const auto entry_start = entry_time(entry, "start_timestamp");
            const auto entry_end = entry_time(entry, "end_timestamp");
            if ((entry_end && *entry_end < start) || (entry_start && *entry_start > end)) {
                continue;
            }
            const auto relative = core::optional_string(entry, "path");
            if (!relative) {
                throw core::ValueError("Tick chunk index entry has no path: " + index_path.string());
            }
            // The import names the day files below the symbol's folder; a damaged
            // index naming any other file is not followed there.
            const fs::path day = (base / *relative).lexically_normal();
            const fs::path inside = day.lexically_relative((base / name).lexically_normal());
            if (fs::path(*relative).is_absolute() || inside.empty() || inside == "." || *inside.begin() == "..") {
                throw core::ValueError("Tick chunk index entry names a file outside its folder: " + *relative);
            }
            read_day_file(day, start, end, rows, zoned);
        }
    }
    if (rows.empty()) {
        throw core::ValueError("No tick chunks were found for the selected range.");
    }
    install(stable_sorted_ticks(std::move(rows)), zoned, index_path, name);
    return table_;
}

std::string TickStore::symbol_from_file_name(const fs::path& path) {
    const std::string stem = path.stem().string();
    std::string symbol = upper(std::string_view(stem).substr(0, stem.find('_')));
    return symbol.empty() ? std::string("UNKNOWN") : symbol;
}

}  // namespace tav::storage
