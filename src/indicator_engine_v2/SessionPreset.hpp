// indicator_engine_v2/SessionPreset.hpp
//
// The three built-in market sessions, defined in UTC, and the normaliser of
// the session times the user types.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/Json.hpp"

namespace tav::indicator_engine_v2 {

struct SessionPreset {
    std::string session_id;
    std::string display_name;
    std::string color;
    int alpha = 42;
    //! "HH:MM" in UTC; the end is exclusive, a start after the end runs over midnight.
    std::string start_time;
    std::string end_time;
    bool enabled = false;
    bool visible = true;
    bool border_visible = true;
    bool background_visible = true;
    bool label_visible = true;

    //! What a new Session instance gets: "session_id", "color", "alpha",
    //! "start_time", "end_time", "border_visible", "background_visible",
    //! "label_visible", "name", in this order.
    [[nodiscard]] core::Json settings() const;
    bool operator==(const SessionPreset&) const = default;
};

//! London, New York and Tokyo, in this order.
[[nodiscard]] const std::array<SessionPreset, 3>& session_presets();

//! "H:M" with whole numbers, hour 0-23 and minute 0-59, as "HH:MM".
//! ValueError "Invalid session time: {value}" with the value's printable form
//! (text in single quotes) for anything else.
[[nodiscard]] std::string normalize_session_time(const core::Json& value);
[[nodiscard]] std::string normalize_session_time(std::string_view value);

//! The preset of the trimmed, lower-cased id; KeyError "Unknown session
//! preset: {session_id}" naming the argument as given.
[[nodiscard]] const SessionPreset& session_preset(std::string_view session_id);
//! The same, or nullptr.
[[nodiscard]] const SessionPreset* find_session_preset(std::string_view session_id) noexcept;

}  // namespace tav::indicator_engine_v2
