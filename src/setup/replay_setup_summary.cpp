// setup/replay_setup_summary.cpp
#include "setup/replay_setup_summary.hpp"

#include <exception>
#include <filesystem>

#include "core/NumberText.hpp"
#include "core/TimeZones.hpp"
#include "setup/ReplayDataLoader.hpp"
#include "setup/replay_settings_rules.hpp"
#include "setup/trading_modes.hpp"

namespace tav::setup {
namespace {

bool file_on_disk(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

//! Rule 12: a missing or unreadable date never puts the start outside.
bool start_inside_coverage(const storage::MarketDatasetInfo& dataset, const std::string& start) {
    if (dataset.start_date.empty() || dataset.end_date.empty() || start.empty()) {
        return true;
    }
    const auto first = read_iso_date(dataset.start_date);
    const auto last = read_iso_date(dataset.end_date);
    const auto chosen = read_iso_date(start);
    if (!first || !last || !chosen) {
        return true;
    }
    const auto day = std::chrono::sys_days{*chosen};
    return std::chrono::sys_days{*first} <= day && day <= std::chrono::sys_days{*last};
}

std::string shown(std::string value) {
    return value.empty() ? std::string(SUMMARY_NOT_AVAILABLE) : value;
}

std::string yes_no(bool flag) { return flag ? "Yes" : "No"; }

std::string last_path_component(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    std::filesystem::path parsed(path);
    if (!parsed.has_filename()) {
        parsed = parsed.parent_path();
    }
    return parsed.filename().string();
}

}  // namespace

instruments::ReplaySetupCompatibilityResult replay_setup_compatibility_for_dataset(
    const storage::MarketDatasetInfo& dataset, const ReplaySetupContext& context) {
    return instruments::validate_replay_setup_compatibility(ReplayDataLoader::dataset_context(dataset), context);
}

ReplaySetupSummary validate_replay_setup_summary(ReplaySetupContext& context,
                                                 const ReplaySetupSummarySources& sources) {
    ReplaySetupSummary summary;
    auto error = [&summary](std::string message) { summary.critical_errors.push_back(std::move(message)); };
    auto warning = [&summary](std::string message) { summary.warnings.push_back(std::move(message)); };

    if (!context.selected_dataset_path.empty() && sources.resolve_dataset) {
        try {
            summary.dataset = sources.resolve_dataset(context.selected_dataset_path);
        } catch (const std::exception&) {
            summary.dataset.reset();
        }
    }
    const storage::MarketDatasetInfo* dataset = summary.dataset ? &*summary.dataset : nullptr;

    if (context.selected_market.empty()) {
        error("No market selected.");
    }
    if (context.selected_symbol.empty()) {
        error("No symbol selected.");
    }
    if (context.selected_dataset_path.empty()) {
        error("No historical data selected.");
    } else if (dataset == nullptr) {
        error("The selected dataset could not be resolved.");
    } else if (!(sources.file_exists ? sources.file_exists(dataset->path) : file_on_disk(dataset->path))) {
        error("The selected dataset file is missing.");
    }
    if (!context.selected_dataset_ready) {
        error("The selected dataset is not marked ready.");
    }
    if (!context.replay_settings_valid) {
        error("Replay settings are incomplete or invalid.");
    }
    if (!context.trading_mode_valid) {
        error("Trading mode has not been confirmed.");
    }
    if (const std::string product = instruments::validate_replay_setup_product(context); !product.empty()) {
        error(product);
    } else if (dataset != nullptr) {
        instruments::ReplaySetupCompatibilityResult result;
        try {
            result = sources.compatibility ? sources.compatibility(*dataset, context)
                                           : replay_setup_compatibility_for_dataset(*dataset, context);
        } catch (const std::exception& failure) {
            // A dataset whose instrument cannot even be built is as unusable
            // for this profile as an incompatible one.
            result.compatible = false;
            result.message = failure.what();
        }
        if (result.compatible) {
            context.account_profile_id = result.account_profile_id;
            context.trading_product_id = result.trading_product_id;
        } else {
            context.trading_product_id.clear();
            error(result.message);
        }
    }
    if (!context.environment_valid) {
        error("Account or trading environment settings are invalid.");
    }
    if (!(context.margin_call_level > context.stop_out_level)) {
        error("Margin Call % must be greater than Stop Out %.");
    }
    if (context.trading_mode == PROP_FIRM_CHALLENGE_MODE && context.selected_challenge_id.empty()) {
        error("Prop Firm Challenge mode requires a configured challenge profile.");
    }
    const std::string zone = context.environment_timezone.empty() ? std::string("UTC") : context.environment_timezone;
    if (!(sources.zone_known ? sources.zone_known(zone) : core::find_zone(zone) != nullptr)) {
        warning("Timezone is not recognized by the local timezone database.");
    }
    if (dataset != nullptr && !start_inside_coverage(*dataset, context.replay_start_date)) {
        error("Replay start is outside the selected dataset coverage.");
    } else if (const auto chosen = dataset != nullptr ? read_iso_date(context.replay_start_date) : std::nullopt) {
        if (std::string gap = start_in_gap_message(*dataset, *chosen); !gap.empty()) {
            error(std::move(gap));
        }
    }
    if (!context.replay_mode.empty() && dataset != nullptr && context.replay_mode != dataset->replay_mode()) {
        error("Replay mode does not match the selected dataset.");
    }
    if (dataset != nullptr && dataset->storage_bytes <= 0) {
        warning("Dataset size metadata is unavailable.");
    }
    return summary;
}

std::string summary_general_number(const core::Decimal& value) { return core::format_general(value.to_double(), 6); }

std::string summary_balance_text(const core::Decimal& value) { return core::format_grouped(value.to_double(), 2); }

std::string summary_context_line(const ReplaySetupContext& context) {
    const auto part = [](const std::string& value, const char* missing) {
        return value.empty() ? std::string(missing) : value;
    };
    return part(context.selected_market, "No market") + " / " + part(context.selected_symbol, "No symbol") + " / " +
           part(context.replay_mode, "No replay mode");
}

std::vector<SummaryCard> summary_cards(const ReplaySetupContext& context, const storage::MarketDatasetInfo* dataset,
                                       const ReplaySetupSummarySources& sources) {
    const std::string general_na(SUMMARY_NOT_AVAILABLE);
    const std::string provider = dataset != nullptr ? dataset->provider : std::string();
    const std::string history = dataset != nullptr ? dataset->available_history() : std::string();

    std::string challenge_profile = "Not Applicable";
    std::string challenge_template = "Not Applicable";
    if (context.trading_mode == PROP_FIRM_CHALLENGE_MODE) {
        const std::string id =
            context.selected_challenge_id.empty() ? sources.manager_challenge_id : context.selected_challenge_id;
        const SummaryChallengeDefinition* definition = nullptr;
        for (const SummaryChallengeDefinition& candidate : sources.challenges) {
            if (!id.empty() && candidate.challenge_id == id) {
                definition = &candidate;
                break;
            }
        }
        if (definition == nullptr) {
            challenge_profile = challenge_template = "Not Configured";
        } else {
            challenge_profile = definition->challenge_name.empty() ? definition->challenge_id : definition->challenge_name;
            challenge_template = definition->template_name.empty() ? "Configured" : definition->template_name;
        }
    }

    const auto described = [](bool enabled, const std::string& kind, const core::Decimal& amount) {
        return enabled ? kind + " " + summary_general_number(amount) : std::string("Disabled");
    };
    const bool fixed_spread = context.spread_mode == "Fixed" || context.spread_mode == "Zero";

    std::vector<SummaryCard> cards{
        {"Replay Summary",
         {{"Market", context.selected_market},
          {"Symbol", context.selected_symbol},
          {"Dataset", last_path_component(context.selected_dataset_path)},
          {"Provider", provider},
          {"Coverage", history},
          {"Replay Mode", context.replay_mode},
          {"Trading Mode", context.trading_mode},
          {"Start Date", context.replay_start_date},
          {"Start Time", context.replay_start_time},
          {"Timeframe", context.replay_timeframe},
          {"Replay Speed", std::to_string(context.replay_speed) + "x"},
          {"Tick/Candle Replay", context.replay_mode}}},
        {"Trading Summary",
         {{"Trading Mode", context.trading_mode},
          {"Account Profile", instruments::trading_product_display_name(context.account_profile_id)},
          {"Trading Product", instruments::trading_product_display_name(context.trading_product_id)},
          {"Challenge Profile", challenge_profile},
          {"Challenge Template", challenge_template},
          {"Prop Firm Enabled", yes_no(context.trading_mode == PROP_FIRM_CHALLENGE_MODE)}}},
        {"Account Summary",
         {{"Balance", summary_balance_text(context.account_initial_balance)},
          {"Currency", context.account_currency},
          {"Leverage", "1:" + std::to_string(context.account_leverage)},
          {"Margin Call", summary_general_number(context.margin_call_level) + "%"},
          {"Stop Out", summary_general_number(context.stop_out_level) + "%"}}},
        {"Execution Summary",
         {{"Spread Mode", context.spread_mode},
          {"Spread", fixed_spread ? summary_general_number(context.fixed_spread) : std::string("Variable")},
          {"Commission", described(context.commission_enabled, context.commission_type, context.commission_amount)},
          {"Slippage", described(context.slippage_enabled, context.slippage_mode, context.slippage_value)},
          {"Swap", context.swap_enabled ? "Long " + summary_general_number(context.long_swap) + ", Short " +
                                              summary_general_number(context.short_swap)
                                        : std::string("Disabled")},
          {"Execution Model", "Simulated execution"}}},
        {"Environment Summary",
         {{"Timezone", context.environment_timezone},
          {"News Enabled", yes_no(context.news_enabled)},
          {"News Markers", yes_no(context.news_markers_enabled)},
          {"Auto Scroll", yes_no(context.replay_auto_scroll_chart)},
          {"Trading Sessions", general_na},
          {"Weekend Handling", general_na}}},
        {"Estimated Replay Information",
         {{"Estimated Replay Duration", general_na},
          {"Estimated Memory Usage", general_na},
          {"Dataset Size", dataset != nullptr ? dataset->storage_used() : std::string()},
          {"Coverage Period", history}}},
    };
    for (SummaryCard& card : cards) {
        for (SummaryRow& row : card.rows) {
            row.value = shown(std::move(row.value));
        }
    }
    return cards;
}

SummaryPanel summary_panel(const ReplaySetupSummary& summary) {
    SummaryPanel panel;
    std::string details;
    const auto add = [&details](const char* prefix, const std::string& message) {
        if (!details.empty()) {
            details += '\n';
        }
        details += prefix + message;
    };
    for (const std::string& message : summary.critical_errors) {
        add("ERROR: ", message);
    }
    for (const std::string& message : summary.warnings) {
        add("WARNING: ", message);
    }
    if (!summary.critical_errors.empty()) {
        panel.status = LAUNCH_DISABLED_STATUS;
    } else if (!summary.warnings.empty()) {
        panel.status = LAUNCHABLE_WITH_WARNINGS_STATUS;
    } else {
        panel.status = READY_TO_LAUNCH_STATUS;
    }
    panel.details_visible = !details.empty();
    panel.details = std::move(details);
    return panel;
}

}  // namespace tav::setup
