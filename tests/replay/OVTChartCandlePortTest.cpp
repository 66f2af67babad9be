// Candle replay on the real chart widget: playback slices and a Next Candle
// request on the Qt event loop leave the widget's model equal to the projection.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "CandleReplayFixtures.hpp"
#include "replay/ui/OVTChartCandlePort.hpp"
#include "replay/ui/QtCandleReplaySchedule.hpp"

namespace tav::replay {
namespace {

std::vector<ovt_engine::Candle> widget_candles(const ovt_engine::OVTChartWidget& widget) {
    return {widget.model.candles().begin(), widget.model.candles().end()};
}

TEST(OVTChartCandlePort, PlaybackAndNextCandleKeepTheWidgetEqualToTheProjection) {
    testing::CandleRig rig(400, "H1");
    ovt_engine::OVTChartWidget widget(nullptr, false);
    OVTChartCandlePort port(widget);
    rig.context->chart = &port;

    rig.step->rebuild_projection_for_source_cursor(30, CandlePublicationMode::REPLACE, true);
    EXPECT_EQ(widget_candles(widget), rig.projection_candles());
    EXPECT_EQ(widget.model.timeframe(), "H1");

    auto executor = rig.step->make_unit_executor();
    for (int slice = 0; slice < 10; ++slice) {
        executor->begin_slice();
        for (int unit = 0; unit < 10; ++unit) {
            executor->step_one();
        }
        executor->end_slice();
        EXPECT_TRUE(executor->force_final_state(true));
    }
    EXPECT_EQ(rig.step->source_cursor_bar(), 130U);
    EXPECT_EQ(widget_candles(widget), rig.projection_candles());
    EXPECT_EQ(widget.playback_controller.current_index(), 2);

    QObject owner;
    CandleReplayNavigation navigation(*rig.step, qt_candle_replay_schedule(&owner));
    ASSERT_TRUE(navigation.request_next_candle());
    QElapsedTimer waited;
    waited.start();
    while (navigation.active() && waited.elapsed() < 5000) {
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    ASSERT_FALSE(navigation.active());
    EXPECT_EQ(navigation.coordinator().last_completion()->reason, "target boundary reached");
    EXPECT_EQ(rig.step->source_cursor_bar(), 181U);
    EXPECT_EQ(widget_candles(widget), rig.projection_candles());

    const auto snapshot = rig.publisher->capture_causal_replay_viewport_snapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(rig.publisher->restore_causal_replay_viewport_snapshot(snapshot));
}

}  // namespace
}  // namespace tav::replay
