// providers/market_data_library/RepairIssueTable.cpp
#include "providers/market_data_library/RepairIssueTable.hpp"

#include "core/AsciiText.hpp"
#include "providers/historical_data_manager/DatasetEntryMapping.hpp"
#include "providers/market_data_library/ManagerWindowText.hpp"
#include "providers/provider_runtime/ProviderMessageRedaction.hpp"

namespace tav::providers {
namespace {

constexpr std::string_view ARROW = " \u2192 ";

std::string iso_date(const storage::RecordTimestamp& value) { return date_text(value, "UTC", true); }

//! The ISO date of an ISO text; the text itself when it is no time.
std::string iso_date(std::string_view text) { return date_text(text, "UTC", true); }

std::string text_at(const core::Json& mapping, std::string_view key) {
    const core::Json* value = mapping.is_object() ? core::find_key(mapping, key) : nullptr;
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

std::string repair_issue_or_unknown(std::string text) { return text.empty() ? std::string("?") : text; }

std::string joined_diagnostics(const std::vector<std::string>& diagnostics) {
    std::string out;
    for (const std::string& text : diagnostics) {
        if (text.empty()) continue;
        if (!out.empty()) out += "; ";
        out += sanitize_provider_message(text);
    }
    return out;
}

}  // namespace

std::string repair_action_text(const RepairIssue& issue) {
    if (issue.action == "prepare_conversion") {
        return issue.status == "Preparation failed" ? "Retry" : "Prepare Conversion";
    }
    if (issue.action == "verify_dataset") {
        return "Verify Dataset";
    }
    return "Repair Missing Data";
}

std::string repair_conversion_coverage_text(const RepairIssue& issue) {
    std::string routes;
    for (const core::Json& route : issue.conversion_routes) {
        std::string steps;
        if (const core::Json* items = route.is_object() ? core::find_key(route, "steps") : nullptr;
            items != nullptr && items->is_array()) {
            for (const core::Json& step : *items) {
                if (!steps.empty()) steps += ", ";
                steps += text_at(step, "pair") + " (" + core::ascii_lower(text_at(step, "orientation")) + ")";
            }
        }
        if (!routes.empty()) routes += " | ";
        routes += repair_issue_or_unknown(text_at(route, "source_currency")) + std::string(ARROW) +
                  repair_issue_or_unknown(text_at(route, "target_currency")) + "; source: " +
                  (steps.empty() ? std::string("identity") : steps);
    }
    std::string intervals;
    for (const core::Json& missing : issue.conversion_missing) {
        if (!intervals.empty()) intervals += "; ";
        intervals += text_at(missing, "pair") + " " + iso_date(text_at(missing, "start")) + std::string(ARROW) +
                     iso_date(text_at(missing, "end"));
    }
    std::string text;
    if (!issue.account_currency.empty()) {
        text = "Account " + issue.account_currency + "; ";
    }
    text += routes;
    if (!intervals.empty()) {
        text += "; missing: " + intervals;
    }
    return text;
}

RepairTableRow repair_table_row(const RepairIssue& issue) {
    RepairTableRow row;
    row.issue_id = issue.issue_id;
    row.dataset_id = issue.dataset_id;
    row.dataset_tooltip = "Internal dataset ID: " + issue.dataset_id;
    std::string range;
    if (issue.required_range) {
        range = iso_date(issue.required_range->first) + std::string(ARROW) + iso_date(issue.required_range->second);
    }
    std::string coverage;
    if (issue.issue_type == "forex_conversion") {
        coverage = repair_conversion_coverage_text(issue);
    } else {
        for (const TimeRange& missing : issue.missing_ranges) {
            if (!coverage.empty()) coverage += "; ";
            coverage += iso_date(missing.first) + " -> " + iso_date(missing.second);
        }
    }
    if (coverage.empty()) {
        coverage = "Coverage metadata requires attention";
    }
    const std::string diagnostics = joined_diagnostics(issue.diagnostics);
    row.cells = {issue.dataset_name, issue.issue_label, std::move(range), std::move(coverage),
                 diagnostics.empty() ? issue.status : issue.status + ": " + diagnostics};
    row.status_tooltip = diagnostics;
    row.action_text = repair_action_text(issue);
    row.action_enabled = issue.repairable;
    row.action_tooltip = diagnostics.empty() ? issue.issue_label : diagnostics;
    return row;
}

std::optional<std::size_t> selected_repair_issue(const std::vector<RepairIssue>& issues,
                                                 std::optional<int> current_row, std::string_view issue_type) {
    if (current_row && *current_row >= 0 && static_cast<std::size_t>(*current_row) < issues.size()) {
        const auto index = static_cast<std::size_t>(*current_row);
        if (issue_type.empty() || issues[index].issue_type == issue_type) {
            return index;
        }
    }
    std::optional<std::size_t> only;
    for (std::size_t i = 0; i < issues.size(); ++i) {
        if (!issue_type.empty() && issues[i].issue_type != issue_type) continue;
        if (only) return std::nullopt;
        only = i;
    }
    return only;
}

std::string repair_dataset_label(const HistoricalDatasetMetadata& dataset) {
    const std::string type = normalize_data_type(dataset.data_type);
    const char* kind = type == "tick" ? "Tick Data" : type == "ohlcv" ? "Candle Data" : "Historical Data";
    return dataset.symbol_id + " \u2014 " + kind;
}

std::string repair_plan_message(const HistoricalDatasetMetadata& dataset, const RepairPlan& plan) {
    std::string ranges;
    for (const TimeRange& missing : plan.missing_ranges) {
        if (!ranges.empty()) ranges += "\n";
        ranges += "\u2022 " + iso_date(missing.first) + std::string(ARROW) + iso_date(missing.second);
    }
    if (ranges.empty()) {
        ranges = "No missing ranges were planned.";
    }
    return "Dataset: " + repair_dataset_label(dataset) + "\nPlanned requests: " +
           std::to_string(plan.download_plans.size()) + "\nExecutable: " + (plan.executable ? "Yes" : "No") + "\n\n" +
           ranges;
}

std::string repair_discovery_failure_text(std::string_view failure) {
    return "Repair discovery could not complete: " + sanitize_provider_message(failure);
}

}  // namespace tav::providers
