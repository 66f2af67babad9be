// indicator_engine_v2/IndicatorV2Persistence.cpp
#include "indicator_engine_v2/IndicatorV2Persistence.hpp"

#include <system_error>

#include "core/AtomicFile.hpp"
#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "core/StaleTemporaries.hpp"
#include "indicators/setting_values.hpp"

namespace tav::indicator_engine_v2 {

namespace {

std::shared_ptr<spdlog::logger> logger() {
    static const auto log = core::get_logger("indicator_engine_v2.persistence");
    return log;
}

core::Json config_to_json(const IndicatorConfig& config) {
    core::Json entry = core::Json::object();
    entry["id"] = config.indicator_id;
    entry["type"] = config.indicator_type;
    entry["namespace"] = config.namespace_name;
    entry["settings"] = config.settings.is_object() ? config.settings : core::Json::object();
    entry["visible"] = config.visible;
    entry["enabled"] = config.enabled;
    entry["order"] = config.order;
    entry["pane_id"] = config.pane_id ? core::Json(*config.pane_id) : core::Json();
    return entry;
}

// Nothing when the entry cannot be used; the reason goes to the log.
std::optional<IndicatorConfig> config_from_json(const core::Json& entry, std::size_t position) {
    auto skip = [position](const char* why) -> std::optional<IndicatorConfig> {
        logger()->warn("Skipping indicator entry {}: {}", position, why);
        return std::nullopt;
    };
    if (!entry.is_object()) return skip("not an object");
    const core::Json* id = core::find_key(entry, "id");
    const core::Json* type = core::find_key(entry, "type");
    if (id == nullptr || type == nullptr) return skip("no id or type");
    IndicatorConfig config;
    config.indicator_id = indicators::setting_text(*id);
    config.indicator_type = indicators::setting_text(*type);
    if (const core::Json* ns = core::find_key(entry, "namespace")) config.namespace_name = indicators::setting_text(*ns);
    if (const core::Json* settings = core::find_key(entry, "settings")) {
        if (!settings->is_object()) return skip("settings are not an object");
        config.settings = *settings;
    }
    if (const core::Json* visible = core::find_key(entry, "visible")) config.visible = indicators::setting_truth(*visible);
    if (const core::Json* enabled = core::find_key(entry, "enabled")) config.enabled = indicators::setting_truth(*enabled);
    if (const core::Json* order = core::find_key(entry, "order")) {
        const auto value = indicators::setting_to_integer(*order);
        if (!value) return skip("order is not a number");
        config.order = *value;
    }
    if (const core::Json* pane = core::find_key(entry, "pane_id"); pane != nullptr && !pane->is_null()) {
        config.pane_id = pane->is_string() ? pane->get<std::string>() : indicators::setting_text(*pane);
    }
    return config;
}

}  // namespace

core::Json IndicatorV2Persistence::dump(const std::vector<IndicatorConfig>& configs) {
    core::Json document = core::Json::object();
    document["version"] = VERSION;
    core::Json indicators = core::Json::array();
    for (const auto& config : configs) indicators.push_back(config_to_json(config));
    document["indicators"] = std::move(indicators);
    return document;
}

std::string IndicatorV2Persistence::dump_text(const std::vector<IndicatorConfig>& configs) {
    return core::dump_json(dump(configs), core::JsonStyle::indented(2));
}

void IndicatorV2Persistence::save(const std::vector<IndicatorConfig>& configs) const {
    const std::string text = dump_text(configs);
    if (path_.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(path_.parent_path(), error);
        if (error) {
            throw core::OsError("Cannot create folder '" + path_.parent_path().string() + "': " + error.message());
        }
    }
    const auto options = core::AtomicFileOptions{}.with_sync(true).with_validator(
        [](const std::filesystem::path& temp) { (void)core::read_json_file(temp); });
    core::publish_text_atomically(path_, text, options);
}

std::vector<IndicatorConfig> IndicatorV2Persistence::configs_from_document(const core::Json& document) {
    std::vector<IndicatorConfig> configs;
    if (!document.is_object()) {
        logger()->warn("Indicator file holds no object; no indicators loaded");
        return configs;
    }
    const core::Json* indicators = core::find_key(document, "indicators");
    if (indicators == nullptr) return configs;
    if (!indicators->is_array()) {
        logger()->warn("Indicator file's \"indicators\" is not a list; no indicators loaded");
        return configs;
    }
    std::size_t position = 0;
    for (const core::Json& entry : *indicators) {
        if (auto config = config_from_json(entry, position)) configs.push_back(std::move(*config));
        ++position;
    }
    return configs;
}

std::size_t IndicatorV2Persistence::remove_stale_temporaries() const {
    return core::remove_stale_temporaries_of(path_, core::temp_names::hidden_unique());
}

std::vector<IndicatorConfig> IndicatorV2Persistence::load() const {
    std::error_code error;
    if (!std::filesystem::exists(path_, error)) return {};
    core::Json document;
    try {
        document = core::read_json_file(path_);
    } catch (const core::Error& failure) {
        logger()->warn("Cannot read indicator file '{}': {}", path_.string(), failure.what());
        return {};
    }
    return configs_from_document(document);
}

}  // namespace tav::indicator_engine_v2
