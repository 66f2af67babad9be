#include <gtest/gtest.h>

#include "core/IsoTime.hpp"
#include "instruments/repository_context_bridge.hpp"
#include "storage/DataManager.hpp"
#include "storage/RepositoryFixture.hpp"
#include "storage/volume_capability.hpp"

namespace tav::instruments {
namespace {

namespace fs = std::filesystem;

TEST(RepositoryContextBridge, TheLoaderReadsNaiveTimesInTheContextsZone) {
    storage::DataManager manager;
    manager.set_replay_context(loader_context(ReplayInstrumentContext::legacy_forex("EURUSD", "Asia/Kolkata")));
    const auto series = manager.normalize_csv_text("Date,Time,Open,High,Low,Close\n2024-01-02,09:15,1,2,0.5,1.5\n");
    EXPECT_EQ(core::format_iso_utc(series.times()[0]), "2024-01-02T03:45:00+00:00");
    ASSERT_NE(series.attribute(storage::REPLAY_CONTEXT_ATTRIBUTE), nullptr);
    EXPECT_EQ((*series.attribute(storage::REPLAY_CONTEXT_ATTRIBUTE))["timezone_name"], "Asia/Kolkata");
    EXPECT_FALSE(storage::dataframe_volume_capability(&series).available());
}

TEST(RepositoryContextBridge, PublishedMetadataStoresTheDatasetsContext) {
    storage::testing::TempFolder temp;
    storage::DataRepository repository(storage::testing::settings_on(temp.path() / "app"), replay_context_form_builder());
    const auto dataset = storage::testing::candle_dataset(
        {storage::OHLCRecord(storage::testing::at("2024-01-02T00:00"), 1.1, 1.2, 1.0, 1.15, 3.0)});
    const fs::path path = repository.publish_universal_dataset(dataset, storage::testing::candle_request());

    const auto listed = repository.dataset_from_path(path);
    EXPECT_EQ(listed.market_id, "forex");
    EXPECT_EQ(listed.timezone_name, "UTC");
    ASSERT_TRUE(listed.replay_instrument_context.has_value());
    const auto context = ReplayInstrumentContext::from_dict(*listed.replay_instrument_context);
    EXPECT_EQ(context.dataset_id(), path.string());
    EXPECT_EQ(context.market_id(), core::MarketId::FOREX);
}

}  // namespace
}  // namespace tav::instruments
