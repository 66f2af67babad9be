// journal/ui/TerminalNewsTab.hpp
//
// The economic-news events as the terminal's News tab reads them. The news
// area links after the journal, so its events reach the panel as mappings
// with the members "timestamp_utc" (ISO 8601 text), "currency", "impact"
// (one of NEWS_IMPACT_VALUES), "title", "actual", "forecast" and "previous".
// A member that is missing or of another kind reads as empty text; a
// timestamp that is no time reads as none.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"

namespace tav::journal {

inline constexpr std::array<std::string_view, 6> NEWS_IMPACT_VALUES = {"HIGH",    "MEDIUM",       "LOW",
                                                                        "HOLIDAY", "NON_ECONOMIC", "UNKNOWN"};

struct TerminalNewsEvent {
    std::optional<core::UtcTime> timestamp_utc;
    std::string currency;
    std::string impact;
    std::string title;
    std::string actual;
    std::string forecast;
    std::string previous;

    //! The mapping form described above.
    [[nodiscard]] core::Json to_json() const;
    //! Never throws; a value that is no mapping gives an empty event.
    [[nodiscard]] static TerminalNewsEvent from_json(const core::Json& mapping) noexcept;
};

//! The day and the clock time ("Mon 15 Jan 08:30") of a display-time text
//! that starts with its date ("2024-01-15 08:30:00-05:00"); the hours and
//! minutes alone ("08:30") of one without a date; the text itself when it
//! holds no clock time. A week of events reads by day, not by time alone.
[[nodiscard]] std::string news_time_text(std::string_view display_time);

//! A calendar figure as the News tab shows it. The weekly export writes the
//! two results of a bond auction as one text, the average yield and the
//! bid-to-cover ratio split by "|" ("2.45|2.8"); they are shown apart
//! ("2.45 | 2.8"). Any other text is shown as it is.
[[nodiscard]] std::string news_value_text(std::string_view value);

//! What a figure's cell tells on hover: for an auction's two results
//! "Average yield 2.45 | Bid-to-cover 2.8", else nothing.
[[nodiscard]] std::string news_value_tooltip(std::string_view value);

}  // namespace tav::journal
