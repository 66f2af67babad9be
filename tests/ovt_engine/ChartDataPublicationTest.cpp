// Candle data entering the chart widget: whole-series loads, the candle
// operations with their dirty flags and frame requests, frame preparation's
// price autoscale and vertical follow, the replay camera scroll and setters.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <QImage>

#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace tav::ovt_engine {
namespace {

core::CandleSeries wave(int count) {
    core::CandleSeries table;
    for (int i = 0; i < count; ++i) {
        const double open = 1.1 + 0.01 * std::sin(i / 9.0);
        const double close = 1.1 + 0.01 * std::sin((i + 1) / 9.0);
        table.append(core::UtcTime{std::chrono::minutes(i)}, open, std::max(open, close) + 0.001,
                     std::min(open, close) - 0.001, close, 1.0);
    }
    return table;
}

Candle with_prices(Candle candle, double high, double low, double close) {
    candle.high = high;
    candle.low = low;
    candle.close = close;
    return candle;
}

Candle next_after(const Candle& last, double high, double low) {
    return Candle{last.index + 1, last.timestamp + std::chrono::minutes(1), last.close, high, low, last.close, 1.0};
}

class ChartDataPublicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        widget = std::make_unique<OVTChartWidget>(nullptr, false, ChartCallbacks{}, &manager,
                                                  PipelineOptions{false, false});
        widget->resize(1000, 600);
    }
    QImage paint() {
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        widget->render(&image);
        return image;
    }
    static int count_pixels(const QImage& image, const QColor& colour) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                count += image.pixelColor(x, y) == colour ? 1 : 0;
            }
        }
        return count;
    }
    std::int64_t frame_requests() const {
        const auto metrics = widget->publication_metrics();
        return metrics.immediate_update_requests + metrics.scheduler_update_requests +
               metrics.suppressed_update_requests;
    }
    //! A replay over `count` candles with the cursor on the last one.
    void start_replay(int count) {
        widget->load_dataset(wave(count), "EURUSD", "M1");
        widget->set_replay_active(true);
        widget->playback_controller.replay_current = count - 1;
        widget->viewport_controller->set_policy(ViewportPolicy::REPLAY_FOLLOWING);
    }

    ChartAppearanceManager manager;
    std::unique_ptr<OVTChartWidget> widget;
};

TEST_F(ChartDataPublicationTest, LoadedDatasetShowsAsAutoscaledCandles) {
    widget->load_dataset(wave(500), "EURUSD", "M5", "library");
    EXPECT_EQ(widget->candle_count(), 500U);
    EXPECT_EQ(widget->model.symbol(), "EURUSD");
    EXPECT_EQ(widget->viewport_controller->policy(), ViewportPolicy::BROWSING);
    EXPECT_FALSE(widget->playback_controller.replay_active);
    EXPECT_GE(widget->camera.visible_end, 499.0);

    const QImage image = paint();
    ASSERT_TRUE(widget->last_autoscale_key().has_value());
    EXPECT_TRUE(widget->candle_cache.valid);
    EXPECT_GT(count_pixels(image, QColor("#26A69A")), 500);
    EXPECT_GT(count_pixels(image, QColor("#EF5350")), 500);
    // The fitted window holds every visible candle with its padding.
    const auto extrema = *widget->autoscale_extrema_cache();
    EXPECT_LT(widget->camera.price_min, extrema.low);
    EXPECT_GT(widget->camera.price_max, extrema.high);
    EXPECT_EQ(widget->cache_metrics()["autoscale_scans"], 1);

    // An unchanged frame reuses the geometry and fits nothing.
    const auto rebuilds = widget->candle_cache.rebuild_count;
    paint();
    EXPECT_EQ(widget->candle_cache.rebuild_count, rebuilds);
    EXPECT_EQ(widget->cache_metrics()["autoscale_scans"], 1);
}

TEST_F(ChartDataPublicationTest, FormingExtremesAndAppendsRefitAnAutomaticWindowOnly) {
    widget->load_dataset(wave(300));
    paint();
    const auto fitted = *widget->last_autoscale_key();
    const double high = widget->autoscale_extrema_cache()->high;

    // A price change inside the window patches one candle: no refit, no rebuild.
    const auto rebuilds = widget->candle_cache.rebuild_count;
    const Candle last = *widget->latest_candle();
    widget->update_latest_candle(with_prices(last, last.high, last.low, (last.high + last.low) / 2.0));
    EXPECT_EQ(widget->candle_cache.incremental_update_count, 1);
    EXPECT_EQ(widget->last_autoscale_key(), fitted);
    paint();
    EXPECT_EQ(widget->candle_cache.rebuild_count, rebuilds);

    // A new high refits at the next frame.
    widget->update_latest_candle(with_prices(*widget->latest_candle(), high + 0.01, last.low, last.close));
    EXPECT_FALSE(widget->last_autoscale_key().has_value());
    paint();
    ASSERT_TRUE(widget->last_autoscale_key().has_value());
    EXPECT_GT(widget->camera.price_max, high + 0.01);
    const auto refitted = *widget->last_autoscale_key();

    // Giving up the high it held makes the next frame rescan.
    const auto scans = widget->cache_metrics()["autoscale_scans"].get<std::int64_t>();
    widget->update_latest_candle(with_prices(*widget->latest_candle(), last.high, last.low, last.close));
    EXPECT_FALSE(widget->autoscale_extrema_cache().has_value());
    paint();
    EXPECT_EQ(widget->cache_metrics()["autoscale_scans"].get<std::int64_t>(), scans + 1);

    // An append refits the automatic window at the next frame: the new high is in view.
    paint();
    const auto before_append = *widget->last_autoscale_key();
    widget->append_candle(next_after(*widget->latest_candle(), high + 0.05, last.low));
    EXPECT_FALSE(widget->last_autoscale_key().has_value());
    paint();
    ASSERT_TRUE(widget->last_autoscale_key().has_value());
    EXPECT_NE(widget->last_autoscale_key(), before_append);
    EXPECT_GT(widget->camera.price_max, high + 0.05);
    EXPECT_NE(before_append, refitted);

    // A window the user scaled keeps its scale through appends.
    widget->viewport_controller->scale_price_at(100.0, widget->viewport_state.plot_height(), 1.0);
    paint();
    const double scale = widget->camera.price_scale;
    widget->append_candle(next_after(*widget->latest_candle(), high + 0.06, last.low));
    paint();
    EXPECT_NEAR(widget->camera.price_scale, scale, 1e-9);
}

TEST_F(ChartDataPublicationTest, CandleOperationsMarkFlagsAndRequestFrames) {
    widget->load_dataset(wave(50));
    const Candle last = *widget->latest_candle();
    const auto revision = widget->model.revision();
    const auto requests = frame_requests();

    Candle louder = last;
    louder.volume = 99.0;
    widget->update_latest_replay_candle(louder);
    EXPECT_EQ(widget->model.revision(), revision + 1);
    EXPECT_EQ(widget->scheduler().dirty_flags(), DirtyFlag::NONE);
    widget->update_latest_candle(louder);  // equal now: flags and a frame, nothing else
    EXPECT_EQ(frame_requests(), requests + 1);
    EXPECT_EQ(widget->model.revision(), revision + 1);

    widget->update_latest_replay_candle(louder);
    EXPECT_EQ(widget->scheduler().dirty_flags(), DirtyFlag::FORMING_CANDLE | DirtyFlag::CANDLES);
    widget->update_latest_replay_candle(with_prices(louder, last.high + 0.001, last.low, last.close));
    EXPECT_EQ(widget->scheduler().dirty_flags(), DirtyFlag::FORMING_CANDLE | DirtyFlag::CANDLES);
    widget->append_replay_candle(next_after(last, last.high, last.low));
    EXPECT_EQ(widget->scheduler().dirty_flags(),
              DirtyFlag::FORMING_CANDLE | DirtyFlag::CANDLES | DirtyFlag::COMPLETED_CANDLE | DirtyFlag::AXIS);
    EXPECT_EQ(frame_requests(), requests + 1);
    EXPECT_EQ(widget->publication_metrics().replay_model_mutations, 4);
    EXPECT_EQ(widget->dataset_size, 51);
    EXPECT_EQ(widget->playback_controller.replay_end, 50);

    widget->append_candle(next_after(*widget->latest_candle(), last.high, last.low));
    EXPECT_EQ(frame_requests(), requests + 2);

    OVTChartWidget empty(nullptr, false, ChartCallbacks{}, &manager, PipelineOptions{false, false});
    EXPECT_THROW(empty.update_latest_replay_candle(last), core::IndexError);
}

TEST_F(ChartDataPublicationTest, AppendedCandlesScrollTheReplayCameraOutsideTheFollowBand) {
    // Inactive replay: the chart space grows, the camera stays.
    widget->load_dataset(wave(300));
    const double start = widget->camera.visible_start;
    widget->append_replay_candle(next_after(*widget->latest_candle(), 1.2, 1.0));
    EXPECT_EQ(widget->camera.visible_start, start);
    EXPECT_FALSE(widget->replay_append_scroll_pending);
    EXPECT_GE(widget->chart_space.market_end, 301.0);

    start_replay(300);
    widget->camera.visible_start = 225.0;  // the new candle 300 sits at 0.75 of the span
    widget->camera.visible_end = 325.0;
    widget->append_replay_candle(next_after(*widget->latest_candle(), 1.2, 1.0));
    EXPECT_EQ(widget->camera.visible_start, 225.0);
    EXPECT_FALSE(widget->replay_append_scroll_pending);

    widget->camera.visible_start = 200.0;  // candle 301 lies past 0.82
    widget->camera.visible_end = 300.0;
    widget->append_replay_candle(next_after(*widget->latest_candle(), 1.2, 1.0));
    EXPECT_TRUE(widget->replay_append_scroll_pending);
    EXPECT_NEAR((301.0 - widget->camera.visible_start) / 100.0, 0.82, 0.011);
    EXPECT_DOUBLE_EQ(widget->camera.visible_end - widget->camera.visible_start, 100.0);
    EXPECT_GE(widget->chart_space.logical_end, 301.0 + 1.0 + 2.0);
}

TEST_F(ChartDataPublicationTest, VerticalFollowShiftsAUserWindowWithoutRescaling) {
    start_replay(300);
    paint();
    widget->viewport_controller->scale_price_at(100.0, widget->viewport_state.plot_height(), 1.0);
    paint();
    const double scale = widget->camera.price_scale;
    const double centre = widget->camera.price_center;
    const auto key = *widget->last_autoscale_key();
    const Candle last = *widget->latest_candle();
    widget->playback_controller.replay_current = 300;
    widget->append_replay_candle(next_after(last, widget->camera.price_max + 0.002, last.close));
    paint();
    EXPECT_EQ(widget->last_autoscale_key(), key);
    EXPECT_NEAR(widget->camera.price_scale, scale, 1e-9);
    EXPECT_GT(widget->camera.price_center, centre);
}

TEST_F(ChartDataPublicationTest, TinyWindowsArePadded) {
    struct Case {
        std::vector<std::array<double, 2>> lows_highs;
        double low;
        double high;
    };
    for (const Case& c : {Case{{{1.0, 2.0}, {1.2, 1.8}}, 0.7, 2.3}, Case{{{1.0, 1.0}}, 0.9998, 1.0002}}) {
        core::CandleSeries table;
        for (std::size_t i = 0; i < c.lows_highs.size(); ++i) {
            const auto [low, high] = c.lows_highs[i];
            table.append(core::UtcTime{std::chrono::minutes(i)}, low, high, low, high);
        }
        widget->load_dataset(table);
        paint();
        EXPECT_NEAR(widget->camera.price_min, c.low, 1e-9);
        EXPECT_NEAR(widget->camera.price_max, c.high, 1e-9);
    }
}

TEST_F(ChartDataPublicationTest, ReplacementsAndClearsReturnToBrowsing) {
    start_replay(100);
    widget->replay_append_scroll_pending = true;
    widget->model.set_price_precision(3);
    widget->replace_replay_candles(std::span<const Candle>(), 1, std::string("GBPUSD"));
    EXPECT_EQ(widget->candle_count(), 0U);
    EXPECT_EQ(widget->model.symbol(), "GBPUSD");
    EXPECT_EQ(widget->model.timeframe(), "M1");  // kept
    EXPECT_EQ(widget->model.price_precision(), 3);
    EXPECT_FALSE(widget->playback_controller.replay_active);
    EXPECT_FALSE(widget->replay_append_scroll_pending);
    EXPECT_EQ(widget->viewport_controller->policy(), ViewportPolicy::BROWSING);
    paint();  // an empty chart paints without candles
    EXPECT_FALSE(widget->candle_cache.valid);

    widget->load_synthetic_candles(120);
    EXPECT_EQ(widget->model.symbol(), "SYNTH");
    EXPECT_EQ(widget->candle_count(), 120U);
    widget->clear_candles();
    EXPECT_EQ(widget->candle_count(), 0U);
    EXPECT_EQ(widget->dataset_size, 0);
}

TEST_F(ChartDataPublicationTest, Setters) {
    widget->set_price_precision(15);
    EXPECT_EQ(widget->model.price_precision(), 12);
    widget->set_price_precision(-3);
    EXPECT_EQ(widget->model.price_precision(), 0);
    EXPECT_EQ(widget->scheduler().dirty_flags(), DirtyFlag::AXIS | DirtyFlag::CROSSHAIR);
    widget->set_price_precision(4.9);
    EXPECT_EQ(widget->model.price_precision(), 4);
    widget->update();  // hands the marked flags to a repaint request
    widget->set_price_precision(4);
    EXPECT_EQ(widget->scheduler().dirty_flags(), DirtyFlag::NONE);
    EXPECT_THROW(widget->set_price_precision(std::nan("")), core::ValueError);

    widget->set_replay_timezone("Asia/Kolkata");
    EXPECT_EQ(widget->settings.replay_timezone, "Asia/Kolkata");
    widget->set_replay_timezone("Mars/Olympus_Mons");
    EXPECT_EQ(widget->settings.replay_timezone, "UTC");
    widget->set_replay_timezone("");
    EXPECT_EQ(widget->settings.replay_timezone, "UTC");

    widget->set_price_symbol("XAUUSD");
    widget->set_price_symbol("");
    EXPECT_EQ(widget->model.symbol(), "XAUUSD");
    widget->set_mode("prop_challenge");
    EXPECT_EQ(widget->simulator_mode, "prop_challenge");
}

}  // namespace
}  // namespace tav::ovt_engine
