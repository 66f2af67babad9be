// providers/yahoo_finance_provider/YahooIntervalPolicy.hpp
//
// What Yahoo serves per timeframe: its interval code, the longest download
// window and the longest span one request may cover.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tav::providers::yahoo {

struct YahooIntervalPolicy {
    std::string_view timeframe;
    std::string_view interval;
    std::optional<int> max_window_days;
    std::optional<int> max_range_days;
};

//! M1 1m, M2 2m, M5 5m, M15 15m, M30 30m, H1 60m, M90 90m, D1 1d, D5 5d, W1 1wk, MN1 1mo, MN3 3mo.
inline constexpr std::array<YahooIntervalPolicy, 12> YAHOO_INTERVAL_POLICIES{{
    {"M1", "1m", 7, 30},
    {"M2", "2m", 30, 60},
    {"M5", "5m", 30, 60},
    {"M15", "15m", 30, 60},
    {"M30", "30m", 30, 60},
    {"H1", "60m", 90, 730},
    {"M90", "90m", 30, 60},
    {"D1", "1d", 3650, std::nullopt},
    {"D5", "5d", 3650, std::nullopt},
    {"W1", "1wk", 3650, std::nullopt},
    {"MN1", "1mo", 3650, std::nullopt},
    {"MN3", "3mo", 3650, std::nullopt},
}};

//! The policy of an upper-case timeframe, or nothing.
[[nodiscard]] constexpr const YahooIntervalPolicy* yahoo_interval_policy(std::string_view timeframe) noexcept {
    for (const auto& policy : YAHOO_INTERVAL_POLICIES) {
        if (policy.timeframe == timeframe) {
            return &policy;
        }
    }
    return nullptr;
}

}  // namespace tav::providers::yahoo
