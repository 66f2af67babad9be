// storage/DataRepositoryPublication.cpp
//
// Canonical candle publication. The order of the steps is what keeps the
// library consistent: everything that can fail on bad data (merge, validation,
// staging, read-back) happens before the destination is touched; the one
// irreversible step, the rename, comes last; and whatever fails after it
// (a cancellation, the metadata write) puts the previous file back from its
// backup, so a reader sees either the old or the new content.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "core/AtomicFile.hpp"
#include "core/CsvReader.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "core/NumberText.hpp"
#include "storage/DataRepository.hpp"
#include "storage/market_data_library.hpp"

namespace tav::storage {
namespace {

namespace fs = std::filesystem;
using core::Json;

constexpr std::string_view DATA_REPOSITORY_PUBLICATION_LOGGER = "ovt.market_data_library";

std::string data_repository_publication_trimmed(std::string_view text) { return std::string(core::trim_ascii(text)); }

//! Runs of characters outside the allowed set become one "_", "_" is trimmed at
//! both ends, and `fallback` stands in for nothing left.
template <class Allowed>
std::string safe_name(std::string_view text, Allowed allowed, std::string_view fallback) {
    std::string out;
    bool in_run = false;
    for (const char c : text) {
        if (allowed(c)) {
            out.push_back(c);
            in_run = false;
        } else if (!in_run) {
            out.push_back('_');
            in_run = true;
        }
    }
    const auto begin = out.find_first_not_of('_');
    if (begin == std::string::npos) {
        return std::string(fallback);
    }
    out = out.substr(begin, out.find_last_not_of('_') - begin + 1);
    return out;
}

std::string safe_timeframe(std::string_view timeframe) {
    std::string upper(timeframe);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return safe_name(
        upper, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }, "M1");
}

std::string safe_provider(std::string_view provider) {
    std::string lower(provider);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.empty()) {
        lower = "provider";
    }
    return safe_name(
        lower, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }, "provider");
}

std::string data_repository_publication_lower_trimmed(std::string_view text) {
    std::string out = data_repository_publication_trimmed(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

void check_cancelled(const core::CancellationToken* token) {
    if (token != nullptr && token->is_cancelled()) {
        throw core::CancelledError(std::string(PUBLICATION_CANCELLED_MESSAGE));
    }
}

//! The ISO text a candle file carries for a time: "T", a fraction only when
//! there is one, "+00:00" for an instant and no offset for a naive time.
std::string time_text(RecordTimestamp timestamp) {
    char buffer[core::ISO_TEXT_CAPACITY];
    const std::size_t length = timestamp.is_aware()
                                   ? core::write_iso_utc(buffer, timestamp.utc(), core::IsoPrecision::AUTO)
                                   : core::write_iso_naive(buffer, timestamp.wall_clock(), core::IsoPrecision::AUTO);
    return {buffer, length};
}

std::optional<RecordTimestamp> data_repository_publication_parse_time_text(std::string_view text) {
    const auto parsed = core::parse_iso_datetime(core::trim_ascii(text));
    if (!parsed) {
        return std::nullopt;
    }
    return parsed->utc_offset ? RecordTimestamp::aware(parsed->utc_us()) : RecordTimestamp::naive(parsed->local_us());
}

bool prices_hold(double open, double high, double low, double close) {
    if (!std::isfinite(open) || !std::isfinite(high) || !std::isfinite(low) || !std::isfinite(close)) {
        return false;
    }
    return high >= std::max(open, close) && low <= std::min(open, close);
}

//! A candle value of any record shape as a real; nothing when absent or not a number.
std::optional<double> record_number(const MetadataValue& value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        return core::parse_double(value.get<std::string>());
    }
    return std::nullopt;
}

void write_field(core::FileWriter& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.write(text);
        return;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted.push_back(c);
        if (c == '"') {
            quoted.push_back('"');
        }
    }
    quoted.push_back('"');
    out.write(quoted);
}

//! Reads the staged file back: the exact header, then as many lines as rows.
//! Reads the header row of a candle file already in the library; throws when
//! it is not the library's own.
void read_existing_candle_header(core::CsvReader& reader) {
    bool header_ok = reader.next() && reader.size() == CANDLE_FILE_COLUMNS.size();
    for (std::size_t i = 0; header_ok && i < CANDLE_FILE_COLUMNS.size(); ++i) {
        header_ok = core::trim_ascii(reader.field(i)) == CANDLE_FILE_COLUMNS[i];
    }
    if (!header_ok) {
        throw core::ValueError("Existing candle dataset has an unsupported schema.");
    }
}

void verify_staged_file(const fs::path& path, std::size_t expected_rows) {
    const core::MappedFile file(path);
    core::CsvReader reader(file.text());
    bool header_ok = reader.next() && reader.size() == CANDLE_FILE_COLUMNS.size();
    for (std::size_t i = 0; header_ok && i < CANDLE_FILE_COLUMNS.size(); ++i) {
        header_ok = reader.field(i) == CANDLE_FILE_COLUMNS[i];
    }
    if (!header_ok) {
        throw core::ValueError("Staged candle output failed header verification.");
    }
    std::size_t rows = 0;
    while (reader.next()) {
        ++rows;
    }
    if (rows != expected_rows) {
        throw core::ValueError("Staged candle output failed record-count verification.");
    }
}

void copy_with_times(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        throw core::OsError("Could not back up '" + from.string() + "': " + ec.message());
    }
    const auto written = fs::last_write_time(from, ec);
    if (!ec) {
        fs::last_write_time(to, written, ec);
    }
}

//! Puts the previous content back after a failed or cancelled publication.
void undo_replacement(const fs::path& destination, const fs::path& backup, bool existed) noexcept {
    std::error_code ec;
    if (existed && fs::exists(backup, ec)) {
        fs::rename(backup, destination, ec);
    } else {
        fs::remove(destination, ec);
    }
    if (ec) {
        core::get_logger(DATA_REPOSITORY_PUBLICATION_LOGGER)->error("Could not roll back candle publication path={}", destination.string());
    }
}

void remove_quietly(const fs::path& path, bool log_failure) noexcept {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec && log_failure) {
        core::get_logger(DATA_REPOSITORY_PUBLICATION_LOGGER)->warn("Could not remove staged candle output path={}", path.string());
    }
}

}  // namespace

fs::path DataRepository::canonical_candle_path(std::string_view symbol, std::string_view timeframe,
                                               std::string_view provider) const {
    return candle_folder() / (normalize_symbol(symbol) + "_0001-01-01_9999-12-31_" + safe_timeframe(timeframe) +
                              "__" + safe_provider(provider) + "_canonical.csv");
}

std::recursive_mutex& DataRepository::publication_lock(const fs::path& destination) {
    static std::recursive_mutex table_lock;
    static std::unordered_map<std::string, std::unique_ptr<std::recursive_mutex>> table;

    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(fs::absolute(destination, ec), ec);
    if (ec) {
        resolved = fs::absolute(destination).lexically_normal();
    }
    std::string key = resolved.string();
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

    std::lock_guard guard(table_lock);
    auto& lock = table[key];
    if (!lock) {
        lock = std::make_unique<std::recursive_mutex>();
    }
    return *lock;
}

std::vector<CandleFileRow> DataRepository::read_existing_candle_rows(const fs::path& path) {
    const core::MappedFile file(path);
    core::CsvReader reader(file.text());
    read_existing_candle_header(reader);
    std::vector<CandleFileRow> rows;
    while (reader.next()) {
        const auto timestamp = data_repository_publication_parse_time_text(reader.field(0));
        if (!timestamp) {
            throw core::ValueError("Existing candle dataset has an unreadable time on line " +
                                   std::to_string(reader.line()) + ".");
        }
        CandleFileRow row;
        row.timestamp = *timestamp;
        row.time = time_text(*timestamp);
        row.open = reader.field(1);
        row.high = reader.field(2);
        row.low = reader.field(3);
        row.close = reader.field(4);
        if (!reader.field(5).empty()) {
            row.volume = std::string(reader.field(5));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<CandleFileRow> DataRepository::merged_candle_rows(const fs::path& destination,
                                                              const UniversalDataset& dataset) {
    std::vector<CandleFileRow> rows;
    std::unordered_map<std::string, std::size_t> row_of_time;
    const auto put = [&rows, &row_of_time](CandleFileRow row) {
        const auto [it, created] = row_of_time.try_emplace(row.time, rows.size());
        if (created) {
            rows.push_back(std::move(row));
        } else {
            rows[it->second] = std::move(row);
        }
    };

    std::error_code ec;
    if (fs::exists(destination, ec)) {
        for (auto& row : read_existing_candle_rows(destination)) {
            put(std::move(row));
        }
    }

    std::optional<std::int64_t> previous_us;
    dataset.visit_records([&](auto records) {
        for (const auto& record : records) {
            if (previous_us && record.timestamp.epoch_us() < *previous_us) {
                throw core::ValueError("UniversalDataset records are not chronologically ordered.");
            }
            previous_us = record.timestamp.epoch_us();
            const auto open = record_number(record.value("open"));
            const auto high = record_number(record.value("high"));
            const auto low = record_number(record.value("low"));
            const auto close = record_number(record.value("close"));
            if (!open || !high || !low || !close || !prices_hold(*open, *high, *low, *close)) {
                throw core::ValueError("Candle OHLC integrity validation failed.");
            }
            CandleFileRow row;
            row.timestamp = record.timestamp;
            row.time = time_text(record.timestamp);
            row.open = core::shortest_repr(*open);
            row.high = core::shortest_repr(*high);
            row.low = core::shortest_repr(*low);
            row.close = core::shortest_repr(*close);
            if (const auto volume = record_number(record.value("volume"))) {
                row.volume = core::shortest_repr(*volume);
            }
            put(std::move(row));
        }
    });

    std::stable_sort(rows.begin(), rows.end(), [](const CandleFileRow& a, const CandleFileRow& b) {
        return a.timestamp.epoch_us() < b.timestamp.epoch_us();
    });

    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0 && rows[i].timestamp.epoch_us() <= rows[i - 1].timestamp.epoch_us()) {
            throw core::ValueError("Merged candle timestamps are not strictly monotonic.");
        }
        const auto open = core::parse_double(rows[i].open);
        const auto high = core::parse_double(rows[i].high);
        const auto low = core::parse_double(rows[i].low);
        const auto close = core::parse_double(rows[i].close);
        if (!open || !high || !low || !close || !prices_hold(*open, *high, *low, *close)) {
            throw core::ValueError("Merged candle OHLC integrity validation failed.");
        }
    }
    return rows;
}

std::vector<CoverageSegment> DataRepository::candle_row_segments(const std::vector<CandleFileRow>& rows,
                                                                 std::string_view timeframe, std::string_view zone) {
    const std::chrono::days period = candle_period_days(timeframe);
    std::vector<CoverageSegment> segments;
    for (const CandleFileRow& row : rows) {
        const std::chrono::sys_days day =
            candle_trading_day(row.timestamp.epoch_us(), row.timestamp.is_aware(), timeframe, zone);
        extend_coverage_segments(segments, {day, day}, period);
    }
    return segments;
}

std::vector<CoverageSegment> DataRepository::candle_file_segments(const fs::path& path, std::string_view timeframe,
                                                                  std::string_view zone) {
    const core::MappedFile file(path);
    core::CsvReader reader(file.text());
    read_existing_candle_header(reader);
    const std::chrono::days period = candle_period_days(timeframe);
    std::vector<CoverageSegment> segments;
    // Rows out of time order (a file edited by hand) are joined in at the end.
    std::vector<CoverageSegment> late;
    while (reader.next()) {
        const auto timestamp = data_repository_publication_parse_time_text(reader.field(0));
        if (!timestamp) {
            throw core::ValueError("Existing candle dataset has an unreadable time on line " +
                                   std::to_string(reader.line()) + ".");
        }
        const std::chrono::sys_days day =
            candle_trading_day(timestamp->epoch_us(), timestamp->is_aware(), timeframe, zone);
        if (!segments.empty() && day < segments.back().first) {
            late.push_back({day, day});
        } else {
            extend_coverage_segments(segments, {day, day}, period);
        }
    }
    if (!late.empty()) {
        late.insert(late.end(), segments.begin(), segments.end());
        return join_coverage_segments(std::move(late), period);
    }
    return segments;
}

void DataRepository::write_candle_rows(core::FileWriter& out, const std::vector<CandleFileRow>& rows) {
    out.write("time,open,high,low,close,volume\r\n");
    for (const auto& row : rows) {
        write_field(out, row.time);
        for (const std::string* field : {&row.open, &row.high, &row.low, &row.close}) {
            out.write(",");
            write_field(out, *field);
        }
        out.write(",");
        if (row.volume) {
            write_field(out, *row.volume);
        }
        out.write("\r\n");
    }
}

fs::path DataRepository::publish_universal_dataset(const UniversalDataset& dataset,
                                                   const HistoricalDataRequest& request,
                                                   const core::CancellationToken* cancellation_token) {
    const auto record_type = dataset.schema().record_type.member();
    if (record_type != UniversalRecordType::OHLC && record_type != UniversalRecordType::OHLCV) {
        throw core::ValueError("The repository candle publisher requires an OHLC/OHLCV UniversalDataset.");
    }
    ensure_storage_available();

    std::string timeframe = data_repository_publication_trimmed(request.timeframe());
    std::transform(timeframe.begin(), timeframe.end(), timeframe.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (timeframe.empty()) {
        timeframe = "M1";
    }
    const std::string provider = data_repository_publication_trimmed(request.provider_id());

    fs::path destination =
        request.destination() ? *request.destination()
                              : canonical_candle_path(request.canonical_symbol_id(), timeframe, provider);
    std::error_code ec;
    if (!request.destination() && fs::exists(destination, ec)) {
        // Another provider's canonical file is never merged into: the
        // newcomer gets a file of its own beside it.
        const Json existing = read_metadata(destination);
        const Json* stored = core::find_key(existing, "provider");
        const std::string existing_provider =
            stored != nullptr && stored->is_string() ? data_repository_publication_lower_trimmed(stored->get<std::string>()) : std::string();
        const std::string requested_provider = data_repository_publication_lower_trimmed(provider);
        if (!existing_provider.empty() && !requested_provider.empty() && existing_provider != requested_provider) {
            destination = destination.parent_path() / (destination.stem().string() + "__" + safe_provider(provider) +
                                                       destination.extension().string());
        }
    }
    if (!destination.parent_path().empty()) {
        fs::create_directories(destination.parent_path(), ec);
        if (ec) {
            throw core::OsError("Could not create folder '" + destination.parent_path().string() +
                                "': " + ec.message());
        }
    }
    const fs::path staged_path = working_file_path(destination, ".tmp");
    const fs::path backup_path = working_file_path(destination, ".backup");

    std::lock_guard lock(publication_lock(destination));
    const bool existed = fs::exists(destination, ec);
    bool replaced = false;
    try {
        check_cancelled(cancellation_token);
        const std::vector<CandleFileRow> rows = merged_candle_rows(destination, dataset);
        if (rows.empty()) {
            throw core::ValueError("The candle dataset holds no records to publish.");
        }
        const RecordTimestamp merged_start = rows.front().timestamp;
        const RecordTimestamp merged_end = rows.back().timestamp;

        const auto options =
            core::AtomicFileOptions{}
                .with_sync(true)
                .with_temp_name([&staged_path](const fs::path&) { return staged_path; })
                .with_validator([&](const fs::path& temp) {
                    check_cancelled(cancellation_token);
                    verify_staged_file(temp, rows.size());
                    check_cancelled(cancellation_token);
                    if (existed) {
                        copy_with_times(destination, backup_path);
                    }
                });
        core::AtomicFile staged(destination, options);
        write_candle_rows(staged.writer(), rows);
        try {
            staged.commit();
        } catch (...) {
            replaced = staged.committed();
            throw;
        }
        replaced = true;

        check_cancelled(cancellation_token);
        // Imports years apart merged into one file leave a gap the dates alone would hide.
        const std::vector<CoverageSegment> segments =
            candle_row_segments(rows, timeframe, dataset.metadata().timezone_name);
        (void)write_dataset_metadata("candle", destination, request.canonical_symbol_id(), request.timeframe(),
                                     merged_start, merged_end, request.provider_id(), &dataset,
                                     static_cast<std::int64_t>(rows.size()), segments);
    } catch (...) {
        if (replaced) {
            undo_replacement(destination, backup_path, existed);
        }
        remove_quietly(staged_path, fs::exists(staged_path, ec));
        remove_quietly(backup_path, false);
        throw;
    }
    remove_quietly(staged_path, fs::exists(staged_path, ec));
    remove_quietly(backup_path, false);
    return destination;
}

}  // namespace tav::storage
