// journal/ScreenshotMetadata.cpp
#include "journal/ScreenshotMetadata.hpp"

namespace tav::journal {

namespace {

constexpr std::array<std::string_view, 4> ROLES{"Higher Timeframe", "Middle Timeframe", "Entry Timeframe",
                                                "Result Timeframe"};

}  // namespace

bool is_screenshot_key(std::string_view key) noexcept { return screenshot_role(key).has_value(); }

std::optional<std::string_view> screenshot_role(std::string_view key) noexcept {
    for (std::size_t i = 0; i < SCREENSHOT_KEYS.size(); ++i) {
        if (SCREENSHOT_KEYS[i] == key) return ROLES[i];
    }
    return std::nullopt;
}

core::Json ScreenshotMetadata::to_json() const {
    core::Json out = core::Json::object();
    out["role"] = role;
    out["timeframe"] = timeframe;
    out["image"] = image;
    out["captured_at"] = captured_at;
    out["symbol"] = symbol;
    return out;
}

}  // namespace tav::journal
