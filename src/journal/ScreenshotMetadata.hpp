// journal/ScreenshotMetadata.hpp
//
// The capture context of one journal screenshot, and the shared screenshot
// vocabulary: the four keys, their roles and the two capture states.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"

namespace tav::journal {

inline constexpr std::array<std::string_view, 4> SCREENSHOT_KEYS{"htf", "mtf", "entry_tf", "result"};
inline constexpr std::string_view SCREENSHOT_STATE_CAPTURE = "Capture";
inline constexpr std::string_view SCREENSHOT_STATE_CAPTURED = "Captured";
inline constexpr std::array<std::string_view, 2> SCREENSHOT_STATES{SCREENSHOT_STATE_CAPTURE,
                                                                   SCREENSHOT_STATE_CAPTURED};
inline constexpr std::string_view UNKNOWN_TIMEFRAME = "Unknown";

//! Whether `key` is one of SCREENSHOT_KEYS.
[[nodiscard]] bool is_screenshot_key(std::string_view key) noexcept;
//! The role of a screenshot key ("htf" -> "Higher Timeframe"); nothing for other keys.
[[nodiscard]] std::optional<std::string_view> screenshot_role(std::string_view key) noexcept;

struct ScreenshotMetadata {
    std::string role;
    std::string timeframe;
    std::string image;
    std::string captured_at;
    std::string symbol;

    friend bool operator==(const ScreenshotMetadata&, const ScreenshotMetadata&) = default;

    //! {"role", "timeframe", "image", "captured_at", "symbol"} in that order.
    [[nodiscard]] core::Json to_json() const;
};

//! Screenshot key to relative file reference.
using ScreenshotFiles = std::map<std::string, std::string>;
//! Screenshot key to capture context.
using ScreenshotMetadataMap = std::map<std::string, ScreenshotMetadata>;

}  // namespace tav::journal
