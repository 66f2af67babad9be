// Which providers a download is offered to, over the providers the
// application registers: the default manager's and Yahoo Finance, which the
// manager window adds.
#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "providers/historical_data_manager/DefaultHistoricalDataManager.hpp"
#include "providers/historical_data_manager/DownloadProviderChoice.hpp"
#include "providers/yahoo_finance_provider/YahooFinanceProvider.hpp"

namespace tav::providers {
namespace {

std::vector<std::string> names(const std::vector<ProviderDescriptor>& descriptors) {
    std::vector<std::string> out;
    for (const ProviderDescriptor& descriptor : descriptors) {
        out.push_back(descriptor.display_name);
    }
    return out;
}

class DownloadProviderChoiceTest : public ::testing::Test {
protected:
    DownloadProviderChoiceTest() { (void)yahoo::register_yahoo_finance_provider(manager->provider_registry()); }

    void SetUp() override {
        // The broker providers need the packaged exchange calendars, which the
        // build copies beside every program, this one included.
        ASSERT_NE(manager->provider_registry().find_descriptor("zerodha"), nullptr);
    }

    std::unique_ptr<HistoricalDataManager> manager = create_default_historical_data_manager();
};

TEST_F(DownloadProviderChoiceTest, IndianStocksGoToZerodhaThenYahooAndIndicesToThePublicFallback) {
    struct Case {
        const char* market;
        std::optional<storage::RecordTypeValue> data_type;
        std::vector<std::string> offered;
    };
    const Case cases[] = {
        {"nse", std::nullopt, {"Zerodha Kite Connect", "Yahoo Finance - Experimental"}},
        {"bse", storage::UniversalRecordType::OHLCV, {"Zerodha Kite Connect", "Yahoo Finance - Experimental"}},
        {"indian_indices", std::nullopt, {"Indian Market Provider"}},
        {"futures", storage::UniversalRecordType::OHLCV, {"Indian Market Provider"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names(provider_descriptors_for_download(manager->providers(), c.market, "Market", c.data_type)),
                  c.offered)
            << c.market;
    }
    EXPECT_EQ(provider_descriptor_for_download(manager->providers(), "nse", "Indian Stocks", std::nullopt, "")
                  .provider_id,
              "zerodha");
    EXPECT_EQ(provider_descriptor_for_download(manager->providers(), "nse", "Indian Stocks",
                                               storage::UniversalRecordType::OHLCV, " Yahoo_Finance ")
                  .provider_id,
              "yahoo_finance");
}

TEST_F(DownloadProviderChoiceTest, RefusalsNameTheMarketAndTheDataType) {
    struct Case {
        const char* market;
        const char* market_name;
        std::optional<storage::RecordTypeValue> data_type;
        const char* preferred;
        const char* message;
    };
    const Case cases[] = {
        // Ticks are refused before any provider is asked: no concrete NSE provider lists them.
        {"nse", "Indian Stocks", storage::UniversalRecordType::TICK, "",
         "No concrete historical data provider supports Tick downloads for Indian Stocks."},
        {"us_stocks", "US Stocks", std::nullopt, "", "No historical data provider is registered for US Stocks."},
        {"nse", "Indian Stocks", std::nullopt, "Indian Market Provider",
         "Selected provider is not compatible with this download: Indian Market Provider"},
    };
    for (const Case& c : cases) {
        try {
            (void)provider_descriptor_for_download(manager->providers(), c.market, c.market_name, c.data_type,
                                                   c.preferred);
            ADD_FAILURE() << c.message;
        } catch (const core::ValueError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace tav::providers
