// setup/SimulationValidationResult.cpp
#include "setup/SimulationValidationResult.hpp"

#include "setup/SimulationPersistenceError.hpp"

namespace tav::setup {

bool SimulationValidationResult::has_code(std::string_view code) const noexcept {
    for (const auto& issue : issues_) {
        if (issue.code == code) {
            return true;
        }
    }
    return false;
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
    for (const auto& issue : issues_) {
        if (!text.empty()) {
            text += "; ";
        }
        text += issue.path;
        text += ": ";
        text += issue.message;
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
