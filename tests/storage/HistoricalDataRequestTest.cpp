#include <gtest/gtest.h>

#include "storage/HistoricalDataRequest.hpp"

namespace tav::storage {
namespace {

TEST(HistoricalDataRequest, DefaultsAndFieldByFieldEquality) {
    const auto start = RecordTimestamp::naive(core::LocalTime{});
    const auto end = RecordTimestamp::aware(core::from_epoch_us(86'400'000'000));
    const HistoricalDataRequest request("dukascopy", "EURUSD", "EUR/USD", core::MarketId::FOREX, "forex_virtual",
                                        "ohlcv", start, end);
    EXPECT_EQ(request.timeframe(), "");
    EXPECT_FALSE(request.destination().has_value());
    EXPECT_TRUE(request.options().empty());
    EXPECT_TRUE(request.start_datetime().is_naive()) << "a zone-less end stays zone-less";
    EXPECT_EQ(request.data_type(), RecordTypeValue(UniversalRecordType::OHLCV)) << "a member equals its text";
    EXPECT_EQ(request.market_id(), MarketIdValue("forex"));

    const HistoricalDataRequest same("dukascopy", "EURUSD", "EUR/USD", "forex", "forex_virtual",
                                     UniversalRecordType::OHLCV, start, end);
    EXPECT_EQ(request, same);
    const auto moved = request.with_destination("/tmp/out.csv");
    EXPECT_NE(moved, request);
    EXPECT_EQ(moved.destination(), std::filesystem::path("/tmp/out.csv"));
    EXPECT_NE(HistoricalDataRequest("dukascopy", "EURUSD", "EUR/USD", "forex", "forex_virtual", "ohlcv", start, end,
                                    "M1", std::nullopt, {{"force", true}}),
              request);
}

}  // namespace
}  // namespace tav::storage
