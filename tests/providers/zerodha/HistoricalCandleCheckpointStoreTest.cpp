// Saved candle windows: reuse only when token and bounds match, damage moves
// the document aside, the identity follows the options that change the
// answer, and secrets never reach the file.
#include "providers/zerodha/HistoricalCandleCheckpointStore.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "core/Uuid.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"
#include "providers/zerodha/InstrumentMasterRecord.hpp"

namespace tav::providers::zerodha {
namespace {

namespace fs = std::filesystem;

storage::RecordTimestamp at(int day, int hour) {
    const auto date = std::chrono::sys_days{std::chrono::year{2024} / 1 / day};
    return storage::RecordTimestamp::aware(
        core::UtcTime{std::chrono::duration_cast<core::Microseconds>((date + std::chrono::hours(hour)).time_since_epoch())});
}

HistoricalDataPlan plan_with(storage::MetadataMap options) {
    return HistoricalDataPlan{.request = storage::HistoricalDataRequest(
                                  "zerodha", "RELIANCE", "NSE:RELIANCE", core::MarketId::NSE, core::ExchangeId::NSE,
                                  storage::UniversalRecordType::OHLCV, at(1, 0), at(31, 0), "1m", std::nullopt,
                                  std::move(options))};
}

HistoricalDataPlanWindow window_one(int end_day = 2) {
    return HistoricalDataPlanWindow{.start_datetime = at(1, 0), .end_datetime = at(end_day, 0), .window_id = "w1",
                                    .sequence = 1};
}

std::vector<storage::OHLCRecord> candles() {
    storage::MetadataMap metadata;
    metadata["open_interest"] = 15;
    metadata["instrument_token"] = "738561";
    return {storage::OHLCRecord(at(1, 4), 2500.5, 2510, 2495.25, 2505, 12000, metadata),
            storage::OHLCRecord(at(1, 5), 2505, 2507, 2501, 2506)};
}

class CheckpointTest : public ::testing::Test {
public:
    ~CheckpointTest() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder = fs::temp_directory_path() / ("tav-checkpoints-" + core::random_uuid4());
    HistoricalCandleCheckpointStore store{" Zerodha ", folder};
    core::Json validation{{"status", "valid"}, {"api_secret", "s3"}, {"nested", {{"callback_url", "http://x"}, {"rows", 2}}}};
};

TEST_F(CheckpointTest, SavedWindowIsReusedOnlyForTheSameTokenAndBounds) {
    const HistoricalDataPlan plan = plan_with({});
    EXPECT_EQ(store.status_of(plan)["resumable"], false);
    store.save_window(plan, window_one(), "738561", candles(), validation);

    const auto rows = store.load_window(plan, window_one(), "738561");
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2U);
    EXPECT_EQ((*rows)[0]["timestamp"], "2024-01-01T04:00:00+00:00");
    EXPECT_EQ((*rows)[0]["metadata"], (core::Json{{"open_interest", 15}})) << "token-named keys are dropped";
    EXPECT_EQ((*rows)[1]["volume"], 0.0);

    EXPECT_FALSE(store.load_window(plan, window_one(), "999").has_value()) << "another token";
    EXPECT_FALSE(store.load_window(plan, window_one(3), "738561").has_value()) << "changed bounds";
    const core::Json status = store.status_of(plan);
    EXPECT_EQ(status["resumable"], true) << "neither mismatch quarantines";
    EXPECT_EQ(status["completed_windows"], 1);
    EXPECT_EQ(status["path"], (folder / (store.identity(plan) + ".json")).string());

    store.save_window(plan, window_one(), "999", candles(), validation);
    EXPECT_TRUE(store.load_window(plan, window_one(), "999").has_value()) << "refetched and replaced";

    std::ifstream in(status["path"].get<std::string>());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* secret : {"api_secret", "callback_url", "s3", "http://x", "738561\""}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
    EXPECT_NE(text.find("\"instrument_token\":\"999\""), std::string::npos);

    store.complete(plan);
    EXPECT_FALSE(fs::exists(status["path"].get<std::string>()));
    EXPECT_EQ(store.status(plan), (ProviderCheckpointStatus{.resumable = false, .completed_windows = 0}));
}

TEST_F(CheckpointTest, DamagedOrForeignDocumentsAreMovedAside) {
    const HistoricalDataPlan plan = plan_with({});
    const fs::path path = folder / (store.identity(plan) + ".json");
    const std::vector<std::pair<const char*, std::function<void(std::string&)>>> damages{
        {"edited number", [](std::string& text) { text.replace(text.find("2510"), 4, "2511"); }},
        {"schema 2", [](std::string& text) { text.replace(text.find("\"schema_version\":1"), 18, "\"schema_version\":2"); }},
        {"other provider", [](std::string& text) { text.replace(text.find("\"zerodha\""), 9, "\"upstox\""); }},
        {"not JSON", [](std::string& text) { text.resize(text.size() / 2); }},
    };
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        store.save_window(plan, window_one(), "738561", candles(), validation);
        std::string text;
        {
            std::ifstream in(path);
            text.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        damage(text);
        std::ofstream(path, std::ios::trunc) << text;
        EXPECT_FALSE(store.load_window(plan, window_one(), "738561").has_value());
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(fs::exists(path.string() + ".corrupt"));
    }
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

//! The document a save must leave: `before` with the window's entry built from
//! checkpoint_row trees and written by the sorted writer.
core::Json saved_document(core::Json before, const HistoricalDataPlanWindow& window, const std::string& token,
                          const std::vector<storage::OHLCRecord>& records, const core::Json& validation,
                          const core::Json& updated_at) {
    core::Json rows = core::Json::array();
    for (const auto& record : records) {
        rows.push_back(checkpoint_row(record));
    }
    if (!before["windows"].is_object()) {
        before["windows"] = core::Json::object();
    }
    before["windows"][window.window_id] = core::Json{{"sequence", window.sequence},
                                                     {"start_datetime", iso_text(window.start_datetime)},
                                                     {"end_datetime", iso_text(window.end_datetime)},
                                                     {"instrument_token", token},
                                                     {"record_count", rows.size()},
                                                     {"checksum", checkpoint_rows_checksum(rows)},
                                                     {"validation", checkpoint_safe_value(validation)},
                                                     {"rows", rows}};
    before["updated_at"] = updated_at;
    return before;
}

// Saves lay the document's text out from pieces; the file must stay what the
// sorted writer makes of the whole document, whatever the rows hold and
// whoever wrote the file before.
TEST_F(CheckpointTest, SavedFileIsTheSortedWritersTextOfTheWholeDocument) {
    const HistoricalDataPlan plan = plan_with({});
    const fs::path path = folder / (store.identity(plan) + ".json");
    storage::MetadataMap odd;
    odd["Z\xc3\xa9"] = core::Json{{"access_token", "t"}, {"depth", core::Json::array({1, 2.5, nullptr})}};
    odd["oi"] = 1e16;
    odd["note"] = "line\n\"q\"\xf0\x9d\x84\x9e";
    const std::vector<storage::OHLCRecord> rows{
        storage::OHLCRecord(at(1, 4), 0.1, 1e-05, 123456.789, 2505, std::nullopt, odd),
        storage::OHLCRecord(storage::RecordTimestamp::naive(at(1, 5).wall_clock()), -0.0, 1.0, 0.05, 3,
                            std::numeric_limits<double>::quiet_NaN()),
        storage::OHLCRecord(at(1, 6), std::numeric_limits<double>::infinity(), 2, 2, 2, 7)};
    HistoricalDataPlanWindow second{.start_datetime = at(2, 0), .end_datetime = at(3, 0), .window_id = "w\xc3\xa9 2",
                                    .sequence = 2};

    store.save_window(plan, window_one(), "738561", rows, validation);
    core::Json written = core::parse_json(file_text(path));
    EXPECT_EQ(file_text(path), canonical_json(written));
    const core::Json fresh{{"schema_version", 1},
                           {"provider_id", "zerodha"},
                           {"request_identity", store.identity(plan)},
                           {"created_at", written["created_at"]},
                           {"windows", core::Json::object()}};
    EXPECT_EQ(file_text(path),
              canonical_json(saved_document(fresh, window_one(), "738561", rows, validation, written["updated_at"])));
    const std::string first_text = file_text(path);

    store.save_window(plan, second, "", candles(), core::Json::object());
    core::Json expected = saved_document(core::parse_json(first_text), second, "", candles(), core::Json::object(),
                                         core::parse_json(file_text(path))["updated_at"]);
    EXPECT_EQ(file_text(path), canonical_json(expected)) << "a second window beside the first";

    // A document written by someone else, laid out otherwise and with a member
    // of its own, is read afresh and written back in the canonical form.
    core::Json foreign = core::parse_json(file_text(path));
    foreign["zzz_note"] = "kept";
    foreign["aaa"] = core::Json::array({1, "x"});
    {
        std::ofstream out(path, std::ios::trunc | std::ios::binary);
        out << core::dump_json(foreign, core::JsonStyle::indented(2));
    }
    store.save_window(plan, window_one(), "999", candles(), validation);
    expected = saved_document(foreign, window_one(), "999", candles(), validation,
                              core::parse_json(file_text(path))["updated_at"]);
    EXPECT_EQ(file_text(path), canonical_json(expected));
    EXPECT_TRUE(store.load_window(plan, second, "").has_value());
    EXPECT_EQ(store.status_of(plan)["completed_windows"], 2);
}

// A second store on the same folder (another provider instance, another
// process) may write the document between two saves of the first.
TEST_F(CheckpointTest, SavesOfTwoStoresOnOneFolderKeepEachOthersWindows) {
    const HistoricalDataPlan plan = plan_with({});
    HistoricalCandleCheckpointStore other("zerodha", folder);
    const HistoricalDataPlanWindow first = window_one();
    const HistoricalDataPlanWindow second{.start_datetime = at(2, 0), .end_datetime = at(3, 0), .window_id = "w2",
                                          .sequence = 2};
    const HistoricalDataPlanWindow third{.start_datetime = at(3, 0), .end_datetime = at(4, 0), .window_id = "w3",
                                         .sequence = 3};
    store.save_window(plan, first, "738561", candles(), validation);
    other.save_window(plan, second, "738561", candles(), validation);
    store.save_window(plan, third, "738561", candles(), validation);
    for (const auto* window : {&first, &second, &third}) {
        EXPECT_TRUE(other.load_window(plan, *window, "738561").has_value()) << window->window_id;
    }
    EXPECT_EQ(store.status_of(plan)["completed_windows"], 3);
    other.complete(plan);
    EXPECT_EQ(store.status_of(plan)["completed_windows"], 0);
    EXPECT_FALSE(store.load_window(plan, third, "738561").has_value());
}

TEST(CheckpointIdentity, FollowsTheOptionsThatChangeTheAnswer) {
    const HistoricalCandleCheckpointStore store("zerodha");
    storage::MetadataMap restart;
    restart["restart_from_beginning"] = true;
    storage::MetadataMap with_oi;
    with_oi["oi"] = true;
    EXPECT_EQ(store.identity(plan_with({})), store.identity(plan_with(restart)));
    EXPECT_NE(store.identity(plan_with({})), store.identity(plan_with(with_oi)));
    EXPECT_EQ(store.identity(plan_with({})).size(), 64U);
    EXPECT_EQ(HistoricalCandleCheckpointStore("zerodha").identity(plan_with(with_oi)),
              store.identity(plan_with(with_oi))) << "stable across restarts";
    HistoricalCandleCheckpointStore memory("zerodha");
    EXPECT_EQ(memory.status_of(plan_with({}))["path"], "");
}

}  // namespace
}  // namespace tav::providers::zerodha
