// journal/OVJJournalEntry.hpp
//
// One row of an OVJ journal as its readers see it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "journal/ScreenshotMetadata.hpp"

namespace tav::journal {

inline constexpr std::string_view JOURNAL_STATUS_COMPLETED = "Completed";
inline constexpr std::string_view JOURNAL_STATUS_DRAFT = "Draft";

struct OVJJournalEntry {
    std::int64_t entry_number = 0;
    std::string trade_id;
    std::string order_number;
    std::string symbol;
    std::string direction;
    std::optional<double> entry_price;
    std::optional<double> stop_loss;
    std::optional<double> take_profit;
    std::optional<double> result_money;
    std::optional<double> result_r;
    std::optional<double> partial_realized;
    std::string strategy;
    std::string mistake;
    std::string remarks;
    std::string htf_screenshot;
    std::string mtf_screenshot;
    std::string entry_tf_screenshot;
    std::string result_screenshot;
    std::string entry_date;
    std::string entry_time;
    std::string created_at;
    std::string journal_status = std::string(JOURNAL_STATUS_COMPLETED);
    ScreenshotMetadataMap screenshot_metadata;

    friend bool operator==(const OVJJournalEntry&, const OVJJournalEntry&) = default;
};

}  // namespace tav::journal
