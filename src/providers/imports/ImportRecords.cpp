// providers/imports/ImportRecords.cpp
#include "providers/imports/ImportRecords.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/IsoTime.hpp"

namespace tav::providers::imports {

namespace {

core::Json optional_datetime(const std::optional<ImportDateTime>& value) {
    return value ? core::Json(value->iso_text()) : core::Json(nullptr);
}

core::Json path_list(const std::vector<std::filesystem::path>& paths) {
    core::Json out = core::Json::array();
    for (const auto& path : paths) {
        out.push_back(path.string());
    }
    return out;
}

}  // namespace

std::string ImportDateTime::iso_text(char separator) const {
    std::string text = core::format_iso_naive(wall_clock, core::IsoPrecision::AUTO, separator);
    if (utc_offset) {
        const long long total = utc_offset->count();
        const long long magnitude = total < 0 ? -total : total;
        char buffer[16];
        const int n = std::snprintf(buffer, sizeof buffer, "%c%02lld:%02lld", total < 0 ? '-' : '+',
                                    magnitude / 3600, magnitude / 60 % 60);
        text.append(buffer, static_cast<std::size_t>(n));
        if (magnitude % 60 != 0) {
            std::snprintf(buffer, sizeof buffer, ":%02lld", magnitude % 60);
            text += buffer;
        }
    }
    return text;
}

core::Json ImportDateTime::to_dict() const { return iso_text(); }

ImportSource ImportSource::from_path(const std::filesystem::path& path) {
    // "data/EURUSD/" names the folder, not an empty last component.
    std::filesystem::path name = path.filename();
    if (name.empty()) {
        name = path.parent_path().filename();
    }
    return ImportSource{{path}, name.string(), empty_metadata()};
}

core::Json ImportSource::to_dict() const {
    return core::Json{{"paths", path_list(paths)}, {"display_name", display_name}, {"metadata", metadata}};
}

std::string ImportColumnMapping::column_for(const core::EnumOrText<ImportColumnRole>& role) const {
    if (const auto member = role.member()) {
        for (const auto& [mapped, column] : roles) {
            if (mapped == *member) {
                return column;
            }
        }
        return {};
    }
    const std::string_view name = core::trim_ascii(role.text());
    for (const auto& [field, column] : custom_fields) {
        if (field == name) {
            return column;
        }
    }
    return {};
}

bool ImportColumnMapping::has_role(ImportColumnRole role) const noexcept {
    return std::any_of(roles.begin(), roles.end(), [role](const auto& entry) { return entry.first == role; });
}

bool ImportColumnMapping::has_custom_field(std::string_view name) const noexcept {
    return std::any_of(custom_fields.begin(), custom_fields.end(),
                       [name](const auto& entry) { return entry.first == name; });
}

void ImportColumnMapping::set_role(ImportColumnRole role, std::string column) {
    for (auto& entry : roles) {
        if (entry.first == role) {
            entry.second = std::move(column);
            return;
        }
    }
    roles.emplace_back(role, std::move(column));
}

void ImportColumnMapping::set_custom_field(std::string name, std::string column) {
    for (auto& entry : custom_fields) {
        if (entry.first == name) {
            entry.second = std::move(column);
            return;
        }
    }
    custom_fields.emplace_back(std::move(name), std::move(column));
}

core::Json ImportColumnMapping::to_dict() const {
    core::Json role_map = core::Json::object();
    for (const auto& [role, column] : roles) {
        role_map[std::string(core::enum_text(role))] = column;
    }
    core::Json custom = core::Json::object();
    for (const auto& [field, column] : custom_fields) {
        custom[field] = column;
    }
    return core::Json{{"roles", std::move(role_map)}, {"custom_fields", std::move(custom)}};
}

core::Json ImportTimezoneResolution::to_dict() const {
    return core::Json{{"mode", core::enum_text(mode)},
                      {"timezone_name", timezone_name},
                      {"source_description", source_description},
                      {"metadata", metadata}};
}

core::Json ImportOptions::to_dict() const {
    return core::Json{{"profile_id", profile_id},
                      {"symbol_id", symbol_id},
                      {"imported_symbol", imported_symbol},
                      {"provider_id", provider_id},
                      {"market_id", market_id.text()},
                      {"exchange_id", exchange_id.text()},
                      {"data_type", data_type.text()},
                      {"timeframe", timeframe},
                      {"start_datetime", optional_datetime(start_datetime)},
                      {"end_datetime", optional_datetime(end_datetime)},
                      {"adapter_id", adapter_id},
                      {"format_id", format_id.text()},
                      {"column_mapping", column_mapping.to_dict()},
                      {"timezone", timezone.to_dict()},
                      {"metadata", metadata}};
}

std::string ImportOptions::metadata_text(std::string_view key) const {
    if (!metadata.is_object()) {
        return {};
    }
    const auto found = metadata.find(key);
    return found != metadata.end() && found->is_string() ? found->get<std::string>() : std::string{};
}

bool ImportOptions::metadata_flag(std::string_view key) const {
    if (!metadata.is_object()) {
        return false;
    }
    const auto found = metadata.find(key);
    return found != metadata.end() && found->is_boolean() && found->get<bool>();
}

std::int64_t ImportFormatDetection::adapter_priority() const noexcept {
    if (!metadata.is_object()) {
        return 0;
    }
    const auto found = metadata.find("adapter_priority");
    if (found == metadata.end()) {
        return 0;
    }
    if (found->is_number_integer()) {
        return found->get<std::int64_t>();
    }
    if (found->is_number_float()) {
        const double value = found->get<double>();
        return std::isfinite(value) ? static_cast<std::int64_t>(value) : 0;
    }
    if (found->is_string()) {
        const std::string_view text = core::trim_ascii(found->get_ref<const std::string&>());
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc{} && end == text.data() + text.size() ? value : 0;
    }
    return 0;
}

core::Json ImportFormatDetection::to_dict() const {
    return core::Json{{"adapter_id", adapter_id}, {"format_id", format_id.text()}, {"confidence", confidence},
                      {"matched_by", matched_by}, {"warnings", warnings},          {"metadata", metadata}};
}

core::Json ImportPreview::to_dict() const {
    return core::Json{{"detection", detection.to_dict()},
                      {"imported_symbol", imported_symbol},
                      {"provider_id", provider_id},
                      {"market_id", market_id.text()},
                      {"exchange_id", exchange_id.text()},
                      {"data_type", data_type.text()},
                      {"timeframe", timeframe},
                      {"start_datetime", optional_datetime(start_datetime)},
                      {"end_datetime", optional_datetime(end_datetime)},
                      {"rows", rows ? core::Json(*rows) : core::Json(nullptr)},
                      {"columns", columns},
                      {"timezone", timezone.to_dict()},
                      {"warnings", warnings},
                      {"metadata", metadata}};
}

core::Json ImportAdapterResult::to_dict() const {
    return core::Json{{"provider_id", provider_id},
                      {"provider_symbol", provider_symbol},
                      {"data_type", data_type.text()},
                      {"timeframe", timeframe},
                      {"start_datetime", start_datetime.iso_text()},
                      {"end_datetime", end_datetime.iso_text()},
                      {"dataset",
                       {{"symbol_id", dataset.metadata().symbol_id},
                        {"record_count", static_cast<std::int64_t>(dataset.record_count())}}},
                      {"working_files", path_list(working_files)},
                      {"statistics", statistics},
                      {"metadata", metadata}};
}

core::Json ImportResult::to_dict() const {
    return core::Json{{"status", core::enum_text(status)},
                      {"source", source.to_dict()},
                      {"detection", detection ? detection->to_dict() : core::Json(nullptr)},
                      {"preview", preview ? preview->to_dict() : core::Json(nullptr)},
                      {"acquisition_result", acquisition_result.value_or(core::Json(nullptr))},
                      {"success", success},
                      {"warnings", warnings},
                      {"errors", errors},
                      {"statistics", statistics}};
}

}  // namespace tav::providers::imports
