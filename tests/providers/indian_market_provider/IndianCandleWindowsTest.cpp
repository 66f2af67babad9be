// Indian download windows and the validation of a window's candles.

#include <chrono>
#include <limits>

#include <gtest/gtest.h>

#include "core/IsoTime.hpp"
#include "providers/indian_market_provider/IndianCandleValidation.hpp"
#include "providers/indian_market_provider/IndianCandleWindows.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::providers::indian {
namespace {

using namespace std::chrono;
using storage::RecordTimestamp;

//! Kolkata wall-clock time on a January 2025 day (the 6th is a Monday).
RecordTimestamp ist(unsigned day, int hour, int minute = 0) {
    return RecordTimestamp::naive(local_days{year{2025} / January / day} + hours{hour} + minutes{minute});
}

RecordTimestamp plus_days(RecordTimestamp time, int count) {
    return RecordTimestamp::naive(time.wall_clock() + days{count});
}

storage::HistoricalDataRequest indian_candle_windows_request(RecordTimestamp start, RecordTimestamp end, std::string timeframe,
                                       storage::RecordTypeValue type = "ohlcv") {
    return storage::HistoricalDataRequest("zerodha", "RELIANCE", "NSE:RELIANCE", core::MarketId::NSE,
                                          core::ExchangeId::NSE, std::move(type), start, end, std::move(timeframe));
}

ProviderDescriptor kite_limits() {
    ProviderDescriptor descriptor{.provider_id = "zerodha"};
    descriptor.capabilities.metadata = {
        {"max_window_days", 30}, {"max_records_per_request", 10000}, {"market_session_ratio", 0.260417}};
    return descriptor;
}

core::Json candle(RecordTimestamp time, double open, double high, double low, double close, double volume = 100) {
    return core::Json{{"timestamp", core::format_iso_naive(time.wall_clock()) + "+05:30"},
                      {"open", open}, {"high", high}, {"low", low}, {"close", close}, {"volume", volume}};
}

const IndianTradingCalendar& calendar() {
    static const IndianTradingCalendar explicit_calendar(std::set<Date>{}, std::nullopt);
    return explicit_calendar;
}

TEST(IndianCandleWindows, WindowsFollowTheBrokerLimits) {
    const auto one = indian_historical_windows(indian_candle_windows_request(ist(6, 9, 15), ist(6, 9, 15), "M1"), kite_limits());
    ASSERT_EQ(one.size(), 1U);
    EXPECT_EQ(one[0].checkpoint_id, "checkpoint-0001");
    EXPECT_EQ(one[0].window_id, "indian-market-window-0001");
    EXPECT_TRUE(one[0].metadata.empty());

    const auto minutes45 = indian_historical_windows(indian_candle_windows_request(ist(1, 0), plus_days(ist(1, 0), 45), "minute"), kite_limits());
    ASSERT_EQ(minutes45.size(), 2U);
    EXPECT_EQ(minutes45[0].end_datetime.utc() - minutes45[0].start_datetime.utc(), seconds{2'303'940});
    EXPECT_EQ(minutes45[1].end_datetime.utc() - minutes45[1].start_datetime.utc(), seconds{1'584'060});
    EXPECT_EQ(minutes45[1].start_datetime, minutes45[0].end_datetime);
    EXPECT_EQ(minutes45[1].checkpoint_id, "checkpoint-0002");
    EXPECT_EQ(minutes45[1].metadata.at("inclusive_boundary"), true);
    // Naive bounds are Kolkata time: midnight IST is 18:30 UTC the day before.
    EXPECT_EQ(minutes45[0].start_datetime.utc(), sys_days{year{2024} / December / 31} + hours{18} + minutes{30});

    const auto daily = indian_historical_windows(indian_candle_windows_request(ist(1, 0), plus_days(ist(1, 0), 60), "D1"),
                                                 ProviderDescriptor{.provider_id = "indian_market"});
    ASSERT_EQ(daily.size(), 2U);
    EXPECT_EQ(daily[0].end_datetime.utc() - daily[0].start_datetime.utc(), days{30});
    EXPECT_EQ(daily[1].end_datetime.utc() - daily[1].start_datetime.utc(), days{30});
    // Longer bars keep the 30-day limit under the broker's record cap.
    const auto five = indian_historical_windows(indian_candle_windows_request(ist(1, 0), plus_days(ist(1, 0), 60), "5m"), kite_limits());
    EXPECT_EQ(five[0].end_datetime.utc() - five[0].start_datetime.utc(), days{30});

    EXPECT_EQ(test_support::message_of<core::ValueError>(
                  [] { (void)indian_historical_windows(indian_candle_windows_request(ist(6, 10), ist(6, 9), "M1"), kite_limits()); }),
              "Historical request end must not precede start.");
    EXPECT_EQ(test_support::message_of<core::ValueError>(
                  [] { (void)indian_historical_windows(indian_candle_windows_request(ist(6, 9), ist(6, 10), "M1", "tick"), kite_limits()); }),
              "Indian broker historical planning does not support tick requests.");
    EXPECT_EQ(test_support::message_of<core::ValueError>(
                  [] { (void)indian_historical_windows(indian_candle_windows_request(ist(6, 9), ist(6, 10), "3m"), kite_limits()); }),
              "Unsupported Zerodha timeframe: 3m");
}

TEST(IndianCandleWindows, RowsAndTimes) {
    const auto utc = row_timestamp(core::Json{{"timestamp", ""}, {"datetime", "2024-01-01T03:45:00Z"}});
    EXPECT_EQ(indian_wall_clock(indian_market_datetime(utc)),
              local_days{year{2024} / January / 1} + hours{9} + minutes{15});
    EXPECT_EQ(indian_market_datetime(ist(6, 9, 15)), sys_days{year{2025} / January / 6} + hours{3} + minutes{45});
    EXPECT_EQ(row_timestamp(core::Json{{"time", "2025-01-06"}}), RecordTimestamp::naive(local_days{year{2025} / January / 6}));
    EXPECT_EQ(test_support::message_of<core::ValueError>([] { (void)row_timestamp(core::Json{{"open", 1}}); }),
              "Indian provider row is missing a timestamp.");

    const auto bar = candle_from_row(core::Json{{"timestamp", "2025-01-06T09:15:00+05:30"}, {"open", "10.5"},
                                                {"close", 0}, {"metadata", {{"open_interest", 7}}}});
    EXPECT_DOUBLE_EQ(bar.open, 10.5);
    EXPECT_DOUBLE_EQ(bar.high, 0.0);
    EXPECT_EQ(bar.volume, 0.0);
    EXPECT_EQ(bar.metadata.map().at("open_interest"), 7);

    const auto tick = std::get<storage::TickRecord>(
        record_from_row(core::Json{{"time", "2025-01-06T09:15:00"}, {"ltp", 5.5}, {"ask", 5.6}, {"quantity", 3}}, "tick"));
    EXPECT_DOUBLE_EQ(tick.bid, 5.5);
    EXPECT_DOUBLE_EQ(tick.ask, 5.6);
    EXPECT_EQ(tick.volume, 3.0);
    EXPECT_EQ(tick.metadata.map().at("trade_price"), 5.5);
    for (const auto& row : {core::Json{{"time", "2025-01-06T09:15:00"}, {"ltp", -5.5}},
                            core::Json{{"time", "2025-01-06T09:15:00"}, {"ltp", 5.5}, {"bid", 1e13}},
                            core::Json{{"time", "2025-01-06T09:15:00"}, {"ltp", 5.5}, {"volume", -1}}}) {
        SCOPED_TRACE(core::dump_json(row));
        EXPECT_EQ(test_support::message_of<core::ValueError>([&] { (void)tick_from_row(row); }),
                  "Indian provider tick row has a price or volume out of range.");
    }
}

TEST(IndianCandleValidation, EachRowCheckNamesTheRow) {
    const IndianCandleRange range{.start = ist(6, 9, 15), .end = ist(6, 15, 30), .timeframe = "5m"};
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        core::Json row;
        const char* message;
    } cases[] = {
        {core::Json::array(), "Candle row 2 has a malformed shape."},
        {core::Json{{"open", 1}}, "Candle row 2 is malformed: Indian provider row is missing a timestamp."},
        {core::Json{{"timestamp", "2025-01-06T09:20:00+05:30"}, {"open", "abc"}},
         "Candle row 2 is malformed: could not convert to a number: 'abc'"},
        {candle(ist(6, 15, 35), 1, 1, 1, 1), "Candle row 2 is outside the requested range."},
        {candle(ist(6, 9, 20), 1, nan, 1, 1), "Candle row 2 contains a non-finite OHLCV value."},
        {candle(ist(6, 9, 20), -1, 1, -1, 1), "Candle row 2 contains a negative price."},
        {candle(ist(6, 9, 20), 1, 1, 1, 1, -5), "Candle row 2 contains negative volume."},
        {candle(ist(6, 9, 20), 1, 2e12, 1, 2e12), "Candle row 2 contains a price out of range."},
        {candle(ist(6, 9, 20), 1, 1, 1, 1, 1e19), "Candle row 2 contains a volume out of range."},
        {candle(ist(6, 9, 20), 1, 1, 2, 1), "Candle row 2 has high below low."},
        {candle(ist(6, 9, 20), 1, 2, 1, 3), "Candle row 2 has high below open or close."},
        {candle(ist(6, 9, 20), 1, 3, 2, 2), "Candle row 2 has low above open or close."},
        {[&] {
             auto row = candle(ist(6, 9, 20), 1, 1, 1, 1);
             row["metadata"] = {{"open_interest", "many"}};
             return row;
         }(),
         "Candle row 2 has invalid open interest."},
        {[&] {
             auto row = candle(ist(6, 9, 20), 1, 1, 1, 1);
             row["metadata"] = {{"open_interest", 1e300}};
             return row;
         }(),
         "Candle row 2 has invalid open interest."},
        {candle(ist(6, 9, 22), 1, 1, 1, 1), "Candle row 2 is not aligned to timeframe 5m."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::vector<core::Json> rows{candle(ist(6, 9, 15), 1, 1, 1, 1), c.row};
        EXPECT_EQ(test_support::message_of<IndianCandleValidationError>(
                      [&] { (void)validate_indian_candles(rows, range, calendar()); }),
                  c.message);
    }
    auto blank_interest = candle(ist(6, 15, 30), 1, 1, 1, 1);
    blank_interest["metadata"] = {{"open_interest", ""}};
    // The end instant is inside the range.
    EXPECT_EQ(validate_indian_candles({blank_interest}, range, calendar()).records.size(), 1U);
}

TEST(IndianCandleValidation, OrderDuplicatesGapsAndEmptyWindows) {
    const IndianCandleRange range{.start = ist(6, 9, 15), .end = ist(6, 15, 30), .timeframe = "5m"};
    const auto result = validate_indian_candles(
        {candle(ist(6, 9, 30), 1, 1, 1, 1), candle(ist(6, 9, 15), 2, 2, 2, 2), candle(ist(6, 9, 30), 1, 1, 1, 1)},
        range, calendar());
    ASSERT_EQ(result.records.size(), 2U);
    EXPECT_EQ(result.records[0].timestamp.utc(), indian_market_datetime(ist(6, 9, 15)));
    EXPECT_EQ(result.summary.at("received"), 3);
    EXPECT_EQ(result.summary.at("exact_duplicates_removed"), 1);
    EXPECT_EQ(result.summary.at("suspected_gaps"), 2);
    EXPECT_EQ(result.summary.at("empty_classification"), "not_empty");
    EXPECT_EQ(result.summary.at("warnings"),
              (core::Json{"Provider candles were returned out of order and were sorted deterministically.",
                          "Detected 2 suspected intraday candle gap(s); no synthetic candles were created."}));

    EXPECT_EQ(test_support::message_of<IndianCandleValidationError>([&] {
                  (void)validate_indian_candles({candle(ist(6, 9, 15), 1, 1, 1, 1), candle(ist(6, 9, 15), 1, 2, 1, 1.5)},
                                                range, calendar());
              }),
              "Conflicting candles share timestamp 2025-01-06T09:15:00+05:30.");

    const IndianCandleRange saturday{.start = ist(4, 9, 15), .end = ist(4, 15, 30), .timeframe = "5m"};
    EXPECT_EQ(validate_indian_candles({}, saturday, calendar()).summary.at("empty_classification"), "market_closed");
    EXPECT_EQ(validate_indian_candles({}, range, calendar(), "03-01-2025").summary.at("empty_classification"),
              "post_expiry");
    EXPECT_EQ(test_support::message_of<IndianCandleValidationError>(
                  [&] { (void)validate_indian_candles({}, range, calendar()); }),
              "Provider returned no candles for a range intersecting an active exchange session.");
    EXPECT_THROW((void)validate_indian_candles({}, range, calendar(), "2025/01/03"), core::ValueError);
    // A range that only touches the session's close counts as open.
    EXPECT_TRUE(request_intersects_active_session(indian_market_datetime(ist(6, 15, 30)),
                                                  indian_market_datetime(ist(6, 18)), core::ExchangeId::NSE, calendar()));
}

TEST(IndianCandleValidation, ThirtyAndSixtyMinuteBarsFromTheSessionOpenPass) {
    // The broker stamps these bars from the 09:15 open, which is not a multiple
    // of 30 or 60 minutes after midnight; bars aligned to midnight pass too.
    for (const char* timeframe : {"30minute", "H1"}) {
        SCOPED_TRACE(timeframe);
        const IndianCandleRange range{.start = ist(6, 9, 0), .end = ist(6, 15, 30), .timeframe = timeframe};
        const auto step = std::string_view(timeframe) == "H1" ? 60 : 30;
        std::vector<core::Json> rows;
        for (int minute = 9 * 60 + 15; minute < 15 * 60 + 30; minute += step) {
            rows.push_back(candle(ist(6, minute / 60, minute % 60), 1, 1, 1, 1));
        }
        EXPECT_EQ(validate_indian_candles(rows, range, calendar()).records.size(), rows.size());
        EXPECT_EQ(validate_indian_candles({candle(ist(6, 10, 0), 1, 1, 1, 1)}, range, calendar()).records.size(), 1U);
        EXPECT_THROW((void)validate_indian_candles({candle(ist(6, 9, 25), 1, 1, 1, 1)}, range, calendar()),
                     IndianCandleValidationError);
    }
    // On a holiday there is no session open to count from.
    const IndianCandleRange sunday{.start = ist(5, 9, 0), .end = ist(5, 15, 30), .timeframe = "H1"};
    EXPECT_THROW((void)validate_indian_candles({candle(ist(5, 9, 15), 1, 1, 1, 1)}, sunday, calendar()),
                 IndianCandleValidationError);
}

}  // namespace
}  // namespace tav::providers::indian
