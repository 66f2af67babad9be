// challenge/ChallengePresentation.hpp
//
// What the challenge views show, without Qt: the status and rule colour
// tables, the display form of rule values, the trading-day progress text and
// the start time in the replay zone.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "challenge/ChallengeLifecycleEvents.hpp"
#include "challenge/RuleResult.hpp"
#include "core/Json.hpp"

namespace tav::challenge {

struct ChallengeStatusStyle {
    std::string_view text;
    std::string_view background;
    std::string_view border;
};

//! The colours of a session status; a status not in the table gets CREATED's.
[[nodiscard]] ChallengeStatusStyle challenge_status_style(std::string_view status) noexcept;

struct ChallengeRuleStyle {
    std::string_view icon;
    std::string_view colour;
};

//! The icon and colour of a rule status text; "*" in #AAB3C2 for one not in the table.
[[nodiscard]] ChallengeRuleStyle challenge_rule_style(std::string_view rule_status) noexcept;
[[nodiscard]] ChallengeRuleStyle challenge_rule_style(RuleStatus rule_status) noexcept;

//! "-" for an absent (null) value, a real number grouped with two decimals
//! ("12,345.60"), a whole number or a text as its plain text.
[[nodiscard]] std::string challenge_display_value(const core::Json& value);

//! "{shown} / {required}": both as whole numbers, at least 0; the days shown
//! are capped at the requirement when there is one ("5 / 5" for 7 of 5).
[[nodiscard]] std::string minimum_trading_days_progress(const core::Json& current, const core::Json& required);

//! The values line of a rule card: the trading-day progress for
//! "minimum-trading-days", else "{current} / {limit}" as display values.
[[nodiscard]] std::string challenge_rule_values_text(const RuleResult& result);

//! `timestamp` in `replay_timezone` as "%Y-%m-%d %H:%M" (an unknown zone is
//! UTC); "-" when it cannot be read.
[[nodiscard]] std::string challenge_time_text(std::string_view timestamp, std::string_view replay_timezone);

//! A rule value unrounded: a real number in its shortest exact form keeping
//! ".0" ("1000.0"), a whole number as digits, a text as it stands.
[[nodiscard]] std::string challenge_plain_value(const core::Json& value);

//! The completion dialog's reason lines: one per rule detail ("Daily loss
//! limit exceeded. (Current: 612.25; Limit: 500.0)"), else the primary
//! reasons, else the event's reason when it is not empty.
[[nodiscard]] std::vector<std::string> challenge_completion_reasons(const ChallengeLifecycleEvent& event);

//! The completion dialog's summary, caption and value, in order; the time in `replay_timezone`.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> challenge_completion_summary(
    const ChallengeLifecycleEvent& event, std::string_view replay_timezone);

}  // namespace tav::challenge
