// Tests of the frame profiler's recording rules and read-outs.
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "ovt_engine/profiling/PerformanceProfiler.hpp"

namespace tav::ovt_engine {
namespace {

TEST(PerformanceProfiler, RecordsNothingWhileDisabled) {
    PerformanceProfiler profiler;
    profiler.begin_frame();
    { auto paint = profiler.measure_paint(); }
    { auto renderer = profiler.measure_renderer("candles"); }
    profiler.record_draw_call(5);
    profiler.record_cache_hit();
    profiler.record_cache_miss();
    profiler.record_cache_rebuild();
    profiler.end_frame();
    EXPECT_EQ(profiler.fps(), 0.0);
    EXPECT_TRUE(profiler.frame_times_ms().empty());
    EXPECT_TRUE(profiler.paint_times_ms().empty());
    EXPECT_EQ(profiler.draw_calls(), 0);
    EXPECT_EQ(profiler.cache_hits() + profiler.cache_misses() + profiler.cache_rebuild_count(), 0);
    EXPECT_EQ(profiler.cache_hit_ratio(), 1.0);
}

TEST(PerformanceProfiler, FramesAndScopes) {
    PerformanceProfiler profiler;
    profiler.enabled = true;
    profiler.end_frame();  // no frame open
    EXPECT_TRUE(profiler.frame_times_ms().empty());

    for (int i = 0; i < 121; ++i) {
        profiler.begin_frame();
        profiler.end_frame();
    }
    EXPECT_EQ(profiler.frame_times_ms().size(), PerformanceProfiler::HISTORY_SIZE);

    profiler.begin_frame();
    profiler.record_draw_call();
    profiler.record_draw_call(2);
    try {
        auto paint = profiler.measure_paint();
        auto renderer = profiler.measure_renderer("axis");
        throw std::runtime_error("renderer failed");
    } catch (const std::runtime_error&) {
    }
    { auto again = profiler.measure_renderer("axis"); }
    EXPECT_EQ(profiler.paint_times_ms().size(), 1U);  // kept although the scope ended by an error
    ASSERT_EQ(profiler.renderer_timings_ms().size(), 1U);
    EXPECT_EQ(profiler.renderer_timings_ms()[0].first, "axis");
    EXPECT_GE(profiler.renderer_time_ms("axis"), 0.0);
    EXPECT_EQ(profiler.renderer_time_ms("grid"), 0.0);
    EXPECT_EQ(profiler.draw_calls(), 3);

    profiler.begin_frame();  // a new frame starts empty
    EXPECT_TRUE(profiler.renderer_timings_ms().empty());
    EXPECT_EQ(profiler.draw_calls(), 0);

    profiler.record_cache_hit();
    profiler.record_cache_hit();
    profiler.record_cache_hit();
    profiler.record_cache_miss();
    EXPECT_EQ(profiler.cache_hit_ratio(), 0.75);

    profiler.reset();
    EXPECT_TRUE(profiler.frame_times_ms().empty());
    EXPECT_EQ(profiler.cache_hit_ratio(), 1.0);
    EXPECT_EQ(profiler.last_frame_render_ms(), 0.0);
    profiler.end_frame();  // the reset closed the open frame
    EXPECT_TRUE(profiler.frame_times_ms().empty());
}

TEST(PerformanceProfiler, SummaryLayout) {
    PerformanceProfiler profiler;
    EXPECT_TRUE(std::regex_match(
        profiler.summary(),
        std::regex(R"(FPS   0\.0 \| frame  0\.00 ms \| paint  0\.00 ms \| draws 0 \| cache  100% \| rebuilds 0 \| mem +\d+\.\d MB)")))
        << profiler.summary();
}

}  // namespace
}  // namespace tav::ovt_engine
