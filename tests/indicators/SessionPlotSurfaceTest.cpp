// The market-session overlay drawing into the chart engine and into a plain
// plotting widget, both through a recording fake surface.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <stdexcept>

#include "indicators/SessionIndicator.hpp"

namespace tav::indicators {
namespace {

using namespace std::chrono;
using SessionPlotSurfaceTestRanges = std::vector<SessionRange>;

core::UtcTime hour_of_day(int hour) { return core::UtcTime{sys_days{year{2024} / March / 4} + hours{hour}}; }

struct FakeSurface final : SessionPlotSurface {
    bool engine = false;
    const ovt_engine::ChartModel* model = nullptr;
    std::optional<std::int64_t> playback;
    std::vector<std::optional<SessionOverlayData>> published;

    struct Item {
        bool label = false;
        double x0 = 0, x1 = 0;
        std::string text, color;
        int alpha = 0;
        double x = 0, y = 0;
        bool visible = false;
    };
    std::map<std::uint64_t, Item> items;
    std::uint64_t next = 1;
    std::array<double, 4> view{0, 10, 100, 200};
    std::vector<std::function<void()>> listeners;
    bool fail_removal = false;

    bool is_ovt_engine() const override { return engine; }
    const ovt_engine::ChartModel* chart_model() const override { return model; }
    std::optional<std::int64_t> playback_index() const override { return playback; }
    void set_session_overlay_data(std::optional<SessionOverlayData> record) override { published.push_back(record); }
    std::uint64_t add_region(double x0, double x1, const std::string& color, int alpha) override {
        items[next] = Item{false, x0, x1, "", color, alpha};
        return next++;
    }
    std::uint64_t add_label(const std::string& text, const std::string& color) override {
        items[next] = Item{true, 0, 0, text, color};
        return next++;
    }
    void remove_item(std::uint64_t item) override {
        if (fail_removal) throw std::runtime_error("scene gone");
        items.erase(item);
    }
    void set_label_position(std::uint64_t item, double x, double y, bool visible) override {
        items.at(item).x = x;
        items.at(item).y = y;
        items.at(item).visible = visible;
    }
    std::array<double, 4> view_range() const override { return view; }
    void connect_view_range_changed(std::function<void()> on_change) override { listeners.push_back(std::move(on_change)); }

    std::vector<Item> of_kind(bool label) const {
        std::vector<Item> out;
        for (const auto& [id, item] : items) {
            if (item.label == label) out.push_back(item);
        }
        return out;
    }
};

core::CandleSeries hourly_frame() {
    core::CandleSeries frame;
    for (int hour = 0; hour < 24; ++hour) frame.append(hour_of_day(hour), 1, 1, 1, 1);
    return frame;
}

TEST(SessionPlotSurfaceTest, ChartEngineGetsTheRecordOfItsOwnModel) {
    std::vector<ovt_engine::Candle> candles;
    for (int hour = 0; hour < 24; ++hour) candles.push_back(ovt_engine::Candle{hour, hour_of_day(hour), 1, 1, 1, 1, {}});
    const ovt_engine::ChartModel model{std::span<const ovt_engine::Candle>(candles)};
    FakeSurface chart;
    chart.engine = true;
    chart.model = &model;
    SessionIndicator overlay;

    overlay.update(nullptr, &chart, 24);
    ASSERT_EQ(chart.published.size(), 1U);
    EXPECT_FALSE(chart.published.back().has_value());

    overlay.set_enabled(true);
    overlay.update(nullptr, &chart, 24);
    ASSERT_TRUE(chart.published.back().has_value());
    EXPECT_EQ(chart.published.back()->ranges, (SessionPlotSurfaceTestRanges{{7, 15}}));
    chart.playback = 9;  // ten candles revealed
    overlay.update(nullptr, &chart, 24);
    EXPECT_EQ(chart.published.back()->ranges, (SessionPlotSurfaceTestRanges{{7, 9}}));
    EXPECT_TRUE(chart.items.empty());
}

TEST(SessionPlotSurfaceTest, PlainWidgetGetsRegionsAndLabelsThatFollowTheView) {
    const auto frame = hourly_frame();
    FakeSurface plot;
    SessionIndicator overlay;
    overlay.set_enabled(true);
    overlay.settings.start_time = "02:00";
    overlay.settings.end_time = "04:00";  // with 20:00-24:00 below, two runs
    overlay.settings.alpha = 300;
    overlay.update(&frame, &plot, 24);
    ASSERT_EQ(plot.of_kind(false).size(), 1U);
    const auto region = plot.of_kind(false).front();
    EXPECT_DOUBLE_EQ(region.x0, 1.5);
    EXPECT_DOUBLE_EQ(region.x1, 3.5);
    EXPECT_EQ(region.color, "#3B82F6");
    EXPECT_EQ(region.alpha, 255);
    const auto label = plot.of_kind(true).front();
    EXPECT_EQ(label.text, "London");
    EXPECT_EQ(label.color, "#C9D1DE");
    EXPECT_DOUBLE_EQ(label.x, 2.2);
    EXPECT_DOUBLE_EQ(label.y, 200 - 3.5);
    EXPECT_TRUE(label.visible);

    // A second update replaces the items and connects the view signal only once.
    overlay.settings.end_time = "01:00";  // over midnight: 02:00 .. 00:59 next day
    overlay.update(&frame, &plot, 24);
    ASSERT_EQ(plot.listeners.size(), 1U);
    const auto regions = plot.of_kind(false);
    ASSERT_EQ(regions.size(), 2U);  // rows 0 and 2..23
    plot.view = {12, 20, 100, 200};
    plot.listeners.front()();
    const auto labels = plot.of_kind(true);
    ASSERT_EQ(labels.size(), 2U);
    EXPECT_FALSE(labels[0].visible);  // the range (0, 0) lies left of the view
    EXPECT_TRUE(labels[1].visible);

    overlay.update(&frame, &plot, 0);  // nothing revealed
    EXPECT_TRUE(plot.items.empty());
}

TEST(SessionPlotSurfaceTest, ClearAndDisableRemoveItemsAndIgnoreRemovalFailures) {
    const auto frame = hourly_frame();
    FakeSurface plot;
    SessionIndicator overlay;
    overlay.set_enabled(true);
    overlay.update(&frame, &plot, 24);
    EXPECT_EQ(plot.items.size(), 2U);
    overlay.set_enabled(false);
    EXPECT_TRUE(plot.items.empty());

    overlay.set_enabled(true);
    overlay.update(&frame, &plot, 24);
    plot.fail_removal = true;
    EXPECT_NO_THROW(overlay.clear());
    plot.fail_removal = false;
    overlay.update(&frame, &plot, 24);  // the widget was forgotten: nothing to remove twice
    EXPECT_EQ(plot.items.size(), 4U);
}

}  // namespace
}  // namespace tav::indicators

namespace tav::indicators {
namespace {

struct CountingDiagnostics final : IndicatorDiagnostics {
    bool on = true;
    std::map<std::string, std::int64_t, std::less<>> counts;
    std::map<std::string, double, std::less<>> timings;
    [[nodiscard]] bool drag_profile_on() const noexcept override { return on; }
    double monotonic_ms() override { return clock += 2.5; }
    void drag_count(std::string_view name, std::int64_t amount) override { counts[std::string(name)] += amount; }
    void drag_timing(std::string_view name, double ms) override { timings[std::string(name)] += ms; }
    double clock = 0.0;
};

TEST(SessionPlotSurfaceTest, DragProfileCountsTheOverlaysWorkWithoutChangingIt) {
    const auto frame = hourly_frame();
    FakeSurface counted_plot;
    FakeSurface plain_plot;
    CountingDiagnostics diagnostics;
    SessionIndicator counted;
    SessionIndicator plain;
    counted.set_diagnostics(&diagnostics);
    for (SessionIndicator* overlay : {&counted, &plain}) {
        overlay->set_enabled(true);
        overlay->settings.start_time = "02:00";
        overlay->settings.end_time = "01:00";  // two runs over 24 rows
    }
    counted.update(&frame, &counted_plot, 24);
    counted.update(&frame, &counted_plot, 24);
    plain.update(&frame, &plain_plot, 24);
    plain.update(&frame, &plain_plot, 24);
    EXPECT_EQ(counted_plot.items.size(), plain_plot.items.size());
    EXPECT_EQ(diagnostics.counts["session_indicator_update_calls"], 2);
    EXPECT_EQ(diagnostics.counts["session_indicator_data_builds"], 2);
    EXPECT_EQ(diagnostics.counts["scene_add_item_requests"], 8);     // a region and a label per run, twice
    EXPECT_EQ(diagnostics.counts["scene_remove_item_requests"], 4);  // the first drawing's items
    EXPECT_EQ(diagnostics.counts["session_label_position_updates"], 2);
    EXPECT_EQ(diagnostics.counts["session_label_setpos_requests"], 4);
    EXPECT_DOUBLE_EQ(diagnostics.timings["session_indicator_update"], 5.0);

    diagnostics.on = false;  // no open drag profile: nothing is counted
    counted.update(&frame, &counted_plot, 24);
    EXPECT_EQ(diagnostics.counts["session_indicator_update_calls"], 2);
}

}  // namespace
}  // namespace tav::indicators
