// challenge/RuleResult.cpp
#include "challenge/RuleResult.hpp"

#include <algorithm>

#include "challenge/StoredValues.hpp"
#include "instruments/stored_form_values.hpp"

namespace tav::challenge {
namespace {

std::vector<RuleResultPtr> with_status(const std::vector<RuleResultPtr>& results, RuleStatus status) {
    std::vector<RuleResultPtr> out;
    for (const auto& result : results) {
        if (result->status == status) {
            out.push_back(result);
        }
    }
    return out;
}

bool any_with_status(const std::vector<RuleResultPtr>& results, RuleStatus status) noexcept {
    return std::ranges::any_of(results, [status](const RuleResultPtr& r) { return r->status == status; });
}

core::Json stored_or_null(const core::Json& mapping, std::string_view key) {
    const core::Json* value = core::find_key(mapping, key);
    return value == nullptr ? core::Json() : *value;
}

std::string text_of(const core::Json& mapping, std::string_view key) {
    const core::Json* value = core::find_key(mapping, key);
    return value == nullptr ? std::string() : stored_string(*value);
}

template <typename E>
E enum_of(const core::Json& mapping, std::string_view key, E missing) {
    const core::Json* value = core::find_key(mapping, key);
    if (value == nullptr || value->is_null()) {
        return missing;
    }
    return core::parse_enum_strict<E>(stored_string(*value));
}

std::optional<double> percentage_of(const core::Json& mapping) {
    const core::Json* value = core::find_key(mapping, "percentage");
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (value->is_number()) {
        return value->get<double>();
    }
    return instruments::stored_number(value);
}

core::Json serialize_violation(const RuleViolation& violation) {
    core::Json out = core::Json::object();
    out["rule_name"] = violation.rule_name;
    out["rule_identifier"] = violation.rule_identifier;
    out["message"] = violation.message;
    out["current_value"] = violation.current_value;
    out["limit_value"] = violation.limit_value;
    out["timestamp"] = violation.timestamp;
    out["severity"] = core::enum_text(violation.severity);
    return out;
}

}  // namespace

RuleResult RuleResult::not_applicable(std::string rule_name, std::string rule_identifier, std::string message) {
    RuleResult out;
    out.rule_name = std::move(rule_name);
    out.rule_identifier = std::move(rule_identifier);
    out.status = RuleStatus::NOT_APPLICABLE;
    out.severity = RuleSeverity::INFO;
    out.passed = true;
    out.message = std::move(message);
    return out;
}

bool RuleEvaluation::has_failures() const noexcept { return any_with_status(rule_results, RuleStatus::FAILED); }
bool RuleEvaluation::has_warnings() const noexcept { return any_with_status(rule_results, RuleStatus::WARNING); }

std::vector<RuleResultPtr> RuleEvaluation::passed_rules() const { return with_status(rule_results, RuleStatus::PASSED); }
std::vector<RuleResultPtr> RuleEvaluation::failed_rules() const { return with_status(rule_results, RuleStatus::FAILED); }
std::vector<RuleResultPtr> RuleEvaluation::warning_rules() const {
    return with_status(rule_results, RuleStatus::WARNING);
}

bool RuleEvaluation::operator==(const RuleEvaluation& other) const noexcept {
    return evaluation_time == other.evaluation_time && event_type == other.event_type &&
           session_id == other.session_id &&
           std::ranges::equal(rule_results, other.rule_results,
                              [](const RuleResultPtr& a, const RuleResultPtr& b) { return *a == *b; });
}

const RuleEvaluation& RuleEvaluationReport::add(RuleEvaluation evaluation) {
    return history_.emplace_back(std::move(evaluation));
}

const RuleEvaluation& RuleEvaluationReport::replace_latest(RuleEvaluation evaluation) {
    if (history_.empty()) {
        return add(std::move(evaluation));
    }
    history_.back() = std::move(evaluation);
    return history_.back();
}

const RuleEvaluation* RuleEvaluationReport::latest() const noexcept {
    return history_.empty() ? nullptr : &history_.back();
}

std::vector<RuleResultPtr> RuleEvaluationReport::latest_failures() const {
    return history_.empty() ? std::vector<RuleResultPtr>() : history_.back().failed_rules();
}

std::vector<RuleResultPtr> RuleEvaluationReport::latest_warnings() const {
    return history_.empty() ? std::vector<RuleResultPtr>() : history_.back().warning_rules();
}

bool RuleEvaluationReport::has_active_failure() const noexcept {
    return std::ranges::any_of(history_, [](const RuleEvaluation& e) { return e.has_failures(); });
}

RuleReportSummary RuleEvaluationReport::summary() const noexcept {
    RuleReportSummary out;
    out.evaluations = history_.size();
    for (const auto& evaluation : history_) {
        out.results += evaluation.rule_results.size();
        for (const auto& result : evaluation.rule_results) {
            switch (result->status) {
                case RuleStatus::PASSED:
                    ++out.passed;
                    break;
                case RuleStatus::WARNING:
                    ++out.warnings;
                    break;
                case RuleStatus::FAILED:
                    ++out.failures;
                    break;
                case RuleStatus::NOT_APPLICABLE:
                    ++out.not_applicable;
                    break;
            }
        }
    }
    return out;
}

core::Json serialize_rule_result(const RuleResult& result) {
    core::Json out = core::Json::object();
    out["rule_name"] = result.rule_name;
    out["rule_identifier"] = result.rule_identifier;
    out["status"] = core::enum_text(result.status);
    out["severity"] = core::enum_text(result.severity);
    out["passed"] = result.passed;
    out["message"] = result.message;
    out["current_value"] = result.current_value;
    out["limit_value"] = result.limit_value;
    out["percentage"] = result.percentage ? core::Json(*result.percentage) : core::Json();
    out["remaining_value"] = result.remaining_value;
    out["violation"] = result.violation ? serialize_violation(*result.violation) : core::Json();
    return out;
}

RuleResult deserialize_rule_result(const core::Json& mapping) {
    RuleResult out;
    out.rule_name = text_of(mapping, "rule_name");
    out.rule_identifier = text_of(mapping, "rule_identifier");
    out.status = enum_of(mapping, "status", RuleStatus::NOT_APPLICABLE);
    out.severity = enum_of(mapping, "severity", RuleSeverity::INFO);
    out.passed = instruments::stored_flag(mapping, "passed", false);
    out.message = text_of(mapping, "message");
    out.current_value = stored_or_null(mapping, "current_value");
    out.limit_value = stored_or_null(mapping, "limit_value");
    out.percentage = percentage_of(mapping);
    out.remaining_value = stored_or_null(mapping, "remaining_value");
    if (const core::Json* violation = core::find_key(mapping, "violation"); violation && violation->is_object()) {
        out.violation = RuleViolation{.rule_name = text_of(*violation, "rule_name"),
                                      .rule_identifier = text_of(*violation, "rule_identifier"),
                                      .message = text_of(*violation, "message"),
                                      .current_value = stored_or_null(*violation, "current_value"),
                                      .limit_value = stored_or_null(*violation, "limit_value"),
                                      .timestamp = text_of(*violation, "timestamp"),
                                      .severity = enum_of(*violation, "severity", RuleSeverity::FAILURE)};
    }
    return out;
}

core::Json serialize_rule_evaluation(const RuleEvaluation& evaluation) {
    core::Json results = core::Json::array();
    for (const auto& result : evaluation.rule_results) {
        results.push_back(serialize_rule_result(*result));
    }
    core::Json out = core::Json::object();
    out["evaluation_time"] = evaluation.evaluation_time;
    out["event_type"] = evaluation.event_type;
    out["session_id"] = evaluation.session_id;
    out["rule_results"] = std::move(results);
    return out;
}

RuleEvaluation deserialize_rule_evaluation(const core::Json& mapping) {
    RuleEvaluation out;
    out.evaluation_time = text_of(mapping, "evaluation_time");
    out.event_type = text_of(mapping, "event_type");
    if (out.event_type.empty()) {
        out.event_type = RECOVERED_SESSION_EVENT_TYPE;
    }
    out.session_id = text_of(mapping, "session_id");
    if (const core::Json* results = core::find_key(mapping, "rule_results"); results && results->is_array()) {
        for (const auto& item : *results) {
            if (item.is_object()) {
                out.rule_results.push_back(std::make_shared<const RuleResult>(deserialize_rule_result(item)));
            }
        }
    }
    return out;
}

}  // namespace tav::challenge
