// journal/JournalEntry.hpp
//
// One entry of the legacy journal: a closed trade of the running simulation
// with its costs and the trader's notes and tags. Its JSON form (the objects
// of "journal.json" and of a saved simulation's "journal" list) has exactly
// the 26 members below, in field order. Stored values may be null; numbers
// keep that as an absent value; a null text reads as empty text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"

namespace tav::journal {

struct JournalEntry {
    std::string trade_id;
    std::string entry_time;
    std::string exit_time;
    std::string direction;
    std::optional<double> profit_loss = 0.0;
    std::optional<double> entry_commission = 0.0;
    std::optional<double> exit_commission = 0.0;
    std::optional<double> total_commission = 0.0;
    std::optional<std::int64_t> swap_days = 0;
    std::optional<double> long_swap_rate = 0.0;
    std::optional<double> short_swap_rate = 0.0;
    std::optional<double> accumulated_swap = 0.0;
    std::optional<double> final_swap = 0.0;
    std::optional<double> gross_profit = 0.0;
    std::optional<double> total_costs = 0.0;
    std::optional<double> net_profit = 0.0;
    std::optional<double> rr = 0.0;
    std::string notes;
    std::string setup_tag;
    std::string mistake_tag = "None";
    std::string screenshot_path;
    std::optional<double> required_margin = 0.0;
    std::optional<double> used_margin_at_entry = 0.0;
    std::optional<double> equity_at_entry = 0.0;
    core::Json spread_snapshot = core::Json::object();
    std::string order_number;

    friend bool operator==(const JournalEntry&, const JournalEntry&) = default;

    [[nodiscard]] core::Json to_json() const;
    //! Builds the record from an object holding its members. TypeError for a
    //! value that is no object, a missing `trade_id`, `direction` or
    //! `profit_loss`, a member that is no field, or a member of the wrong kind.
    [[nodiscard]] static JournalEntry from_json(const core::Json& object);
};

//! The editable text fields "notes", "setup_tag" and "mistake_tag".
[[nodiscard]] bool is_editable_journal_field(std::string_view field) noexcept;

}  // namespace tav::journal
