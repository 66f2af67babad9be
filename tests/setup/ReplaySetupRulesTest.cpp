// The Qt-free rules of the wizard's replay settings, account and summary
// steps: speeds, coverage bounds, timeframe locking, the step validations,
// the summary's errors and warnings, its rows and its panel.
#include <gtest/gtest.h>

#include <stdexcept>

#include "instruments/replay_setup_product_context.hpp"
#include "setup/account_environment_rules.hpp"
#include "setup/replay_settings_rules.hpp"
#include "setup/replay_setup_summary.hpp"
#include "setup/trading_modes.hpp"

namespace tav::setup {
namespace {

using namespace std::chrono;

storage::MarketDatasetInfo candle_dataset(std::string start = "2024-01-01", std::string end = "2024-01-31") {
    storage::MarketDatasetInfo dataset;
    dataset.symbol = "EURUSD";
    dataset.dataset_type = "candle";
    dataset.timeframe = "H1";
    dataset.provider = "dukascopy";
    dataset.path = "/library/Candle/EURUSD_H1.csv";
    dataset.start_date = std::move(start);
    dataset.end_date = std::move(end);
    dataset.storage_bytes = 1536;
    return dataset;
}

TEST(ReplaySettingsRulesTest, SpeedsOutsideTheChoicesBecomeOne) {
    for (const auto& [given, kept] : std::vector<std::pair<std::optional<int>, int>>{
             {std::nullopt, 1}, {3, 1}, {0, 1}, {200, 1}, {20, 20}, {100, 100}}) {
        EXPECT_EQ(normalized_replay_speed(given), kept) << given.value_or(-1);
    }
}

TEST(ReplaySettingsRulesTest, CoverageBoundsAndTheirLine) {
    EXPECT_FALSE(replay_coverage_bounds(nullptr));
    const storage::MarketDatasetInfo reversed = candle_dataset("2024-02-01", "2024-01-01");
    EXPECT_FALSE(replay_coverage_bounds(&reversed));
    const storage::MarketDatasetInfo unreadable = candle_dataset("2024-13-01", "2024-01-31");
    EXPECT_FALSE(replay_coverage_bounds(&unreadable));
    const storage::MarketDatasetInfo missing = candle_dataset("", "2024-01-31");
    EXPECT_FALSE(replay_coverage_bounds(&missing));
    EXPECT_EQ(coverage_line(std::nullopt), "Available data: No valid dataset loaded");

    const storage::MarketDatasetInfo timed = candle_dataset("2024-01-05T10:00:00+00:00", "2024-03-09 23:59:00");
    const auto bounds = replay_coverage_bounds(&timed);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->first, 2024y / January / 5);
    EXPECT_EQ(bounds->last, 2024y / March / 9);
    EXPECT_EQ(coverage_line(bounds), "Available data: 05 Jan 2024 \u2013 09 Mar 2024");
    // A coverage with a gap names each segment.
    const std::vector<storage::CoverageSegment> segments{
        {sys_days{2024y / January / 5}, sys_days{2024y / January / 20}},
        {sys_days{2024y / March / 1}, sys_days{2024y / March / 9}}};
    EXPECT_EQ(coverage_line(bounds, segments),
              "Available data: 05 Jan 2024 \u2013 20 Jan 2024, 01 Mar 2024 \u2013 09 Mar 2024");
    EXPECT_EQ(coverage_line(bounds, std::span(segments).first(1)), "Available data: 05 Jan 2024 \u2013 09 Mar 2024");
    // The context panel's coverage names the spans too, and keeps the dates of one.
    storage::MarketDatasetInfo with_gap = candle_dataset("2024-01-05", "2024-03-09");
    EXPECT_EQ(context_coverage_text(&with_gap), "2024-01-05 to 2024-03-09");
    with_gap.coverage_segments = segments;
    EXPECT_EQ(context_coverage_text(&with_gap), "2024-01-05 to 2024-01-20, 2024-03-01 to 2024-03-09");

    // The stored start stays only when it is a valid date inside the coverage; one past it
    // becomes the last day.
    for (const auto& [stored, shown] : std::vector<std::pair<std::string, year_month_day>>{
             {"2024-02-10", 2024y / February / 10},
             {"2024-01-01", 2024y / January / 5},
             {"2024-03-10", 2024y / March / 9},
             {"not a date", 2024y / January / 5},
             {"", 2024y / January / 5},
             {"2024-03-09", 2024y / March / 9}}) {
        EXPECT_EQ(start_date_within(*bounds, stored), shown) << stored;
    }
}

TEST(ReplaySettingsRulesTest, TimeframeIsLockedByACandleDatasetOnly) {
    const storage::MarketDatasetInfo hourly = candle_dataset();
    EXPECT_EQ(replay_timeframe_choice(&hourly, "M15").shown, "H1");
    EXPECT_FALSE(replay_timeframe_choice(&hourly, "M15").enabled);
    storage::MarketDatasetInfo ticks = candle_dataset();
    ticks.dataset_type = "tick";
    ticks.timeframe = "Tick";
    EXPECT_EQ(replay_timeframe_choice(&ticks, "M15").shown, "M15");
    EXPECT_TRUE(replay_timeframe_choice(&ticks, "M15").enabled);
    EXPECT_EQ(replay_timeframe_choice(&ticks, "H2").shown, "M1");
    EXPECT_EQ(replay_timeframe_choice(nullptr, "D1").shown, "D1");
}

TEST(ReplaySettingsRulesTest, TheFirstFailingRuleGivesTheOnlyMessage) {
    const storage::MarketDatasetInfo dataset = candle_dataset();
    const storage::MarketDatasetInfo undated = candle_dataset("", "");
    // Two imports years apart merged into one file: a start between them has no data.
    storage::MarketDatasetInfo gapped = candle_dataset("2019-02-04", "2024-09-20");
    gapped.coverage_segments = {{sys_days{2019y / February / 4}, sys_days{2019y / February / 5}},
                                {sys_days{2024y / September / 15}, sys_days{2024y / September / 20}}};
    const auto state = [&](const storage::MarketDatasetInfo* chosen, bool exists, std::string mode, bool enabled,
                           bool in_range, std::optional<PickerDate> start = std::nullopt) {
        return ReplaySettingsState{chosen, exists, std::move(mode), enabled, in_range, start};
    };
    const std::string in_the_gap =
        "falls in a gap in the dataset's coverage: it holds no data from 2019-02-06 to 2024-09-14. Choose a start "
        "on or before 2019-02-05, or on or after 2024-09-15.";
    const std::vector<std::pair<ReplaySettingsState, std::string>> cases{
        {state(nullptr, false, "Candle Replay", false, false),
         "Select an available dataset before configuring replay settings."},
        {state(&dataset, false, "Tick Replay", false, false), "The selected dataset file could not be found."},
        {state(&dataset, true, "Tick Replay", false, false), "Tick Replay is not supported by this dataset."},
        {state(&undated, true, "Candle Replay", false, false),
         "The selected dataset does not include usable coverage metadata."},
        {state(&dataset, true, "Candle Replay", false, false), "The selected dataset coverage could not be validated."},
        {state(&dataset, true, "Candle Replay", true, false), "Start date must be within the selected dataset coverage."},
        {state(&dataset, true, "Candle Replay", true, true), ""},
        {state(&dataset, true, "Candle Replay", true, true, 2024y / January / 15), ""},
        {state(&gapped, true, "Candle Replay", true, true, 2019y / February / 6), "Start date 2019-02-06 " + in_the_gap},
        {state(&gapped, true, "Candle Replay", true, true, 2022y / June / 1), "Start date 2022-06-01 " + in_the_gap},
        {state(&gapped, true, "Candle Replay", true, true, 2024y / September / 14),
         "Start date 2024-09-14 " + in_the_gap},
        {state(&gapped, true, "Candle Replay", true, true, 2019y / February / 5), ""},
        {state(&gapped, true, "Candle Replay", true, true, 2024y / September / 15), ""},
        {state(&gapped, true, "Candle Replay", true, false, 2022y / June / 1),
         "Start date must be within the selected dataset coverage."},
    };
    for (const auto& [given, message] : cases) {
        EXPECT_EQ(validate_replay_settings(given), message)
            << (given.start_date ? format_picker_date(*given.start_date) : std::string("no start"));
    }
}

TEST(TradingModesTest, ModesInDisplayOrderWithTheirSummaryLines) {
    ASSERT_EQ(MODES.size(), 3U);
    EXPECT_EQ(MODES[0].mode, "Training Mode");
    EXPECT_EQ(MODES[1].icon_text, "RL");
    EXPECT_EQ(MODES[2].features.size(), 5U);
    EXPECT_EQ(find_trading_mode("Prop Firm Challenge"), &MODES[2]);
    EXPECT_EQ(find_trading_mode("Arcade Mode"), nullptr);
    EXPECT_EQ(dash_lines(MODES[2].limitations),
              "- Requires a challenge profile\n- Account settings are governed by the selected challenge");
}

TEST(AccountEnvironmentRulesTest, EveryFailingRuleAddsItsMessageInOrder) {
    AccountEnvironmentState state;
    state.initial_balance = 10000.0;
    state.leverage_supported = true;
    state.margin_call_level = 100.0;
    state.stop_out_level = 50.0;
    EXPECT_TRUE(validate_account_environment(state).empty());

    state.margin_call_level = 50.0;
    EXPECT_EQ(validate_account_environment(state),
              std::vector<std::string>{"Margin Call % must be greater than Stop Out %."});

    state.initial_balance = 0.0;
    state.product_message = "Select an Account Profile before launching replay.";
    state.leverage_supported = false;
    const std::vector<std::string> messages = validate_account_environment(state);
    EXPECT_EQ(join_messages(messages),
              "Starting balance must be greater than zero. Select an Account Profile before launching replay. Select "
              "a supported leverage value. Margin Call % must be greater than Stop Out %.");
}

TEST(AccountEnvironmentRulesTest, MarketNotes) {
    EXPECT_EQ(market_rules_note("Forex"), "No additional Forex market rules are required for this replay.");
    EXPECT_EQ(market_rules_note("Futures"), "Future rules may include contract expiry, rollovers and margin model "
                                            "selection.");
    EXPECT_EQ(market_rules_note("Crypto"), "Crypto market rules can be attached here in future phases.");
    EXPECT_EQ(market_rules_note(""), "Selected market market rules can be attached here in future phases.");
}

// --- Summary ----------------------------------------------------------------------------

class ReplaySetupSummaryTest : public ::testing::Test {
protected:
    ReplaySetupSummaryTest() {
        context.selected_market = "Forex";
        context.selected_symbol = "EURUSD";
        context.selected_dataset_path = dataset.path;
        context.selected_dataset_ready = true;
        context.replay_mode = "Candle Replay";
        context.replay_start_date = "2024-01-10";
        context.replay_timeframe = "H1";
        context.replay_settings_valid = true;
        context.trading_mode = "Realistic Mode";
        context.trading_mode_valid = true;
        context.account_profile_id = "FOREX_STANDARD";
        context.environment_valid = true;
        sources.resolve_dataset = [this](const std::string& path) -> std::optional<storage::MarketDatasetInfo> {
            if (path == dataset.path) {
                return dataset;
            }
            return std::nullopt;
        };
        sources.file_exists = [this](const std::string&) { return file_exists; };
        sources.compatibility = [this](const storage::MarketDatasetInfo&, const ReplaySetupContext&) {
            ++compatibility_checks;
            if (compatibility_error) {
                throw std::runtime_error("The dataset's instrument could not be built.");
            }
            return compatibility;
        };
        compatibility.compatible = true;
        compatibility.account_profile_id = "FOREX_STANDARD";
        compatibility.trading_product_id = "FX_STANDARD_LOT";
    }

    ReplaySetupSummary summarize() { return validate_replay_setup_summary(context, sources); }
    std::string row(const std::string& card, const std::string& label) {
        for (const SummaryCard& shown : summary_cards(context, &dataset, sources)) {
            for (const SummaryRow& entry : shown.rows) {
                if (shown.title == card && entry.label == label) {
                    return entry.value;
                }
            }
        }
        return "<missing>";
    }

    storage::MarketDatasetInfo dataset = candle_dataset();
    ReplaySetupContext context;
    ReplaySetupSummarySources sources;
    instruments::ReplaySetupCompatibilityResult compatibility;
    bool file_exists = true;
    bool compatibility_error = false;
    int compatibility_checks = 0;
};

TEST_F(ReplaySetupSummaryTest, AValidSetupIsReadyAndTakesTheCompatibleProduct) {
    const ReplaySetupSummary summary = summarize();
    EXPECT_TRUE(summary.critical_errors.empty()) << summary.critical_errors.front();
    EXPECT_TRUE(summary.warnings.empty());
    EXPECT_TRUE(summary.launch_enabled());
    EXPECT_EQ(context.trading_product_id, "FX_STANDARD_LOT");
    const SummaryPanel panel = summary_panel(summary);
    EXPECT_EQ(panel.status, "Configuration is ready to launch.");
    EXPECT_FALSE(panel.details_visible);
    EXPECT_EQ(panel.details, "");
}

TEST_F(ReplaySetupSummaryTest, ErrorsFollowTheRuleOrder) {
    context.selected_symbol.clear();
    context.selected_dataset_ready = false;
    context.trading_mode = "Prop Firm Challenge";
    context.margin_call_level = core::Decimal("50");
    context.replay_start_date = "2023-12-31";
    context.replay_mode = "Tick Replay";
    EXPECT_EQ(summarize().critical_errors,
              (std::vector<std::string>{"No symbol selected.", "The selected dataset is not marked ready.",
                                        "Margin Call % must be greater than Stop Out %.",
                                        "Prop Firm Challenge mode requires a configured challenge profile.",
                                        "Replay start is outside the selected dataset coverage.",
                                        "Replay mode does not match the selected dataset."}));
}

TEST_F(ReplaySetupSummaryTest, DatasetResolutionErrorsAndMissingFile) {
    file_exists = false;
    EXPECT_EQ(summarize().critical_errors, std::vector<std::string>{"The selected dataset file is missing."});
    context.selected_dataset_path = "/library/gone.csv";
    const ReplaySetupSummary unresolved = summarize();
    EXPECT_EQ(unresolved.critical_errors, std::vector<std::string>{"The selected dataset could not be resolved."});
    EXPECT_FALSE(unresolved.dataset);
    EXPECT_EQ(summary_cards(context, nullptr, sources)[0].rows[3], (SummaryRow{"Provider", "Not Available"}));
    context.selected_dataset_path.clear();
    EXPECT_EQ(summarize().critical_errors, std::vector<std::string>{"No historical data selected."});
}

TEST_F(ReplaySetupSummaryTest, AStartInAGapOfTheCoverageBlocksTheLaunchAndOneInASegmentDoesNot) {
    dataset = candle_dataset("2019-02-04", "2024-09-20");
    dataset.coverage_segments = {{sys_days{2019y / February / 4}, sys_days{2019y / February / 5}},
                                 {sys_days{2024y / September / 15}, sys_days{2024y / September / 20}}};
    for (const auto& [start, errors] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"2019-02-04", {}},
             {"2024-09-20", {}},
             {"2022-06-01",
              {"Start date 2022-06-01 falls in a gap in the dataset's coverage: it holds no data from 2019-02-06 to "
               "2024-09-14. Choose a start on or before 2019-02-05, or on or after 2024-09-15."}},
             {"2024-09-21", {"Replay start is outside the selected dataset coverage."}}}) {
        context.replay_start_date = start;
        EXPECT_EQ(summarize().critical_errors, errors) << start;
    }
}

TEST_F(ReplaySetupSummaryTest, AnIncompatibleProfileEmptiesTheProductAndBlocks) {
    context.trading_product_id = "FX_STANDARD_LOT";
    compatibility.compatible = false;
    compatibility.message = "Forex Standard cannot trade NSE equity.";
    EXPECT_EQ(summarize().critical_errors, std::vector<std::string>{"Forex Standard cannot trade NSE equity."});
    EXPECT_TRUE(context.trading_product_id.empty());

    compatibility_error = true;
    context.trading_product_id = "FX_STANDARD_LOT";
    EXPECT_EQ(summarize().critical_errors,
              std::vector<std::string>{"The dataset's instrument could not be built."});
    EXPECT_TRUE(context.trading_product_id.empty());

    // Without a valid profile the product check speaks and no compatibility is asked.
    const int checks = compatibility_checks;
    context.account_profile_id.clear();
    context.trading_product_id.clear();
    const std::string product_message = instruments::validate_replay_setup_product(context);
    ASSERT_FALSE(product_message.empty());
    EXPECT_EQ(summarize().critical_errors, std::vector<std::string>{product_message});
    EXPECT_EQ(compatibility_checks, checks);
}

TEST_F(ReplaySetupSummaryTest, WarningsNeverBlockAndFollowTheErrorsInThePanel) {
    context.environment_timezone = "Mars/Olympus_Mons";
    dataset.storage_bytes = 0;
    const ReplaySetupSummary launchable = summarize();
    EXPECT_TRUE(launchable.launch_enabled());
    EXPECT_EQ(launchable.warnings, (std::vector<std::string>{"Timezone is not recognized by the local timezone "
                                                             "database.",
                                                             "Dataset size metadata is unavailable."}));
    SummaryPanel panel = summary_panel(launchable);
    EXPECT_EQ(panel.status, "Configuration is launchable with warnings.");
    EXPECT_TRUE(panel.details_visible);

    context.environment_timezone = "not a zone";
    dataset.storage_bytes = 100;
    context.selected_market.clear();
    context.selected_symbol.clear();
    const ReplaySetupSummary blocked = summarize();
    EXPECT_FALSE(blocked.launch_enabled());
    panel = summary_panel(blocked);
    EXPECT_EQ(panel.status, "Launch is disabled until critical issues are resolved.");
    EXPECT_EQ(panel.details,
              "ERROR: No market selected.\nERROR: No symbol selected.\nWARNING: Timezone is not recognized by the "
              "local timezone database.");

    context.environment_timezone = "";  // counts as UTC
    context.selected_market = "Forex";
    context.selected_symbol = "EURUSD";
    EXPECT_TRUE(summarize().warnings.empty());
}

TEST_F(ReplaySetupSummaryTest, RowsFormatMoneyCostsAndChallenges) {
    context.account_initial_balance = core::Decimal("10000");
    context.account_leverage = 100;
    context.margin_call_level = core::Decimal("100.0");
    context.stop_out_level = core::Decimal("50.5");
    context.commission_enabled = true;
    context.commission_type = "Per Lot";
    context.commission_amount = core::Decimal("7.000");
    context.swap_enabled = true;
    context.long_swap = core::Decimal("-1.25");
    context.short_swap = core::Decimal("1000000");
    context.spread_mode = "Zero";
    context.replay_speed = 20;
    const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> expected{
        {{"Account Summary", "Balance"}, "10,000.00"},
        {{"Account Summary", "Leverage"}, "1:100"},
        {{"Account Summary", "Margin Call"}, "100%"},
        {{"Account Summary", "Stop Out"}, "50.5%"},
        {{"Execution Summary", "Commission"}, "Per Lot 7"},
        {{"Execution Summary", "Slippage"}, "Disabled"},
        {{"Execution Summary", "Swap"}, "Long -1.25, Short 1e+06"},
        {{"Execution Summary", "Spread"}, "0"},
        {{"Replay Summary", "Replay Speed"}, "20x"},
        {{"Replay Summary", "Dataset"}, "EURUSD_H1.csv"},
        {{"Replay Summary", "Coverage"}, "2024-01-01 -> 2024-01-31"},
        {{"Trading Summary", "Account Profile"}, "Forex Standard"},
        {{"Trading Summary", "Trading Product"}, "Not Available"},
        {{"Trading Summary", "Challenge Profile"}, "Not Applicable"},
        {{"Trading Summary", "Prop Firm Enabled"}, "No"},
        {{"Environment Summary", "Auto Scroll"}, "Yes"},
        {{"Estimated Replay Information", "Estimated Memory Usage"}, "Not Available"},
        {{"Estimated Replay Information", "Dataset Size"}, dataset.storage_used()},
    };
    for (const auto& [where, value] : expected) {
        EXPECT_EQ(row(where.first, where.second), value) << where.first << " / " << where.second;
    }
    context.commission_enabled = false;
    context.spread_mode = "Variable";
    EXPECT_EQ(row("Execution Summary", "Commission"), "Disabled");
    EXPECT_EQ(row("Execution Summary", "Spread"), "Variable");
    EXPECT_EQ(summary_context_line(context), "Forex / EURUSD / Candle Replay");
    context.selected_symbol.clear();
    context.replay_mode.clear();
    EXPECT_EQ(summary_context_line(context), "Forex / No symbol / No replay mode");

    context.trading_mode = "Prop Firm Challenge";
    EXPECT_EQ(row("Trading Summary", "Challenge Profile"), "Not Configured");
    EXPECT_EQ(row("Trading Summary", "Challenge Template"), "Not Configured");
    sources.challenges = {{"c-1", "Phase One", ""}, {"c-2", "", "Two Step"}};
    sources.manager_challenge_id = "c-1";
    EXPECT_EQ(row("Trading Summary", "Challenge Profile"), "Phase One") << "the manager's selection counts";
    EXPECT_EQ(row("Trading Summary", "Challenge Template"), "Configured");
    context.selected_challenge_id = "c-2";
    EXPECT_EQ(row("Trading Summary", "Challenge Profile"), "c-2");
    EXPECT_EQ(row("Trading Summary", "Challenge Template"), "Two Step");
    EXPECT_EQ(row("Trading Summary", "Prop Firm Enabled"), "Yes");
}

}  // namespace
}  // namespace tav::setup
