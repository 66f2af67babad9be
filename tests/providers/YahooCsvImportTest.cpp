// tests/providers/YahooCsvImportTest.cpp
#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "providers/ImportTestSupport.hpp"
#include "providers/imports/YahooFinanceCSVImportAdapter.hpp"

namespace tav::providers::imports {
namespace {

using testing::ImportTempFolder;

const std::string DAILY = "Date,Open,High,Low,Close,Adj Close,Volume\n"
                          "2024-01-02,2580.5,2601,2570.25,2595.1,2590.3,5123400\n"
                          "2024-01-03,2595.1,2610,2588,2604.4,2599.6,4987000\n";

class YahooCsvImportTest : public ::testing::Test {
protected:
    ImportSource write(const std::string& name, const std::string& text) {
        return ImportSource::from_path(folder.write(name, text));
    }

    ImportTempFolder folder;
    YahooFinanceCSVImportAdapter adapter;
};

TEST_F(YahooCsvImportTest, AnIndianSuffixGivesSymbolExchangeZoneAndProvenance) {
    const auto source = write("RELIANCE.NS.csv", DAILY);
    const auto claim = adapter.detect(source);
    ASSERT_TRUE(claim.has_value());
    EXPECT_EQ(claim->adapter_id, "yahoo_finance_csv");
    EXPECT_DOUBLE_EQ(claim->confidence, 0.99);
    EXPECT_EQ(claim->adapter_priority(), 100);
    EXPECT_EQ(claim->matched_by.back(), "yahoo_columns");
    EXPECT_EQ(claim->metadata["detected_source"], "Yahoo Finance");
    EXPECT_EQ(claim->metadata["mapping_required"], false);

    const ImportPreview preview = adapter.preview(source, {});
    EXPECT_EQ(preview.provider_id, "yahoo_finance");
    EXPECT_EQ(preview.imported_symbol, "RELIANCE.NS");
    EXPECT_EQ(preview.exchange_id, core::ExchangeId::NSE);
    EXPECT_EQ(preview.market_id, core::MarketId::NSE);
    EXPECT_EQ(preview.timezone.mode, ImportTimezoneMode::EXCHANGE_TIME);
    EXPECT_EQ(preview.timezone.timezone_name, "Asia/Kolkata");
    EXPECT_EQ(preview.metadata["market_identity"], "india");
    EXPECT_EQ(preview.detection.adapter_id, "yahoo_finance_csv");

    const ImportAdapterResult result = adapter.import_data(source, {}, {}, nullptr);
    const auto& meta = result.dataset.metadata();
    EXPECT_EQ(result.provider_id, "yahoo_finance");
    EXPECT_EQ(result.provider_symbol, "RELIANCE.NS");
    EXPECT_EQ(result.data_type, AcquisitionDataType::CANDLE);
    EXPECT_EQ(meta.symbol_id, "RELIANCE");
    EXPECT_EQ(meta.provider_id, "yahoo_finance");
    EXPECT_EQ(meta.exchange_id.text(), "nse");
    EXPECT_EQ(meta.timezone_name, "Asia/Kolkata");
    EXPECT_EQ(meta.source->adapter_id, "yahoo_finance_csv");
    EXPECT_EQ(meta.metadata.at("source_symbol"), "RELIANCE.NS");
    EXPECT_EQ(result.dataset.source_metadata().at("provider_maturity"), "experimental");
    EXPECT_EQ(result.dataset.source_metadata().at("adjustment_policy"), "raw");
    EXPECT_EQ(result.dataset.extension_metadata().at("optional_columns"), core::Json::array({"adjusted_close"}));
    EXPECT_EQ(result.dataset.ohlc_records().front().close, 2595.1);  // the close as it stands, not adjusted
    EXPECT_EQ(result.metadata["detected_source"], "Yahoo Finance");
}

TEST_F(YahooCsvImportTest, OnlyYahooShapedFilesAreAccepted) {
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"AAPL.csv", "Date,Open,High,Low,Close,Volume\n2024-01-02,1,2,0.5,1.5,10\n", false},
        {"AAPL.csv", DAILY, true},
        {"TCS.BO.csv", "Date,Open,High,Low,Close,Volume\n2024-01-02,1,2,0.5,1.5,10\n", true},
        {"NOTIME.csv", "Open,High,Low,Close,Adj Close\n1,2,0.5,1.5,1.4\n", false},
        {"ticks.csv", "timestamp,bid,ask\n2024-01-02,1,2\n", false},
    };
    for (const auto& c : cases) {
        const auto source = write(c.name, c.text);
        EXPECT_EQ(adapter.detect(source).has_value(), c.accepted) << c.name << " " << c.text;
        if (!c.accepted) {
            try {
                (void)adapter.preview(source, {});
                ADD_FAILURE() << c.name;
            } catch (const core::ValueError& error) {
                EXPECT_STREQ(error.what(), "Unsupported CSV format.");
            }
        }
    }
    const ImportPreview aapl = adapter.preview(write("AAPL.csv", DAILY), {});
    EXPECT_EQ(aapl.exchange_id, core::ExchangeId::UNKNOWN);
    EXPECT_EQ(aapl.metadata["market_identity"], "");
    EXPECT_NE(std::find(aapl.warnings.begin(), aapl.warnings.end(),
                        "Exchange could not be inferred and requires confirmation."),
              aapl.warnings.end());
}

TEST_F(YahooCsvImportTest, AnIndianOffsetInTheDataMakesTheZoneKolkata) {
    const auto source = write("INFY_5m.csv", "Datetime,Open,High,Low,Close,Volume,Dividends,Stock Splits\n"
                                             "2024-01-02 09:15:00+05:30,1500,1505,1498,1502,1200,0,0\n"
                                             "2024-01-02 09:20:00+05:30,1502,1506,1501,1504,900,0,0\n");
    const ImportPreview preview = adapter.preview(source, {});
    EXPECT_EQ(preview.timezone.mode, ImportTimezoneMode::EXCHANGE_TIME);
    EXPECT_EQ(preview.timezone.timezone_name, "Asia/Kolkata");
    EXPECT_EQ(preview.timezone.metadata["normalized_from"], "UTC+05:30");
    EXPECT_EQ(preview.metadata["market_identity"], "india");

    ImportOptions options;
    options.metadata = {{"require_explicit_timezone", true}};
    options.timeframe = "M5";
    const ImportAdapterResult result = adapter.import_data(source, options, {}, nullptr);
    EXPECT_EQ(result.dataset.metadata().timezone_name, "Asia/Kolkata");
    EXPECT_EQ(result.dataset.extension_metadata().at("optional_columns"),
              core::Json::array({"dividends", "stock_splits"}));
    EXPECT_EQ(result.start_datetime.iso_text(), "2024-01-02T03:45:00+00:00");
}

TEST_F(YahooCsvImportTest, OptionsSplitTheSymbolAndKeepTheCallersExchange) {
    ImportOptions nse;
    nse.exchange_id = core::ExchangeId::NSE;
    const ImportOptions kept = YahooFinanceCSVImportAdapter::yahoo_options(write("TCS.BO.csv", DAILY), nse);
    EXPECT_EQ(kept.symbol_id, "TCS");
    EXPECT_EQ(kept.exchange_id, core::ExchangeId::NSE);
    EXPECT_EQ(kept.market_id, core::MarketId::BSE);
    EXPECT_EQ(kept.timezone.timezone_name, "Asia/Kolkata");
    EXPECT_EQ(kept.provider_id, "yahoo_finance");

    ImportOptions lower;
    lower.imported_symbol = "tcs.bo";
    const ImportOptions split = YahooFinanceCSVImportAdapter::yahoo_options(write("x.csv", DAILY), lower);
    EXPECT_EQ(split.imported_symbol, "TCS.BO");
    EXPECT_EQ(split.symbol_id, "TCS");
    EXPECT_EQ(split.exchange_id, core::ExchangeId::BSE);
    EXPECT_EQ(split.metadata["normalized_symbol"], "TCS");

    const struct {
        const char* stem;
        const char* symbol;
    } names[] = {{"yahoo_RELIANCE.NS_1d", "RELIANCE.NS"}, {"data-TCS.BO", "TCS.BO"}, {"AAPL_1d", "AAPL"},
                 {"BRK-B", "BRK"},                        {"m&m.ns", "M&M.NS"}};
    for (const auto& n : names) {
        EXPECT_EQ(YahooFinanceCSVImportAdapter::source_symbol_from_filename(ImportSource{{}, n.stem, {}}), n.symbol)
            << n.stem;
    }
    EXPECT_TRUE(YahooFinanceCSVImportAdapter::is_indian_offset(" utc +05:30"));
    EXPECT_FALSE(YahooFinanceCSVImportAdapter::is_indian_offset("UTC+05:45"));
}

}  // namespace
}  // namespace tav::providers::imports
