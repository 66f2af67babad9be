// setup/SimulationValidationResult.cpp
#include "setup/SimulationValidationResult.hpp"

#include <algorithm>

#include "setup/SimulationPersistenceError.hpp"
#include "setup/simulation_schema_rules.hpp"

namespace tav::setup {

namespace {

// Longest path a summary names whole; keys have no length limit.
constexpr std::size_t SUMMARY_PATH_BYTES = 256;

void append_path(std::string& text, std::string_view path) {
    if (path.size() <= SUMMARY_PATH_BYTES) {
        text += path;
        return;
    }
    std::size_t cut = SUMMARY_PATH_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(path[cut]) & 0xC0) == 0x80) {
        --cut;  // not inside a UTF-8 sequence
    }
    text += path.substr(0, cut);
    text += "...";
}

}  // namespace

SimulationValidationResult::SimulationValidationResult(std::vector<SimulationValidationIssue> issues)
    : issue_count_(issues.size()) {
    for (const auto& issue : issues) {
        if (std::find(codes_.begin(), codes_.end(), issue.code) == codes_.end()) {
            codes_.push_back(issue.code);
        }
    }
    if (issues.size() > MAX_KEPT_ISSUES) {
        issues.erase(issues.begin() + static_cast<std::ptrdiff_t>(MAX_KEPT_ISSUES), issues.end());
        issues.shrink_to_fit();
    }
    issues_ = std::move(issues);
}

bool SimulationValidationResult::has_code(std::string_view code) const noexcept {
    return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

std::vector<SimulationValidationIssue> SimulationValidationResult::issues_for(std::string_view code) const {
    std::vector<SimulationValidationIssue> found;
    for (const auto& issue : issues_) {
        if (issue.code == code) {
            found.push_back(issue);
        }
    }
    return found;
}

std::string SimulationValidationResult::summary() const {
    if (issues_.empty()) {
        return "Simulation schema is valid.";
    }
    std::string text;
    const std::size_t named = std::min(issues_.size(), SUMMARY_ISSUES);
    for (std::size_t i = 0; i < named; ++i) {
        if (!text.empty()) {
            text += "; ";
        }
        append_path(text, issues_[i].path);
        text += ": ";
        text += issues_[i].message;
    }
    if (issue_count_ > named) {
        const std::size_t rest = issue_count_ - named;
        text += "; and " + schema_rules::grouped(rest) + (rest == 1 ? " more issue" : " more issues");
    }
    return text;
}

void throw_validation_error(SimulationValidationResult result) {
    if (result.has_code(issue_codes::UNSUPPORTED_VERSION)) {
        throw SimulationUnsupportedVersionError(std::move(result));
    }
    if (result.has_code(issue_codes::MISSING_FIELD)) {
        throw SimulationMissingFieldsError(std::move(result));
    }
    if (result.has_code(issue_codes::CORRUPTED_DATA)) {
        throw SimulationCorruptedDataError(std::move(result));
    }
    if (result.has_code(issue_codes::RESOURCE_LIMIT)) {
        std::string message = "Simulation exceeds safe restore limits. " + result.summary();
        throw SimulationResourceLimitError(message, std::move(result));
    }
    throw SimulationSchemaMismatchError(std::move(result));
}

}  // namespace tav::setup
