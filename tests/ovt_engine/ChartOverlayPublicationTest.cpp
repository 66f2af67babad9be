// Publishing indicators, sessions, trades, pending orders and draft levels
// into the chart widget: change detection, the dirty flags each publication
// raises, the sub-pane layout kept in step (with its saved heights) and the
// divider drag by mouse.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "ChartWidgetFixture.hpp"
#include "ui/performance/OrdMod001nEntryTrace.hpp"

namespace tav::ovt_engine::test {
namespace {

IndicatorData record(std::string id, std::string type, std::string pane_type, double value = 50.0) {
    IndicatorData data;
    data.indicator_id = std::move(id);
    data.indicator_type = type;
    data.name = std::move(type);
    data.pane_type = std::move(pane_type);
    data.color = "#22C55E";
    data.values = IndicatorValues::from_doubles(std::vector<double>(300, value));
    return data;
}

class ChartOverlayPublicationTest : public ChartWidgetFixture {
protected:
    void SetUp() override {
        ChartWidgetFixture::SetUp();
        widget->load_synthetic_candles(300);
        settle();
    }
    void TearDown() override {
        if (batching_) {
            widget->end_publication_batch();
        }
        ChartWidgetFixture::TearDown();
    }
    //! Paints a frame, which takes every flag, then opens a publication batch so that the
    //! next publications' flags stay marked (a batch holds back their repaint requests).
    void settle() {
        if (batching_) {
            widget->end_publication_batch();
            batching_ = false;
        }
        widget->update();  // hands the marked flags to the frame
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        widget->render(&image);
        ASSERT_EQ(widget->scheduler().dirty_flags(), DirtyFlag::NONE);
        ASSERT_EQ(widget->scheduler().pending_paint_flags(), DirtyFlag::NONE);
        widget->begin_publication_batch();
        batching_ = true;
    }
    bool batching_ = false;
    [[nodiscard]] DirtyFlag flags() const { return widget->scheduler().dirty_flags(); }
    [[nodiscard]] std::int64_t frame_requests() const {
        const auto metrics = widget->publication_metrics();
        return metrics.immediate_update_requests + metrics.scheduler_update_requests +
               metrics.suppressed_update_requests;
    }
    void publish(std::vector<IndicatorData> data) {
        widget->set_indicator_data(std::move(data));
    }
    void mouse(QEvent::Type type, QPointF position, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, position, widget->mapToGlobal(position), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget.get(), &event);
    }
};

TEST_F(ChartOverlayPublicationTest, IndicatorPublicationRaisesFlagsByWhatChanged) {
    const IndicatorData ema = record("ema", "EMA", "overlay", 1.1);
    const auto published = std::make_shared<const std::vector<IndicatorData>>(std::vector{ema});
    widget->set_indicator_data(published);
    EXPECT_EQ(flags(), DirtyFlag::CANDLES | DirtyFlag::INDICATORS);  // an overlay was added
    settle();

    const auto requests = frame_requests();
    widget->set_indicator_data(published);                    // the very same tuple
    widget->set_indicator_data(std::vector{ema});             // an equal one
    EXPECT_EQ(flags(), DirtyFlag::NONE);
    EXPECT_EQ(frame_requests(), requests);

    publish({record("ema", "EMA", "overlay", 1.2)});  // new values, same composition
    EXPECT_EQ(flags(), DirtyFlag::INDICATORS);
    settle();

    IndicatorData hidden = record("ema", "EMA", "overlay", 1.2);
    hidden.visible = false;
    publish({hidden});
    EXPECT_EQ(flags(), DirtyFlag::CANDLES | DirtyFlag::INDICATORS);
    settle();
    publish({record("ema", "SMA", "overlay", 1.2)});  // another type under the same id
    EXPECT_EQ(flags(), DirtyFlag::CANDLES | DirtyFlag::INDICATORS);
    settle();

    widget->set_indicator_data(IndicatorDataList{});
    EXPECT_EQ(flags(), DirtyFlag::CANDLES | DirtyFlag::INDICATORS);
    settle();
    widget->set_indicator_data(std::vector<IndicatorData>{});  // empty again: nothing
    EXPECT_EQ(flags(), DirtyFlag::NONE);
}

TEST_F(ChartOverlayPublicationTest, FirstSubPaneRaisesFullAndCostsThePricePlot102Pixels) {
    const int plot_height = widget->viewport_state.plot_height();
    publish({record("rsi", "RSI", "pane")});
    EXPECT_EQ(flags(), DirtyFlag::FULL);
    EXPECT_EQ(widget->viewport_state.indicator_reserved_height, 102);
    EXPECT_EQ(widget->viewport_state.plot_height(), plot_height - 102);
    const std::vector<IndicatorPaneRect> rects = widget->indicator_pane_rects();
    ASSERT_EQ(rects.size(), 1U);
    EXPECT_EQ(rects[0], (IndicatorPaneRect{"rsi", 0.0, plot_height - 96.0, 928.0, 96.0}));
    settle();

    IndicatorData recoloured = record("rsi", "RSI", "pane");
    recoloured.color = "#FFFFFF";
    publish({recoloured});
    EXPECT_EQ(flags(), DirtyFlag::INDICATORS);
    settle();

    widget->clear_candles();  // drops the indicators and gives the plot its height back
    EXPECT_EQ(widget->indicator_data(), nullptr);
    EXPECT_EQ(widget->viewport_state.indicator_reserved_height, 0);
    EXPECT_TRUE(widget->indicator_pane_rects().empty());
}

TEST_F(ChartOverlayPublicationTest, PaneHeightsSaveAndRestoreThroughTheWidget) {
    publish({record("rsi", "RSI", "pane")});
    EXPECT_EQ(widget->indicator_pane_layout_state(), core::Json::parse(R"({"version": 1, "heights": {"rsi": 96}})"));

    // A restore may come before its indicators are published: it waits for them.
    settle();
    EXPECT_TRUE(widget->restore_indicator_pane_layout(core::Json::parse(R"({"heights": {"macd": 140}})")));
    EXPECT_EQ(flags(), DirtyFlag::FULL);
    EXPECT_EQ(widget->indicator_pane_layout().heights(), (std::vector<int>{96}));
    publish({record("rsi", "RSI", "pane"), record("macd", "MACD", "pane")});
    EXPECT_EQ(widget->indicator_pane_layout().heights(), (std::vector<int>{96, 140}));
    EXPECT_EQ(widget->viewport_state.indicator_reserved_height, 96 + 140 + 12);
    EXPECT_FALSE(widget->restore_indicator_pane_layout(core::Json::parse(R"({"heights": {"rsi": "tall"}})")));

    manager->update(core::Json{{"remember_panel_heights", false}});
    settle();
    EXPECT_EQ(widget->indicator_pane_layout_state(), core::Json::object());
    const auto revision = widget->indicator_pane_layout().revision;
    EXPECT_FALSE(widget->restore_indicator_pane_layout(core::Json::parse(R"({"heights": {"rsi": 200}})")));
    EXPECT_EQ(widget->indicator_pane_layout().revision, revision);
    EXPECT_EQ(flags(), DirtyFlag::NONE);
}

TEST_F(ChartOverlayPublicationTest, DividerDragResizesThePaneAndReachesNoCallback) {
    publish({record("rsi", "RSI", "pane")});
    settle();
    const double divider = widget->viewport_state.plot_height() + 3.0;
    recorder.calls.clear();

    mouse(QEvent::MouseButtonPress, QPointF(400.0, divider + 2.0), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(widget->indicator_pane_layout().active());
    move_to(QPointF(400.0, divider - 18.0), Qt::LeftButton);  // 20 px up
    EXPECT_EQ(widget->indicator_pane_layout().heights(), (std::vector<int>{116}));
    EXPECT_EQ(widget->viewport_state.indicator_reserved_height, 122);
    EXPECT_EQ(flags(), DirtyFlag::FULL);
    mouse(QEvent::MouseButtonRelease, QPointF(400.0, divider - 18.0), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(widget->indicator_pane_layout().active());
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(widget->indicator_pane_layout_state()["heights"]["rsi"], 116);
}

TEST_F(ChartOverlayPublicationTest, SessionTradeAndPendingSettersSkipEqualValues) {
    widget->set_trade_overlays({});  // nothing published yet: skipped
    widget->set_pending_order_overlays({});
    widget->set_session_overlay_data(std::monostate{});
    EXPECT_EQ(flags(), DirtyFlag::NONE);

    const SessionOverlayData london{"London", "#3B82F6", 40, {{10, 50}}, true, true, true};
    widget->set_session_overlay_data(london);
    EXPECT_EQ(flags(), DirtyFlag::SESSION);
    settle();
    widget->set_session_overlay_data(london);
    EXPECT_EQ(flags(), DirtyFlag::NONE);
    widget->set_session_overlay_data(std::vector{london});  // a tuple holding it is another value
    EXPECT_EQ(flags(), DirtyFlag::SESSION);
    settle();

    TradeOverlay trade;
    trade.trade_id = "t1";
    trade.direction = "BUY";
    trade.entry_price = widget->latest_candle()->close;
    widget->set_trade_overlays({trade});
    EXPECT_EQ(flags(), DirtyFlag::TRADE_OVERLAYS);
    settle();
    widget->set_trade_overlays({trade});
    PendingOrderOverlayRecord order;
    order.order_id = "o1";
    order.entry_price = trade.entry_price;
    widget->set_pending_order_overlays({order});
    EXPECT_EQ(flags(), DirtyFlag::TRADE_OVERLAYS);
    settle();
    widget->set_pending_order_overlays({order});
    EXPECT_EQ(flags(), DirtyFlag::NONE);
}

TEST_F(ChartOverlayPublicationTest, DraftLevelsCompareAsDoubles) {
    widget->set_draft_entry(1.0);
    EXPECT_EQ(flags(), DirtyFlag::OVERLAY);
    settle();
    widget->set_draft_entry(1);  // 1 after 1.0 is the same price
    widget->set_draft_stop_loss(std::nullopt);
    widget->clear_draft_take_profit();
    EXPECT_EQ(flags(), DirtyFlag::NONE);
    widget->set_draft_stop_loss(0.9);
    widget->set_draft_take_profit(1.2);
    EXPECT_EQ(flags(), DirtyFlag::OVERLAY);
    settle();
    widget->clear_draft_entry();
    EXPECT_EQ(widget->draft_entry(), std::nullopt);
    EXPECT_EQ(flags(), DirtyFlag::OVERLAY);
    settle();

    // The callers written for another chart kind change nothing.
    const auto before = widget->current_camera_signature();
    const std::vector<double> prices{0.9, 1.0, 1.2};
    widget->frame_draft_order(prices);
    widget->set_time_data({}, 3, 9);
    widget->ensure_chart_space_for_x(1e9);
    const double far_end = widget->chart_space.logical_end;
    widget->ensure_chart_space_for_x(-5.0);
    EXPECT_EQ(widget->chart_space.logical_end, far_end);
    EXPECT_EQ(widget->current_camera_signature(), before);
    EXPECT_EQ(flags(), DirtyFlag::NONE);
}

TEST_F(ChartOverlayPublicationTest, DraftEntryWritesAreTracedEvenWhenUnchanged) {
    QTemporaryDir traces;
    ASSERT_TRUE(traces.isValid());
    qputenv("TAVRELLO_ORD_MOD_001N_TRACE", " 1 ");
    qputenv("TAVRELLO_ORD_MOD_001N_TRACE_DIR", traces.path().toUtf8());
    ui::ord_mod_001n_entry_trace().reset();
    widget->set_draft_entry(1.0);
    widget->set_draft_entry(1.0);  // unchanged: no flag, but traced
    widget->clear_draft_entry();
    settle();
    settle();  // an identical renderer input is written once
    qunsetenv("TAVRELLO_ORD_MOD_001N_TRACE");
    qunsetenv("TAVRELLO_ORD_MOD_001N_TRACE_DIR");
    ui::ord_mod_001n_entry_trace().reset();

    const QStringList files = QDir(traces.path()).entryList({"entry_trace_*.jsonl"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(QDir(traces.path()).filePath(files.front()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<std::string> events;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty()) {
            continue;
        }
        const core::Json record = core::Json::parse(line.toStdString());
        events.push_back(record.at("event").get<std::string>() + ":" + record.at("action").get<std::string>());
    }
    EXPECT_EQ(events, (std::vector<std::string>{"GENERIC_ENTRY_WRITE:SET", "GENERIC_ENTRY_WRITE:UPDATE",
                                                "GENERIC_ENTRY_CLEAR_REQUEST:CLEAR", "GENERIC_ENTRY_WRITE:CLEAR",
                                                "DRAFT_LEVEL_RENDERER_INPUT:RENDER_INPUT"}));
}

TEST_F(ChartOverlayPublicationTest, FramesPaintThePublishedOverlays) {
    publish({record("ema", "EMA", "overlay", widget->latest_candle()->close), record("rsi", "RSI", "pane")});
    TradeOverlay trade;
    trade.trade_id = "t1";
    trade.visible_trade_id = "12";
    trade.direction = "BUY";
    trade.entry_price = widget->latest_candle()->close;
    widget->set_trade_overlays({trade});
    widget->set_draft_entry(trade.entry_price);
    widget->profiler.enabled = true;
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    widget->render(&image);
    EXPECT_EQ(widget->last_render_failure(), std::nullopt);
    // The sub-pane's fill lies under the plot, between the divider and the time axis.
    const auto rect = widget->indicator_pane_rects().front();
    EXPECT_EQ(image.pixelColor(20, static_cast<int>(rect.top + rect.height / 2.0 + 20.0)),
              QColor(QString::fromStdString(widget->appearance->panel_background)));
}

}  // namespace
}  // namespace tav::ovt_engine::test
