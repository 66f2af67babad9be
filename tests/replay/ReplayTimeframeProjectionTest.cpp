// Projection identities, the publication gate, the granularity name and the
// canonical timestamp text of projections.
#include <gtest/gtest.h>

#include <string>

#include "core/Sha1.hpp"
#include "replay/TimeframeManager.hpp"
#include "replay/projection_timestamp_text.hpp"
#include "replay/replay_timeframe_projection.hpp"
#include "TimeframeFixtures.hpp"

namespace tav::replay {
namespace {

using testing::every_minute;
using testing::minute_rows;
using testing::utc;

TEST(ProjectionTimestampTextTest, CanonicalForms) {
    EXPECT_EQ(timestamp_text(utc(2024, 3, 4, 10, 5)), "2024-03-04 10:05:00+00:00");
    EXPECT_EQ(timestamp_text(utc(2024, 3, 4, 10, 5), false), "2024-03-04 10:05:00");
    EXPECT_EQ(timestamp_text(utc(1969, 12, 31, 23, 59) + std::chrono::microseconds{250'000}),
              "1969-12-31 23:59:00.250000+00:00");
    EXPECT_EQ(timestamp_text(std::nullopt), "");
}

TEST(ProjectionFingerprintTest, DigestFromTheFrameOrRecomputed) {
    const auto empty = projection_fingerprint(nullptr, "EURUSD", "Forex", "M1", "H1", std::nullopt);
    EXPECT_EQ(empty.row_count, 0U);
    EXPECT_EQ(empty.timestamps_hash, core::sha1_hex(""));
    EXPECT_EQ(empty.cursor_timestamp, "");

    const auto source = minute_rows(every_minute(utc(2024, 3, 4, 10), utc(2024, 3, 4, 12, 30)));
    TimeframeManager manager;
    const auto frame = manager.convert_causal_source_cursor(source, "H1", 150);
    const auto print =
        projection_fingerprint(frame.get(), "EURUSD", "Forex", "M1", "H1", frame->replay_cursor_timestamp());
    EXPECT_EQ(print.row_count, 3U);
    EXPECT_EQ(print.timestamps_hash, core::sha1_hex("2024-03-04 10:00:00|2024-03-04 11:00:00|2024-03-04 12:00:00"));
    EXPECT_EQ(print.cursor_timestamp, "2024-03-04 12:29:00");
    EXPECT_EQ(print.target_timeframe, "H1");

    // A frame whose digest covers another row count is recomputed from its times.
    CausalProjection copy = *frame;
    const auto recomputed = projection_fingerprint(&copy, "", "", "", "H1", std::nullopt);
    EXPECT_EQ(recomputed.timestamps_hash, print.timestamps_hash);
}

TEST(ProjectionIdentityTest, KeysAndIdentitiesAreTexts) {
    const auto key = projection_cache_key("NIFTY", "Indian Indices", "M1", "D1", utc(2024, 3, 4, 18, 30));
    EXPECT_EQ(key, (ProjectionCacheKey{"NIFTY", "Indian Indices", "M1", "D1", "2024-03-04 18:30:00+00:00", ""}));
    EXPECT_EQ(projection_cache_key("", "", "", "M1", std::nullopt, "42")[5], "42");
    EXPECT_EQ(forming_candle_identity("NIFTY", "D1", utc(2024, 3, 4, 18, 30)),
              (FormingCandleIdentity{"NIFTY", "D1", "2024-03-04 18:30:00+00:00"}));
    const std::vector<core::UtcTime> a{utc(2024, 1, 1), utc(2024, 1, 2)};
    const std::vector<core::UtcTime> b{utc(2024, 1, 1)};
    EXPECT_TRUE(timestamps_match(a, a));
    EXPECT_FALSE(timestamps_match(a, b));
}

TEST(ProjectionIdentityTest, SourceGranularityNames) {
    const auto spaced = [](int step_minutes) {
        std::vector<core::UtcTime> times;
        for (int i = 0; i < 4; ++i) times.push_back(utc(2024, 1, 1) + std::chrono::minutes{i * step_minutes});
        return minute_rows(times, false);
    };
    EXPECT_EQ(source_granularity_name(nullptr), "unknown");
    const core::CandleSeries empty;
    EXPECT_EQ(source_granularity_name(&empty), "unknown");
    const struct {
        int minutes;
        const char* name;
    } cases[] = {{1, "M1"}, {30, "M30"}, {60, "H1"}, {90, "H1"}, {240, "H4"}, {1440, "H24"}};
    for (const auto& c : cases) {
        const auto series = spaced(c.minutes);
        EXPECT_EQ(source_granularity_name(&series), c.name) << c.minutes;
    }
}

TEST(TimeframePublicationGateTest, StaleGenerationsAndTimeframesAreRejected) {
    TimeframePublicationGate gate;
    EXPECT_EQ(gate.current_generation(), 0U);
    const auto first = gate.begin("H1");
    const auto second = gate.begin("H1");
    EXPECT_EQ(second, first + 1);
    EXPECT_FALSE(gate.accepts(first, "H1"));
    EXPECT_FALSE(gate.accepts(first, "M5"));  // the generation is tested first
    EXPECT_FALSE(gate.accepts(second, "M5"));
    EXPECT_TRUE(gate.accepts(second, "H1"));
    ASSERT_EQ(gate.rejected_generations().size(), 3U);
    EXPECT_EQ(gate.rejected_generations()[0], (GateRejection{first, second, "stale_generation"}));
    EXPECT_EQ(gate.rejected_generations()[1].reason, "stale_generation");
    EXPECT_EQ(gate.rejected_generations()[2], (GateRejection{second, second, "stale_timeframe"}));

    for (int i = 0; i < 1000; ++i) {
        (void)gate.accepts(0, "H1");
    }
    EXPECT_EQ(gate.rejected_generations().size(), TimeframePublicationGate::MAX_REJECTIONS);
    EXPECT_EQ(gate.rejected_generations().back().generation, 0U);
}

TEST(TimeframePublicationGateTest, PublicationSelfCheck) {
    const std::vector<core::UtcTime> projection{utc(2024, 1, 1, 10), utc(2024, 1, 1, 11)};
    const std::vector<core::UtcTime> older_last{utc(2024, 1, 1, 10), utc(2024, 1, 1, 9)};
    TimeframePublicationObservation ok{"H1", "H1", "H1", "H1", projection, projection};
    EXPECT_TRUE(causal_timeframe_publication_holds(ok, true));
    TimeframePublicationObservation stale = ok;
    stale.chart_times = older_last;
    EXPECT_FALSE(causal_timeframe_publication_holds(stale, false));
    TimeframePublicationObservation other = ok;
    other.published = "M5";
    EXPECT_FALSE(causal_timeframe_publication_holds(other, false));
    EXPECT_EQ(publication_invariant_message(other),
              "timeframe publication invariant failed: requested=H1 selected=H1 active=H1 published=M5 "
              "projection_rows=2 chart_rows=2");
}

}  // namespace
}  // namespace tav::replay
