// setup/SimulationValidationResult.hpp
//
// What the saved-simulation schema check found: an ordered list of issues,
// each a code, the path of the offending value and a fixed message.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tav::setup {

namespace issue_codes {
inline constexpr std::string_view MISSING_FIELD = "missing_field";
inline constexpr std::string_view TYPE_MISMATCH = "type_mismatch";
inline constexpr std::string_view RANGE_ERROR = "range_error";
inline constexpr std::string_view CORRUPTED_DATA = "corrupted_data";
inline constexpr std::string_view UNSUPPORTED_VERSION = "unsupported_version";
inline constexpr std::string_view RESOURCE_LIMIT = "resource_limit";
inline constexpr std::string_view PRIVACY_VIOLATION = "privacy_violation";
inline constexpr std::string_view SCHEMA_MISMATCH = "schema_mismatch";
}  // namespace issue_codes

struct SimulationValidationIssue {
    std::string code;
    //! "symbol", "tick_replay_state.current_tick_index", "open_trades[3].trade_id",
    //! "$..." for the resource walk, "$" for the whole document.
    std::string path;
    std::string message;

    friend bool operator==(const SimulationValidationIssue&, const SimulationValidationIssue&) = default;
};

class SimulationValidationResult {
public:
    SimulationValidationResult() = default;
    explicit SimulationValidationResult(std::vector<SimulationValidationIssue> issues) : issues_(std::move(issues)) {}

    [[nodiscard]] const std::vector<SimulationValidationIssue>& issues() const noexcept { return issues_; }
    [[nodiscard]] bool is_valid() const noexcept { return issues_.empty(); }
    [[nodiscard]] bool has_code(std::string_view code) const noexcept;
    [[nodiscard]] std::vector<SimulationValidationIssue> issues_for(std::string_view code) const;
    //! "Simulation schema is valid." or "path: message; path: message".
    [[nodiscard]] std::string summary() const;

private:
    std::vector<SimulationValidationIssue> issues_;
};

}  // namespace tav::setup
