// challenge/ChallengePresentation.cpp
#include "challenge/ChallengePresentation.hpp"

#include <algorithm>
#include <cmath>

#include "core/EnumText.hpp"
#include "core/NumberText.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::challenge {
namespace {

constexpr ChallengeStatusStyle CREATED_STYLE{"#AAB3C2", "#252B35", "#3C4655"};

long long whole_days(const core::Json& value) {
    long long days = 0;
    if (value.is_number_integer()) {
        days = value.get<long long>();
    } else if (value.is_number_float() && std::isfinite(value.get<double>())) {
        days = static_cast<long long>(value.get<double>());
    } else if (value.is_string()) {
        if (const std::optional<double> parsed = core::parse_double(value.get_ref<const std::string&>());
            parsed && std::isfinite(*parsed)) {
            days = static_cast<long long>(*parsed);
        }
    }
    return std::max(days, 0LL);
}

}  // namespace

ChallengeStatusStyle challenge_status_style(std::string_view status) noexcept {
    if (status == "ACTIVE") {
        return {"#FFD54A", "#3B3214", "#6A5920"};
    }
    if (status == "PASSED") {
        return {"#43D17D", "#123522", "#23613E"};
    }
    if (status == "FAILED") {
        return {"#FF6673", "#401A20", "#7C303A"};
    }
    return CREATED_STYLE;  // CREATED, CANCELLED and anything else
}

ChallengeRuleStyle challenge_rule_style(std::string_view rule_status) noexcept {
    if (rule_status == "PASSED") {
        return {"\u2714", "#43D17D"};
    }
    if (rule_status == "WARNING") {
        // A clock face: the hourglass (U+23F3) is in none of the fonts the program draws with,
        // so it showed as an empty box.
        return {"\u25F7", "#FFD54A"};
    }
    if (rule_status == "FAILED") {
        return {"\u2716", "#FF6673"};
    }
    if (rule_status == "NOT_APPLICABLE") {
        return {"\u2022", "#AAB3C2"};
    }
    return {"*", "#AAB3C2"};
}

ChallengeRuleStyle challenge_rule_style(RuleStatus rule_status) noexcept {
    return challenge_rule_style(core::enum_text(rule_status));
}

std::string challenge_display_value(const core::Json& value) {
    if (value.is_null()) {
        return "-";
    }
    if (value.is_number_float()) {
        return core::format_grouped(value.get<double>(), 2);
    }
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump();
}

std::string minimum_trading_days_progress(const core::Json& current, const core::Json& required) {
    const long long actual = whole_days(current);
    const long long limit = whole_days(required);
    const long long shown = limit > 0 ? std::min(actual, limit) : actual;
    return std::to_string(shown) + " / " + std::to_string(limit);
}

std::string challenge_rule_values_text(const RuleResult& result) {
    if (result.rule_identifier == "minimum-trading-days") {
        return minimum_trading_days_progress(result.current_value, result.limit_value);
    }
    return challenge_display_value(result.current_value) + " / " + challenge_display_value(result.limit_value);
}

std::string challenge_time_text(std::string_view timestamp, std::string_view replay_timezone) {
    if (timestamp.empty()) {
        return "-";
    }
    std::string text = storage::replay_display_text(storage::TimeValue(timestamp), replay_timezone);
    return text.empty() ? "-" : text;
}

std::string challenge_plain_value(const core::Json& value) {
    if (value.is_number_float()) {
        return core::shortest_repr(value.get<double>());
    }
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump();
}

std::vector<std::string> challenge_completion_reasons(const ChallengeLifecycleEvent& event) {
    std::vector<std::string> lines;
    for (const ChallengeRuleDetail& detail : event.rule_details) {
        std::string values;
        const auto add = [&values](const char* caption, const core::Json& value) {
            if (!value.is_null()) {
                values += (values.empty() ? "" : "; ") + std::string(caption) + challenge_display_value(value);
            }
        };
        add("Current: ", detail.current_value);
        add("Limit: ", detail.limit_value);
        lines.push_back(values.empty() ? detail.message : detail.message + " (" + values + ")");
    }
    if (!lines.empty()) {
        return lines;
    }
    if (!event.primary_reasons.empty()) {
        return event.primary_reasons;
    }
    if (!event.reason.empty()) {
        lines.push_back(event.reason);
    }
    return lines;
}

std::vector<std::pair<std::string, std::string>> challenge_completion_summary(const ChallengeLifecycleEvent& event,
                                                                              std::string_view replay_timezone) {
    return {
        {"Completion time", challenge_time_text(event.timestamp, replay_timezone)},
        {"Final balance", core::format_grouped(event.final_balance, 2)},
        {"Final equity", core::format_grouped(event.final_equity, 2)},
        {"Profit", core::format_grouped(event.final_profit, 2)},
        {"Trading days", std::to_string(event.trading_days)},
        {"Final drawdown", core::format_grouped(event.final_drawdown, 2)},
    };
}

}  // namespace tav::challenge
