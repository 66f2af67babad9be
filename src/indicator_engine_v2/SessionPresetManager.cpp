// indicator_engine_v2/SessionPresetManager.cpp
#include "indicator_engine_v2/SessionPresetManager.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "core/Errors.hpp"
#include "indicators/setting_values.hpp"

namespace tav::indicator_engine_v2 {

namespace {

constexpr std::array<std::string_view, 8> CONFIGURABLE_KEYS{
    "alpha", "color", "visible", "end_time", "start_time", "label_visible", "border_visible", "background_visible"};
constexpr std::array<std::string_view, 7> RESTORED_KEYS{
    "alpha", "color", "end_time", "start_time", "label_visible", "border_visible", "background_visible"};

std::string session_id_of(const IndicatorConfig& config) {
    const core::Json* id = indicators::find_setting(config.settings, "session_id");
    if (id == nullptr) return {};
    return id->is_string() ? id->get<std::string>() : indicators::setting_text(*id);
}

bool is_session_instance(const IndicatorConfig& config) {
    if (config.namespace_name != "ovt" || config.indicator_type != "Session") return false;
    const std::string id = session_id_of(config);
    return std::any_of(session_presets().begin(), session_presets().end(),
                       [&](const SessionPreset& preset) { return preset.session_id == id; });
}

core::Json setting_or(const core::Json& settings, std::string_view key, core::Json fallback) {
    const core::Json* value = indicators::find_setting(settings, key);
    return value == nullptr ? fallback : *value;
}

// Minutes since midnight of a time that normalises, or nothing.
std::optional<int> minute_of_day(const core::Json& value) {
    try {
        const std::string text = normalize_session_time(value);
        return std::stoi(text.substr(0, 2)) * 60 + std::stoi(text.substr(3, 2));
    } catch (const core::ValueError&) {
        return std::nullopt;
    }
}

}  // namespace

SessionPresetManager::SessionPresetManager(IndicatorEngineV2Manager& indicator_manager)
    : manager_(&indicator_manager) {
    for (const IndicatorConfig& config : configured()) {
        const auto state = manager_->runtime().lifecycle().state(config.indicator_id);
        if (!config.enabled && state.has_value() && *state != IndicatorLifecycleState::DISABLED) {
            manager_->set_enabled(config.indicator_id, false);
        }
    }
}

std::vector<IndicatorConfig> SessionPresetManager::configured() const {
    std::vector<IndicatorConfig> sessions;
    for (IndicatorConfig& config : manager_->configs()) {
        if (is_session_instance(config)) sessions.push_back(std::move(config));
    }
    return sessions;
}

std::optional<IndicatorConfig> SessionPresetManager::config_for(std::string_view session_id) const {
    const SessionPreset& preset = session_preset(session_id);
    for (IndicatorConfig& config : configured()) {
        if (session_id_of(config) == preset.session_id) return std::move(config);
    }
    return std::nullopt;
}

IndicatorConfig SessionPresetManager::reread(const std::string& session_id, const char* doing) const {
    if (auto config = config_for(session_id)) return std::move(*config);
    throw core::RuntimeError(std::string("Session disappeared while ") + doing + ": " + session_id);
}

IndicatorConfig SessionPresetManager::enable(std::string_view session_id) {
    const SessionPreset& preset = session_preset(session_id);
    const std::optional<IndicatorConfig> existing = config_for(preset.session_id);
    if (!existing) return manager_->create("Session", "ovt", preset.settings(), preset.visible, true);
    if (existing->enabled) return *existing;
    manager_->set_enabled(existing->indicator_id, true);
    return reread(preset.session_id, "enabling");
}

std::optional<IndicatorConfig> SessionPresetManager::disable(std::string_view session_id) {
    const SessionPreset& preset = session_preset(session_id);
    const std::optional<IndicatorConfig> existing = config_for(preset.session_id);
    if (existing && existing->enabled) manager_->set_enabled(existing->indicator_id, false);
    return config_for(preset.session_id);
}

IndicatorConfig SessionPresetManager::configure(std::string_view session_id, const core::Json& settings) {
    const SessionPreset& preset = session_preset(session_id);
    core::Json changes = settings.is_object() ? settings : core::Json::object();
    std::vector<std::string> unsupported;
    for (const auto& [key, value] : changes.items()) {
        if (std::find(CONFIGURABLE_KEYS.begin(), CONFIGURABLE_KEYS.end(), key) == CONFIGURABLE_KEYS.end()) {
            unsupported.push_back(key);
        }
    }
    if (!unsupported.empty()) {
        std::sort(unsupported.begin(), unsupported.end());
        std::string names;
        for (const auto& name : unsupported) names += (names.empty() ? "" : ", ") + name;
        throw core::ValueError("Unsupported built-in session setting(s): " + names);
    }
    for (const char* key : {"start_time", "end_time"}) {
        if (changes.contains(key)) changes[key] = normalize_session_time(changes[key]);
    }

    const IndicatorConfig enabled = enable(preset.session_id);
    if (auto visible = changes.find("visible"); visible != changes.end()) {
        const bool wanted = indicators::setting_truth(*visible);
        changes.erase(visible);
        // The dialog sends every field on each edit; hiding an instance that is
        // already hidden is a refused lifecycle transition, so only a change is applied.
        if (wanted != enabled.visible) manager_->set_visible(enabled.indicator_id, wanted);
    }
    if (!changes.empty()) manager_->update_settings(enabled.indicator_id, changes);
    return reread(preset.session_id, "configuring");
}

core::Json SessionPresetManager::export_state() const {
    core::Json sessions = core::Json::array();
    for (const IndicatorConfig& config : configured()) {
        const core::Json& settings = config.settings;
        core::Json entry = core::Json::object();
        entry["session_id"] = session_id_of(config);
        entry["enabled"] = config.enabled;
        entry["visible"] = config.visible;
        entry["start_time"] = setting_or(settings, "start_time", nullptr);
        entry["end_time"] = setting_or(settings, "end_time", nullptr);
        entry["color"] = setting_or(settings, "color", nullptr);
        entry["alpha"] = setting_or(settings, "alpha", nullptr);
        entry["border_visible"] = setting_or(settings, "border_visible", true);
        entry["background_visible"] = setting_or(settings, "background_visible", true);
        entry["label_visible"] = setting_or(settings, "label_visible", true);
        sessions.push_back(std::move(entry));
    }
    core::Json state = core::Json::object();
    state["version"] = STATE_VERSION;
    state["sessions"] = std::move(sessions);
    return state;
}

void SessionPresetManager::restore_state(const core::Json& state) {
    const core::Json* sessions = state.is_object() ? core::find_key(state, "sessions") : nullptr;
    std::vector<IndicatorConfig> existing = configured();
    for (auto it = existing.rbegin(); it != existing.rend(); ++it) manager_->remove(it->indicator_id);
    if (sessions == nullptr || !sessions->is_array()) return;

    for (const core::Json& entry : *sessions) {
        if (!entry.is_object()) continue;
        const core::Json* id_value = core::find_key(entry, "session_id");
        const std::string id = id_value == nullptr ? std::string()
                               : id_value->is_string() ? id_value->get<std::string>()
                                                       : indicators::setting_text(*id_value);
        const SessionPreset* preset = find_session_preset(id);
        if (preset == nullptr) continue;
        core::Json settings = preset->settings();
        for (std::string_view key : RESTORED_KEYS) {
            const core::Json* value = core::find_key(entry, key);
            if (value != nullptr && !value->is_null()) settings[std::string(key)] = *value;
        }
        for (const char* key : {"start_time", "end_time"}) {
            try {
                settings[key] = normalize_session_time(settings[key]);
            } catch (const core::ValueError&) {
                settings[key] = std::string(key) == "start_time" ? preset->start_time : preset->end_time;
            }
        }
        const core::Json* visible = core::find_key(entry, "visible");
        const IndicatorConfig created = manager_->create("Session", "ovt", settings,
                                                         visible == nullptr || indicators::setting_truth(*visible), true);
        const core::Json* enabled = core::find_key(entry, "enabled");
        if (enabled == nullptr || !indicators::setting_truth(*enabled)) {
            // Not `disable(id)`: with duplicate entries that would find the first
            // instance of the preset, not the one just made.
            manager_->set_enabled(created.indicator_id, false);
        }
    }
}

std::string SessionPresetManager::active_display_name(core::LocalTime replay_time) const {
    return active_display_name(std::optional<core::UtcTime>(core::UtcTime(replay_time.time_since_epoch())));
}

std::string SessionPresetManager::active_display_name(std::optional<core::UtcTime> replay_time) const {
    if (!replay_time) return "\u2014";
    const auto of_day = *replay_time - std::chrono::floor<std::chrono::days>(*replay_time);
    const int minute = static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(of_day).count());
    std::string names;
    for (const SessionPreset& preset : session_presets()) {
        const std::optional<IndicatorConfig> config = config_for(preset.session_id);
        if (config && !config->enabled) continue;
        const core::Json settings = config ? config->settings : preset.settings();
        const auto start = minute_of_day(setting_or(settings, "start_time", preset.start_time));
        const auto end = minute_of_day(setting_or(settings, "end_time", preset.end_time));
        if (!start || !end) continue;
        const bool inside = *start <= *end ? (*start <= minute && minute < *end) : (minute >= *start || minute < *end);
        if (!inside) continue;
        const core::Json name = setting_or(settings, "name", preset.display_name);
        if (!names.empty()) names += " / ";
        names += name.is_string() ? name.get<std::string>() : indicators::setting_text(name);
    }
    return names.empty() ? "Off Session" : names;
}

}  // namespace tav::indicator_engine_v2
