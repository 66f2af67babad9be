// Tests of the timestamp projection: positions inside, before and after the series.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/Errors.hpp"
#include "ovt_engine/core/TimestampProjection.hpp"

namespace tav::ovt_engine {
namespace {

using namespace std::chrono;
using storage::TimeValue;

const core::UtcTime DAY = sys_days{year{2024} / January / 1};

core::UtcTime at(int hour, int minute = 0, int second = 0) {
    return DAY + hours{hour} + minutes{minute} + seconds{second};
}

TEST(TimestampProjection, TimeToPosition) {
    const TimestampProjection single({at(10)}, TimestampProjection::timeframe_interval("H1"));
    const TimestampProjection pair({at(10), at(10, 5)});
    const TimestampProjection uneven({at(10), at(10, 5), at(10, 20)});
    struct Case {
        const char* name;
        const TimestampProjection& projection;
        TimeValue value;
        bool extrapolate;
        double expected;
    };
    const Case cases[] = {
        {"one entry, after", single, at(11, 30), true, 1.5},
        {"one entry, before", single, at(8), true, -2.0},
        {"one entry, no clamp", single, at(8), false, -2.0},
        {"future", pair, at(10, 10), true, 2.0},
        {"past", pair, at(9, 55), true, -1.0},
        {"future clamped", pair, at(10, 10), false, 1.0},
        {"past clamped", pair, at(9, 55), false, 0.0},
        {"on an entry", uneven, at(10, 5), true, 1.0},
        {"between", uneven, at(10, 10), true, 1.0 + 5.0 / 15.0},
        {"offset compared as UTC", pair, "2024-01-01T12:00:00+02:00", true, 0.0},
        {"Z text", pair, "2024-01-01T10:05:00Z", true, 1.0},
        {"naive text", uneven, "2024-01-01 10:20", true, 2.0},
        {"a number passes through", uneven, 12.5, true, 12.5},
        {"numeric text passes through", uneven, "12.5", true, 12.5},
        {"integer", pair, 7, true, 7.0},
        {"empty projection", TimestampProjection{}, at(3), true, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.projection.timestamp_to_logical(c.value, c.extrapolate), c.expected) << c.name;
    }
}

TEST(TimestampProjection, EqualEntriesTakeTheFirstAndZeroLengthIntervalsGiveZero) {
    const TimestampProjection projection({at(10), at(10), at(10), at(11)});
    EXPECT_EQ(projection.timestamp_to_logical(at(10)), 0.0);
    const TimestampProjection flat({at(10), at(10)});
    EXPECT_EQ(flat.timestamp_to_logical(at(12)), 1.0);  // the repeated last interval is empty
}

TEST(TimestampProjection, PositionToTime) {
    const TimestampProjection single({at(10)}, TimestampProjection::timeframe_interval("H1"));
    const TimestampProjection pair({at(10), at(10, 5)});
    const TimestampProjection uneven({at(10), at(10, 5), at(10, 20)});
    struct Case {
        const char* name;
        const TimestampProjection& projection;
        double logical;
        core::UtcTime expected;
    };
    const Case cases[] = {
        {"one entry, past", single, -1.0, at(9)},
        {"one entry, future", single, 2.5, at(12, 30)},
        {"inside", pair, 0.5, at(10, 2, 30)},
        {"future", pair, 3.0, at(10, 15)},
        {"past", uneven, -2.0, at(9, 50)},
        {"second interval", uneven, 1.5, at(10, 12, 30)},
        {"last entry", uneven, 2.0, at(10, 20)},
        {"beyond uses the last interval", uneven, 3.0, at(10, 35)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.projection.logical_to_timestamp(c.logical), c.expected) << c.name;
    }
    EXPECT_EQ(TimestampProjection{}.logical_to_timestamp(1.0), std::nullopt);
    EXPECT_THROW((void)pair.logical_to_timestamp(std::numeric_limits<double>::quiet_NaN()), core::ValueError);
    EXPECT_THROW((void)pair.logical_to_timestamp(1e15), core::ValueError);
}

TEST(TimestampProjection, IntervalScalingRoundsHalfToEven) {
    using core::Microseconds;
    EXPECT_EQ(scale_interval(Microseconds{3}, 0.5), Microseconds{2});   // 1.5 -> 2
    EXPECT_EQ(scale_interval(Microseconds{5}, 0.5), Microseconds{2});   // 2.5 -> 2
    EXPECT_EQ(scale_interval(Microseconds{-3}, 0.5), Microseconds{-2}); // -1.5 -> -2
    EXPECT_EQ(scale_interval(Microseconds{1}, 0.75), Microseconds{1});
    EXPECT_EQ(scale_interval(Microseconds{300'000'000}, 1.0 / 3.0), Microseconds{100'000'000});
    EXPECT_EQ(scale_interval(Microseconds{60'000'000}, -2.0), Microseconds{-120'000'000});
    EXPECT_THROW((void)scale_interval(Microseconds{1}, std::numeric_limits<double>::infinity()), core::ValueError);
}

TEST(TimestampProjection, UnreadableValues) {
    const TimestampProjection projection({at(10), at(10, 5)});
    try {
        (void)projection.timestamp_to_logical("soon");
        FAIL() << "no error";
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "could not convert string to float: 'soon'");
    }
    EXPECT_THROW((void)projection.timestamp_to_logical(TimeValue{}), core::TypeError);
    // Text is not trimmed, so a time with a blank around it is no time.
    EXPECT_EQ(normalize_timestamp(" 2024-01-01T10:00:00"), std::nullopt);
    EXPECT_EQ(normalize_timestamp("2024-01-01"), DAY);
    EXPECT_EQ(normalize_timestamp(TimeValue{year{2024} / January / 1}), std::nullopt);  // a date alone
    EXPECT_EQ(normalize_timestamp(12.5), std::nullopt);
}

TEST(TimestampProjection, BuildingAndKeepingInStep) {
    const std::vector<TimeValue> values{at(10), "bad", "2024-01-01T10:05:00Z"};
    TimestampProjection projection = TimestampProjection::from_values(values, " h4 ");
    EXPECT_EQ(projection.timestamps(), (std::vector<core::UtcTime>{at(10), at(10, 5)}));  // the bad one is left out
    EXPECT_EQ(projection.fallback_interval(), minutes{240});

    const std::vector<TimeValue> batch{at(10, 10), "bad"};
    EXPECT_FALSE(projection.append_values(batch));
    EXPECT_EQ(projection.size(), 2U);
    const std::vector<TimeValue> good{at(10, 10), "2024-01-01T12:15:00+02:00"};
    EXPECT_TRUE(projection.append_values(good));
    EXPECT_EQ(projection.timestamps().back(), at(10, 15));

    EXPECT_TRUE(projection.replace_last("2024-01-01T10:14:00Z"));
    EXPECT_EQ(projection.timestamps().back(), at(10, 14));
    EXPECT_FALSE(projection.replace_last("bad"));
    TimestampProjection empty;
    EXPECT_FALSE(empty.replace_last(at(1)));
    EXPECT_TRUE(empty.empty());

    CandleList candles;
    candles.push_back(Candle{0, at(9), 1, 1, 1, 1, {}});
    candles.push_back(Candle{1, at(9, 1), 1, 1, 1, 1, {}});
    TimestampProjection from_model = TimestampProjection::from_candles(candles, "M1");
    candles.push_back(Candle{2, at(9, 2), 1, 1, 1, 1, {}});
    EXPECT_TRUE(from_model.append_candles(candles, 2));
    EXPECT_EQ(from_model.timestamps(), (std::vector<core::UtcTime>{at(9), at(9, 1), at(9, 2)}));
}

TEST(TimestampProjection, OverALiveListItAnswersAsOneBuiltFromIt) {
    CandleList candles;
    const TimestampProjection live = TimestampProjection::over_candles(candles, "H1");
    EXPECT_TRUE(live.empty());
    EXPECT_EQ(live.logical_to_timestamp(0.0), std::nullopt);
    const std::vector<core::UtcTime> times{at(9), at(10), at(10, 30), at(10, 30), at(12)};
    for (std::size_t k = 0; k < times.size(); ++k) {
        candles.push_back(Candle{static_cast<std::int64_t>(k), times[k], 1, 1, 1, 1, {}});
        const TimestampProjection built = TimestampProjection::from_candles(candles, "H1");
        ASSERT_EQ(live.size(), built.size());
        for (const core::UtcTime t : {at(8), at(9), at(9, 45), at(10, 30), at(11), at(12), at(13, 15)}) {
            EXPECT_EQ(live.timestamp_to_logical(t), built.timestamp_to_logical(t)) << k;
            EXPECT_EQ(live.timestamp_to_logical(t, false), built.timestamp_to_logical(t, false)) << k;
        }
        for (const double x : {-1.5, 0.0, 0.25, 1.5, 2.0, 3.75, 6.0}) {
            EXPECT_EQ(live.logical_to_timestamp(x), built.logical_to_timestamp(x)) << k << " " << x;
        }
    }
    EXPECT_EQ(live.timestamps(), times);
    candles.replace_back(Candle{4, at(13), 1, 1, 1, 1, {}});
    EXPECT_EQ(live.logical_to_timestamp(4.0), at(13));
}

TEST(TimestampProjection, TimeframeLengths) {
    struct Case {
        std::optional<std::string_view> code;
        int minutes;
    };
    const Case cases[] = {{"M1", 1},   {"M5", 5},     {"M15", 15},     {"M30", 30},  {"H1", 60},
                          {"H4", 240}, {" h4 ", 240}, {"D1", 1440},    {"W1", 10080}, {"MN1", 43200},
                          {"", 1},     {std::nullopt, 1}, {"Y1", 1},   {"TICK", 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(TimestampProjection::timeframe_interval(c.code), minutes{c.minutes}) << c.code.value_or("<none>");
    }
}

}  // namespace
}  // namespace tav::ovt_engine
