// indicator_engine_v2/SessionPresetManager.hpp
//
// The facade over the version-2 manager that the session menu, the Manage
// Sessions dialog, the workspace and the saved simulation use. Each configured
// session is one "ovt:Session" instance whose settings name its preset. Times
// held here are UTC; the dialog converts from the replay time zone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "indicator_engine_v2/IndicatorEngineV2Manager.hpp"
#include "indicator_engine_v2/SessionPreset.hpp"

namespace tav::indicator_engine_v2 {

class SessionPresetManager {
public:
    //! The saved form's version.
    static constexpr int STATE_VERSION = 2;

    //! Brings sessions loaded as disabled to the disabled lifecycle state (saving once per session).
    explicit SessionPresetManager(IndicatorEngineV2Manager& indicator_manager);

    [[nodiscard]] const std::array<SessionPreset, 3>& presets() const noexcept { return session_presets(); }
    //! The names of the sessions active at `replay_time` joined by " / ",
    //! "Off Session" when none, "—" without a time. Unconfigured presets count
    //! with their default window; disabled sessions do not count.
    [[nodiscard]] std::string active_display_name(std::optional<core::UtcTime> replay_time) const;
    //! A time without a zone counts as UTC.
    [[nodiscard]] std::string active_display_name(core::LocalTime replay_time) const;
    //! The session instances, in list order.
    [[nodiscard]] std::vector<IndicatorConfig> configured() const;
    //! The first instance of the preset, or nothing; KeyError for an id that is no preset.
    [[nodiscard]] std::optional<IndicatorConfig> config_for(std::string_view session_id) const;
    //! Creates or enables the session; an enabled one comes back unchanged.
    IndicatorConfig enable(std::string_view session_id);
    //! Disables the session when configured and enabled; nothing when never configured.
    std::optional<IndicatorConfig> disable(std::string_view session_id);
    //! Applies "alpha", "color", "visible", "start_time", "end_time" and the
    //! three flags; creates or enables the session. ValueError "Unsupported
    //! built-in session setting(s): {names}" and invalid times fail before anything changes.
    IndicatorConfig configure(std::string_view session_id, const core::Json& settings);
    //! {"version": 2, "sessions": [...]} of the configured sessions.
    [[nodiscard]] core::Json export_state() const;
    //! Replaces every session instance by those of a saved form; null or a
    //! malformed form removes them all.
    void restore_state(const core::Json& state);

    [[nodiscard]] IndicatorEngineV2Manager& indicator_manager() const noexcept { return *manager_; }

private:
    [[nodiscard]] IndicatorConfig reread(const std::string& session_id, const char* doing) const;

    IndicatorEngineV2Manager* manager_;
};

}  // namespace tav::indicator_engine_v2
