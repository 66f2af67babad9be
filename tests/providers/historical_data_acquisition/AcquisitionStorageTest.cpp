// Storing what an acquiring stage produced: ticks as a published VAZA
// container (default name, safe symbol component, staging clean-up, nothing
// replaced by a file that fails its check), candles through the repository,
// other record types not at all; and the library listing the result.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "storage/OVTBinaryReader.hpp"
#include "providers/historical_data_acquisition/AcquisitionTestSupport.hpp"

namespace tav::providers::acquisition {
namespace {

namespace fs = std::filesystem;
using testing::AcquisitionTest;
using testing::DatasetStage;
using testing::storing_pipeline;
using testing::tick_dataset;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class StorageTest : public AcquisitionTest {
protected:
    AcquisitionResult store(const storage::UniversalDataset& dataset, AcquisitionRequest made) {
        return AcquisitionJob(std::move(made), nullptr, nullptr, nullptr, nullptr, nullptr,
                              storing_pipeline(std::make_shared<DatasetStage>(dataset)))
            .run();
    }
};

TEST_F(StorageTest, TicksGoToTheDefaultNameInTheTickFolderAfterAStaleStagingFileIsRemoved) {
    const fs::path target = ticks() / "EURUSD_2024-01-02_2024-01-03_ticks.vaza";
    fs::create_directories(ticks());
    std::ofstream(storage::vaza_temp_path(target), std::ios::binary) << std::string(64, 'Z');

    const AcquisitionResult result = store(tick_dataset(20000), request());
    ASSERT_EQ(result.status, AcquisitionStatus::COMPLETED) << (result.errors.empty() ? "" : result.errors[0]);
    EXPECT_EQ(result.vaza.selected_path, target);
    EXPECT_EQ(result.vaza.paths.at("ticks"), target);
    EXPECT_FALSE(result.vaza.paths.at("candles"));
    EXPECT_FALSE(fs::exists(storage::vaza_temp_path(target)));
    EXPECT_EQ(result.metrics->files, 1);
    EXPECT_EQ(result.metrics->bytes_written, static_cast<std::int64_t>(fs::file_size(target)));

    const storage::VAZAPublicationSummary summary = storage::validate_vaza_publication(target, "EURUSD", "csv");
    EXPECT_EQ(summary.actual_tick_count, 20000);
    storage::OVTBinaryReader reader(target);
    reader.open();
    EXPECT_EQ(reader.metadata().at("price_precision"), 5);
    EXPECT_EQ(reader.metadata().at("source"), "universal_dataset");
    EXPECT_EQ(reader.metadata().at("schema_id"), "universal.tick.v1");
    EXPECT_EQ(reader.metadata().at("market_type"), "forex");
}

TEST_F(StorageTest, SymbolCannotLeadTheFileOutOfTheTickFolder) {
    for (const char* symbol : {"../../x", "..\\..\\x", "a/b*?"}) {
        SCOPED_TRACE(symbol);
        const fs::path path = default_tick_vaza_path(request(symbol));
        EXPECT_EQ(path.parent_path(), ticks());
        EXPECT_EQ(path.filename().string().find_first_of("/\\*?"), std::string::npos);
        EXPECT_NE(path.filename().string().rfind("..", 0), 0U);
    }
    const AcquisitionResult result = store(tick_dataset(10, "../../x"), request("../../x"));
    ASSERT_TRUE(result.vaza.selected_path) << (result.errors.empty() ? "" : result.errors[0]);
    EXPECT_EQ(result.vaza.selected_path->parent_path(), ticks());
}

TEST_F(StorageTest, ContainerFailingItsCheckNeverReplacesTheTarget) {
    const fs::path target = ticks() / "EURUSD_2024-01-02_2024-01-03_ticks.vaza";
    ASSERT_EQ(store(tick_dataset(100), request()).status, AcquisitionStatus::COMPLETED);
    const auto before = read_bytes(target);

    // The first tick of the second chunk lies before the end of the first:
    // the container is written whole but fails the publication check.
    const storage::UniversalDataset ordered = tick_dataset(8193);
    std::vector<storage::TickRecord> records(ordered.tick_records().begin(), ordered.tick_records().end());
    records.back().timestamp = records.front().timestamp;
    const AcquisitionResult result = store(ordered.with_records(std::move(records)), request());
    EXPECT_EQ(result.status, AcquisitionStatus::FAILED);
    EXPECT_EQ(result.stage_results.back().stage_id, "vaza_integration");
    EXPECT_EQ(result.errors, std::vector<std::string>{"VAZA index timestamps are not monotonic."});
    EXPECT_FALSE(result.dataset.registered);
    EXPECT_EQ(read_bytes(target), before);
    EXPECT_FALSE(fs::exists(storage::vaza_temp_path(target)));
}

TEST_F(StorageTest, QuoteDatasetStoresNothingAndStillCompletes) {
    const AcquisitionResult result =
        store(tick_dataset(5, "EURUSD", storage::UniversalRecordType::QUOTE), request());
    EXPECT_EQ(result.status, AcquisitionStatus::COMPLETED);
    EXPECT_FALSE(result.vaza.selected_path);
    EXPECT_TRUE(result.vaza.paths.empty());
    EXPECT_FALSE(result.dataset.registered);
    EXPECT_FALSE(fs::exists(ticks()) && !fs::is_empty(ticks()));
}

TEST_F(StorageTest, CandlesArePublishedThroughTheRepository) {
    using storage::testing::at;
    const auto candles_in = storage::testing::candle_dataset(
        {storage::OHLCRecord(at("2024-01-02T00:00"), 1.1, 1.2, 1.0, 1.15, 10.0),
         storage::OHLCRecord(at("2024-01-02T00:01"), 1.15, 1.25, 1.1, 1.2, 12.0)});
    AcquisitionRequest made = request();
    made.data_type = AcquisitionDataType::CANDLE;
    const AcquisitionResult result = store(candles_in, made);
    ASSERT_EQ(result.status, AcquisitionStatus::COMPLETED) << (result.errors.empty() ? "" : result.errors[0]);
    ASSERT_TRUE(result.vaza.selected_path);
    EXPECT_EQ(result.vaza.selected_path, result.vaza.paths.at("candles"));
    EXPECT_EQ(result.vaza.selected_path->parent_path(), candles());
    EXPECT_TRUE(result.dataset.registered);

    made.repository = nullptr;
    const AcquisitionResult refused = store(candles_in, made);
    EXPECT_EQ(refused.errors,
              std::vector<std::string>{"The configured repository cannot publish candle UniversalDataset output."});
}

TEST_F(StorageTest, StoredTicksAppearInTheLibraryWithTheirMetadata) {
    const AcquisitionResult result = store(tick_dataset(500), request());
    ASSERT_TRUE(result.dataset.registered) << (result.errors.empty() ? "" : result.errors[0]);
    const auto datasets = repository.downloaded_datasets();
    const auto listed = std::find_if(datasets.begin(), datasets.end(), [&](const storage::MarketDatasetInfo& info) {
        return info.path == result.vaza.selected_path->string();
    });
    ASSERT_NE(listed, datasets.end());
    EXPECT_EQ(listed->symbol, "EURUSD");
    EXPECT_EQ(listed->dataset_type, "tick");
    EXPECT_EQ(listed->provider, "csv");
    EXPECT_EQ(listed->start_date, "2024-01-02");
    EXPECT_EQ(listed->market_id, "forex");
}

}  // namespace
}  // namespace tav::providers::acquisition
