// setup/trading_modes.hpp
//
// The three trading modes the wizard offers, in display order, with the texts
// of their cards and of the mode summary.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tav::setup {

inline constexpr std::string_view TRAINING_MODE = "Training Mode";
inline constexpr std::string_view REALISTIC_MODE = "Realistic Mode";
inline constexpr std::string_view PROP_FIRM_CHALLENGE_MODE = "Prop Firm Challenge";

struct TradingModeInfo {
    std::string mode;
    std::string icon_text;
    std::string description;
    std::vector<std::string> features;
    std::string purpose;
    std::vector<std::string> advantages;
    std::vector<std::string> limitations;
    std::string intended_for;
};

//! Training, realistic and prop-firm, in that order.
extern const std::array<TradingModeInfo, 3> MODES;

//! The mode of that name, or nothing.
[[nodiscard]] const TradingModeInfo* find_trading_mode(std::string_view mode) noexcept;

//! Each item on its own line, written "- " followed by the item.
[[nodiscard]] std::string dash_lines(const std::vector<std::string>& items);

}  // namespace tav::setup
