// The Imports tab's rules without widgets: profile reuse at the fast-path
// threshold, the two short questions, the progress texts, the outcome boxes
// and the history rows, with provider texts sanitised on their way out.
#include "providers/market_data_library/ImportFlowText.hpp"

#include <gtest/gtest.h>

namespace tav::providers {
namespace {

using imports::ImportOptions;
using imports::ImportPreflight;
using imports::ImportPreview;
using imports::ImportResult;
using imports::ImportSessionStatus;

ImportPreview preview_with(double confidence, const core::Json& metadata) {
    ImportPreview preview;
    preview.detection.adapter_id = "csv";
    preview.detection.confidence = confidence;
    preview.detection.metadata = metadata;
    return preview;
}

imports::ImportProfile profile(const std::string& id, const std::string& fingerprint) {
    imports::ImportProfile out;
    out.profile_id = id;
    out.display_name = id;
    out.adapter_id = "csv";
    out.header_fingerprint = fingerprint;
    return out;
}

TEST(ImportFlowText, DefaultOptionsRequireAZoneAndSkipInvalidRows) {
    const ImportOptions options = default_import_options();
    EXPECT_TRUE(options.metadata_flag("require_explicit_timezone"));
    EXPECT_EQ(options.metadata_text("invalid_row_policy"), "skip");
    EXPECT_TRUE(options.profile_id.empty());
}

TEST(ImportFlowText, ASavedProfileIsReusedByItsHeaderWhateverTheDetectionsConfidence) {
    imports::ImportProfileRegistry registry;
    registry.register_profile(profile("blank", ""));
    registry.register_profile(profile("eurusd-daily", "abc123"));
    struct Case {
        double confidence;
        const char* fingerprint;
        std::optional<std::string> reused;
    };
    const Case cases[] = {
        {0.85, "ABC123", "eurusd-daily"},  // fingerprints match in any case
        // Files that needed the wizard are the ones detected with little confidence.
        {0.84, "abc123", "eurusd-daily"},
        {0.25, "abc123", "eurusd-daily"},
        {1.0, "ffff", std::nullopt},
        // A file without a fingerprint is not matched to a profile saved without one.
        {1.0, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.confidence) + " " + c.fingerprint);
        const ImportPreview preview = preview_with(c.confidence, {{"header_fingerprint", c.fingerprint}});
        EXPECT_EQ(reusable_import_profile(preview, registry), c.reused);
    }
}

TEST(ImportFlowText, OnlyAConfidentSourceLackingSymbolOrZoneIsTrusted) {
    struct Case {
        double confidence;
        bool mapping_required;
        std::vector<std::string> missing;
        bool trusted;
    };
    const Case cases[] = {
        {0.85, false, {"Symbol"}, true},
        {0.9, false, {"Symbol", "Timezone"}, true},
        {0.84, false, {"Timezone"}, false},
        {0.99, true, {"Timezone"}, false},
        {0.99, false, {}, false},
        {0.99, false, {"Timezone", "Bid mapping"}, false},
        {0.99, false, {"Timeframe"}, false},
    };
    for (const Case& c : cases) {
        ImportPreflight preflight;
        preflight.missing_fields = c.missing;
        EXPECT_EQ(simple_details_trusted(preview_with(c.confidence, {{"mapping_required", c.mapping_required}}),
                                         preflight),
                  c.trusted)
            << c.confidence << " " << c.missing.size();
    }
}

class SimpleDetails : public ::testing::Test {
protected:
    SimpleDetails() {
        preview = preview_with(0.95, {{"mapping_required", false}});
        preview.columns = {"Timestamp", "Bid", "Ask"};
        original.profile_id = "kept";
        preflight.options = original;
        preflight.options.timezone.source_description = "from the file";
        preflight.missing_fields = {"Symbol", "Timezone"};
    }
    SimpleImportDetails ask(std::optional<std::string> symbol, std::optional<std::string> zone) {
        asked.clear();
        return resolve_simple_import_details(
            preview, original, preflight,
            [&, symbol] {
                asked.push_back("symbol");
                return symbol;
            },
            [&, zone] {
                asked.push_back("zone");
                return zone;
            });
    }
    ImportPreview preview;
    ImportOptions original;
    ImportPreflight preflight;
    std::vector<std::string> asked;
};

TEST_F(SimpleDetails, AnswersCompleteTheResolvedOptionsSymbolFirst) {
    const SimpleImportDetails done = ask(std::string("  eurusd "), std::string("Europe/London"));
    EXPECT_EQ(asked, (std::vector<std::string>{"symbol", "zone"}));
    EXPECT_EQ(done.options.symbol_id, "EURUSD");
    EXPECT_EQ(done.options.imported_symbol, "EURUSD");
    EXPECT_EQ(done.options.timezone.mode, imports::ImportTimezoneMode::PROVIDER_TIME);
    EXPECT_EQ(done.options.timezone.timezone_name, "Europe/London");
    EXPECT_EQ(done.options.timezone.source_description, "from the file");
    EXPECT_EQ(done.options.profile_id, "kept");
    EXPECT_EQ(done.preflight.options.symbol_id, "EURUSD");
}

TEST_F(SimpleDetails, ACancelledOrBlankAnswerDropsEveryAnswer) {
    for (const auto& [symbol, zone, questions] :
         std::vector<std::tuple<std::optional<std::string>, std::optional<std::string>, std::size_t>>{
             {std::nullopt, std::string("UTC"), 1}, {std::string("  "), std::string("UTC"), 1},
             {std::string("EURUSD"), std::nullopt, 2}}) {
        const SimpleImportDetails done = ask(symbol, zone);
        EXPECT_EQ(asked.size(), questions);
        EXPECT_TRUE(done.options.symbol_id.empty());
        EXPECT_EQ(done.options.timezone.mode, imports::ImportTimezoneMode::UNKNOWN);
        EXPECT_EQ(done.preflight.missing_fields, preflight.missing_fields);
    }
    preflight.missing_fields = {"Timezone", "Close mapping"};
    (void)ask(std::string("X"), std::string("UTC"));
    EXPECT_TRUE(asked.empty());
}

TEST(ImportFlowText, ProgressTextsFallBackKeyByKey) {
    EXPECT_EQ(import_queued_label("a.csv"),
              "Current file: a.csv\nCurrent stage: queued validation\nRecords processed: waiting for import engine");
    struct Case {
        core::Json payload;
        int percent;
        const char* stage;
        const char* records;
        const char* task;
        const char* eta;
    };
    const Case cases[] = {
        {core::Json::object(), 0, "Importing", "calculating", "Importing", "Not available"},
        {{{"percent", 250}, {"stage", "validating_and_publishing"}, {"records_processed", 12}, {"eta", "5s"}}, 100,
         "Validating And Publishing", "12", "Validating And Publishing", "5s"},
        {{{"percent", -3}, {"status", "reading"}, {"rows", 7}, {"task", "Parsing"}, {"estimated_remaining", "1m"}}, 0,
         "Reading", "7", "Parsing", "1m"},
        {{{"percent", "42"}, {"record_count", 9}, {"validation_task", "Checking access_token=abcdef123"}}, 42, "Importing",
         "9", "Checking access_token=[redacted]", "Not available"},
    };
    for (const Case& c : cases) {
        const ImportProgressView view = import_progress_view(c.payload, "a.csv");
        EXPECT_EQ(view.percent, c.percent) << c.payload.dump();
        EXPECT_EQ(view.label, std::string("Current file: a.csv\nCurrent stage: ") + c.stage +
                                  "\nRecords processed: " + c.records + "\nCurrent validation task: " + c.task +
                                  "\nEstimated remaining: " + c.eta +
                                  "\nRepository update occurs after validation succeeds.");
    }
}

TEST(ImportFlowText, ThePreviewDialogCountsTheFilesOfASourceAndIsBusyUntilAPercentage) {
    struct Case {
        core::Json payload;
        int percent;
        const char* label;
    };
    const Case cases[] = {
        {core::Json::object(), -1, "Reading m.zip..."},
        {{{"stage", "previewing"}}, -1, "Reading m.zip..."},
        // One file says nothing of files.
        {{{"percent", 0}, {"member", 1}, {"member_count", 1}, {"current_member", "a.csv"}}, 0, "Reading m.zip..."},
        {{{"percent", 33}, {"member", 2}, {"member_count", 3}, {"current_member", "DAT_ASCII_XAUUSD_M1_201702.csv"}},
         33,
         "Reading m.zip...\nFile 2 of 3: DAT_ASCII_XAUUSD_M1_201702.csv"},
        {{{"percent", 100}, {"member", 3}, {"member_count", 3}, {"current_member", ""}}, 100,
         "Reading m.zip...\nFile 3 of 3"},
        {{{"percent", 140}, {"member", 1}, {"member_count", 2}, {"current_member", "a.csv"}}, 100,
         "Reading m.zip...\nFile 1 of 2: a.csv"},
    };
    for (const Case& c : cases) {
        const ImportProgressView view = import_preview_progress_view(c.payload, "m.zip");
        EXPECT_EQ(view.percent, c.percent) << c.payload.dump();
        EXPECT_EQ(view.label, c.label) << c.payload.dump();
    }
}

TEST(ImportFlowText, TheSuccessBoxReadsTheStatisticsWithFallbacks) {
    ImportResult result;
    result.status = ImportSessionStatus::COMPLETED;
    result.success = true;
    const ImportOutcomeMessage message = import_success_message(result, "/data");
    EXPECT_EQ(message.title, "Import Completed");
    EXPECT_EQ(message.text, "Import result: Completed.");
    EXPECT_EQ(message.informative_text,
              "Symbol: Unknown\nData type: Unknown\nTimeframe: Unknown\nRows stored: Unknown\nRows skipped: 0\n"
              "Range: Unknown\nRepository location: /data\nReady for Replay: select the dataset in the setup "
              "window's dataset list.");
    const auto opening = [&] {
        const std::string text = import_success_message(result, "/data").informative_text;
        return text.substr(0, text.find("\nRepository"));
    };
    result.statistics = {{"symbol", "EURUSD"},       {"data_type", "candle"},  {"timeframe", "M1"},
                         {"rows", 5},                {"rows_read", 7},         {"rows_rejected", 2},
                         {"first_rejected_row", 3},  {"first_rejected_text", "20170102 170200;null"},
                         {"date_range", "2017-01-01 22:00 to 2017-11-05 06:30 UTC"}};
    EXPECT_EQ(opening(),
              "Symbol: EURUSD\nData type: Candles\nTimeframe: M1\nRows stored: 5\nRows skipped: 2\n"
              "Range: 2017-01-01 22:00 to 2017-11-05 06:30 UTC\n"
              "Skipped 2 of 7 rows that could not be read; the first is row 3: 20170102 170200;null.");
    result.statistics = {{"symbols", {"EURUSD", "GBPUSD"}}, {"data_type", "tick"}, {"record_count", 5}, {"rows", 3}};
    EXPECT_EQ(opening(),
              "Symbol: EURUSD, GBPUSD\nData type: Ticks\nTimeframe: Unknown\nRows stored: 5\nRows skipped: 0\n"
              "Range: Unknown");
}

TEST(ImportFlowText, TheFailureBoxListsSanitisedErrorsOrTheStatusAndOffersFixesByCategory) {
    ImportResult result;
    result.status = ImportSessionStatus::FAILED;
    ImportOutcomeMessage message = import_failure_message(result);
    EXPECT_EQ(message.title, "Import Failed");
    EXPECT_EQ(message.text, "Import result: Failed.");
    EXPECT_EQ(message.informative_text,
              "Recovery: check CSV structure, required columns, encoding, timestamp timezone, repository storage and "
              "validation diagnostics. Then retry, fix mapping or open Diagnostics.");
    result.errors = {"Row 3 is invalid.", "GET https://feed.example/q?api_key=s3cr3tvalue failed"};
    EXPECT_EQ(import_failure_message(result).text,
              "Row 3 is invalid.\nGET https://feed.example/q?[redacted] failed");

    for (const auto& [category, fix] : std::vector<std::pair<std::string, bool>>{{"mapping_required", true},
                                                                                 {"metadata_required", true},
                                                                                 {"timezone_required", true},
                                                                                 {"invalid_ohlc", false},
                                                                                 {"", false}}) {
        result.statistics = {{"error_category", category}};
        std::vector<std::string> expected = {"Retry", "Open Diagnostics"};
        if (fix) expected.insert(expected.begin(), "Fix Settings");
        EXPECT_EQ(import_failure_actions(result), expected) << category;
    }

    // A full disk is not the file's fault: the advice is to make room, not to look at the file.
    for (const char* error : {"Workspace disk is full.", "Could not write '/w/Data/Tick/x.vaza': No space left on device"}) {
        result.errors = {"Row 3 is invalid.", error};
        EXPECT_EQ(import_failure_message(result).informative_text,
                  "Recovery: free some space on the disk that holds the workspace, then retry. The library was not "
                  "changed.")
            << error;
        EXPECT_EQ(import_worker_failure_message(error).informative_text, import_failure_message(result).informative_text);
    }

    const ImportOutcomeMessage worker = import_worker_failure_message("password: hunter22 rejected");
    EXPECT_EQ(worker.text, "password=[redacted] rejected");
    EXPECT_EQ(worker.informative_text,
              "Recovery: validate the file, fix mapping or encoding issues, check repository storage, then retry or "
              "open Diagnostics.");
    EXPECT_EQ(import_failure_text(""), "Import failed.");
}

TEST(ImportFlowText, HistoryRowsKeepListOrderAndShowRowsAndDiagnostics) {
    ImportRequestRecord planned;
    planned.request_id = "import-1";
    planned.source.display_name = "a.csv";
    planned.created_at = storage::RecordTimestamp::aware(core::UtcTime{std::chrono::hours{24 * 19724 + 9}});

    ImportRequestRecord done = planned;
    done.request_id = "import-2";
    done.result = ImportResult{};
    done.result->status = ImportSessionStatus::COMPLETED;
    done.result->statistics = {{"record_count", 42}};

    ImportRequestRecord failed = planned;
    failed.request_id = "import-3";
    failed.result = ImportResult{};
    failed.result->status = ImportSessionStatus::FAILED;
    failed.result->statistics = {{"rows", 0}};
    failed.result->warnings = {"Sparse"};
    failed.result->errors = {"secret=abcdef99 leaked"};

    const auto rows = import_history_rows({planned, done, failed}, "Asia/Kolkata");
    ASSERT_EQ(rows.size(), 3U);
    using Cells = std::array<std::string, 6>;
    EXPECT_EQ(rows[0].cells, (Cells{"import-1", "a.csv", "Planned", "2024-01-02 14:30", "", "No diagnostics"}));
    EXPECT_EQ(rows[1].cells, (Cells{"import-2", "a.csv", "Completed", "2024-01-02 14:30", "42", "No diagnostics"}));
    EXPECT_EQ(rows[2].cells,
              (Cells{"import-3", "a.csv", "Failed", "2024-01-02 14:30", "", "Sparse; secret=[redacted] leaked"}));
}

}  // namespace
}  // namespace tav::providers
