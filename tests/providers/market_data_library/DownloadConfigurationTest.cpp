// What a symbol's download is offered and configured with, over the providers
// the application registers (the default manager's and Yahoo Finance): the
// provider list and the dataset types the dialog offers, the whole-day
// range, the readiness line and the estimate texts.
#include <gtest/gtest.h>

#include "providers/historical_data_manager/DefaultHistoricalDataManager.hpp"
#include "providers/market_data_library/DownloadConfiguration.hpp"
#include "providers/provider_sdk/StubProvider.hpp"
#include "providers/yahoo_finance_provider/YahooFinanceProvider.hpp"

namespace tav::providers {
namespace {

using namespace std::chrono;

std::vector<std::string> names(const std::vector<ProviderDescriptor>& descriptors) {
    std::vector<std::string> out;
    for (const ProviderDescriptor& descriptor : descriptors) {
        out.push_back(descriptor.display_name);
    }
    return out;
}

TEST(DownloadConfigurationTest, ASymbolsMarketChoosesItsProvidersAndTheFirstOnesDataTypes) {
    auto manager = create_default_historical_data_manager();
    (void)yahoo::register_yahoo_finance_provider(manager->provider_registry());
    ASSERT_NE(manager->provider_registry().find_descriptor("zerodha"), nullptr);
    struct Case {
        const char* symbol;
        std::vector<std::string> offered;
        std::vector<std::string> dataset_types;
    };
    const Case cases[] = {
        {"EURUSD", {"Dukascopy"}, {"Tick Data", "Candle Data"}},
        {"RELIANCE", {"Zerodha Kite Connect", "Yahoo Finance - Experimental"}, {"Candle Data"}},
        {"NIFTY50", {"Indian Market Provider"}, {"Tick Data", "Candle Data"}},
    };
    for (const Case& c : cases) {
        const auto offered = download_providers_for_symbol(manager->providers(), c.symbol);
        EXPECT_EQ(names(offered), c.offered) << c.symbol;
        ASSERT_FALSE(offered.empty());
        EXPECT_EQ(dataset_type_options(offered.front().supported_data_types), c.dataset_types) << c.symbol;
    }
    EXPECT_EQ(download_provider_for_symbol(manager->providers(), "RELIANCE", storage::UniversalRecordType::OHLCV,
                                           "Yahoo Finance - Experimental")
                  .provider_id,
              "yahoo_finance");
    EXPECT_THROW((void)download_provider_for_symbol(manager->providers(), "RELIANCE",
                                                    storage::UniversalRecordType::TICK, ""),
                 core::ValueError);
}

TEST(DownloadConfigurationTest, DatasetTypeOptionsFollowTheGivenTypesOnly) {
    struct Case {
        std::vector<std::string> given;
        std::vector<std::string> offered;
    };
    const Case cases[] = {
        {{}, {"Tick Data", "Candle Data"}},
        {{"TICK"}, {"Tick Data"}},
        {{"ohlcv", "tick"}, {"Tick Data", "Candle Data"}},
        {{"OHLC"}, {"Candle Data"}},
        {{"quote"}, {"Candle Data"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dataset_type_options(c.given), c.offered) << ::testing::PrintToString(c.given);
    }
    EXPECT_EQ(dataset_type_value("Tick Data"), "tick");
    EXPECT_EQ(dataset_type_value("Candle Data"), "candle");
    EXPECT_EQ(download_record_type("tick"), storage::UniversalRecordType::TICK);
    EXPECT_EQ(download_record_type("candle"), storage::UniversalRecordType::OHLCV);
}

TEST(DownloadConfigurationTest, ASameDayRangeCoversTheWholeDayWithoutAZone) {
    const year_month_day monday{year{2024}, March, ::std::chrono::day{4}};
    const storage::RecordTimestamp start = download_day_start(monday);
    const storage::RecordTimestamp end = download_day_end(monday);
    EXPECT_TRUE(start.is_naive());
    EXPECT_TRUE(end.is_naive());
    EXPECT_EQ(end.utc() - start.utc(), hours(24) - microseconds(1));
    EXPECT_EQ(start.utc(), sys_days(monday));
    EXPECT_EQ(plan_range_line(monday, year_month_day{year{2024}, April, ::std::chrono::day{1}}),
              "Range: 2024-03-04 to 2024-04-01");
}

TEST(DownloadConfigurationTest, TheReadinessLineShowsFourCapabilitiesAndNamesWhatIsMissing) {
    ProviderDescriptor rich = fakes::make_descriptor("feed", "Feed Prime");
    rich.status = ProviderStatus::EXPERIMENTAL;
    rich.supported_markets = {core::MarketId::INDIAN_INDICES, core::MarketId::NSE};
    rich.supported_data_types = {storage::UniversalRecordType::OHLCV, storage::UniversalRecordType::TICK};
    rich.supported_timeframes = {"M1", "H4"};
    rich.capabilities.supported = {ProviderCapability::REST, ProviderCapability::HISTORICAL_DOWNLOAD,
                                   ProviderCapability::OHLCV, ProviderCapability::BULK_DOWNLOAD,
                                   ProviderCapability::TICK_DATA};
    EXPECT_EQ(provider_readiness_line(rich),
              "Provider ready: Feed Prime. Status: Experimental. Markets: Indian Indices, Nse. Resolutions: M1, H4. "
              "Data: OHLCV, TICK. Capabilities: bulk download, historical download, ohlcv, rest.");
    EXPECT_EQ(provider_timeframes(rich), (std::vector<std::string>{"M1", "H4"}));

    ProviderDescriptor bare;
    bare.display_name = "Bare";
    bare.status = ProviderStatus::AVAILABLE;
    EXPECT_EQ(provider_readiness_line(bare),
              "Provider ready: Bare. Status: Available. Markets: Unknown. Resolutions: Provider default. Data: "
              "Unknown. Capabilities: None reported.");
    EXPECT_EQ(provider_timeframes(bare), std::vector<std::string>{"M1"});
}

TEST(DownloadConfigurationTest, EstimatesAreTheDukascopyRangesJoinedByAnEnDash) {
    const year_month_day tuesday{year{2024}, January, ::std::chrono::day{2}};
    const DownloadEstimate one_day = download_estimate(download_day_start(tuesday), download_day_end(tuesday));
    const DownloadEstimate one_week =
        download_estimate(download_day_start(tuesday), download_day_end(year_month_day{sys_days(tuesday) + days(6)}));
    const std::string dash = "\xE2\x80\x93";
    for (const DownloadEstimate& estimate : {one_day, one_week}) {
        EXPECT_NE(estimate.size_text.find(dash), std::string::npos) << estimate.size_text;
        EXPECT_EQ(estimate.size_text.find(' ' + dash), std::string::npos) << estimate.size_text;
        EXPECT_TRUE(estimate.time_text.ends_with(" min")) << estimate.time_text;
        EXPECT_NE(estimate.time_text.find(dash), std::string::npos) << estimate.time_text;
    }
    EXPECT_NE(one_day.size_text, one_week.size_text);
    EXPECT_EQ(one_day.size_card(), "Estimated range " + one_day.size_text);
    EXPECT_EQ(one_day.warnings_line(), "Planning range: stored data " + one_day.size_text + ", duration " +
                                           one_day.time_text +
                                           ". Actual provider conditions, tick density, retries, and local "
                                           "publication cost vary.");
}

}  // namespace
}  // namespace tav::providers
