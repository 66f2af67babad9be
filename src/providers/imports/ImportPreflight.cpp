// providers/imports/ImportPreflight.cpp
#include "providers/imports/ImportPreflight.hpp"

#include <algorithm>
#include <array>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/TimeZones.hpp"
#include "providers/imports/ImportNameInference.hpp"

namespace tav::providers::imports {

namespace {

//! Preview-only keys: they describe the sample or repeat the mapping, and must
//! reach neither the acquisition options nor a saved profile.
constexpr std::array<std::string_view, 4> PREVIEW_ONLY_KEYS{"sample_rows", "parsed_timestamps", "mapped_columns",
                                                            "mapped_custom_fields"};

constexpr std::array<std::string_view, 4> AMBIGUITY_WORDS{"ambiguous", "multiple symbols", "multiple exchanges",
                                                          "partition"};

std::string preflight_upper_trimmed(std::string_view text) { return ascii_upper(core::trim_ascii(text)); }

std::string json_text(const core::Json& metadata, std::string_view key) {
    const auto found = metadata.find(key);
    return found != metadata.end() && found->is_string() ? found->get<std::string>() : std::string{};
}

//! The mapping the preview proposes: its roles, and (for files whose time is
//! split over two columns) its custom date and time fields.
ImportColumnMapping preview_mapping(const core::Json& metadata) {
    ImportColumnMapping mapping;
    if (const auto roles = metadata.find("mapped_columns"); roles != metadata.end() && roles->is_object()) {
        for (const auto& [role_text, column] : roles->items()) {
            const auto role = core::parse_enum_strict<ImportColumnRole>(role_text);
            const std::string name = column.is_string() ? column.get<std::string>() : std::string{};
            if (!name.empty()) {
                mapping.set_role(role, name);
            }
        }
    }
    if (const auto custom = metadata.find("mapped_custom_fields"); custom != metadata.end() && custom->is_object()) {
        for (const auto& [field, column] : custom->items()) {
            if (column.is_string() && !column.get<std::string>().empty()) {
                mapping.set_custom_field(field, column.get<std::string>());
            }
        }
    }
    return mapping;
}

bool contains_ignoring_case(std::string_view text, std::string_view word) {
    return ascii_lower(text).find(word) != std::string::npos;
}

}  // namespace

bool is_indian_offset_text(std::string_view zone_name) {
    std::string compact = preflight_upper_trimmed(zone_name);
    compact.erase(std::remove_if(compact.begin(), compact.end(), [](char c) { return c == ' ' || c == '\t'; }),
                  compact.end());
    return compact == "+05:30" || compact == "GMT+05:30" || compact == "UTC+05:30";
}

bool is_daily_or_longer_timeframe(std::string_view timeframe) {
    static constexpr std::array<std::string_view, 6> DAILY{"1D", "D1", "W1", "1MO", "1WK", "MN1"};
    return std::find(DAILY.begin(), DAILY.end(), preflight_upper_trimmed(timeframe)) != DAILY.end();
}

bool timezone_valid_for_timeframe(const ImportTimezoneResolution& zone, std::string_view timeframe) {
    if (is_daily_or_longer_timeframe(timeframe)) {
        return true;
    }
    const std::string_view name = core::trim_ascii(zone.timezone_name);
    return zone.mode != ImportTimezoneMode::UNKNOWN && !name.empty() && core::find_zone(name) != nullptr;
}

ImportTimezoneResolution normalize_import_timezone(const ImportTimezoneResolution& resolution,
                                                   std::string_view market_identity) {
    if (ascii_lower(core::trim_ascii(market_identity)) != "india") {
        return resolution;
    }
    if (!is_indian_offset_text(resolution.timezone_name)) {
        return resolution;
    }
    ImportTimezoneResolution normalized = resolution;
    normalized.mode = ImportTimezoneMode::EXCHANGE_TIME;
    normalized.timezone_name = "Asia/Kolkata";
    normalized.source_description = "Indian-market timezone normalized before import.";
    if (!normalized.metadata.is_object()) {
        normalized.metadata = empty_metadata();
    }
    normalized.metadata["offset_aware"] = true;
    normalized.metadata["normalized_from"] = std::string(core::trim_ascii(resolution.timezone_name));
    return normalized;
}

ImportPreflight build_import_preflight(const ImportPreview& preview, const ImportOptions& options,
                                       double confidence_threshold) {
    core::Json metadata = options.metadata.is_object() ? options.metadata : empty_metadata();
    if (preview.metadata.is_object()) {
        for (const auto& [key, value] : preview.metadata.items()) {
            metadata[key] = value;
        }
    }

    const MarketIdOrText market = options.market_id == core::MarketId::UNKNOWN ? preview.market_id : options.market_id;
    const ExchangeIdOrText exchange =
        options.exchange_id == core::ExchangeId::UNKNOWN ? preview.exchange_id : options.exchange_id;

    std::string symbol = options.symbol_id;
    if (symbol.empty()) {
        const std::string normalized = json_text(metadata, "normalized_symbol");
        symbol = preflight_upper_trimmed(normalized.empty() ? preview.imported_symbol : normalized);
    }
    std::string source_symbol = options.imported_symbol;
    if (source_symbol.empty()) {
        const std::string from_source = json_text(metadata, "source_symbol");
        source_symbol = preflight_upper_trimmed(from_source.empty() ? preview.imported_symbol : from_source);
    }
    std::string timeframe;
    if (options.metadata_flag("explicit_timeframe")) {
        timeframe = options.timeframe;
    } else {
        timeframe = preview.timeframe.empty() ? options.timeframe : preview.timeframe;
    }
    timeframe = preflight_upper_trimmed(timeframe);

    const ImportColumnMapping mapping =
        options.column_mapping.roles.empty() ? preview_mapping(metadata) : options.column_mapping;
    const ImportTimezoneResolution zone =
        options.timezone.mode != ImportTimezoneMode::UNKNOWN ? options.timezone : preview.timezone;
    std::string market_identity = ascii_lower(core::trim_ascii(json_text(metadata, "market_identity")));
    if (market == core::MarketId::NSE || market == core::MarketId::BSE) {
        market_identity = "india";
    }
    const ImportTimezoneResolution normalized_zone = normalize_import_timezone(zone, market_identity);

    for (const std::string_view key : PREVIEW_ONLY_KEYS) {
        metadata.erase(std::string(key));
    }
    metadata["source_symbol"] = source_symbol;
    metadata["normalized_symbol"] = symbol;
    metadata["market_identity"] = market_identity;
    metadata["explicit_timeframe"] = true;
    metadata["require_explicit_timezone"] = true;

    ImportPreflight preflight;
    ImportOptions& resolved = preflight.options;
    resolved = options;
    resolved.symbol_id = symbol;
    resolved.imported_symbol = source_symbol;
    resolved.provider_id = options.provider_id.empty() ? preview.provider_id : options.provider_id;
    resolved.market_id = market;
    resolved.exchange_id = exchange;
    resolved.data_type = preview.data_type;
    resolved.timeframe = timeframe;
    resolved.column_mapping = mapping;
    resolved.timezone = normalized_zone;
    resolved.metadata = std::move(metadata);

    auto missing = [&](std::string field) {
        if (std::find(preflight.missing_fields.begin(), preflight.missing_fields.end(), field) ==
            preflight.missing_fields.end()) {
            preflight.missing_fields.push_back(std::move(field));
        }
    };
    if (symbol.empty()) {
        missing("Symbol");
    }
    if (timeframe.empty()) {
        missing("Timeframe");
    }
    if (!timezone_valid_for_timeframe(normalized_zone, timeframe)) {
        missing("Timezone");
    }
    const auto shape = core::parse_enum_lenient<ImportDataShape>(json_text(resolved.metadata, "data_shape"));
    std::vector<std::string> unmapped;
    for (const ImportColumnRole role : required_roles(shape)) {
        // A date column and a time column together are the timestamp.
        const bool split_timestamp = role == ImportColumnRole::TIMESTAMP && mapping.has_custom_field("date") &&
                                     mapping.has_custom_field("time");
        if (!mapping.has_role(role) && !split_timestamp) {
            std::string text(core::enum_text(role));
            text[0] = static_cast<char>(text[0] - 'a' + 'A');
            unmapped.push_back(text + " mapping");
        }
    }
    std::sort(unmapped.begin(), unmapped.end());
    const bool timestamp_unmapped =
        std::find(unmapped.begin(), unmapped.end(), "Timestamp mapping") != unmapped.end();
    for (auto& field : unmapped) {
        missing(std::move(field));
    }
    // What the import would refuse is refused here, before it starts: a
    // source without one readable time, and under the "reject" policy a
    // sampled row the import would reject.
    if (!preview.start_datetime && !timestamp_unmapped) {
        missing(READABLE_TIMESTAMPS_FIELD);
    }
    const auto refused = preview.metadata.is_object() ? preview.metadata.find("refused_sample_rows")
                                                      : preview.metadata.end();
    if (refused != preview.metadata.end() && refused->is_number_integer() && refused->get<std::int64_t>() > 0 &&
        ascii_lower(core::trim_ascii(resolved.metadata_text("invalid_row_policy"))) == "reject") {
        missing(VALID_ROWS_FIELD);
    }

    bool ambiguous = false;
    if (const auto flag = preview.detection.metadata.find("mapping_required");
        preview.detection.metadata.is_object() && flag != preview.detection.metadata.end() && flag->is_boolean()) {
        ambiguous = flag->get<bool>();
    }
    for (const auto& warning : preview.warnings) {
        for (const std::string_view word : AMBIGUITY_WORDS) {
            ambiguous = ambiguous || contains_ignoring_case(warning, word);
        }
    }
    preflight.warnings = preview.warnings;
    preflight.use_fast_path =
        preview.detection.confidence >= confidence_threshold && !ambiguous && preflight.missing_fields.empty();
    return preflight;
}

}  // namespace tav::providers::imports
