// providers/imports/ImportProfile.cpp
#include "providers/imports/ImportProfile.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/AtomicFile.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/StaleTemporaries.hpp"
#include "providers/imports/ImportNameInference.hpp"

namespace tav::providers::imports {

namespace {

constexpr const char* INVALID_FILE = "Saved import profiles are invalid and were not loaded.";

// ---- Reading the saved form; every helper throws core::ValueError for a malformed value.

const core::Json* member(const core::Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string read_text(const core::Json& object, const char* key, const char* fallback = "") {
    const core::Json* value = member(object, key);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_string()) {
        throw core::ValueError(std::string("Import profile field is not text: ") + key);
    }
    const std::string& text = value->get_ref<const std::string&>();
    return text.empty() ? fallback : text;
}

std::int64_t read_integer(const core::Json& object, const char* key, std::int64_t fallback) {
    const core::Json* value = member(object, key);
    if (value == nullptr) {
        return fallback;
    }
    if (value->is_number_unsigned()) {
        if (value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(value->get<std::uint64_t>());
        }
    } else if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    // A number with a fraction is cut to its whole part, where that fits.
    constexpr double INT64_SPAN = 9223372036854775808.0;  // 2^63
    if (value->is_number_float() && value->get<double>() >= -INT64_SPAN && value->get<double>() < INT64_SPAN) {
        return static_cast<std::int64_t>(value->get<double>());
    }
    if (value->is_string()) {
        const std::string_view text = core::trim_ascii(value->get_ref<const std::string&>());
        std::int64_t parsed = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        if (!text.empty() && error == std::errc{} && end == text.data() + text.size()) {
            return parsed;
        }
    }
    throw core::ValueError(std::string("Import profile field is not an integer: ") + key);
}

core::Json read_object(const core::Json& object, const char* key) {
    const core::Json* value = member(object, key);
    if (value == nullptr) {
        return empty_metadata();
    }
    if (!value->is_object()) {
        throw core::ValueError(std::string("Import profile field is not an object: ") + key);
    }
    return *value;
}

std::string as_text(const core::Json& value) {
    return value.is_string() ? value.get<std::string>() : core::dump_json(value);
}

ImportColumnMapping read_mapping(const core::Json& object) {
    ImportColumnMapping mapping;
    const core::Json roles = read_object(object, "roles");
    for (const auto& [role, column] : roles.items()) {
        mapping.set_role(core::parse_enum_strict<ImportColumnRole>(role), as_text(column));
    }
    const core::Json custom_fields = read_object(object, "custom_fields");
    for (const auto& [name, column] : custom_fields.items()) {
        mapping.set_custom_field(name, as_text(column));
    }
    return mapping;
}

ImportTimezoneResolution read_zone(const core::Json& object) {
    return ImportTimezoneResolution{core::parse_enum_strict<ImportTimezoneMode>(read_text(object, "mode", "unknown")),
                                    read_text(object, "timezone_name"), read_text(object, "source_description"),
                                    read_object(object, "metadata")};
}

std::optional<ImportDateTime> read_datetime(const core::Json& object, const char* key) {
    const std::string text = read_text(object, key);
    if (text.empty()) {
        return std::nullopt;
    }
    const auto parsed = core::parse_iso_datetime(text);
    if (!parsed) {
        throw core::ValueError(std::string("Import profile date-time is unreadable: ") + key);
    }
    return ImportDateTime{parsed->local_us(), parsed->utc_offset};
}

ImportOptions read_options(const core::Json& object) {
    ImportOptions options;
    options.symbol_id = read_text(object, "symbol_id");
    options.imported_symbol = read_text(object, "imported_symbol");
    options.provider_id = read_text(object, "provider_id");
    options.adapter_id = read_text(object, "adapter_id");
    options.timeframe = read_text(object, "timeframe", "M1");
    options.market_id = read_text(object, "market_id", "unknown");
    options.exchange_id = read_text(object, "exchange_id", "unknown");
    options.data_type = read_text(object, "data_type", "tick");
    options.format_id = read_text(object, "format_id", "unknown");
    options.start_datetime = read_datetime(object, "start_datetime");
    options.end_datetime = read_datetime(object, "end_datetime");
    options.column_mapping = read_mapping(read_object(object, "column_mapping"));
    options.timezone = read_zone(read_object(object, "timezone"));
    options.metadata = read_object(object, "metadata");
    return options;
}

// ---- Writing.

std::string datetime_text(const std::optional<ImportDateTime>& value) { return value ? value->iso_text() : ""; }

}  // namespace

std::string normalize_profile_id(std::string_view profile_id) { return ascii_lower(core::trim_ascii(profile_id)); }

ImportOptions ImportProfile::options_with_overrides(const ImportOptions& overrides) const {
    const ImportOptions& stored = import_options;
    ImportOptions merged;
    auto text_or = [](const std::string& preferred, const std::string& fallback) {
        return preferred.empty() ? fallback : preferred;
    };
    merged.profile_id = text_or(overrides.profile_id, profile_id);
    merged.symbol_id = text_or(overrides.symbol_id, stored.symbol_id);
    merged.imported_symbol = text_or(overrides.imported_symbol, stored.imported_symbol);
    merged.provider_id = text_or(overrides.provider_id, stored.provider_id);
    merged.market_id = overrides.market_id == core::MarketId::UNKNOWN ? stored.market_id : overrides.market_id;
    merged.exchange_id =
        overrides.exchange_id == core::ExchangeId::UNKNOWN ? stored.exchange_id : overrides.exchange_id;
    merged.format_id = overrides.format_id == ImportFormat::UNKNOWN ? stored.format_id : overrides.format_id;
    merged.data_type = overrides.data_type == AcquisitionDataType::TICK ? stored.data_type : overrides.data_type;
    merged.timeframe = overrides.timeframe == "M1" ? stored.timeframe : overrides.timeframe;
    merged.start_datetime = overrides.start_datetime ? overrides.start_datetime : stored.start_datetime;
    merged.end_datetime = overrides.end_datetime ? overrides.end_datetime : stored.end_datetime;
    merged.adapter_id = text_or(overrides.adapter_id, text_or(stored.adapter_id, adapter_id));
    if (!overrides.column_mapping.empty()) {
        merged.column_mapping = overrides.column_mapping;
    } else if (!stored.column_mapping.empty()) {
        merged.column_mapping = stored.column_mapping;
    } else {
        merged.column_mapping = default_column_mapping;
    }
    if (overrides.timezone.mode != ImportTimezoneMode::UNKNOWN) {
        merged.timezone = overrides.timezone;
    } else if (stored.timezone.mode != ImportTimezoneMode::UNKNOWN) {
        merged.timezone = stored.timezone;
    } else {
        merged.timezone = timezone;
    }
    merged.metadata = stored.metadata.is_object() ? stored.metadata : empty_metadata();
    merged.metadata["profile_id"] = profile_id;
    merged.metadata["validation_config"] = validation_config;
    merged.metadata["normalization_config"] = normalization_config;
    merged.metadata["symbol_resolution_strategy"] = std::string(symbol_resolution_strategy.text());
    if (overrides.metadata.is_object()) {
        for (const auto& [key, value] : overrides.metadata.items()) {
            merged.metadata[key] = value;
        }
    }
    return merged;
}

ImportProfileRegistry::ImportProfileRegistry(const std::vector<ImportProfile>& profiles) {
    for (const auto& profile : profiles) {
        register_profile(profile);
    }
}

void ImportProfileRegistry::validate(const ImportProfile& profile) {
    if (normalize_profile_id(profile.profile_id).empty()) {
        throw core::ValueError("Import profile ID is required.");
    }
    if (core::trim_ascii(profile.display_name).empty()) {
        throw core::ValueError("Import profile display name is required.");
    }
    if (normalize_profile_id(profile.adapter_id).empty()) {
        throw core::ValueError("Import profile adapter ID is required.");
    }
    if (profile.schema_version != 1) {
        throw core::ValueError("Unsupported import profile schema version: " + std::to_string(profile.schema_version));
    }
    if (profile.header_row_index < 0 || profile.skipped_rows < 0) {
        throw core::ValueError("Import profile row offsets cannot be negative.");
    }
}

void ImportProfileRegistry::register_profile(ImportProfile profile) {
    validate(profile);
    std::string key = normalize_profile_id(profile.profile_id);
    profiles_.insert_or_assign(std::move(key), std::move(profile));
}

std::optional<ImportProfile> ImportProfileRegistry::remove(std::string_view profile_id) {
    const auto found = profiles_.find(normalize_profile_id(profile_id));
    if (found == profiles_.end()) {
        return std::nullopt;
    }
    ImportProfile removed = std::move(found->second);
    profiles_.erase(found);
    return removed;
}

const ImportProfile& ImportProfileRegistry::get(std::string_view profile_id) const {
    const auto found = profiles_.find(normalize_profile_id(profile_id));
    if (found == profiles_.end()) {
        throw core::ValueError("Unsupported import profile: " + std::string(profile_id));
    }
    return found->second;
}

std::vector<ImportProfile> ImportProfileRegistry::all() const {
    std::vector<ImportProfile> out;
    out.reserve(profiles_.size());
    for (const auto& [key, profile] : profiles_) {
        out.push_back(profile);
    }
    return out;
}

std::vector<ImportProfile> ImportProfileRegistry::find_by_adapter(std::string_view adapter_id) const {
    const std::string wanted = normalize_profile_id(adapter_id);
    std::vector<ImportProfile> out;
    for (const auto& [key, profile] : profiles_) {
        if (normalize_profile_id(profile.adapter_id) == wanted) {
            out.push_back(profile);
        }
    }
    return out;
}

std::vector<ImportProfile> ImportProfileRegistry::find_by_fingerprint(std::string_view fingerprint) const {
    const std::string wanted = normalize_profile_id(fingerprint);
    std::vector<ImportProfile> out;
    for (const auto& [key, profile] : profiles_) {
        if (normalize_profile_id(profile.header_fingerprint) == wanted) {
            out.push_back(profile);
        }
    }
    return out;
}

ImportProfile ImportProfileRegistry::duplicate(std::string_view profile_id, std::string_view new_profile_id,
                                               std::string_view display_name) {
    ImportProfile copy = get(profile_id);
    copy.profile_id = std::string(new_profile_id);
    copy.display_name = display_name.empty() ? copy.display_name + " Copy" : std::string(display_name);
    register_profile(copy);
    return copy;
}

core::Json options_to_profile_json(const ImportOptions& options) {
    return core::Json{{"symbol_id", options.symbol_id},
                      {"imported_symbol", options.imported_symbol},
                      {"provider_id", options.provider_id},
                      {"adapter_id", options.adapter_id},
                      {"timeframe", options.timeframe},
                      {"market_id", options.market_id.text()},
                      {"exchange_id", options.exchange_id.text()},
                      {"data_type", options.data_type.text()},
                      {"format_id", options.format_id.text()},
                      {"start_datetime", datetime_text(options.start_datetime)},
                      {"end_datetime", datetime_text(options.end_datetime)},
                      {"column_mapping", options.column_mapping.to_dict()},
                      {"timezone", options.timezone.to_dict()},
                      {"metadata", options.metadata}};
}

ImportOptions options_from_profile_json(const core::Json& object) {
    if (!object.is_object()) {
        throw core::ValueError("Saved import options are not an object.");
    }
    return read_options(object);
}

core::Json profile_to_json(const ImportProfile& profile) {
    core::Json formats = core::Json::array();
    for (const auto& format : profile.supported_formats) {
        formats.push_back(format.text());
    }
    return core::Json{{"profile_id", profile.profile_id},
                      {"display_name", profile.display_name},
                      {"adapter_id", profile.adapter_id},
                      {"schema_version", profile.schema_version},
                      {"header_fingerprint", profile.header_fingerprint},
                      {"delimiter", profile.delimiter},
                      {"encoding", profile.encoding},
                      {"filename_pattern", profile.filename_pattern},
                      {"source_name", profile.source_name},
                      {"header_row_index", profile.header_row_index},
                      {"skipped_rows", profile.skipped_rows},
                      {"column_mapping", profile.default_column_mapping.to_dict()},
                      {"timezone", profile.timezone.to_dict()},
                      {"validation_config", profile.validation_config},
                      {"normalization_config", profile.normalization_config},
                      {"metadata", profile.metadata},
                      {"symbol_resolution_strategy", profile.symbol_resolution_strategy.text()},
                      {"supported_formats", std::move(formats)},
                      {"import_options", options_to_profile_json(profile.import_options)}};
}

ImportProfile profile_from_json(const core::Json& object) {
    if (!object.is_object()) {
        throw core::ValueError("Import profile entry is not an object.");
    }
    ImportProfile profile;
    profile.profile_id = read_text(object, "profile_id");
    profile.display_name = read_text(object, "display_name");
    profile.adapter_id = read_text(object, "adapter_id");
    profile.schema_version = read_integer(object, "schema_version", 1);
    profile.header_fingerprint = read_text(object, "header_fingerprint");
    profile.delimiter = read_text(object, "delimiter");
    profile.encoding = read_text(object, "encoding");
    profile.filename_pattern = read_text(object, "filename_pattern");
    profile.source_name = read_text(object, "source_name");
    profile.header_row_index = read_integer(object, "header_row_index", 0);
    profile.skipped_rows = read_integer(object, "skipped_rows", 0);
    profile.default_column_mapping = read_mapping(read_object(object, "column_mapping"));
    profile.timezone = read_zone(read_object(object, "timezone"));
    profile.validation_config = read_object(object, "validation_config");
    profile.normalization_config = read_object(object, "normalization_config");
    profile.metadata = read_object(object, "metadata");
    profile.symbol_resolution_strategy = read_text(object, "symbol_resolution_strategy", "provider_mapping");
    if (const core::Json* formats = member(object, "supported_formats")) {
        if (!formats->is_array()) {
            throw core::ValueError("Import profile formats are not a list.");
        }
        for (const auto& format : *formats) {
            profile.supported_formats.emplace_back(as_text(format));
        }
    }
    profile.import_options = read_options(read_object(object, "import_options"));
    return profile;
}

void ImportProfileStore::save(const ImportProfileRegistry& registry) const {
    core::Json profiles = core::Json::array();
    for (const auto& profile : registry.all()) {
        profiles.push_back(profile_to_json(profile));
    }
    const core::Json document{{"version", FILE_VERSION}, {"profiles", std::move(profiles)}};
    const std::string text = core::dump_json(document, core::JsonStyle::indented(2, true));
    if (!path_.parent_path().empty()) {
        std::filesystem::create_directories(path_.parent_path());
    }
    core::publish_text_atomically(
        path_, text, core::AtomicFileOptions{}.with_sync(true).with_temp_name(core::temp_names::hidden_per_process()));
}

std::size_t ImportProfileStore::remove_stale_temporaries() const {
    return core::remove_stale_temporaries_of(path_, core::temp_names::hidden_per_process());
}

ImportProfileRegistry ImportProfileStore::load() const {
    std::error_code error;
    if (!std::filesystem::exists(path_, error)) {
        return {};
    }
    try {
        const core::Json document = core::read_json_file(path_);
        if (!document.is_object() || read_integer(document, "version", 0) != FILE_VERSION) {
            throw core::ValueError(INVALID_FILE);
        }
        ImportProfileRegistry registry;
        if (const core::Json* profiles = member(document, "profiles")) {
            if (!profiles->is_array()) {
                throw core::ValueError(INVALID_FILE);
            }
            for (const auto& entry : *profiles) {
                registry.register_profile(profile_from_json(entry));
            }
        }
        return registry;
    } catch (const std::exception&) {
        throw core::ValueError(INVALID_FILE);
    }
}

}  // namespace tav::providers::imports
