// challenge/ChallengeLifecycleEvents.hpp
//
// One status transition of a challenge session, as the state manager
// announces it: the final figures, the reasons to show and the rule results
// behind it. The kind follows the new status; the kinds add no fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "challenge/ChallengeIds.hpp"
#include "core/Json.hpp"

namespace tav::challenge {

enum class LifecycleEventKind : std::uint8_t { STATE_CHANGED, PASSED, FAILED, CANCELLED };

//! "ChallengeStateChangedEvent", "ChallengePassedEvent", "ChallengeFailedEvent", "ChallengeCancelledEvent".
[[nodiscard]] std::string_view lifecycle_event_type_name(LifecycleEventKind kind) noexcept;

//! PASSED, FAILED and CANCELLED by their status text; STATE_CHANGED for any other.
[[nodiscard]] LifecycleEventKind lifecycle_kind_for_status(std::string_view new_status) noexcept;

//! One rule result behind a transition.
struct ChallengeRuleDetail {
    std::string rule_name;
    std::string rule_identifier;
    //! A rule status text ("FAILED").
    std::string status;
    std::string message;
    //! A number, a text or null.
    core::Json current_value;
    core::Json limit_value;
    bool operator==(const ChallengeRuleDetail&) const = default;
};

struct ChallengeLifecycleEvent {
    LifecycleEventKind kind = LifecycleEventKind::STATE_CHANGED;
    //! The completion dialog is shown once per identity.
    std::string event_id = new_challenge_id();
    //! Replay time of the transition.
    std::string timestamp;
    std::string session_id;
    std::string challenge_name;
    std::string previous_status;
    std::string new_status;
    std::string reason;
    double final_balance = 0.0;
    double final_equity = 0.0;
    double final_drawdown = 0.0;
    double final_profit = 0.0;
    int trading_days = 0;
    std::vector<std::string> primary_reasons;
    std::vector<ChallengeRuleDetail> rule_details;

    [[nodiscard]] std::string_view type_name() const noexcept { return lifecycle_event_type_name(kind); }
    [[nodiscard]] bool is_passed() const noexcept { return kind == LifecycleEventKind::PASSED; }
    [[nodiscard]] bool is_failed() const noexcept { return kind == LifecycleEventKind::FAILED; }

    bool operator==(const ChallengeLifecycleEvent&) const = default;
};

}  // namespace tav::challenge
