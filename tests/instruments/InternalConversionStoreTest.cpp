// tests/instruments/InternalConversionStoreTest.cpp
//
// Registration, the index file, covering entries, fingerprints and the
// confinement of paths to the store's root.
#include <string>

#include <gtest/gtest.h>

#include "core/Sha256.hpp"
#include "instruments/ConversionContextError.hpp"
#include "instruments/InternalForexConversionStore.hpp"
#include "instruments/ConversionTestSupport.hpp"

namespace tav::instruments::testing {
namespace {

class InternalStoreTest : public ::testing::Test {
protected:
    ConversionFolder folder_;
    std::filesystem::path root_ = folder_ / "ForexConversion";
    InternalForexConversionStore store_{root_};
    std::filesystem::path ticks_ = root_ / "Providers/dukascopy/USDJPY/usdjpy.vaza";
    std::filesystem::path candles_ = root_ / "Providers/dukascopy/USDJPY/usdjpy_m1.csv";

    void write_fixtures() {
        std::filesystem::create_directories(ticks_.parent_path());
        write_ticks(ticks_, "USDJPY", {{"2024-03-01T00:00:00", 150.0}, {"2024-03-01T21:00:00", 151.0}},
                    "2024-03-01T00:00:00", "2024-03-01T23:59:59");
        write_text(candles_, "time,open\nbad,1\n2024-03-01 00:00:00,150.5\n2024-03-02T00:00:00Z,151\n");
    }
};

TEST_F(InternalStoreTest, RegistersTicksAndCandlesIntoASortedAsciiIndex) {
    write_fixtures();
    const auto tick = store_.register_vaza(ticks_, "usdjpy", " Dukascopy ");
    EXPECT_EQ(tick.pair, "USDJPY");
    EXPECT_EQ(tick.provider_id, "dukascopy");
    EXPECT_EQ(tick.timeframe, "Tick");
    EXPECT_EQ(tick.coverage_start, "2024-03-01T00:00:00+00:00");
    EXPECT_EQ(tick.coverage_end, "2024-03-01T23:59:59+00:00");
    EXPECT_EQ(tick.observation_policy, "latest_tick_at_or_before");
    EXPECT_EQ(tick.path, ticks_.string());
    EXPECT_EQ(tick.dataset_id,
              "fxcd-" + core::sha256_hex(" dukascopy |usdjpy|tick|Tick|" + ticks_.string()).substr(0, 20));
    const auto size = std::to_string(std::filesystem::file_size(ticks_));
    EXPECT_EQ(tick.fingerprint, "sha256-v1:" + size + ":" + core::sha256_hex(size + [&] {
                                    std::ifstream in(ticks_, std::ios::binary);
                                    return std::string(std::istreambuf_iterator<char>(in), {});
                                }()));

    const auto candle = store_.register_candle_csv(candles_, "USDJPY", "dukascopy", "m1");
    EXPECT_EQ(candle.timeframe, "M1");
    EXPECT_EQ(candle.coverage_start, "2024-03-01T00:00:00+00:00");
    EXPECT_EQ(candle.coverage_end, "2024-03-02T00:00:00+00:00");
    EXPECT_EQ(candle.observation_policy, "candle_open_at_open_timestamp");

    // Registering again replaces the entry with the same id.
    (void)store_.register_vaza(ticks_, "usdjpy", " Dukascopy ");
    const auto entries = store_.entries();
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].dataset_type, "candle");

    std::ifstream in(store_.index_path(), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(text.rfind("{\n  \"datasets\": [\n    {\n      \"coverage_end\"", 0), 0U) << text;
    EXPECT_NE(text.find("\n  \"version\": 1\n}"), std::string::npos);
    EXPECT_EQ(core::parse_json(text)["datasets"][0]["dataset_type"], "candle");  // registration order
    for (const auto& item : std::filesystem::directory_iterator(root_)) {
        EXPECT_EQ(item.path().filename().string().find(".conversion_index."), std::string::npos);
    }
}

TEST_F(InternalStoreTest, FindCoveringTrustsOnlyUnchangedFiles) {
    write_fixtures();
    const auto tick = store_.register_vaza(ticks_, "USDJPY", "dukascopy");
    (void)store_.register_candle_csv(candles_, "USDJPY", "dukascopy");
    const auto start = utc("2024-03-01T01:00:00");
    const auto end = utc("2024-03-01T22:00:00");
    EXPECT_EQ(store_.find_covering("USDJPY", "DUKASCOPY", start, end), tick);  // tick before candle
    EXPECT_EQ(store_.find_covering("USDJPY", "dukascopy", start, utc("2024-03-02T00:00:00"))->dataset_type, "candle");
    EXPECT_FALSE(store_.find_covering("USDJPY", "other", start, end));
    EXPECT_FALSE(store_.find_covering("EURUSD", "dukascopy", start, end));
    EXPECT_EQ(store_.validate_entry(tick), ticks_);

    // Same size, other bytes.
    std::string bytes;
    {
        std::ifstream in(ticks_, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bytes.back() = static_cast<char>(bytes.back() ^ 0x01);
    write_text(ticks_, bytes);
    EXPECT_EQ(store_.find_covering("USDJPY", "dukascopy", start, end)->dataset_type, "candle");
    EXPECT_EQ(message_of<ConversionCoverageUnavailable>([&] { (void)store_.validate_entry(tick); }),
              "Internal historical conversion context is missing or has changed.");
}

TEST_F(InternalStoreTest, RefusesForeignPathsBadFilesAndUnknownIndexes) {
    write_fixtures();
    const std::string escaped = "Internal conversion data escaped its isolated root.";
    InternalConversionDataset outside;
    outside.path = (root_ / ".." / "elsewhere.vaza").string();
    EXPECT_EQ(message_of<ConversionContextError>([&] { (void)store_.validate_entry(outside); }), escaped);
    EXPECT_EQ(message_of<ConversionContextError>([&] { (void)store_.register_dataset(outside); }), escaped);
    std::filesystem::create_symlink(folder_.path(), root_ / "link");
    EXPECT_EQ(message_of<ConversionContextError>(
                  [&] { (void)store_.register_vaza(root_ / "link" / "x.vaza", "USDJPY", "dukascopy"); }),
              escaped);

    EXPECT_EQ(message_of<ConversionContextError>([&] { (void)store_.register_vaza(ticks_, "EURUSD", "dukascopy"); }),
              "Internal conversion Tick artifact failed validation.");
    write_text(root_ / "no_open.csv", "time,close\n2024-03-01,1\n");
    EXPECT_EQ(message_of<ConversionContextError>(
                  [&] { (void)store_.register_candle_csv(root_ / "no_open.csv", "USDJPY", "dukascopy"); }),
              "Internal Candle support requires time and open columns.");
    write_text(root_ / "no_times.csv", "time,open\nnever,1\n");
    EXPECT_EQ(message_of<ConversionContextError>(
                  [&] { (void)store_.register_candle_csv(root_ / "no_times.csv", "USDJPY", "dukascopy"); }),
              "Internal Candle support has no valid timestamps.");

    EXPECT_TRUE(store_.entries().empty());  // no index yet
    write_text(store_.index_path(), R"({"version": 2, "datasets": []})");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(message_of<ConversionContextError>([&] { (void)store_.entries(); }),
                  "Internal conversion index version is unsupported.");
    }
    write_text(store_.index_path(), "{not json");
    EXPECT_EQ(message_of<ConversionContextError>([&] { (void)store_.entries(); }),
              "Internal conversion index is unreadable.");
}

TEST_F(InternalStoreTest, AcquisitionFoldersAreNeverReused) {
    EXPECT_EQ(store_.acquisition_root(" Duka-Copy! ", "usd/jpy"), root_ / "Providers" / "duka_copy" / "USDJPY");
    EXPECT_EQ(store_.acquisition_root("--", "USDJPY"), root_ / "Providers" / "provider" / "USDJPY");
    const auto start = utc("2024-03-01T00:00:00");
    const auto end = utc("2024-03-02T00:00:00");
    const auto first = store_.create_acquisition_request_root("dukascopy", "USDJPY", start, end);
    const auto second = store_.create_acquisition_request_root("dukascopy", "USDJPY", start, end);
    const std::string stem =
        "request_" + core::sha256_hex("2024-03-01T00:00:00+00:00|2024-03-02T00:00:00+00:00").substr(0, 16);
    EXPECT_EQ(first.filename().string(), stem);
    EXPECT_EQ(second.filename().string(), stem + "_0001");
    EXPECT_TRUE(std::filesystem::is_directory(second));
}

}  // namespace
}  // namespace tav::instruments::testing
