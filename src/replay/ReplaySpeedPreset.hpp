// replay/ReplaySpeedPreset.hpp
//
// The one vocabulary of replay speed shared by the scheduler, the controls,
// the chart and saved simulations: ten numeric multipliers and MAX. Only the
// scheduler decides what MAX means; anything that can hold just a number asks
// for an explicit fallback multiplier.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tav::replay {

enum class ReplaySpeedPreset { X1, X2, X5, X10, X20, X50, X100, X200, X500, X1000, MAX };

//! Every preset, in selector order (MAX last).
inline constexpr std::array<ReplaySpeedPreset, 11> REPLAY_SPEED_PRESETS{
    ReplaySpeedPreset::X1,   ReplaySpeedPreset::X2,    ReplaySpeedPreset::X5,   ReplaySpeedPreset::X10,
    ReplaySpeedPreset::X20,  ReplaySpeedPreset::X50,   ReplaySpeedPreset::X100, ReplaySpeedPreset::X200,
    ReplaySpeedPreset::X500, ReplaySpeedPreset::X1000, ReplaySpeedPreset::MAX};

inline constexpr std::string_view MAX_REPLAY_SPEED = "MAX";
inline constexpr std::string_view MAX_REPLAY_SPEED_LABEL = "\u26A1 MAX";

//! Anything a speed-taking interface accepts: a preset, an integer or a text.
using ReplaySpeedValue = std::variant<ReplaySpeedPreset, std::int64_t, std::string>;

//! The saved form of a speed: the integer of a numeric preset, or the text "MAX".
using ReplaySpeedSavedForm = std::variant<int, std::string>;

//! The preset's own value: "1", "2", ..., "1000", "MAX".
[[nodiscard]] std::string_view preset_value(ReplaySpeedPreset preset) noexcept;
[[nodiscard]] constexpr bool is_max(ReplaySpeedPreset preset) noexcept { return preset == ReplaySpeedPreset::MAX; }
[[nodiscard]] ReplaySpeedSavedForm serialization_value(ReplaySpeedPreset preset);
//! The integer of a numeric preset; for MAX the larger of 1 and the integer part
//! of `max_fallback`. The fallback never drives scheduling.
[[nodiscard]] int numeric_multiplier(ReplaySpeedPreset preset, double max_fallback = 1000.0) noexcept;

//! Parses any speed value: a preset unchanged; otherwise its text, trimmed and
//! upper-cased, one leading lightning sign dropped, one "X" before or after the
//! digits dropped, then matched exactly against the preset values (so "010" and
//! "1.5" fail). Throws core::ValueError "Unsupported replay speed: <value>"
//! (texts between single quotes, numbers bare).
[[nodiscard]] ReplaySpeedPreset replay_speed_preset(const ReplaySpeedValue& value);
[[nodiscard]] ReplaySpeedSavedForm replay_speed_serialization_value(const ReplaySpeedValue& value);
[[nodiscard]] int replay_speed_numeric_multiplier(const ReplaySpeedValue& value, double max_fallback = 1000.0);
//! The selector label: "⚡ MAX" for MAX, otherwise the preset value and "x". Throws as parsing does.
[[nodiscard]] std::string replay_speed_label(const ReplaySpeedValue& value);

//! The value as it was passed, printed for messages: texts quoted, numbers bare.
[[nodiscard]] std::string printed_speed_value(const ReplaySpeedValue& value);

}  // namespace tav::replay
