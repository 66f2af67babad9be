// The Repair tab and the conversion preparation without widgets: the issue
// rows with their action buttons, which issue an action applies to, the
// repair-plan preview, and the preparation's boxes and route texts.
#include "providers/market_data_library/RepairIssueTable.hpp"

#include <gtest/gtest.h>

#include "instruments/ConversionPath.hpp"
#include "providers/market_data_library/ForexConversionPreparationText.hpp"
#include "storage/RepositoryFixture.hpp"

namespace tav::providers {
namespace {

using storage::testing::at;

RepairIssue issue(std::string type, std::string action, std::string status = "Action required") {
    RepairIssue made;
    made.issue_id = "d1:" + type;
    made.dataset_id = "d1";
    made.dataset_name = "EURGBP \u2014 Tick Data";
    made.issue_type = std::move(type);
    made.issue_label = "Label";
    made.action = std::move(action);
    made.status = std::move(status);
    return made;
}

HistoricalDatasetMetadata dataset(std::string symbol, storage::RecordTypeValue type, std::string market = "forex") {
    HistoricalDatasetMetadata made;
    made.dataset_id = "d1";
    made.symbol_id = std::move(symbol);
    made.market_id = std::move(market);
    made.data_type = type;
    made.coverage.start_datetime = at("2024-03-04T00:00");
    made.coverage.end_datetime = at("2024-03-05T00:00");
    return made;
}

TEST(RepairIssueTable, RowsNameTheActionAndTheCoverageThatIsMissing) {
    // A market-coverage issue of a dataset without a coverage range cannot be planned.
    RepairIssue no_range = issue("market_coverage", "repair_missing_data", "Coverage metadata incomplete");
    no_range.repairable = false;
    const RepairTableRow unplannable = repair_table_row(no_range);
    EXPECT_EQ(unplannable.cells[2], "");
    EXPECT_EQ(unplannable.cells[3], "Coverage metadata requires attention");
    EXPECT_EQ(unplannable.cells[4], "Coverage metadata incomplete");
    EXPECT_EQ(unplannable.action_text, "Repair Missing Data");
    EXPECT_FALSE(unplannable.action_enabled);
    EXPECT_EQ(unplannable.action_tooltip, "Label");
    EXPECT_EQ(unplannable.dataset_tooltip, "Internal dataset ID: d1");

    RepairIssue gaps = issue("market_coverage", "repair_missing_data", "Repair available");
    gaps.required_range = TimeRange{at("2024-01-01T00:00"), at("2024-01-31T23:00")};
    gaps.missing_ranges = {{at("2024-01-05T00:00"), at("2024-01-06T00:00")},
                           {at("2024-01-10T00:00"), at("2024-01-11T00:00")}};
    const RepairTableRow plannable = repair_table_row(gaps);
    EXPECT_EQ(plannable.cells[2], "2024-01-01 \u2192 2024-01-31");
    EXPECT_EQ(plannable.cells[3], "2024-01-05 -> 2024-01-06; 2024-01-10 -> 2024-01-11");
    EXPECT_TRUE(plannable.action_enabled);

    // An integrity issue lists no ranges; its diagnostics are shown and sanitised.
    RepairIssue integrity = issue("integrity", "verify_dataset", "Verification required");
    integrity.diagnostics = {"Dataset integrity status is not available.", "api_key=abcdef123456"};
    const RepairTableRow verify = repair_table_row(integrity);
    EXPECT_EQ(verify.cells[3], "Coverage metadata requires attention");
    EXPECT_EQ(verify.cells[4],
              "Verification required: Dataset integrity status is not available.; api_key=[redacted]");
    EXPECT_EQ(verify.status_tooltip, "Dataset integrity status is not available.; api_key=[redacted]");
    EXPECT_EQ(verify.action_tooltip, verify.status_tooltip);
    EXPECT_EQ(verify.action_text, "Verify Dataset");

    // A conversion issue whose earlier preparation failed offers Retry.
    RepairIssue failed = issue("forex_conversion", "prepare_conversion", "Preparation failed");
    failed.account_currency = "USD";
    failed.conversion_routes = {
        core::Json{{"source_currency", "GBP"},
                   {"target_currency", "USD"},
                   {"steps", core::Json::array({{{"pair", "GBPUSD"}, {"orientation", "DIRECT"}}})}},
        core::Json{{"source_currency", ""}, {"target_currency", "USD"}, {"steps", core::Json::array()}}};
    failed.conversion_missing = {core::Json{
        {"pair", "GBPUSD"}, {"start", "2024-03-04T00:00:00+00:00"}, {"end", "2024-03-05T00:00:00+00:00"}}};
    failed.diagnostics = {"FXCP source acquisition failed for GBPUSD (failed): refused"};
    const RepairTableRow retry = repair_table_row(failed);
    EXPECT_EQ(retry.action_text, "Retry");
    EXPECT_EQ(retry.cells[3],
              "Account USD; GBP \u2192 USD; source: GBPUSD (direct) | ? \u2192 USD; source: identity; missing: "
              "GBPUSD 2024-03-04 \u2192 2024-03-05");
    EXPECT_EQ(repair_action_text(issue("forex_conversion", "prepare_conversion", "Conversion preparation required")),
              "Prepare Conversion");
}

TEST(RepairIssueTable, AnActionAppliesToTheCurrentRowOrTheOnlyIssueOfItsType) {
    const std::vector<RepairIssue> issues{issue("integrity", "verify_dataset"),
                                          issue("forex_conversion", "prepare_conversion"),
                                          issue("market_coverage", "repair_missing_data")};
    struct Case {
        std::optional<int> row;
        const char* type;
        std::optional<std::size_t> chosen;
    };
    const Case cases[] = {
        {1, "forex_conversion", 1},
        {0, "forex_conversion", 1},   // a row of another type: the only conversion issue
        {-1, "forex_conversion", 1},  // nothing selected
        {7, "", std::nullopt},        // out of range, three issues of any type
        {2, "", 2},
        {std::nullopt, "integrity", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(selected_repair_issue(issues, c.row, c.type), c.chosen) << c.row.value_or(-9) << " " << c.type;
    }
    std::vector<RepairIssue> two = issues;
    two.push_back(issue("forex_conversion", "prepare_conversion"));
    EXPECT_FALSE(selected_repair_issue(two, -1, "forex_conversion").has_value());
    EXPECT_EQ(selected_repair_issue(two, 3, "forex_conversion"), 3U);
}

TEST(RepairIssueTable, APlanPreviewListsItsRangesOrSaysThereAreNone) {
    const HistoricalDatasetMetadata ticks = dataset("EURUSD", storage::UniversalRecordType::TICK);
    EXPECT_EQ(repair_plan_message(ticks, RepairPlan{}),
              "Dataset: EURUSD \u2014 Tick Data\nPlanned requests: 0\nExecutable: No\n\nNo missing ranges were planned.");
    RepairPlan plan;
    plan.missing_ranges = {{at("2024-03-04T06:00"), at("2024-03-04T09:00")}};
    plan.download_plans.push_back(HistoricalDataPlan{.request = storage::testing::candle_request()});
    plan.executable = true;
    EXPECT_EQ(repair_plan_message(dataset("EURUSD", storage::UniversalRecordType::OHLCV), plan),
              "Dataset: EURUSD \u2014 Candle Data\nPlanned requests: 1\nExecutable: Yes\n\n"
              "\u2022 2024-03-04 \u2192 2024-03-04");
    EXPECT_EQ(repair_dataset_label(dataset("X", storage::RecordTypeValue(std::string("quotes")))),
              "X \u2014 Historical Data");
    EXPECT_EQ(repair_discovery_failure_text("index unreadable"),
              "Repair discovery could not complete: index unreadable");
}

TEST(ForexConversionPreparationText, OnlyForexPairsWithACoverageRangeArePrepared) {
    EXPECT_FALSE(conversion_preparation_refusal(dataset("EURGBP", storage::UniversalRecordType::TICK)).has_value());
    EXPECT_EQ(conversion_preparation_refusal(dataset("RELIANCE", storage::UniversalRecordType::OHLCV, "nse")),
              "The selected dataset is not a Forex currency pair.");
    HistoricalDatasetMetadata open_ended = dataset("EURGBP", storage::UniversalRecordType::TICK);
    open_ended.coverage.end_datetime.reset();
    EXPECT_EQ(conversion_preparation_refusal(open_ended), "The selected dataset has no usable coverage range.");
    EXPECT_EQ(conversion_preparation_busy_text(dataset("EURGBP", storage::UniversalRecordType::TICK), "USD"),
              "Primary dataset: EURGBP \u2014 Tick Data\nAccount currency: USD\nResolving and preparing the required "
              "historical conversion route...");
}

TEST(ForexConversionPreparationText, TheRouteTextNamesTheFirstRouteElseTheRequiredPairs) {
    using instruments::ConversionGraphStep;
    using instruments::ConversionPath;
    struct Case {
        std::vector<ConversionPath> routes;
        std::vector<std::string> pairs;
        const char* text;
    };
    const Case cases[] = {
        {{}, {}, "Identity (no auxiliary source)"},
        {{}, {"GBPUSD", "USDJPY"}, "GBPUSD, USDJPY"},
        {{ConversionPath("USD", "USD")}, {"GBPUSD"}, "USD \u2192 USD (identity)"},
        {{ConversionPath("NZD", "JPY",
                         {ConversionGraphStep("NZD", "USD", "NZDUSD", "direct"),
                          ConversionGraphStep("USD", "JPY", "USDJPY", "direct")}),
          ConversionPath("GBP", "USD", {ConversionGraphStep("GBP", "USD", "GBPUSD", "direct")})},
         {"NZDUSD", "USDJPY"},
         "NZD \u2192 JPY; source: NZDUSD (direct) \u2192 USDJPY (direct)"},
    };
    for (const Case& c : cases) {
        instruments::FxcpPreparationResult result;
        result.routes = c.routes;
        result.required_pairs = c.pairs;
        EXPECT_EQ(conversion_route_text(result), c.text);
    }
}

TEST(ForexConversionPreparationText, TheOutcomeSaysReadyOrWhatFailedWithoutTouchingThePrimaryData) {
    const HistoricalDatasetMetadata eurgbp = dataset("EURGBP", storage::UniversalRecordType::TICK);
    instruments::FxcpPreparationResult ready;
    ready.status = "trade_ready";
    ready.required_pairs = {"GBPUSD"};
    ready.acquisitions = 2;
    const ConversionPreparationOutcome done = conversion_preparation_outcome(eurgbp, "USD", ready);
    EXPECT_TRUE(done.ready);
    EXPECT_EQ(done.title, "Forex Conversion Ready");
    EXPECT_EQ(done.text,
              "Primary dataset: EURGBP \u2014 Tick Data\nAccount currency: USD\nRequired conversion: GBPUSD\n"
              "Status: Ready\n\nPrepared 2 missing interval(s); existing coverage was reused where available.");

    instruments::FxcpPreparationResult failed;
    failed.status = "conversion_coverage_required";
    failed.errors = {"GBPUSD: download refused for https://feed.example/x?key=abc"};
    const ConversionPreparationOutcome incomplete = conversion_preparation_outcome(eurgbp, "USD", failed);
    EXPECT_FALSE(incomplete.ready);
    EXPECT_EQ(incomplete.title, "Forex Conversion Incomplete");
    EXPECT_EQ(incomplete.text,
              "Primary dataset: EURGBP \u2014 Tick Data\nAccount currency: USD\nRequired conversion: Identity (no "
              "auxiliary source)\nStatus: Failed\n\n\u2022 GBPUSD: download refused for "
              "https://feed.example/x?[redacted]\n\nThe primary market dataset remains preserved. Retry conversion "
              "preparation; do not redownload the primary dataset.");
    failed.errors.clear();
    EXPECT_NE(conversion_preparation_outcome(eurgbp, "USD", failed)
                  .text.find("Status: Failed\n\nThe required conversion source did not produce usable historical "
                             "coverage.\n\n"),
              std::string::npos);
    EXPECT_EQ(conversion_preparation_failure_text("Historical conversion preparation is not configured."),
              "The primary dataset remains available, but affected monetary trading still requires conversion "
              "coverage.\n\nHistorical conversion preparation is not configured.");
}

}  // namespace
}  // namespace tav::providers
