// Market-session overlay: window membership, ranges of a frame, the chart
// path's revision-keyed membership cache and the configuration round trip.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/Json.hpp"
#include "indicators/SessionIndicator.hpp"

namespace tav::indicators {
namespace {

using namespace std::chrono;
using Ranges = std::vector<SessionRange>;

core::UtcTime at(int day, int hour, int minute = 0) {
    return core::UtcTime{sys_days{year{2024} / January / 1} + days{day} + hours{hour} + minutes{minute}};
}

SessionIndicator session(const char* start = "07:00", const char* end = "16:00") {
    SessionIndicator indicator;
    indicator.enabled = true;
    indicator.settings.start_time = start;
    indicator.settings.end_time = end;
    return indicator;
}

ovt_engine::Candle candle(std::int64_t index, core::UtcTime time) {
    ovt_engine::Candle c;
    c.index = index;
    c.timestamp = time;
    c.open = c.high = c.low = c.close = 1.0;
    return c;
}

// Candle i sits on day i at 08:00 (inside the default window) when it is a
// member, at 20:00 otherwise.
std::vector<ovt_engine::Candle> pattern(const std::vector<bool>& members) {
    std::vector<ovt_engine::Candle> out;
    for (std::size_t i = 0; i < members.size(); ++i) {
        out.push_back(candle(static_cast<std::int64_t>(i), at(static_cast<int>(i), members[i] ? 8 : 20)));
    }
    return out;
}

std::vector<bool> with_runs(std::size_t count, const Ranges& runs) {
    std::vector<bool> members(count, false);
    for (const auto& [first, last] : runs) {
        for (auto i = first; i <= last; ++i) members[static_cast<std::size_t>(i)] = true;
    }
    return members;
}

TEST(SessionIndicatorTest, MembershipIsStartInclusiveEndExclusiveAndCrossesMidnight) {
    struct Case {
        const char* start;
        const char* end;
        int hour;
        int minute;
        bool inside;
    };
    const Case cases[] = {
        {"07:00", "16:00", 7, 0, true},   {"07:00", "16:00", 16, 0, false}, {"07:00", "16:00", 6, 59, false},
        {"07:00", "16:00", 15, 59, true}, {"22:00", "02:00", 23, 30, true}, {"22:00", "02:00", 1, 59, true},
        {"22:00", "02:00", 2, 0, false},  {"22:00", "02:00", 12, 0, false}, {"08:00", "08:00", 8, 0, false},
        {"08:00", "08:00", 20, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(session(c.start, c.end).contains(at(3, c.hour, c.minute)), c.inside)
            << c.start << "-" << c.end << " at " << c.hour << ":" << c.minute;
    }
}

TEST(SessionIndicatorTest, TimestampTextsAreReadAsUtcInstants) {
    const SessionIndicator london = session();
    EXPECT_FALSE(london.contains(std::string_view("2024-03-04T08:30:00+02:00")));  // 06:30 UTC
    EXPECT_TRUE(london.contains(std::string_view("2024-03-04T09:30:00+02:00")));
    EXPECT_TRUE(london.contains(std::string_view("2024-03-04 07:00:00")));  // naive counts as UTC
    EXPECT_FALSE(london.contains(std::string_view("not a time")));
    EXPECT_FALSE(london.contains(std::string_view("")));
}

TEST(SessionIndicatorTest, BuildDataGroupsRunsAndNumbersThemFromTheFirstLabel) {
    core::CandleSeries frame;
    for (int hour = 6; hour <= 17; ++hour) frame.append(at(0, hour), 1, 1, 1, 1);
    SessionIndicator london = session();

    const auto all = london.build_data(&frame, 100);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->ranges, (Ranges{{1, 9}}));  // the 07:00 .. 15:00 candles
    EXPECT_EQ(all->name, "London");
    EXPECT_EQ(all->color, "#3B82F6");
    EXPECT_EQ(all->alpha, 42);
    EXPECT_TRUE(all->background_visible && all->border_visible && all->label_visible);

    EXPECT_EQ(london.build_data(&frame, 100, 100)->ranges, (Ranges{{101, 109}}));
    EXPECT_EQ(london.build_data(&frame, 5)->ranges, (Ranges{{1, 4}}));
    EXPECT_FALSE(london.build_data(&frame, 0).has_value());
    EXPECT_FALSE(london.build_data(&frame, -3).has_value());
    EXPECT_FALSE(london.build_data(nullptr, 5).has_value());
    core::CandleSeries empty;
    EXPECT_FALSE(london.build_data(&empty, 5).has_value());

    SessionIndicator same = session("08:00", "08:00");
    ASSERT_TRUE(same.build_data(&frame, 100).has_value());
    EXPECT_TRUE(same.build_data(&frame, 100)->ranges.empty());

    london.settings.alpha = 900;  // set directly, still clamped in the record
    EXPECT_EQ(london.build_data(&frame, 100)->alpha, 255);
    london.set_enabled(false);
    EXPECT_FALSE(london.build_data(&frame, 100).has_value());
}

TEST(SessionIndicatorTest, ChartPathClipsRangesToTheRevealedCandles) {
    const auto candles = pattern(with_runs(20, {{3, 12}, {15, 18}}));
    const ovt_engine::ChartModel model{std::span<const ovt_engine::Candle>(candles)};
    SessionIndicator london = session();

    EXPECT_EQ(london._ovt_overlay_source(&model, 10)->ranges, (Ranges{{3, 9}}));
    EXPECT_EQ(london._ovt_overlay_source(&model, 100)->ranges, (Ranges{{3, 12}, {15, 18}}));
    EXPECT_EQ(london._ovt_overlay_source(&model, 3)->ranges, Ranges{});
    EXPECT_EQ(london._ovt_overlay_source(&model, 4)->ranges, (Ranges{{3, 3}}));
    // A playback controller's index wins over the argument.
    EXPECT_EQ(london._ovt_overlay_source(&model, 100, 15)->ranges, (Ranges{{3, 12}, {15, 15}}));
    EXPECT_FALSE(london._ovt_overlay_source(&model, 0).has_value());
    EXPECT_EQ(london.full_rebuilds(), 1U);
    EXPECT_EQ(london.incremental_updates(), 0U);

    const ovt_engine::ChartModel empty;
    EXPECT_FALSE(london._ovt_overlay_source(&empty, 10).has_value());
    EXPECT_TRUE(london.cached_ranges().empty());
}

TEST(SessionIndicatorTest, CacheAppendsAndRetimesIncrementallyAndRebuildsOnReplacement) {
    const auto start = pattern(with_runs(5, {{1, 2}}));
    ovt_engine::ChartModel model{std::span<const ovt_engine::Candle>(start)};
    SessionIndicator london = session();
    ASSERT_TRUE(london._ovt_overlay_source(&model, 100).has_value());
    ASSERT_EQ(london.full_rebuilds(), 1U);

    model.append_candle(candle(5, at(5, 9)));  // member: starts a new range
    EXPECT_EQ(london._ovt_overlay_source(&model, 100)->ranges, (Ranges{{1, 2}, {5, 5}}));
    model.append_candle(candle(6, at(6, 10)));  // member: extends it
    EXPECT_EQ(london._ovt_overlay_source(&model, 100)->ranges, (Ranges{{1, 2}, {5, 6}}));
    EXPECT_EQ(london.full_rebuilds(), 1U);
    EXPECT_EQ(london.incremental_updates(), 2U);

    // Nothing changed: the cache is left alone.
    EXPECT_EQ(london._ovt_overlay_source(&model, 100)->ranges, (Ranges{{1, 2}, {5, 6}}));
    EXPECT_EQ(london.incremental_updates(), 2U);

    // The newest candle moves out of the window, then back in.
    ASSERT_TRUE(model.update_latest_candle(candle(6, at(6, 21))));
    EXPECT_EQ(london._ovt_overlay_source(&model, 100)->ranges, (Ranges{{1, 2}, {5, 5}}));
    ASSERT_TRUE(model.update_latest_candle(candle(6, at(6, 11))));
    EXPECT_EQ(london._ovt_overlay_source(&model, 100)->ranges, (Ranges{{1, 2}, {5, 6}}));
    EXPECT_EQ(london.full_rebuilds(), 1U);
    EXPECT_EQ(london.incremental_updates(), 4U);

    // New candles, a new window or a new model rebuild in full.
    const auto replaced = pattern(with_runs(4, {{0, 0}, {2, 3}}));
    model.set_candles(std::span<const ovt_engine::Candle>(replaced));
    EXPECT_EQ(london._ovt_overlay_source(&model, 100)->ranges, (Ranges{{0, 0}, {2, 3}}));
    EXPECT_EQ(london.full_rebuilds(), 2U);
    london.settings.start_time = "20:00";
    london.settings.end_time = "21:00";
    EXPECT_EQ(london._ovt_overlay_source(&model, 100)->ranges, (Ranges{{1, 1}}));
    EXPECT_EQ(london.full_rebuilds(), 3U);
    const ovt_engine::ChartModel other{std::span<const ovt_engine::Candle>(replaced)};
    EXPECT_EQ(london._ovt_overlay_source(&other, 100)->ranges, (Ranges{{1, 1}}));
    EXPECT_EQ(london.full_rebuilds(), 4U);
}

TEST(SessionIndicatorTest, CachedRangesMatchAFreshBuildAfterManySteps) {
    core::CandleSeries frame;
    ovt_engine::ChartModel model;
    SessionIndicator overlay = session("22:00", "03:00");
    for (int i = 0; i < 300; ++i) {
        const auto time = at(0, 0, i * 37);
        model.append_candle(candle(i, time));
        frame.append(time, 1, 1, 1, 1);
        const auto cached = overlay._ovt_overlay_source(&model, i + 1);
        ASSERT_TRUE(cached.has_value());
        ASSERT_EQ(cached->ranges, overlay.build_data(&frame, i + 1)->ranges) << "after candle " << i;
    }
    EXPECT_EQ(overlay.full_rebuilds(), 1U);
}

TEST(SessionIndicatorTest, TimeTextAndAlphaCoercion) {
    const std::pair<core::Json, const char*> times[] = {
        {"9", "09:00"},     {"7:5", "07:05"},   {"07:30:15", "07:30"}, {" 23:59 ", "23:59"}, {"25:00", "xx"},
        {"12:60", "xx"},    {"-1:00", "xx"},    {"ab", "xx"},          {"", "xx"},           {core::Json(), "xx"},
        {core::Json(8), "08:00"}, {"7:", "xx"},
    };
    for (const auto& [value, expected] : times) {
        EXPECT_EQ(SessionIndicator::_normalize_time_text(value, "xx"), expected) << value.dump();
    }
    const std::pair<core::Json, int> alphas[] = {
        {300, 255}, {-5, 0}, {"x", 42}, {12.9, 12}, {"77", 77}, {core::Json(), 42}, {true, 1},
    };
    for (const auto& [value, expected] : alphas) {
        EXPECT_EQ(SessionIndicator::_coerce_alpha(value), expected) << value.dump();
    }
}

TEST(SessionIndicatorTest, ConfigurationRoundTripWithFallbacks) {
    SessionIndicator fresh;
    EXPECT_EQ(core::dump_json(fresh.to_config()),
              R"({"type": "SESSION", "enabled": false, "settings": {"name": "London", "start_time": "07:00", )"
              R"("end_time": "16:00", "color": "#3B82F6", "alpha": 42}})");

    SessionIndicator loaded;
    loaded.load_from_config(core::Json::parse(
        R"({"enabled": true, "settings": {"name": "Tokyo", "start_time": "0:0", "end_time": "9", "color": "#EF4444", "alpha": 12}})"));
    EXPECT_TRUE(loaded.enabled);
    EXPECT_EQ(loaded.settings, (SessionSettings{"Tokyo", "00:00", "09:00", "#EF4444", 12}));
    SessionIndicator copy;
    copy.load_from_config(loaded.to_config());
    EXPECT_EQ(copy.settings, loaded.settings);
    EXPECT_TRUE(copy.enabled);

    loaded.load_from_config(core::Json::parse(
        R"({"enabled": true, "settings": {"name": "", "start_time": "25:00", "end_time": "x", "color": "", "alpha": 300}})"));
    EXPECT_EQ(loaded.settings, (SessionSettings{"London", "07:00", "16:00", "#3B82F6", 255}));
    loaded.load_from_config(core::Json::parse(R"({"enabled": true, "settings": {"alpha": "x"}})"));
    EXPECT_EQ(loaded.settings.alpha, 42);
    loaded.load_from_config(core::Json::parse(R"({"enabled": true, "settings": [1, 2]})"));
    EXPECT_EQ(loaded.settings, SessionSettings{});
    EXPECT_TRUE(loaded.enabled);
    loaded.load_from_config(core::Json::object());
    EXPECT_FALSE(loaded.enabled);
    EXPECT_EQ(loaded.settings, SessionSettings{});

    SessionIndicator manual;
    manual.set_session("", "22", "3:30", "Europe/London", "#22C55E", 400);
    EXPECT_EQ(manual.settings, (SessionSettings{"London", "22:00", "03:30", "#22C55E", 255}));
}

}  // namespace
}  // namespace tav::indicators
