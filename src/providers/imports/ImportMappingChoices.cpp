// providers/imports/ImportMappingChoices.cpp
#include "providers/imports/ImportMappingChoices.hpp"

#include <cstdio>

#include <algorithm>

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "providers/imports/CsvColumnMapping.hpp"
#include "providers/imports/ImportPreflight.hpp"
#include "providers/imports/ImportReviewText.hpp"

namespace tav::providers::imports {

namespace {

std::string metadata_text(const core::Json& metadata, std::string_view key) {
    if (!metadata.is_object()) {
        return {};
    }
    const auto found = metadata.find(key);
    return found != metadata.end() && found->is_string() ? found->get<std::string>() : std::string{};
}

bool is_column(const ImportPreview& preview, std::string_view column) {
    return std::find(preview.columns.begin(), preview.columns.end(), column) != preview.columns.end();
}

std::string choice_upper_trimmed(std::string_view text) { return core::ascii_upper(core::trim_ascii(text)); }

//! Every column the choices use, the date and time columns counting for the timestamp.
std::vector<std::string> used_columns(const ImportPreview& preview, const ImportMappingChoices& choices) {
    std::vector<std::string> used;
    for (std::size_t i = 0; i < ROLE_LABELS.size(); ++i) {
        const bool timestamp = ROLE_LABELS[i].role == ImportColumnRole::TIMESTAMP;
        if (timestamp && choices.timestamp_from_date_time) {
            if (const auto split = date_time_columns(preview)) {
                used.push_back(split->first);
                used.push_back(split->second);
            }
        } else if (!choices.columns[i].empty()) {
            used.push_back(choices.columns[i]);
        }
    }
    return used;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> date_time_columns(const ImportPreview& preview) {
    const auto custom = preview.metadata.is_object() ? preview.metadata.find("mapped_custom_fields")
                                                     : preview.metadata.end();
    if (custom == preview.metadata.end() || !custom->is_object()) {
        return std::nullopt;
    }
    const std::string date = metadata_text(*custom, "date");
    const std::string time = metadata_text(*custom, "time");
    if (date.empty() || time.empty() || !is_column(preview, date) || !is_column(preview, time)) {
        return std::nullopt;
    }
    return std::pair{date, time};
}

ImportMappingChoices ImportMappingChoices::from_preview(const ImportPreview& preview) {
    ImportMappingChoices choices;
    const auto mapped = preview.metadata.is_object() ? preview.metadata.find("mapped_columns") : preview.metadata.end();
    if (mapped != preview.metadata.end() && mapped->is_object()) {
        for (std::size_t i = 0; i < ROLE_LABELS.size(); ++i) {
            const std::string column = metadata_text(*mapped, core::enum_text(ROLE_LABELS[i].role));
            if (is_column(preview, column)) {
                choices.columns[i] = column;
            }
        }
    }
    choices.timestamp_from_date_time = choices.columns[0].empty() && date_time_columns(preview).has_value();

    choices.timezone_text = zone_choice_text(preview.timezone.timezone_name);
    const std::string normalized = metadata_text(preview.metadata, "normalized_symbol");
    choices.symbol = normalized.empty() ? preview.imported_symbol : normalized;
    const std::string source = metadata_text(preview.metadata, "source_symbol");
    choices.source_symbol = source.empty() ? preview.imported_symbol : source;
    choices.market = preview.market_id.member().value_or(core::MarketId::FOREX);
    choices.exchange = preview.exchange_id.member().value_or(core::ExchangeId::FOREX_VIRTUAL);
    choices.timeframe = preview.timeframe.empty() ? "M1" : preview.timeframe;
    return choices;
}

ImportMappingChoices ImportMappingChoices::from_preview(const ImportPreview& preview, const ImportOptions& options) {
    ImportMappingChoices choices = from_preview(preview);
    if (!options.column_mapping.empty()) {
        for (std::size_t i = 0; i < ROLE_LABELS.size(); ++i) {
            const std::string column = options.column_mapping.column_for(ROLE_LABELS[i].role);
            if (is_column(preview, column)) {
                choices.columns[i] = column;
            }
        }
        const std::string date = options.column_mapping.column_for(std::string("date"));
        const std::string time = options.column_mapping.column_for(std::string("time"));
        const auto split = date_time_columns(preview);
        choices.timestamp_from_date_time = split && split->first == date && split->second == time;
    }
    if (options.timezone.mode != ImportTimezoneMode::UNKNOWN &&
        !core::trim_ascii(options.timezone.timezone_name).empty()) {
        choices.timezone_text = zone_choice_text(options.timezone.timezone_name);
    }
    if (!options.symbol_id.empty()) {
        choices.symbol = options.symbol_id;
    }
    if (!options.imported_symbol.empty()) {
        choices.source_symbol = options.imported_symbol;
    }
    if (const auto market = options.market_id.member(); market && *market != core::MarketId::UNKNOWN) {
        choices.market = *market;
    }
    if (const auto exchange = options.exchange_id.member(); exchange && *exchange != core::ExchangeId::UNKNOWN) {
        choices.exchange = *exchange;
    }
    if (options.metadata_flag("explicit_timeframe") && !options.timeframe.empty()) {
        choices.timeframe = options.timeframe;
    }
    for (auto [key, field] : {std::pair{"timestamp_format", &choices.timestamp_format},
                              std::pair{"date_order", &choices.date_order},
                              std::pair{"unix_unit", &choices.unix_unit}}) {
        if (const std::string text = options.metadata_text(key); !text.empty()) {
            *field = text;
        }
    }
    return choices;
}

ImportOptions resolve_mapping_choices(const ImportOptions& base, const ImportPreview& preview,
                                      const ImportMappingChoices& choices) {
    ImportColumnMapping mapping;
    for (std::size_t i = 0; i < ROLE_LABELS.size(); ++i) {
        if (ROLE_LABELS[i].role == ImportColumnRole::TIMESTAMP && choices.timestamp_from_date_time) {
            continue;
        }
        if (!choices.columns[i].empty()) {
            mapping.set_role(ROLE_LABELS[i].role, choices.columns[i]);
        }
    }
    if (choices.timestamp_from_date_time) {
        if (const auto split = date_time_columns(preview)) {
            mapping.set_custom_field("date", split->first);
            mapping.set_custom_field("time", split->second);
        }
    }
    // The ask and bid volume columns detection found stay the ticks' volume
    // while no Volume column is chosen (the wizard has no row for them).
    if (const core::Json* custom = core::find_key(preview.metadata, "mapped_custom_fields");
        custom != nullptr && custom->is_object()) {
        for (const char* field : {ASK_VOLUME_FIELD, BID_VOLUME_FIELD}) {
            if (const std::string column = metadata_text(*custom, field); is_column(preview, column)) {
                mapping.set_custom_field(field, column);
            }
        }
    }

    const bool indian = choices.market == core::MarketId::NSE || choices.market == core::MarketId::BSE;
    const ImportTimezoneResolution zone{ImportTimezoneMode::PROVIDER_TIME, zone_of_choice(choices.timezone_text),
                                        "Confirmed in CSV mapping wizard.", empty_metadata()};

    ImportOptions options = base;
    options.symbol_id = choice_upper_trimmed(choices.symbol);
    options.imported_symbol = choice_upper_trimmed(choices.source_symbol);
    options.market_id = choices.market;
    options.exchange_id = choices.exchange;
    options.timeframe = choice_upper_trimmed(choices.timeframe);
    options.column_mapping = std::move(mapping);
    options.timezone = normalize_import_timezone(zone, indian ? "india" : "");
    if (!options.metadata.is_object()) {
        options.metadata = empty_metadata();
    }
    options.metadata["explicit_timeframe"] = true;
    options.metadata["require_explicit_timezone"] = true;
    options.metadata["timestamp_format"] = std::string(core::trim_ascii(choices.timestamp_format));
    options.metadata["date_order"] = choices.date_order;
    options.metadata["unix_unit"] = choices.unix_unit;
    // Rows that cannot be read are skipped and counted unless the caller asked to reject them.
    if (options.metadata_text("invalid_row_policy").empty()) {
        options.metadata["invalid_row_policy"] = "skip";
    }
    return options;
}

std::optional<MappingMessage> check_column_mapping(const ImportPreview& preview, const ImportMappingChoices& choices) {
    std::vector<std::string> used = used_columns(preview, choices);
    std::sort(used.begin(), used.end());
    if (std::adjacent_find(used.begin(), used.end()) != used.end()) {
        return MappingMessage{"Invalid Mapping", "A source column can only be assigned to one role."};
    }

    const auto shape = core::parse_enum_lenient<ImportDataShape>(metadata_text(preview.metadata, "data_shape"));
    std::vector<std::string> missing;
    for (const ImportColumnRole role : required_roles(shape)) {
        const auto label = std::find_if(ROLE_LABELS.begin(), ROLE_LABELS.end(),
                                        [role](const MappingRoleLabel& entry) { return entry.role == role; });
        const auto index = static_cast<std::size_t>(label - ROLE_LABELS.begin());
        const bool mapped = label != ROLE_LABELS.end() &&
                            (!choices.columns[index].empty() ||
                             (role == ImportColumnRole::TIMESTAMP && choices.timestamp_from_date_time));
        if (!mapped) {
            missing.emplace_back(core::enum_text(role));
        }
    }
    if (missing.empty()) {
        return std::nullopt;
    }
    std::sort(missing.begin(), missing.end());
    std::string text = "Map the required fields: ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        text += (i == 0 ? "" : ", ") + missing[i];
    }
    return MappingMessage{"Incomplete Mapping", std::move(text)};
}

std::optional<MappingMessage> check_timestamp_settings(const ImportOptions& base, const ImportPreview& preview,
                                                       const ImportMappingChoices& choices) {
    const std::string& timeframe = preview.timeframe.empty() ? base.timeframe : preview.timeframe;
    const auto aware = preview.timezone.metadata.is_object() ? preview.timezone.metadata.find("offset_aware")
                                                             : preview.timezone.metadata.end();
    const bool offset_aware = aware != preview.timezone.metadata.end() && aware->is_boolean() && aware->get<bool>();
    if (!is_daily_or_longer_timeframe(timeframe) && !offset_aware && core::trim_ascii(choices.timezone_text).empty()) {
        return MappingMessage{"Timezone Required", "Select the source timezone for naive intraday timestamps."};
    }
    return std::nullopt;
}

std::optional<MappingMessage> check_instrument_settings(const ImportMappingChoices& choices) {
    if (core::trim_ascii(choices.symbol).empty() || core::trim_ascii(choices.timeframe).empty()) {
        return MappingMessage{"Instrument Required", "Symbol and timeframe are required."};
    }
    if (choices.market == core::MarketId::UNKNOWN || choices.exchange == core::ExchangeId::UNKNOWN) {
        return MappingMessage{"Market Required", "Confirm both market and exchange before importing."};
    }
    return std::nullopt;
}

MappingValidation validate_mapping_choices(const ImportOptions& base, const ImportPreview& preview,
                                           const ImportMappingChoices& choices) {
    std::vector<std::string> missing;
    try {
        missing = build_import_preflight(preview, resolve_mapping_choices(base, preview, choices)).missing_fields;
    } catch (const core::ValueError&) {
        missing = {"Valid import settings"};
    } catch (const core::TypeError&) {
        missing = {"Valid import settings"};
    }
    if (missing.empty()) {
        return {true, "Ready"};
    }
    return {false, required_fields_text(missing)};
}

std::string profile_id_from_name(std::string_view name) {
    std::string id;
    bool blank = false;
    for (const char c : core::trim_ascii(name)) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            blank = true;
            continue;
        }
        if (blank) {
            id.push_back('_');
            blank = false;
        }
        id.push_back(core::ascii_lower(c));
    }
    return id;
}

std::optional<ImportProfile> mapping_profile(const ImportOptions& base, const ImportPreview& preview,
                                             const ImportMappingChoices& choices, bool save, std::string_view name,
                                             std::string_view filename_pattern) {
    if (!save || core::trim_ascii(name).empty()) {
        return std::nullopt;
    }
    const ImportOptions options = resolve_mapping_choices(base, preview, choices);
    const core::Json& detected = preview.detection.metadata;
    ImportProfile profile;
    profile.profile_id = profile_id_from_name(name);
    profile.display_name = std::string(core::trim_ascii(name));
    profile.adapter_id = preview.detection.adapter_id;
    profile.default_column_mapping = options.column_mapping;
    profile.timezone = options.timezone;
    profile.import_options = options;
    profile.header_fingerprint = metadata_text(detected, "header_fingerprint");
    profile.delimiter = metadata_text(detected, "delimiter");
    profile.encoding = metadata_text(detected, "encoding");
    if (const auto row = detected.is_object() ? detected.find("header_row_index") : detected.end();
        row != detected.end() && row->is_number_integer()) {
        profile.header_row_index = row->get<std::int64_t>();
    }
    profile.filename_pattern = std::string(core::trim_ascii(filename_pattern));
    profile.source_name = metadata_text(detected, "detected_source");
    return profile;
}

namespace {

constexpr std::string_view FIXED_OFFSET_SUFFIX = ":00 (fixed, no daylight saving)";
constexpr std::string_view UNICODE_MINUS = "\xE2\x88\x92";

}  // namespace

std::vector<std::string> fixed_offset_zone_choices() {
    std::vector<std::string> out;
    for (int hours = -12; hours <= 14; ++hours) {
        if (hours == 0) {
            continue;
        }
        char digits[8];
        std::snprintf(digits, sizeof digits, "%02d", hours < 0 ? -hours : hours);
        out.push_back("UTC" + std::string(hours < 0 ? UNICODE_MINUS : "+") + digits + std::string(FIXED_OFFSET_SUFFIX));
    }
    return out;
}

std::vector<std::string> timezone_choices() {
    std::vector<std::string> out{"UTC", "Asia/Kolkata", "Europe/London", "America/New_York"};
    for (std::string& fixed : fixed_offset_zone_choices()) {
        out.push_back(std::move(fixed));
    }
    return out;
}

std::string zone_of_choice(std::string_view text) {
    text = core::trim_ascii(text);
    if (!text.ends_with(FIXED_OFFSET_SUFFIX) || !text.starts_with("UTC")) {
        return std::string(text);
    }
    std::string_view offset = text.substr(3, text.size() - 3 - FIXED_OFFSET_SUFFIX.size());
    bool negative = false;
    if (offset.starts_with(UNICODE_MINUS)) {
        negative = true;
        offset.remove_prefix(UNICODE_MINUS.size());
    } else if (offset.starts_with('-') || offset.starts_with('+')) {
        negative = offset.front() == '-';
        offset.remove_prefix(1);
    } else {
        return std::string(text);
    }
    int hours = 0;
    for (const char c : offset) {
        if (c < '0' || c > '9') {
            return std::string(text);
        }
        hours = hours * 10 + (c - '0');
    }
    // The zone database's fixed zones count the other way: Etc/GMT+5 is UTC-05:00.
    return hours == 0 ? std::string("UTC") : "Etc/GMT" + std::string(negative ? "+" : "-") + std::to_string(hours);
}

std::string zone_choice_text(std::string_view zone) {
    const std::string_view trimmed = core::trim_ascii(zone);
    constexpr std::string_view PREFIX = "Etc/GMT";
    if (!trimmed.starts_with(PREFIX) || trimmed.size() < PREFIX.size() + 2) {
        return std::string(trimmed);
    }
    const char sign = trimmed[PREFIX.size()];
    const std::string_view digits = trimmed.substr(PREFIX.size() + 1);
    if ((sign != '+' && sign != '-') || digits.size() > 2 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::string(trimmed);
    }
    const int hours = std::stoi(std::string(digits));
    char offset[8];
    std::snprintf(offset, sizeof offset, "%02d", hours);
    return "UTC" + std::string(sign == '+' ? UNICODE_MINUS : "+") + offset + std::string(FIXED_OFFSET_SUFFIX);
}

std::string market_choice_label(std::string_view id) {
    static constexpr std::pair<std::string_view, std::string_view> NAMES[] = {
        {"forex", "Forex"},
        {"nse", "NSE"},
        {"bse", "BSE"},
        {"us_stocks", "US Stocks"},
        {"crypto", "Crypto"},
        {"futures", "Futures"},
        {"indian_indices", "Indian Indices"},
        {"nasdaq", "Nasdaq"},
        {"nyse", "NYSE"},
        {"cme", "CME"},
        {"dukascopy_cfd", "Dukascopy CFD"},
        {"unknown", "Unknown"},
    };
    for (const auto& [key, name] : NAMES) {
        if (key == id) {
            return std::string(name);
        }
    }
    return title_words(id);
}

std::string mapping_summary_text(const ImportPreview& preview, const ImportMappingChoices& choices) {
    const std::string rows = row_count_text(preview);
    const std::string symbol(core::trim_ascii(choices.symbol));
    const std::string timeframe(core::trim_ascii(choices.timeframe));
    const std::string volume = volume_field_text(preview.metadata);
    std::string dates = "Unknown";
    if (preview.start_datetime && preview.end_datetime) {
        dates = preview.start_datetime->iso_text(' ') + " to " + preview.end_datetime->iso_text(' ');
    }
    return "Symbol: " + (symbol.empty() ? std::string("Unknown") : symbol) +
           "\nMarket: " + market_choice_label(core::enum_text(choices.market)) +
           "\nExchange: " + market_choice_label(core::enum_text(choices.exchange)) +
           "\nTimeframe: " + (timeframe.empty() ? std::string("Unknown") : timeframe) + "\nRows: " + rows +
           "\nDates: " + dates + (volume.empty() ? std::string() : "\nVolume: " + volume);
}

}  // namespace tav::providers::imports
