// setup/SimulationValidationResult.hpp
//
// What the saved-simulation schema check found: an ordered list of issues,
// each a code, the path of the offending value and a fixed message.
//
// A hostile file can hold an issue in every few bytes, so a result keeps
// only the first MAX_KEPT_ISSUES of them; it still counts them all and knows
// every code found, so the error chosen from it is the one the whole list
// gives. Its summary names the first SUMMARY_ISSUES and counts the rest, so
// an error message (and the log line that carries it) stays short.
#pragma once

#include <cstddef>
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
    //! Issues a result keeps, in their order.
    static constexpr std::size_t MAX_KEPT_ISSUES = 200;
    //! Issues a summary names.
    static constexpr std::size_t SUMMARY_ISSUES = 10;

    SimulationValidationResult() = default;
    explicit SimulationValidationResult(std::vector<SimulationValidationIssue> issues);

    //! The first MAX_KEPT_ISSUES issues.
    [[nodiscard]] const std::vector<SimulationValidationIssue>& issues() const noexcept { return issues_; }
    //! Every issue found, kept or not.
    [[nodiscard]] std::size_t issue_count() const noexcept { return issue_count_; }
    [[nodiscard]] bool is_valid() const noexcept { return issue_count_ == 0; }
    //! Whether any issue found, kept or not, has `code`.
    [[nodiscard]] bool has_code(std::string_view code) const noexcept;
    //! The kept issues with `code`.
    [[nodiscard]] std::vector<SimulationValidationIssue> issues_for(std::string_view code) const;
    //! "Simulation schema is valid." or "path: message; path: message", the
    //! first SUMMARY_ISSUES issues followed by "; and 1,234 more issues" when
    //! there are more.
    [[nodiscard]] std::string summary() const;

private:
    std::vector<SimulationValidationIssue> issues_;
    std::size_t issue_count_ = 0;
    //! The distinct codes of every issue found.
    std::vector<std::string> codes_;
};

}  // namespace tav::setup
