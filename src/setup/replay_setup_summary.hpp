// setup/replay_setup_summary.hpp
//
// The summary step's rules apart from its widgets: the validation of the
// whole setup into critical errors and warnings (errors block the launch,
// warnings never do), the rows of the six summary cards and the text of the
// validation panel. The validation is the one place where the wizard records
// the account profile and trading product the compatibility check chose.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Decimal.hpp"
#include "instruments/replay_setup_product_context.hpp"
#include "setup/ReplaySetupContext.hpp"
#include "storage/MarketDatasetInfo.hpp"

namespace tav::setup {

inline constexpr std::string_view SUMMARY_NOT_AVAILABLE = "Not Available";
inline constexpr std::string_view LAUNCH_DISABLED_STATUS = "Launch is disabled until critical issues are resolved.";
inline constexpr std::string_view LAUNCHABLE_WITH_WARNINGS_STATUS = "Configuration is launchable with warnings.";
inline constexpr std::string_view READY_TO_LAUNCH_STATUS = "Configuration is ready to launch.";

//! The compatibility of the set-up's account profile with a dataset: the
//! dataset's replay instrument context, built from its repository metadata,
//! checked against the profile. Errors of the context construction pass through.
[[nodiscard]] instruments::ReplaySetupCompatibilityResult replay_setup_compatibility_for_dataset(
    const storage::MarketDatasetInfo& dataset, const ReplaySetupContext& context);

//! A challenge definition as far as the summary shows it.
struct SummaryChallengeDefinition {
    std::string challenge_id;
    std::string challenge_name;
    std::string template_name;
};

//! What the summary reads from the rest of the program. An empty function
//! takes the default named beside it.
struct ReplaySetupSummarySources {
    //! The library's dataset of a path; nothing when it does not resolve.
    std::function<std::optional<storage::MarketDatasetInfo>(const std::string& path)> resolve_dataset;
    //! Default: the file exists on disk.
    std::function<bool(const std::string& path)> file_exists;
    //! Default: replay_setup_compatibility_for_dataset.
    std::function<instruments::ReplaySetupCompatibilityResult(const storage::MarketDatasetInfo&,
                                                              const ReplaySetupContext&)>
        compatibility;
    //! Default: the time-zone database can load the name.
    std::function<bool(const std::string& zone)> zone_known;
    //! The challenge manager's selected challenge.
    std::string manager_challenge_id;
    std::vector<SummaryChallengeDefinition> challenges;
};

struct ReplaySetupSummary {
    //! The dataset `selected_dataset_path` resolved to.
    std::optional<storage::MarketDatasetInfo> dataset;
    std::vector<std::string> critical_errors;
    std::vector<std::string> warnings;

    [[nodiscard]] bool launch_enabled() const noexcept { return critical_errors.empty(); }
};

//! Runs every rule in order. A compatible profile's ids are written into the
//! context; an incompatible one empties `trading_product_id`.
[[nodiscard]] ReplaySetupSummary validate_replay_setup_summary(ReplaySetupContext& context,
                                                               const ReplaySetupSummarySources& sources);

struct SummaryRow {
    std::string label;
    std::string value;

    bool operator==(const SummaryRow&) const = default;
};

struct SummaryCard {
    std::string title;
    std::vector<SummaryRow> rows;
};

//! The six cards in display order; absent or empty values read "Not Available".
[[nodiscard]] std::vector<SummaryCard> summary_cards(const ReplaySetupContext& context,
                                                     const storage::MarketDatasetInfo* dataset,
                                                     const ReplaySetupSummarySources& sources);

//! "MARKET / SYMBOL / REPLAY MODE" with stand-ins for the missing parts.
[[nodiscard]] std::string summary_context_line(const ReplaySetupContext& context);

struct SummaryPanel {
    std::string status;
    //! "ERROR: " lines, then "WARNING: " lines.
    std::string details;
    bool details_visible = false;
};

[[nodiscard]] SummaryPanel summary_panel(const ReplaySetupSummary& summary);

//! At most six significant digits without trailing zeros ("1e+06" from a million).
[[nodiscard]] std::string summary_general_number(const core::Decimal& value);
//! Two decimals with "," between thousands ("10,000.00").
[[nodiscard]] std::string summary_balance_text(const core::Decimal& value);

}  // namespace tav::setup
