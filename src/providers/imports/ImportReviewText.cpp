// providers/imports/ImportReviewText.cpp
#include "providers/imports/ImportReviewText.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/AsciiText.hpp"
#include "core/NumberText.hpp"
#include "providers/imports/CsvSourceClock.hpp"
#include "providers/imports/ImportMappingChoices.hpp"
#include "storage/CoverageSegments.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::providers::imports {

namespace {

constexpr std::array<std::string_view, 12> MONTHS{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const core::Json* find_key(const core::Json& metadata, std::string_view key) {
    if (!metadata.is_object()) {
        return nullptr;
    }
    const auto found = metadata.find(key);
    return found == metadata.end() ? nullptr : &*found;
}

std::string text_or(const core::Json& metadata, std::string_view key, std::string fallback) {
    const core::Json* value = find_key(metadata, key);
    if (value == nullptr || !value->is_string() || value->get<std::string>().empty()) {
        return fallback;
    }
    return value->get<std::string>();
}

std::optional<std::int64_t> integer_of(const core::Json& metadata, std::string_view key) {
    const core::Json* value = find_key(metadata, key);
    if (value == nullptr || !value->is_number_integer()) {
        return std::nullopt;
    }
    return value->get<std::int64_t>();
}

std::string grouped(std::int64_t value) { return core::group_thousands(std::to_string(value)); }

std::string day_text(const ImportDateTime& value) {
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(value.wall_clock)};
    return fmt::format("{:02d} {} {:04d}", static_cast<unsigned>(day.day()),
                       MONTHS[static_cast<unsigned>(day.month()) - 1], static_cast<int>(day.year()));
}

//! ISO 8601 local time to the second, or "Unavailable".
std::string local_modification_text(const std::filesystem::path& path) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) {
        return "Unavailable";
    }
    const auto instant = std::chrono::file_clock::to_sys(written);
    const std::time_t clock = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(instant));
    std::tm local{};
    if (localtime_r(&clock, &local) == nullptr) {
        return "Unavailable";
    }
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace

std::string title_words(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool word_start = true;
    for (char c : text) {
        if (c == '_') {
            c = ' ';
        }
        if (c == ' ') {
            out.push_back(c);
            word_start = true;
            continue;
        }
        out.push_back(word_start ? core::ascii_upper(c) : core::ascii_lower(c));
        word_start = false;
    }
    return out;
}

std::string provider_badge_text(std::string_view adapter_id) { return adapter_id == "histdata" ? "HD" : "CSV"; }

std::string shape_badge_text(const core::Json& preview_metadata) {
    std::string shape = text_or(preview_metadata, "data_shape", "Market data");
    for (char& c : shape) {
        c = c == '_' ? ' ' : core::ascii_upper(c);
    }
    return shape;
}

std::string source_title_text(const ImportPreview& preview) {
    const std::string fallback = preview.imported_symbol.empty() ? "Historical Data" : preview.imported_symbol;
    return text_or(preview.metadata, "detected_source", fallback);
}

std::string market_display_text(const ImportOptions& options) {
    if (core::ascii_lower(options.metadata_text("market_identity")) == "india") {
        return "India";
    }
    return market_choice_label(options.market_id.text());
}

std::string exchange_display_text(std::string_view exchange) {
    return core::ascii_upper(market_choice_label(exchange));
}

std::string data_shape_text(std::string_view shape) {
    static constexpr std::pair<std::string_view, std::string_view> SHAPES[] = {
        {"ohlc", "OHLC bars"},
        {"ohlcv", "OHLCV bars"},
        {"tick_bid_ask", "Ticks (bid and ask)"},
        {"tick_last", "Ticks (last price)"},
        {"daily_bars", "Daily bars"},
        {"intraday_bars", "Intraday bars"},
        {"multi_symbol_ohlcv", "OHLCV bars of several symbols"},
        {"multi_symbol_ticks", "Ticks of several symbols"},
        {"", "Unknown"},
    };
    for (const auto& [key, text] : SHAPES) {
        if (key == shape) {
            return std::string(text);
        }
    }
    return title_words(shape);
}

std::string timeframe_display_text(std::string_view timeframe) {
    if (timeframe.size() < 2 || timeframe.front() != 'M') {
        return std::string(timeframe);
    }
    const std::string_view digits = timeframe.substr(1);
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::string(timeframe);
        }
    }
    const std::string_view number = digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1));
    return std::string(number) + (number == "1" ? " Minute" : " Minutes");
}

std::string row_count_text(const ImportPreview& preview) {
    const std::int64_t total = integer_of(preview.metadata, "total_row_count").value_or(preview.rows.value_or(0));
    const std::int64_t refused = integer_of(preview.metadata, "refused_sample_rows").value_or(0);
    if (refused <= 0) {
        return grouped(total);
    }
    const std::int64_t sampled = integer_of(preview.metadata, "sample_row_count").value_or(preview.rows.value_or(0));
    if (sampled >= total) {
        return grouped(total - refused) + " of " + grouped(total) + " (" + grouped(refused) + " skipped)";
    }
    return grouped(total) + " (" + grouped(refused) + " of the first " + grouped(sampled) + " skipped)";
}

std::string date_range_text(const std::optional<ImportDateTime>& first, const std::optional<ImportDateTime>& last) {
    if (!first || !last) {
        return "Unavailable";
    }
    const std::string from = day_text(*first);
    const std::string to = day_text(*last);
    return from == to ? from : from + " - " + to;
}

std::string stored_date_range_text(const ImportPreview& preview, const ImportOptions& options) {
    if (!preview.start_datetime || !preview.end_datetime) {
        return date_range_text(std::nullopt, std::nullopt);
    }
    const CsvSourceClock clock(options.timezone.timezone_name);
    const std::string zone = stored_timezone(options);
    const std::string timeframe = core::ascii_upper(core::trim_ascii(options.timeframe));
    const auto trading_day = [&](const ImportDateTime& value) {
        const storage::RecordTimestamp stamp = clock.stamp(value);
        const std::chrono::sys_days day =
            storage::candle_trading_day(stamp.epoch_us(), stamp.is_aware(), timeframe, zone);
        return ImportDateTime{core::LocalTime{day.time_since_epoch()}, std::nullopt};
    };
    return date_range_text(trading_day(*preview.start_datetime), trading_day(*preview.end_datetime));
}

std::string delimiter_text(const core::Json& detection_metadata) {
    std::string delimiter = text_or(detection_metadata, "delimiter", "");
    if (delimiter == "\t") {
        delimiter = "\\t";
    }
    return "'" + delimiter + "'";
}

std::string header_row_text(const core::Json& detection_metadata) {
    if (const core::Json* has_header = find_key(detection_metadata, "has_header");
        has_header != nullptr && has_header->is_boolean() && !has_header->get<bool>()) {
        return "None (headerless)";
    }
    return std::to_string(integer_of(detection_metadata, "header_row_index").value_or(0) + 1);
}

std::string detected_fields_text(const ImportColumnMapping& mapping) {
    if (mapping.roles.empty()) {
        return "Automatic schema";
    }
    std::string out;
    for (const auto& [role, column] : mapping.roles) {
        if (!out.empty()) {
            out += ", ";
        }
        out += title_words(core::enum_text(role));
    }
    return out;
}

std::string volume_field_text(const core::Json& preview_metadata) {
    if (!preview_metadata.is_object() || !preview_metadata.contains("volume_source_field")) {
        return {};
    }
    const core::Json& column = preview_metadata["volume_source_field"];
    if (!column.is_string() || column.get<std::string>().empty()) {
        return "None";
    }
    std::string text = column.get<std::string>();
    if (const core::Json* sides = core::find_key(preview_metadata, "volume_side_fields");
        sides != nullptr && sides->is_array() && !sides->empty()) {
        std::string names;
        for (const core::Json& side : *sides) {
            names += (names.empty() ? "" : " + ") + (side.is_string() ? side.get<std::string>() : side.dump());
        }
        return names + (sides->size() > 1 ? " (ask and bid volume added)" : " (one side's volume)");
    }
    if (text_or(preview_metadata, "volume_semantics", "") == "tick_volume") {
        text += " (tick counts";
        const std::string empty = text_or(preview_metadata, "empty_volume_field", "");
        text += empty.empty() ? ")" : "; " + empty + " holds no volume)";
    }
    return text;
}

std::vector<ReviewField> confirmation_details(const ImportPreview& preview, const ImportPreflight& preflight) {
    const ImportOptions& options = preflight.options;
    const core::Json& detected = preview.detection.metadata;
    std::vector<ReviewField> fields{
        {"Symbol", options.symbol_id},
        {"Market", market_display_text(options)},
        {"Timeframe", timeframe_display_text(options.timeframe)},
        {"Timezone", zone_choice_text(options.timezone.timezone_name)},
        {"Rows", row_count_text(preview)},
        {"Date range", stored_date_range_text(preview, options)},
        {"Encoding", text_or(detected, "encoding", "Unknown")},
        {"Delimiter", delimiter_text(detected)},
        {"Header", header_row_text(detected)},
        {"Detected fields", detected_fields_text(options.column_mapping)},
    };
    if (std::string volume = volume_field_text(preview.metadata); !volume.empty()) {
        fields.push_back({"Volume", std::move(volume)});
    }
    for (auto& field : fields) {
        if (field.value.empty()) {
            field.value = "Unresolved";
        }
    }
    return fields;
}

std::string required_fields_text(const std::vector<std::string>& missing_fields) {
    std::string text = "Required: ";
    for (std::size_t i = 0; i < missing_fields.size(); ++i) {
        text += (i == 0 ? "" : ", ") + missing_fields[i];
    }
    return text;
}

ConfirmationValidation confirmation_validation(const ImportPreflight& preflight, std::string_view storage_message) {
    if (storage_message == storage::WORKSPACE_DISK_FULL_MESSAGE) {
        return {false, "!",
                "The disk that holds the workspace is full: free some space on it, then import. Nothing in your "
                "library was changed.",
                "storage"};
    }
    if (!storage_message.empty()) {
        return {false, "!",
                "The workspace cannot be written (" + std::string(storage_message) +
                    "): nothing can be imported until it can.",
                "storage"};
    }
    if (preflight.ready()) {
        return {true, "OK", "Ready to import. All required fields passed preflight validation.", "ready"};
    }
    return {false, "!", required_fields_text(preflight.missing_fields), "missing"};
}

ImportPreflight preflight_with_exchange(const ImportPreview& preview, const ImportOptions& options,
                                        std::string_view exchange) {
    ImportOptions chosen = options;
    if (exchange.empty()) {
        chosen.exchange_id = core::ExchangeId::UNKNOWN;
        chosen.market_id = core::MarketId::UNKNOWN;
    } else {
        chosen.exchange_id = core::ascii_lower(exchange);
        chosen.market_id = chosen.exchange_id == core::ExchangeId::NSE ? core::MarketId::NSE : core::MarketId::BSE;
    }
    return build_import_preflight(preview, chosen);
}

std::vector<core::MarketId> confirmation_markets() {
    std::vector<core::MarketId> markets;
    for (const auto& [market, text] : core::EnumText<core::MarketId>::VALUES) {
        if (market != core::MarketId::UNKNOWN) {
            markets.push_back(market);
        }
    }
    return markets;
}

std::vector<core::ExchangeId> exchanges_of_market(core::MarketId market) {
    using core::ExchangeId;
    switch (market) {
        case core::MarketId::FOREX: return {ExchangeId::FOREX_VIRTUAL, ExchangeId::DUKASCOPY_CFD};
        case core::MarketId::NSE: return {ExchangeId::NSE};
        case core::MarketId::BSE: return {ExchangeId::BSE};
        case core::MarketId::US_STOCKS: return {ExchangeId::NASDAQ, ExchangeId::NYSE};
        case core::MarketId::CRYPTO: return {ExchangeId::CRYPTO_VENUE};
        case core::MarketId::FUTURES: return {ExchangeId::NSE, ExchangeId::BSE, ExchangeId::CME};
        case core::MarketId::INDIAN_INDICES: return {ExchangeId::NSE, ExchangeId::BSE};
        case core::MarketId::UNKNOWN: break;
    }
    std::vector<ExchangeId> all;
    for (const auto& [exchange, text] : core::EnumText<ExchangeId>::VALUES) {
        if (exchange != ExchangeId::UNKNOWN) {
            all.push_back(exchange);
        }
    }
    return all;
}

core::MarketId market_of_exchange(core::ExchangeId exchange) noexcept {
    switch (exchange) {
        case core::ExchangeId::FOREX_VIRTUAL:
        case core::ExchangeId::DUKASCOPY_CFD: return core::MarketId::FOREX;
        case core::ExchangeId::NSE: return core::MarketId::NSE;
        case core::ExchangeId::BSE: return core::MarketId::BSE;
        case core::ExchangeId::NASDAQ:
        case core::ExchangeId::NYSE: return core::MarketId::US_STOCKS;
        case core::ExchangeId::CME: return core::MarketId::FUTURES;
        case core::ExchangeId::CRYPTO_VENUE: return core::MarketId::CRYPTO;
        case core::ExchangeId::UNKNOWN: break;
    }
    return core::MarketId::UNKNOWN;
}

bool confirmation_asks_market(const ImportPreflight& preflight) {
    return preflight.options.market_id == core::MarketId::UNKNOWN ||
           preflight.options.exchange_id == core::ExchangeId::UNKNOWN;
}

ImportPreflight preflight_with_market(const ImportPreview& preview, const ImportOptions& options,
                                      core::MarketId market, core::ExchangeId exchange) {
    ImportOptions chosen = options;
    chosen.market_id = market;
    chosen.exchange_id = exchange;
    ImportPreflight preflight = build_import_preflight(preview, chosen);
    // The preview's own guess must not stand in for what the user left open.
    preflight.options.market_id = market;
    preflight.options.exchange_id = exchange;
    if (market == core::MarketId::UNKNOWN) {
        preflight.missing_fields.emplace_back("Market");
    }
    if (exchange == core::ExchangeId::UNKNOWN) {
        preflight.missing_fields.emplace_back("Exchange");
    } else {
        // The preview was read before the choice.
        std::erase(preflight.warnings, EXCHANGE_NOT_INFERRED_WARNING);
    }
    preflight.use_fast_path = preflight.use_fast_path && preflight.missing_fields.empty();
    return preflight;
}

std::vector<ReviewField> file_analysis_rows(const ImportSource& source, const ImportPreview& preview) {
    const std::filesystem::path file =
        source.paths.empty() ? std::filesystem::path(source.display_name) : source.paths.front();
    const core::Json& detected = preview.detection.metadata;

    std::error_code error;
    const bool exists = std::filesystem::exists(file, error);
    std::string size = "Unavailable";
    if (exists) {
        const auto bytes = std::filesystem::file_size(file, error);
        if (!error) {
            size = grouped(static_cast<std::int64_t>(bytes)) + " bytes";
        }
    }
    const std::int64_t sample_rows =
        integer_of(preview.metadata, "sample_row_count").value_or(preview.rows.value_or(0));

    return {
        {"Filename", file.filename().string()},
        {"Source type", core::ascii_lower(file.extension().string()) == ".csv" ? "CSV file" : "External file"},
        {"Supported formats", "CSV and provider-compatible delimited text"},
        {"Profile compatibility", "Matching profiles are suggested before this advanced mapping flow opens"},
        {"Market compatibility", market_choice_label(preview.market_id.text())},
        {"Resolution compatibility", preview.timeframe.empty() ? "Detected during import" : preview.timeframe},
        {"Expected structure",
         "Timestamp plus OHLC, Bid/Ask, Last/Price, Volume and optional Symbol/Exchange columns"},
        {"File size", size},
        {"Last modified", exists ? local_modification_text(file) : "Unavailable"},
        {"Encoding", text_or(detected, "encoding", "Unknown")},
        {"Delimiter", delimiter_text(detected)},
        {"Timestamp format", text_or(detected, "timestamp_format", "Auto-detected or configured later")},
        {"Numeric format", text_or(detected, "numeric_format", "Decimal values expected")},
        {"Header row", header_row_text(detected)},
        {"Sample rows", std::to_string(sample_rows)},
        {"Detected source", text_or(detected, "detected_source", "Generic CSV")},
        {"Data shape", data_shape_text(text_or(detected, "data_shape", ""))},
        {"Confidence", std::to_string(std::lround(preview.detection.confidence * 100.0)) + "%"},
    };
}

SampleTable preview_sample_table(const ImportPreview& preview) {
    SampleTable table;
    table.headers = preview.columns;
    table.headers.emplace_back("Parsed Timestamp");
    table.headers.emplace_back("Normalized Timestamp");
    const core::Json* rows = find_key(preview.metadata, "sample_rows");
    if (rows == nullptr || !rows->is_array()) {
        return table;
    }
    const core::Json* parsed = find_key(preview.metadata, "parsed_timestamps");
    for (std::size_t r = 0; r < rows->size(); ++r) {
        const core::Json& source = (*rows)[r];
        std::vector<std::string> row;
        row.reserve(table.headers.size());
        for (const auto& column : preview.columns) {
            row.push_back(text_or(source, column, ""));
        }
        std::string time;
        if (parsed != nullptr && parsed->is_array() && r < parsed->size() && (*parsed)[r].is_string()) {
            time = (*parsed)[r].get<std::string>();
        }
        row.push_back(time);
        row.push_back(std::move(time));
        table.rows.push_back(std::move(row));
    }
    return table;
}

}  // namespace tav::providers::imports
