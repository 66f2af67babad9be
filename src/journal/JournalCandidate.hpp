// journal/JournalCandidate.hpp
//
// One trade's journal entry in progress: what the lifecycle events reported
// about the trade plus the trader's own inputs and screenshots.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "journal/ScreenshotMetadata.hpp"

namespace tav::journal {

inline constexpr std::string_view RESULT_LABEL_R = "Result R";
inline constexpr std::string_view RESULT_LABEL_PARTIAL = "Partial Realized";
inline constexpr std::string_view TRADE_STATUS_OPEN = "OPEN";
inline constexpr std::string_view TRADE_STATUS_CLOSED = "CLOSED";

//! Screenshot key to "Capture" or "Captured".
using ScreenshotStates = std::map<std::string, std::string>;

//! Every screenshot key in the state "Capture".
[[nodiscard]] ScreenshotStates default_screenshot_states();

struct JournalCandidate {
    std::string trade_id;
    std::string order_number;
    std::string symbol;
    std::string direction;
    std::optional<double> entry_price;
    std::optional<double> stop_loss;
    std::optional<double> take_profit;
    std::optional<double> result_money;
    std::optional<double> result_r;
    std::string result_label = std::string(RESULT_LABEL_R);
    std::optional<double> partial_realized;
    std::string strategy;
    std::string mistake;
    std::string remarks;
    ScreenshotStates screenshot_states = default_screenshot_states();
    ScreenshotFiles screenshot_files;
    ScreenshotMetadataMap screenshot_metadata;
    std::string trade_status = std::string(TRADE_STATUS_OPEN);

    friend bool operator==(const JournalCandidate&, const JournalCandidate&) = default;

    //! Whether anything was recorded: identity, an input, a number, a capture.
    [[nodiscard]] bool holds_data() const;
    //! Complete for the journal panel: the trade has closed.
    [[nodiscard]] bool is_complete() const { return trade_status == TRADE_STATUS_CLOSED; }
    //! The 18 members in field order; absent numbers as null, maps keyed in
    //! screenshot-key order.
    [[nodiscard]] core::Json to_json() const;
};

}  // namespace tav::journal
