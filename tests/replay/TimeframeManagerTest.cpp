// The timeframe manager: buckets with and without a market context, bar
// length inference, the causal projection (incremental against full builds
// at every cursor), tail refresh, lineage, switch cache and full conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "core/Errors.hpp"
#include "replay/TimeframeManager.hpp"
#include "replay/projection_timestamp_text.hpp"
#include "replay/replay_timeframe_projection.hpp"
#include "TimeframeFixtures.hpp"

namespace tav::replay {
namespace {

using core::CandleSeries;
using core::UtcTime;
using std::chrono::minutes;
using testing::every_minute;
using testing::make_context;
using testing::minute_rows;
using testing::utc;

bool same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

::testing::AssertionResult same_candles(const CausalProjection& a, const CausalProjection& b) {
    if (a.size() != b.size()) {
        return ::testing::AssertionFailure() << "rows " << a.size() << " vs " << b.size();
    }
    const auto& x = a.candles();
    const auto& y = b.candles();
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (x.times()[i] != y.times()[i] || !same(x.opens()[i], y.opens()[i]) || !same(x.highs()[i], y.highs()[i]) ||
            !same(x.lows()[i], y.lows()[i]) || !same(x.closes()[i], y.closes()[i]) ||
            !same(x.volumes()[i], y.volumes()[i]) || a.candle_states()[i] != b.candle_states()[i]) {
            return ::testing::AssertionFailure() << "row " << i << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

// The first row whose time or values differ (a candle closing is no change of values).
std::size_t first_difference(const CausalProjection& before, const CausalProjection& after) {
    const std::size_t common = std::min(before.size(), after.size());
    const auto& x = before.candles();
    const auto& y = after.candles();
    for (std::size_t i = 0; i < common; ++i) {
        if (x.times()[i] != y.times()[i] || !same(x.opens()[i], y.opens()[i]) || !same(x.highs()[i], y.highs()[i]) ||
            !same(x.lows()[i], y.lows()[i]) || !same(x.closes()[i], y.closes()[i]) ||
            !same(x.volumes()[i], y.volumes()[i])) {
            return i;
        }
    }
    return before.size() == after.size() ? before.size() + 1 : common;
}

// Three and a half weeks of sessions in Asia/Kolkata with a holiday Monday that
// still has data, a missing day, rows across local midnight, a month change
// and one row whose high is missing.
CandleSeries market_weeks() {
    std::vector<UtcTime> times;
    for (int day = 0; day < 26; ++day) {
        const UtcTime midnight = utc(2024, 2, 26) + std::chrono::days{day};
        const auto weekday = std::chrono::weekday{std::chrono::floor<std::chrono::days>(midnight)};
        if (weekday == std::chrono::Saturday || weekday == std::chrono::Sunday || day == 17) {
            continue;  // weekends, and 14 March missing
        }
        for (const UtcTime t : every_minute(midnight + std::chrono::hours{3} + minutes{45},
                                            midnight + std::chrono::hours{4} + minutes{15})) {
            times.push_back(t);
        }
        // Across 18:30 UTC, local midnight in Kolkata.
        for (const UtcTime t : every_minute(midnight + std::chrono::hours{18} + minutes{17},
                                            midnight + std::chrono::hours{18} + minutes{42})) {
            times.push_back(t);
        }
    }
    CandleSeries series = minute_rows(times);
    const auto row = series.row(700);
    series.set_row(700, core::CandleRow{row.time, row.open, core::MISSING_VALUE, row.low, row.close, row.volume});
    return series;
}

std::shared_ptr<const instruments::ReplayInstrumentContext> kolkata_with_monday_holiday() {
    return make_context("Asia/Kolkata",
                        instruments::indian_equity_calendar("test-calendar", {testing::local_date(2024, 3, 11)}));
}

// Every cursor of one source and timeframe: the advancing projection equals a
// full build of the prefix, has one FORMING row (the last), a running digest
// equal to the recomputed one, and a change position that is right.
void check_every_cursor(const CandleSeries& source,
                        const std::shared_ptr<const instruments::ReplayInstrumentContext>& context,
                        std::string_view timeframe) {
    SCOPED_TRACE(std::string(timeframe) + (context ? " with context" : " without context"));
    TimeframeManager manager;
    manager.set_replay_context(context);
    std::optional<CausalProjection> previous;
    std::size_t lineages = 0;
    const std::size_t n = source.size();
    for (std::size_t cursor = 1; cursor <= n; ++cursor) {
        const auto projection = manager.convert_causal_source_cursor(source, timeframe, cursor);
        TimeframeManager fresh;
        fresh.set_replay_context(context);
        const auto full = fresh.convert_causal_source_cursor(source, timeframe, cursor);
        ASSERT_TRUE(same_candles(*projection, *full)) << "cursor " << cursor;

        const auto states = projection->candle_states();
        ASSERT_FALSE(states.empty());
        ASSERT_EQ(std::count(states.begin(), states.end(), CandleState::FORMING), 1) << "cursor " << cursor;
        ASSERT_EQ(states.back(), CandleState::FORMING);
        ASSERT_EQ(projection->projection_timestamps_hash(),
                  timestamps_digest(projection->candles().times(), context != nullptr))
            << "cursor " << cursor;
        ASSERT_EQ(projection->projection_timestamps_hash_row_count(), projection->size());
        ASSERT_EQ(projection->source_cursor_bar(), cursor);
        ASSERT_EQ(projection->future_row_exclusion_count(), n - cursor);
        ASSERT_EQ(projection->replay_cursor_timestamp(), source.times()[cursor - 1]);
        ASSERT_EQ(projection->forming_candle_bucket_start(), projection->candles().times().back());

        if (!previous || previous->indicator_source_identity() != projection->indicator_source_identity()) {
            ++lineages;
            ASSERT_FALSE(projection->indicator_changed_from().has_value());
        } else {
            const auto from = projection->indicator_changed_from();
            ASSERT_TRUE(from.has_value());
            ASSERT_LE(*from, previous->size());
            ASSERT_GE(first_difference(*previous, *projection), *from) << "cursor " << cursor;
        }
        previous = *projection;
    }
    // The missing high of one row rebuilds an aggregated projection, and once more
    // when its bucket had no other row yet.
    EXPECT_LE(lineages, 3U);

    const auto full = manager.convert_causal_source_cursor(source, timeframe, n);
    const auto index = *find_timeframe(timeframe);
    if (timeframe_minutes(TIMEFRAME_RULES[index]) > 1) {
        const auto reference = testing::reference_candles(source, n, TimeframeBucketRule(index, context), true);
        ASSERT_EQ(reference.size(), full->size());
        for (std::size_t i = 0; i < reference.size(); ++i) {
            const auto row = full->candles().row(i);
            ASSERT_EQ(row.time, reference[i].time) << i;
            ASSERT_TRUE(same(row.open, reference[i].open) && same(row.high, reference[i].high) &&
                        same(row.low, reference[i].low) && same(row.close, reference[i].close) &&
                        same(row.volume.value_or(core::MISSING_VALUE), reference[i].volume))
                << i;
        }
    }
}

TEST(CausalProjectionPropertyTest, IncrementalEqualsFullBuildAtEveryCursor) {
    const CandleSeries source = market_weeks();
    for (const auto& context : {kolkata_with_monday_holiday(), std::shared_ptr<const instruments::ReplayInstrumentContext>{}}) {
        for (const auto& rule : TIMEFRAME_RULES) {
            check_every_cursor(source, context, rule.code);
        }
    }
}

TEST(CausalProjectionPropertyTest, DaylightSavingChangesInNewYork) {
    std::vector<UtcTime> times = every_minute(utc(2024, 11, 3, 3, 30), utc(2024, 11, 3, 8));
    const auto spring = every_minute(utc(2024, 3, 10, 4, 30), utc(2024, 3, 10, 8, 30));
    times.insert(times.begin(), spring.begin(), spring.end());
    const CandleSeries source = minute_rows(times);
    const auto context = make_context("America/New_York");
    for (const auto code : {"M15", "H1", "H4", "D1"}) {
        check_every_cursor(source, context, code);
    }
}

// ---------------------------------------------------------------------------
// Buckets

TEST(TimeframeBucketTest, StartsWithoutAndWithContext) {
    const auto kolkata = kolkata_with_monday_holiday();
    const auto new_york = make_context("America/New_York");
    const struct {
        std::shared_ptr<const instruments::ReplayInstrumentContext> context;
        const char* timeframe;
        UtcTime row;
        UtcTime start;
    } cases[] = {
        {nullptr, "H1", utc(2024, 3, 4, 10, 37), utc(2024, 3, 4, 10)},
        {nullptr, "H1", utc(2024, 3, 4, 11), utc(2024, 3, 4, 11)},
        {nullptr, "H4", utc(2024, 3, 4, 7, 59), utc(2024, 3, 4, 4)},
        {nullptr, "D1", utc(2024, 3, 4, 23, 59), utc(2024, 3, 4)},
        {nullptr, "W1", utc(2024, 3, 10, 23), utc(2024, 3, 4)},  // Sunday
        {nullptr, "W1", utc(2024, 3, 11, 0), utc(2024, 3, 11)},  // the Monday after
        {nullptr, "MN1", utc(2024, 2, 29, 12), utc(2024, 2, 1)},
        // Kolkata, UTC+05:30: the local day starts at 18:30 UTC of the day before.
        {kolkata, "D1", utc(2024, 3, 5, 2), utc(2024, 3, 4, 18, 30)},
        {kolkata, "H1", utc(2024, 3, 5, 2, 10), utc(2024, 3, 5, 1, 30)},
        {kolkata, "H4", utc(2024, 3, 5, 2, 10), utc(2024, 3, 4, 22, 30)},
        // Monday 11 March is a holiday: the week starts on Tuesday local midnight ...
        {kolkata, "W1", utc(2024, 3, 13, 6), utc(2024, 3, 11, 18, 30)},
        // ... yet a row on the holiday itself is never labelled after itself.
        {kolkata, "W1", utc(2024, 3, 11, 5), utc(2024, 3, 10, 18, 30)},
        {kolkata, "MN1", utc(2024, 3, 31, 19), utc(2024, 3, 31, 18, 30)},  // already 1 April locally
        // New York falls back at 06:00 UTC on 3 November 2024: 01:00-01:59 happens twice.
        {new_york, "H1", utc(2024, 11, 3, 5, 30), utc(2024, 11, 3, 5)},
        {new_york, "H1", utc(2024, 11, 3, 6, 30), utc(2024, 11, 3, 6)},
        {new_york, "M15", utc(2024, 11, 3, 6, 20), utc(2024, 11, 3, 6, 15)},
        {new_york, "H4", utc(2024, 11, 3, 6, 30), utc(2024, 11, 3, 4)},
        {new_york, "D1", utc(2024, 11, 3, 12), utc(2024, 11, 3, 4)},
        // Springs forward at 07:00 UTC on 10 March 2024: 04:00 EDT opens a new H4 bucket.
        {new_york, "H4", utc(2024, 3, 10, 8), utc(2024, 3, 10, 8)},
        {new_york, "H4", utc(2024, 3, 10, 6, 30), utc(2024, 3, 10, 5)},
    };
    for (const auto& c : cases) {
        TimeframeManager manager;
        manager.set_replay_context(c.context);
        EXPECT_EQ(manager.causal_bucket_start(c.row, c.timeframe), c.start)
            << c.timeframe << " " << timestamp_text(c.row);
    }
}

TEST(TimeframeBucketTest, SourceCarriedContextAndUnknownCodes) {
    CandleSeries source = minute_rows({utc(2024, 3, 5, 2)});
    source.set_attribute(std::string(TimeframeManager::CONTEXT_ATTRIBUTE), make_context("Asia/Kolkata")->to_dict());
    TimeframeManager manager;
    EXPECT_EQ(manager.causal_bucket_start(utc(2024, 3, 5, 2), "D1", &source), utc(2024, 3, 4, 18, 30));
    EXPECT_EQ(manager.causal_bucket_start(utc(2024, 3, 5, 2), "D1"), utc(2024, 3, 5));
    EXPECT_THROW((void)manager.causal_bucket_start(utc(2024, 3, 5, 2), "M2"), core::KeyError);
    EXPECT_THROW(manager.set_current_timeframe("h1"), core::KeyError);
    EXPECT_THROW((void)manager.convert_causal_source_cursor(source, "Y1", 1), core::KeyError);

    manager.set_replay_context(make_context("Nowhere/Atlantis"));
    EXPECT_THROW((void)manager.causal_bucket_start(utc(2024, 3, 5, 2), "H1"), instruments::ReplayContextError);
}

TEST(TimeframeBucketTest, InferredBarLength) {
    const auto at = [](std::initializer_list<double> offsets_minutes) {
        std::vector<UtcTime> times;
        for (const double m : offsets_minutes) {
            times.push_back(utc(2024, 1, 2) + std::chrono::microseconds{static_cast<long long>(m * 60e6)});
        }
        return minute_rows(times, false);
    };
    EXPECT_EQ(TimeframeManager::infer_minutes(CandleSeries{}), 1);
    EXPECT_EQ(TimeframeManager::infer_minutes(at({0})), 1);
    EXPECT_EQ(TimeframeManager::infer_minutes(at({0, 2.5, 5})), 2);  // ties to even
    EXPECT_EQ(TimeframeManager::infer_minutes(at({0, 3.5, 7})), 4);
    EXPECT_EQ(TimeframeManager::infer_minutes(at({0, 30, 60, 90, 600})), 30);
    EXPECT_EQ(TimeframeManager::infer_minutes(at({0, 0.2, 0.4})), 1);  // at least 1
    EXPECT_EQ(TimeframeManager::infer_minutes(at({0, 1440, 2880})), 1440);
}

// ---------------------------------------------------------------------------
// Causal projection, edge cases

TEST(CausalProjectionTest, CursorBeforeFirstRowAndAtARowTime) {
    const CandleSeries source = minute_rows(every_minute(utc(2024, 3, 4, 10, 37), utc(2024, 3, 4, 10, 40)));
    TimeframeManager manager;
    const auto before = manager.convert_causal(source, "H1", utc(2024, 3, 4, 10, 36));
    EXPECT_TRUE(before->empty());
    EXPECT_EQ(before->source_cursor_bar(), 0U);
    EXPECT_EQ(before->timeframe(), "H1");
    EXPECT_EQ(before->replay_cursor_timestamp(), utc(2024, 3, 4, 10, 36));
    EXPECT_TRUE(before->candle_states().empty());
    EXPECT_FALSE(before->projection_timestamps_hash().has_value());
    EXPECT_TRUE(before->candles().has_volume());

    // At a row's own time that row is revealed: one H1 candle at 10:00 with its prices.
    const auto first = manager.convert_causal(source, "H1", utc(2024, 3, 4, 10, 37));
    ASSERT_EQ(first->size(), 1U);
    EXPECT_EQ(first->source_cursor_bar(), 1U);
    const auto row = first->candles().row(0);
    EXPECT_EQ(row.time, utc(2024, 3, 4, 10));
    EXPECT_EQ(row.open, source.opens()[0]);
    EXPECT_EQ(row.close, source.closes()[0]);
    EXPECT_EQ(first->candle_states()[0], CandleState::FORMING);
    EXPECT_EQ(first->forming_candle_identity(), std::pair(std::string_view("H1"), utc(2024, 3, 4, 10)));

    const auto empty = manager.convert_causal(CandleSeries{}, "H1", utc(2024, 3, 4));
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(manager.convert_causal_source_cursor(CandleSeries{}, "M1", 5)->source_cursor_bar(), 0U);
}

TEST(CausalProjectionTest, MinuteSourceStepsAndHourBoundaries) {
    std::vector<UtcTime> times = every_minute(utc(2024, 3, 4, 10), utc(2024, 3, 4, 11, 1));
    times.push_back(utc(2024, 3, 4, 13, 7));  // a gap after 11:00
    const CandleSeries source = minute_rows(times);
    TimeframeManager manager;

    // M1: the revealed rows themselves, each step closing the one before.
    auto m1 = manager.convert_causal_source_cursor(source, "M1", 3);
    ASSERT_EQ(m1->size(), 3U);
    EXPECT_EQ(m1->candles().times()[2], times[2]);
    m1 = manager.convert_causal_source_cursor(source, "M1", 4);
    ASSERT_EQ(m1->size(), 4U);
    EXPECT_EQ(m1->candle_states()[2], CandleState::CLOSED);
    EXPECT_EQ(m1->candle_states()[3], CandleState::FORMING);
    EXPECT_EQ(m1->indicator_changed_from(), 3U);

    // H1: 10:00-10:59 make one forming candle; the 11:00 row closes it.
    auto h1 = manager.convert_causal_source_cursor(source, "H1", 60);
    ASSERT_EQ(h1->size(), 1U);
    EXPECT_EQ(h1->candle_states()[0], CandleState::FORMING);
    h1 = manager.convert_causal_source_cursor(source, "H1", 61);
    ASSERT_EQ(h1->size(), 2U);
    EXPECT_EQ(h1->candles().times()[1], utc(2024, 3, 4, 11));
    EXPECT_EQ(h1->candle_states()[0], CandleState::CLOSED);
    EXPECT_EQ(h1->candles().highs()[0],
              *std::max_element(source.highs().begin(), source.highs().begin() + 60));
    EXPECT_EQ(h1->indicator_changed_from(), 0U);
    // After the gap the candle is at 13:00, with nothing for 12:00.
    h1 = manager.convert_causal_source_cursor(source, "H1", 62);
    ASSERT_EQ(h1->size(), 3U);
    EXPECT_EQ(h1->candles().times()[2], utc(2024, 3, 4, 13));
    EXPECT_EQ(h1->indicator_changed_from(), 1U);
}

TEST(CausalProjectionTest, LocalDayUnderKolkataContext) {
    const CandleSeries source = minute_rows(every_minute(utc(2024, 3, 5, 18, 0), utc(2024, 3, 5, 18, 40)));
    TimeframeManager manager;
    manager.set_replay_context(make_context("Asia/Kolkata"));
    auto d1 = manager.convert_causal_source_cursor(source, "D1", 30);  // up to 18:29 UTC
    ASSERT_EQ(d1->size(), 1U);
    EXPECT_EQ(d1->candles().times()[0], utc(2024, 3, 4, 18, 30));
    EXPECT_TRUE(d1->zone_aware_times());
    d1 = manager.convert_causal_source_cursor(source, "D1", 31);  // 18:30 UTC opens the next local day
    ASSERT_EQ(d1->size(), 2U);
    EXPECT_EQ(d1->candles().times()[1], utc(2024, 3, 5, 18, 30));
    EXPECT_EQ(d1->candle_states()[0], CandleState::CLOSED);
    EXPECT_EQ(d1->replay_instrument_context(), manager.replay_context());
}

TEST(CausalProjectionTest, SameCursorBackwardSeekAndTailRefresh) {
    CandleSeries source = minute_rows(every_minute(utc(2024, 3, 4, 10), utc(2024, 3, 4, 12)));
    TimeframeManager manager;
    const auto first = manager.convert_causal_source_cursor(source, "H1", 90);
    const auto again = manager.convert_causal_source_cursor(source, "H1", 90);
    EXPECT_EQ(first.get(), again.get());
    EXPECT_EQ(manager.causal_metrics().same_cursor_hits, 1U);
    const auto identity = first->indicator_source_identity();
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->key.source_serial, source.serial());

    // The last revealed row's close changes in place: the forming candle is recomputed.
    const auto row = source.row(89);
    source.set_row(89, core::CandleRow{row.time, row.open, row.high + 5.0, row.low, row.close + 1.0, row.volume});
    const auto refreshed = manager.convert_causal_source_cursor(source, "H1", 90);
    EXPECT_EQ(refreshed->indicator_source_identity(), identity);
    EXPECT_EQ(refreshed->indicator_changed_from(), 1U);
    EXPECT_EQ(refreshed->candles().attribute(core::INDICATOR_CHANGED_FROM_ATTRIBUTE)->get<int>(), 1);
    EXPECT_EQ(refreshed->candles().attribute(core::INDICATOR_SOURCE_IDENTITY_ATTRIBUTE)->get<std::uint64_t>(),
              identity->lineage);
    EXPECT_EQ(refreshed->candles().closes()[1], row.close + 1.0);
    EXPECT_EQ(refreshed->candles().highs()[1], row.high + 5.0);
    TimeframeManager fresh;
    EXPECT_TRUE(same_candles(*refreshed, *fresh.convert_causal_source_cursor(source, "H1", 90)));

    // A copy is independent of the state that goes on advancing.
    const auto copy = manager.convert_causal_source_cursor(source, "H1", 90, true);
    (void)manager.convert_causal_source_cursor(source, "H1", 110);
    EXPECT_EQ(copy->source_cursor_bar(), 90U);
    EXPECT_EQ(first->source_cursor_bar(), 110U);  // the shared one moved on

    // Moving back rebuilds with a new lineage and no change position.
    const auto builds = manager.causal_metrics().full_projection_builds;
    const auto back = manager.convert_causal_source_cursor(source, "H1", 50);
    EXPECT_EQ(manager.causal_metrics().full_projection_builds, builds + 1);
    EXPECT_NE(back->indicator_source_identity(), identity);
    EXPECT_FALSE(back->indicator_changed_from().has_value());
    EXPECT_EQ(back->candles().attribute(core::INDICATOR_CHANGED_FROM_ATTRIBUTE), nullptr);

    // The sequential path: asking by the next row's time extends without a search.
    const auto next = manager.convert_causal(source, "H1", source.times()[50], false);
    EXPECT_EQ(next->source_cursor_bar(), 51U);
    EXPECT_EQ(next->indicator_source_identity(), back->indicator_source_identity());

    manager.invalidate_causal_cache();
    EXPECT_NE(manager.convert_causal_source_cursor(source, "H1", 51)->indicator_source_identity(),
              back->indicator_source_identity());
}

TEST(CausalProjectionTest, NewTableObjectsAndContextsNeverReuseState) {
    TimeframeManager manager;
    std::optional<IndicatorSourceIdentity> identity;
    for (int round = 0; round < 3; ++round) {
        // The same content, extent and (quite possibly) address every round.
        auto source = std::make_unique<CandleSeries>(
            minute_rows(every_minute(utc(2024, 3, 4, 10), utc(2024, 3, 4, 11))));
        const auto projection = manager.convert_causal_source_cursor(*source, "M5", 30);
        EXPECT_FALSE(projection->indicator_changed_from().has_value()) << round;
        EXPECT_NE(projection->indicator_source_identity(), identity);
        identity = projection->indicator_source_identity();
    }
    EXPECT_EQ(manager.causal_metrics().full_projection_builds, 3U);

    // An equal context in a new object starts a new projection too.
    const CandleSeries source = minute_rows(every_minute(utc(2024, 3, 4, 10), utc(2024, 3, 4, 11)));
    manager.set_replay_context(make_context("Asia/Kolkata"));
    const auto a = manager.convert_causal_source_cursor(source, "M5", 30);
    manager.set_replay_context(make_context("Asia/Kolkata"));
    const auto b = manager.convert_causal_source_cursor(source, "M5", 31);
    EXPECT_NE(a->indicator_source_identity(), b->indicator_source_identity());
}

TEST(CausalProjectionTest, SourceWhoseTimesGoBackIsSortedAndRebuilt) {
    const CandleSeries source = minute_rows({utc(2024, 3, 4, 10, 2), utc(2024, 3, 4, 10, 0), utc(2024, 3, 4, 10, 1),
                                             utc(2024, 3, 4, 10, 5)});
    TimeframeManager manager;
    for (int call = 0; call < 2; ++call) {
        const auto projection = manager.convert_causal(source, "M1", utc(2024, 3, 4, 10, 2));
        ASSERT_EQ(projection->size(), 3U);
        EXPECT_EQ(projection->candles().times()[0], utc(2024, 3, 4, 10, 0));
        EXPECT_EQ(projection->candles().times()[2], utc(2024, 3, 4, 10, 2));
        EXPECT_EQ(projection->candles().closes()[2], source.closes()[0]);
        EXPECT_EQ(projection->candle_states()[2], CandleState::FORMING);
    }
    EXPECT_EQ(manager.causal_metrics().full_projection_builds, 2U);
    const auto h1 = manager.convert_causal_source_cursor(source, "H1", 2);
    ASSERT_EQ(h1->size(), 1U);
    EXPECT_EQ(h1->candles().opens()[0], source.opens()[1]);  // 10:00 is the earliest row
}

TEST(CausalProjectionTest, VolumeFollowsTheCapability) {
    CandleSeries source = minute_rows(every_minute(utc(2024, 3, 4, 10), utc(2024, 3, 4, 10, 20)));
    storage::apply_volume_capability(source, storage::VolumeCapability{});  // unavailable
    TimeframeManager manager;
    const auto built = manager.convert_causal_source_cursor(source, "M5", 7);
    const auto advanced = manager.convert_causal_source_cursor(source, "M5", 12);
    EXPECT_FALSE(advanced->volume_capability().available());
    for (const double v : advanced->candles().volumes()) {
        EXPECT_TRUE(std::isnan(v));
    }
    // The source-prefix projection keeps the rows' own volume.
    const auto m1 = manager.convert_causal_source_cursor(source, "M1", 4);
    EXPECT_EQ(m1->candles().volumes()[0], source.volumes()[0]);
    (void)built;

    testing::declare_volume(source);
    const CandleSeries declared = source;  // a new table object with available volume
    const auto summed = manager.convert_causal_source_cursor(declared, "M5", 5);
    double expected = 0.0;
    for (std::size_t i = 0; i < 5; ++i) {
        if (!std::isnan(declared.volumes()[i])) expected += declared.volumes()[i];
    }
    EXPECT_EQ(summed->candles().volumes()[0], expected);
    EXPECT_TRUE(summed->volume_capability().available());
}

// ---------------------------------------------------------------------------
// Switch cache

TEST(CausalProjectionTest, SwitchCacheReturnsACopyUnderANewLineage) {
    const CandleSeries source = minute_rows(every_minute(utc(2024, 3, 4, 10), utc(2024, 3, 4, 14)));
    TimeframeManager manager;
    const auto h1 = manager.convert_causal_source_cursor(source, "H1", 150);
    EXPECT_TRUE(manager.remember_timeframe_switch_projection(source, "H1", h1.get()));
    EXPECT_FALSE(manager.remember_timeframe_switch_projection(source, "H1", nullptr));
    EXPECT_FALSE(manager.remember_timeframe_switch_projection(CandleSeries{}, "H1", h1.get()));

    (void)manager.convert_causal_for_timeframe_switch(source, "M15", source.times()[149]);
    EXPECT_EQ(manager.causal_metrics().switch_projection_cache_misses, 1U);
    const auto back = manager.convert_causal_for_timeframe_switch(source, "H1", source.times()[149]);
    EXPECT_EQ(manager.causal_metrics().switch_projection_cache_hits, 1U);
    EXPECT_TRUE(same_candles(*back, *h1));
    EXPECT_NE(back->indicator_source_identity(), h1->indicator_source_identity());
    EXPECT_EQ(back->projection_timestamps_hash(), h1->projection_timestamps_hash());
    // It goes on advancing as the new state.
    const auto next = manager.convert_causal_source_cursor(source, "H1", 181);
    EXPECT_EQ(next.get(), back.get());
    EXPECT_EQ(next->size(), 4U);
    TimeframeManager fresh;
    EXPECT_TRUE(same_candles(*next, *fresh.convert_causal_source_cursor(source, "H1", 181)));

    // Another cursor misses; a context of another value empties the cache.
    (void)manager.convert_causal_for_timeframe_switch(source, "M15", source.times()[100]);
    EXPECT_EQ(manager.causal_metrics().switch_projection_cache_misses, 2U);
    (void)manager.convert_causal_for_timeframe_switch(source, "M15", source.times()[100]);
    EXPECT_EQ(manager.causal_metrics().switch_projection_cache_hits, 2U);
    manager.set_replay_context(make_context("Asia/Kolkata"));
    (void)manager.convert_causal_for_timeframe_switch(source, "M15", source.times()[100]);
    EXPECT_EQ(manager.causal_metrics().switch_projection_cache_misses, 3U);
    EXPECT_EQ(manager.causal_performance_metrics().at("switch_projection_cache_hits"), 2U);
}

// ---------------------------------------------------------------------------
// Full conversion and the next boundary

TEST(TimeframeConversionTest, ConvertIsPureCachedBoundedAndClearedPerSimulation) {
    std::vector<UtcTime> times = every_minute(utc(2024, 3, 4, 10), utc(2024, 3, 4, 11));
    times.push_back(utc(2024, 3, 4, 13, 7));
    const CandleSeries source = minute_rows(times);
    TimeframeManager manager;
    manager.set_current_timeframe("M5");
    const auto h1 = manager.convert(source, "H1");
    EXPECT_EQ(manager.current_timeframe(), "M5");  // no side effect on the selection
    ASSERT_EQ(h1->size(), 2U);
    EXPECT_EQ(h1->times()[1], utc(2024, 3, 4, 13));
    EXPECT_EQ(h1->attribute("timeframe")->get<std::string>(), "H1");
    EXPECT_EQ(manager.convert(source, "H1").get(), h1.get());
    EXPECT_EQ(manager.current_timeframe(), "M5");

    const auto m1 = manager.convert(source, "M1");
    EXPECT_EQ(m1->size(), source.size());
    EXPECT_TRUE(manager.convert(CandleSeries{}, "H1")->empty());

    std::vector<CandleSeries> others(TimeframeManager::CONVERSION_CACHE_CAPACITY + 4, source);
    for (const auto& other : others) {
        (void)manager.convert(other, "H1");
    }
    EXPECT_EQ(manager.conversion_cache_size(), TimeframeManager::CONVERSION_CACHE_CAPACITY);
    EXPECT_NE(manager.convert(source, "H1").get(), h1.get());  // evicted, built again

    manager.begin_simulation();
    EXPECT_EQ(manager.conversion_cache_size(), 0U);
    EXPECT_EQ(manager.current_timeframe(), "M5");
}

TEST(TimeframeConversionTest, NextCandleBoundary) {
    std::vector<UtcTime> times = every_minute(utc(2024, 3, 4, 10, 58), utc(2024, 3, 4, 11, 3));  // 5 rows
    times.push_back(utc(2024, 3, 4, 13, 7));
    const CandleSeries source = minute_rows(times);
    TimeframeManager manager;
    const struct {
        const char* timeframe;
        std::size_t cursor;
        std::size_t boundary;
    } cases[] = {
        {"H1", 1, 3},  // 10:58 -> the 11:00 row is the third
        {"H1", 0, 3},  // as from cursor 1
        {"H1", 3, 6},  // 11:00 -> 13:07
        {"H1", 6, 6},  // the last row
        {"M1", 2, 3},
        {"M1", 6, 6},
        {"D1", 1, 6},  // no later bucket
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager.next_causal_boundary_source_cursor_bar(source, c.timeframe, c.cursor), c.boundary)
            << c.timeframe << " " << c.cursor;
    }
    EXPECT_EQ(manager.next_causal_boundary_source_cursor_bar(CandleSeries{}, "H1", 3), 0U);
    EXPECT_GT(manager.causal_metrics().boundary_bucket_checks, 0U);
}

}  // namespace
}  // namespace tav::replay
