// challenge/RuleResult.hpp
//
// The answer of one challenge rule to one event (`RuleResult`), the answers
// of all rules after one event (`RuleEvaluation`) and the history of a
// session's evaluations (`RuleEvaluationReport`), with their stored forms.
// Results are immutable and shared: the engine hands the same result to every
// evaluation that repeats it.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"
#include "core/Json.hpp"

namespace tav::challenge {

enum class RuleStatus {
    PASSED,          //!< a limit holds or a goal is reached
    WARNING,         //!< a goal is not reached yet; blocks a pass
    FAILED,          //!< a limit was broken; fails the session
    NOT_APPLICABLE,  //!< not configured for this session; neutral
};

enum class RuleSeverity { INFO, SUCCESS, WARNING, FAILURE };

}  // namespace tav::challenge

template <>
struct tav::core::EnumText<tav::challenge::RuleStatus> {
    static constexpr std::string_view TYPE_NAME = "RuleStatus";
    static constexpr std::array VALUES = {
        std::pair{tav::challenge::RuleStatus::PASSED, std::string_view("PASSED")},
        std::pair{tav::challenge::RuleStatus::WARNING, std::string_view("WARNING")},
        std::pair{tav::challenge::RuleStatus::FAILED, std::string_view("FAILED")},
        std::pair{tav::challenge::RuleStatus::NOT_APPLICABLE, std::string_view("NOT_APPLICABLE")},
    };
};

template <>
struct tav::core::EnumText<tav::challenge::RuleSeverity> {
    static constexpr std::string_view TYPE_NAME = "RuleSeverity";
    static constexpr std::array VALUES = {
        std::pair{tav::challenge::RuleSeverity::INFO, std::string_view("INFO")},
        std::pair{tav::challenge::RuleSeverity::SUCCESS, std::string_view("SUCCESS")},
        std::pair{tav::challenge::RuleSeverity::WARNING, std::string_view("WARNING")},
        std::pair{tav::challenge::RuleSeverity::FAILURE, std::string_view("FAILURE")},
    };
};

namespace tav::challenge {

//! A broken limit.
struct RuleViolation {
    std::string rule_name;
    std::string rule_identifier;
    std::string message;
    //! Numbers, texts or null.
    core::Json current_value;
    core::Json limit_value;
    //! The event's replay time; the rule engine sets it.
    std::string timestamp;
    RuleSeverity severity = RuleSeverity::FAILURE;
    bool operator==(const RuleViolation&) const = default;
};

struct RuleResult {
    //! Display name ("Daily Loss Rule").
    std::string rule_name;
    //! "daily-loss".
    std::string rule_identifier;
    RuleStatus status = RuleStatus::NOT_APPLICABLE;
    RuleSeverity severity = RuleSeverity::INFO;
    bool passed = false;
    //! One sentence for the user.
    std::string message;
    //! The measured value (money, or a whole number of days): a number, a text or null.
    core::Json current_value;
    //! The limit or goal it is compared with.
    core::Json limit_value;
    //! Current value as a percentage of the limit, to 4 decimal places.
    std::optional<double> percentage;
    std::optional<RuleViolation> violation;
    //! What is left before the limit or goal, never below 0; a number or null.
    core::Json remaining_value;

    //! The neutral result: NOT_APPLICABLE, INFO, passed, no values.
    [[nodiscard]] static RuleResult not_applicable(std::string rule_name, std::string rule_identifier,
                                                   std::string message = "Rule is not applicable to this event.");

    bool operator==(const RuleResult&) const = default;
};

using RuleResultPtr = std::shared_ptr<const RuleResult>;

//! The latest results of all rules after one event.
struct RuleEvaluation {
    //! The event's replay time.
    std::string evaluation_time;
    //! The event's type name, or "RecoveredSession" for an evaluation read back without one.
    std::string event_type;
    std::string session_id;
    std::vector<RuleResultPtr> rule_results;

    [[nodiscard]] bool has_failures() const noexcept;
    [[nodiscard]] bool has_warnings() const noexcept;
    [[nodiscard]] std::vector<RuleResultPtr> passed_rules() const;
    [[nodiscard]] std::vector<RuleResultPtr> failed_rules() const;
    [[nodiscard]] std::vector<RuleResultPtr> warning_rules() const;

    //! Equal texts and results equal by content, in order.
    bool operator==(const RuleEvaluation& other) const noexcept;
};

//! Counts over every result of every evaluation of a report.
struct RuleReportSummary {
    std::size_t evaluations = 0;
    std::size_t results = 0;
    std::size_t passed = 0;
    std::size_t warnings = 0;
    std::size_t failures = 0;
    std::size_t not_applicable = 0;
    bool operator==(const RuleReportSummary&) const = default;
};

//! The ordered evaluations of one session; the engine owns the one instance.
class RuleEvaluationReport {
public:
    //! Appends `evaluation` and returns the stored copy.
    const RuleEvaluation& add(RuleEvaluation evaluation);
    //! Puts `evaluation` in the place of the latest one (appends to an empty report).
    const RuleEvaluation& replace_latest(RuleEvaluation evaluation);
    //! The last evaluation added, or nullptr.
    [[nodiscard]] const RuleEvaluation* latest() const noexcept;
    //! The same evaluation, to be changed in place; valid until the next add.
    [[nodiscard]] RuleEvaluation* latest_for_update() noexcept { return history_.empty() ? nullptr : &history_.back(); }
    [[nodiscard]] const std::vector<RuleEvaluation>& history() const noexcept { return history_; }
    //! The FAILED (WARNING) results of the latest evaluation; empty without one.
    [[nodiscard]] std::vector<RuleResultPtr> latest_failures() const;
    [[nodiscard]] std::vector<RuleResultPtr> latest_warnings() const;
    //! Whether any evaluation of the whole history holds a FAILED result.
    [[nodiscard]] bool has_active_failure() const noexcept;
    void clear() noexcept { history_.clear(); }
    [[nodiscard]] RuleReportSummary summary() const noexcept;

private:
    std::vector<RuleEvaluation> history_;
};

//! The stored form: "rule_name", "rule_identifier", "status", "severity",
//! "passed", "message", "current_value", "limit_value", "percentage",
//! "remaining_value", "violation" (null or an object of its seven fields).
[[nodiscard]] core::Json serialize_rule_result(const RuleResult& result);

//! Reads a stored result; missing keys give empty texts, NOT_APPLICABLE,
//! INFO, false and null values, a violation that is no object gives none.
//! Throws core::ValueError "'<text>' is not a valid RuleStatus" (RuleSeverity)
//! for an unknown status or severity.
[[nodiscard]] RuleResult deserialize_rule_result(const core::Json& mapping);

//! "evaluation_time", "event_type", "session_id" and "rule_results".
[[nodiscard]] core::Json serialize_rule_evaluation(const RuleEvaluation& evaluation);

//! Reads a stored evaluation: an empty or missing event type reads as
//! "RecoveredSession", results that are no objects are skipped. Throws as
//! `deserialize_rule_result`.
[[nodiscard]] RuleEvaluation deserialize_rule_evaluation(const core::Json& mapping);

//! The event type of evaluations read back without one.
inline constexpr std::string_view RECOVERED_SESSION_EVENT_TYPE = "RecoveredSession";

}  // namespace tav::challenge
