// The chart widget shell on the offscreen platform: frame painting, failure
// containment, publication and the appearance hooks.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QRegion>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "core/CandleSeries.hpp"
#include "core/Log.hpp"
#include "ovt_engine/renderers/AxisRenderer.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "ovt_engine/widgets/QtAppearanceSettingsStore.hpp"
#include "ovt_engine/widgets/chart_diagnostics.hpp"
#include "support/WidgetEvents.hpp"

namespace tav::ovt_engine {
namespace {

static_assert(OVTChartWidget::is_ovt_engine);

class ThrowingRenderer : public Renderer {
public:
    std::string_view name() const override { return "axis"; }
    void render(const FrameContext& /*context*/) override {
        if (fail) {
            throw std::runtime_error("axis exploded");
        }
    }
    bool fail = true;
};

class OVTChartWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_unique<QtAppearanceSettingsStore>(
            std::make_unique<QSettings>(directory.filePath("appearance.ini"), QSettings::IniFormat));
        manager = std::make_unique<ChartAppearanceManager>(store.get());
        widget = std::make_unique<OVTChartWidget>(nullptr, false, ChartCallbacks{}, manager.get(),
                                                  PipelineOptions{false, false});
        widget->resize(1000, 600);
        widget->show();
    }
    // Renders through the widget's own paint handler, exposed window or not.
    void paint() {
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        widget->render(&image);
    }

    QTemporaryDir directory;
    std::unique_ptr<QtAppearanceSettingsStore> store;
    std::unique_ptr<ChartAppearanceManager> manager;
    std::unique_ptr<OVTChartWidget> widget;
};

TEST_F(OVTChartWidgetTest, FirstPaintIsFullAndRunsEveryLayer) {
    widget->mark_dirty(DirtyFlag::CROSSHAIR);
    widget->update();
    paint();
    EXPECT_EQ(widget->last_frame_flags(), DirtyFlag::FULL);
    EXPECT_EQ(widget->frame_preparation_count(), 1);
    EXPECT_GE(widget->publication_metrics().delivered_paints, 1);
    const core::Json metrics = widget->retained_render_metrics();
    EXPECT_EQ(metrics["executions"]["CANDLES"], 1);
    EXPECT_EQ(metrics["last_executed"].size(), 12U);
    EXPECT_EQ(metrics["last_reused"].size(), 0U);
    EXPECT_TRUE(widget->scheduler().has_painted());
}

TEST_F(OVTChartWidgetTest, CrosshairOnlyFrameSkipsPreparationAndRepaintsItsRegion) {
    paint();
    const auto preparations = widget->frame_preparation_count();
    widget->crosshair_state.visible = true;
    widget->crosshair_state.mouse_x = 300.0;
    widget->crosshair_state.mouse_y = 200.0;
    widget->mark_dirty(DirtyFlag::CROSSHAIR);
    widget->update();
    EXPECT_LT(widget->scheduler().last_requested_region_ratio(), 0.5);
    EXPECT_EQ(widget->scheduler().pending_paint_flags(), DirtyFlag::CROSSHAIR);
    paint();
    EXPECT_EQ(widget->last_frame_flags(), DirtyFlag::CROSSHAIR);
    EXPECT_EQ(widget->frame_preparation_count(), preparations);

    widget->update();  // nothing marked, nothing moved: the whole chart
    EXPECT_EQ(widget->scheduler().pending_paint_flags(), DirtyFlag::FULL);
    EXPECT_DOUBLE_EQ(widget->scheduler().last_requested_region_ratio(), 1.0);
}

TEST_F(OVTChartWidgetTest, CrosshairFramesOverTheKeptBaseShowWhatAWholeFrameShows) {
    std::vector<Candle> candles;
    for (int i = 0; i < 300; ++i) {
        const double price = 1.1 + 0.0004 * (i % 23) - 0.0002 * (i % 7);
        candles.push_back(Candle{i, core::UtcTime{std::chrono::minutes(i)}, price, price + 0.0009,
                                 price - 0.0007, price + 0.0002 * ((i % 3) - 1), 1.0});
    }
    widget->replace_replay_candles(std::span<const Candle>(candles), 0, "EURUSD", "M1", "test");
    // `screen` keeps its pixels from frame to frame, as a backing store does, and each
    // frame repaints what the widget asked Qt to repaint.
    QImage screen(widget->size(), QImage::Format_ARGB32_Premultiplied);
    const auto frame = [&] { widget->render(&screen, QPoint(), widget->last_requested_region()); };
    const auto move_crosshair = [&](double x, double y) {
        widget->crosshair_state.visible = true;
        widget->crosshair_state.mouse_x = x;
        widget->crosshair_state.mouse_y = y;
        widget->crosshair_state.price = 1.1;
        widget->crosshair_state.time_label = "2024-01-02 10:00";
        widget->mark_dirty(DirtyFlag::CROSSHAIR);
        widget->update();
        frame();
    };
    widget->update();
    frame();
    move_crosshair(300.0, 200.0);  // the base is painted
    move_crosshair(520.0, 310.0);  // and composited under the moved crosshair
    EXPECT_EQ(widget->last_frame_flags(), DirtyFlag::CROSSHAIR);
    EXPECT_EQ(widget->pipeline->last_executed_layers(),
              (std::vector<RenderLayer>{RenderLayer::CROSSHAIR, RenderLayer::OVERLAY}));
    EXPECT_EQ(widget->pipeline->last_reused_layers().size(), 10U);
    // A forming candle repaints its own column into the base; the next crosshair move shows it.
    Candle forming = candles.back();
    forming.close += 0.0004;
    forming.high = forming.close + 0.0001;
    widget->update_latest_replay_candle(forming);
    widget->publish_replay_frame(true);
    frame();
    move_crosshair(610.0, 120.0);
    EXPECT_EQ(widget->pipeline->last_reused_layers().size(), 10U);

    QImage whole(widget->size(), QImage::Format_ARGB32_Premultiplied);
    widget->update();
    widget->render(&whole);
    EXPECT_EQ(screen, whole);
}

TEST_F(OVTChartWidgetTest, FormingFramesOverTheKeptBaseShowWhatAWholeFrameShows) {
    std::vector<Candle> candles;
    for (int i = 0; i < 600; ++i) {  // midnight at candle 590: a day separator over the candles in every view
        const double price = 1.1 + 0.0004 * (i % 23) - 0.0002 * (i % 7);
        candles.push_back(Candle{i, core::UtcTime{std::chrono::minutes(850 + i)}, price, price + 0.0009,
                                 price - 0.0007, price + 0.0002 * ((i % 3) - 1), 1.0});
    }
    // Closes of the forming candle, from its open: still, a pixel, rows apart, back, through
    // its high and low (a new fit of the prices: a whole frame), then small steps again.
    const std::vector<double> moves = {0.0,     0.00001, 0.00002, 0.0003, -0.0002, -0.00021,
                                       0.0012,  0.00118, -0.0011, -0.0010, 0.00004, 0.0};
    struct Case {
        std::string name;
        double visible;  // candles across the plot
        bool crosshair;
        bool antialiased;
    };
    const std::vector<Case> cases = {
        {"100 candles", 100.0, false, false},
        {"zoomed out to 2 px", 464.0, false, false},
        {"30 wide candles", 30.0, false, false},
        {"under a still crosshair", 100.0, true, false},
        {"antialiased", 100.0, false, true},
    };
    // `reference` paints every frame whole and directly; `widget` repaints only the forming
    // candle's damage into its kept base.
    OVTChartWidget reference(nullptr, false, ChartCallbacks{}, manager.get(), PipelineOptions{false, false});
    reference.resize(widget->size());
    for (const Case& c : cases) {
        ChartAppearance appearance = *widget->appearance;
        appearance.antialiasing = c.antialiased;
        manager->set_appearance(appearance);
        int damage_frames = 0;
        for (OVTChartWidget* chart : {widget.get(), &reference}) {
            chart->replace_replay_candles(std::span<const Candle>(candles), 0, "EURUSD", "M1", "test");
            const double plot_width = chart->width() - chart->viewport_state.right_axis_width;
            chart->camera.candle_spacing = plot_width / c.visible;
            chart->camera.visible_end = static_cast<double>(candles.size());
            chart->camera.visible_start = static_cast<double>(candles.size()) - c.visible;
            chart->sync_chart_space_from_camera();
            chart->crosshair_state.visible = c.crosshair;
            chart->crosshair_state.mouse_x = 420.0;
            chart->crosshair_state.mouse_y = 250.0;
            chart->crosshair_state.price = 1.1;
            chart->crosshair_state.time_label = "2024-01-02 10:00";
            chart->update();
            QImage first(chart->size(), QImage::Format_ARGB32_Premultiplied);
            chart->render(&first);
        }
        const auto& axis = dynamic_cast<const AxisRenderer&>(widget->pipeline->renderer(RenderLayer::AXIS));
        EXPECT_EQ(axis.separators_composited(), !c.antialiased) << c.name;  // the separator is there
        QImage whole(widget->size(), QImage::Format_ARGB32_Premultiplied);
        reference.render(&whole);
        Candle forming = candles.back();
        for (std::size_t step = 0; step < moves.size(); ++step) {
            forming.close = forming.open + moves[step];
            forming.high = std::max(forming.high, forming.close);
            forming.low = std::min(forming.low, forming.close);
            widget->update_latest_replay_candle(forming);
            widget->publish_replay_frame(true);
            QImage fast(widget->size(), QImage::Format_ARGB32_Premultiplied);
            fast.fill(Qt::magenta);  // a frame that left any pixel out would show it
            widget->render(&fast);
            damage_frames += widget->pipeline->last_frame_repainted_damage() ? 1 : 0;

            reference.update_latest_replay_candle(forming);
            reference.mark_dirty(DirtyFlag::FULL);
            reference.update();
            reference.render(&whole);
            ASSERT_FALSE(reference.pipeline->last_frame_repainted_damage());
            EXPECT_EQ(fast, whole) << c.name << ", step " << step;
        }
        EXPECT_GE(damage_frames, 6) << c.name;
    }
}

TEST_F(OVTChartWidgetTest, FramesAfterScrollsShowThePixelsThePainterDrawsItself) {
    // The layers write candles, grid lines and separators straight into a plain raster image and
    // keep copies between frames; onto an image of another format they draw everything through
    // the painter. Both must show the same chart, in the frame after each right-button drag (the
    // candles' geometry and the time labels made anew) and in the repeated frame after it.
    std::vector<Candle> candles;
    for (int i = 0; i < 6000; ++i) {  // from 22:00 over four midnights: day separators in view
        const double price = 1.1 + 0.0004 * (i % 23) - 0.0002 * (i % 7) + 0.00001 * (i % 211);
        candles.push_back(Candle{i, core::UtcTime{std::chrono::minutes(1320 + i)}, price, price + 0.0009,
                                 price - 0.0007, price + 0.0002 * ((i % 3) - 1), 1.0});
    }
    const auto painted_by_the_painter = [&] {
        QImage image(widget->size(), QImage::Format_ARGB32);  // no direct writes, no copies
        image.fill(Qt::magenta);
        widget->render(&image);
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const auto painted = [&] {
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::magenta);  // a frame that left any pixel out would show it
        widget->render(&image);
        return image;
    };
    for (const double visible : {60.0, 464.0, 2500.0}) {
        SCOPED_TRACE(visible);
        widget->replace_replay_candles(std::span<const Candle>(candles), 0, "EURUSD", "M1", "test");
        const double plot_width = widget->width() - widget->viewport_state.right_axis_width;
        widget->camera.candle_spacing = plot_width / visible;
        widget->camera.visible_end = static_cast<double>(candles.size()) - 200.0;
        widget->camera.visible_start = widget->camera.visible_end - visible;
        widget->sync_chart_space_from_camera();
        widget->update();
        EXPECT_EQ(painted(), painted_by_the_painter());
        // Earlier candles into view by a sixth of the plot, back by a tenth, and on by a few pixels.
        for (const int distance : {155, -93, 7}) {
            SCOPED_TRACE(distance);
            const double start = widget->camera.visible_start;
            const QPoint from(450, 300);
            const QPoint to = from + QPoint(distance, 0);
            QTest::mousePress(widget.get(), Qt::RightButton, Qt::NoModifier, from);
            tav::test_support::send_mouse_move(*widget, to, Qt::RightButton);
            QTest::mouseRelease(widget.get(), Qt::RightButton, Qt::NoModifier, to);
            QEvent leave(QEvent::Leave);  // no crosshair
            QApplication::sendEvent(widget.get(), &leave);
            ASSERT_NE(widget->camera.visible_start, start);
            const QImage after_scroll = painted();
            const QImage repeated = painted();
            const QImage expected = painted_by_the_painter();
            EXPECT_EQ(after_scroll, expected);
            EXPECT_EQ(repeated, expected);
        }
    }
}

TEST_F(OVTChartWidgetTest, ThrowingRendererIsLoggedOnceAndForcesFullFrames) {
    auto thrower = std::make_unique<ThrowingRenderer>();
    ThrowingRenderer* axis = thrower.get();
    widget->pipeline->replace_renderer(RenderLayer::AXIS, std::move(thrower));
    core::LogCapture capture;
    for (int frame = 0; frame < 3; ++frame) {
        paint();
        EXPECT_EQ(widget->scheduler().pending_paint_flags(), DirtyFlag::FULL);
    }
    EXPECT_EQ(capture.count_containing("OVT frame rendering failed; symbol=SYNTH timeframe=M1 candles=0"), 1U);
    EXPECT_EQ(widget->last_render_failure(), std::optional<std::string>("axis exploded"));
    EXPECT_FALSE(widget->scheduler().has_painted());

    axis->fail = false;
    paint();
    EXPECT_FALSE(widget->last_render_failure().has_value());
    EXPECT_EQ(widget->reported_render_failure_count(), 1U);
    EXPECT_TRUE(widget->scheduler().has_painted());
    EXPECT_EQ(widget->scheduler().pending_paint_flags(), DirtyFlag::NONE);
}

TEST_F(OVTChartWidgetTest, RefusedPublicationIsDeliveredAfterThePaint) {
    paint();
    widget->begin_publication_batch();
    widget->mark_dirty(DirtyFlag::CANDLES);
    widget->update();
    widget->end_publication_batch();
    EXPECT_THROW(widget->end_publication_batch(), core::RuntimeError);
    EXPECT_TRUE(widget->publish_replay_frame());
    widget->mark_dirty(DirtyFlag::FORMING_CANDLE);
    EXPECT_FALSE(widget->publish_replay_frame());
    // The replay pauses here and publishes nothing more; the waiting dirt must
    // still reach the screen.
    paint();
    QApplication::processEvents();
    EXPECT_EQ(widget->scheduler().dirty_flags(), DirtyFlag::NONE);
    EXPECT_EQ(widget->publication_metrics().scheduler_update_requests, 2);
    EXPECT_EQ(widget->publication_metrics().suppressed_update_requests, 1);
}

TEST_F(OVTChartWidgetTest, HidingReleasesTheOutstandingFrame) {
    paint();
    EXPECT_TRUE(widget->publish_replay_frame(true));
    EXPECT_TRUE(widget->scheduler().replay_frame_outstanding());
    widget->hide();
    EXPECT_FALSE(widget->scheduler().replay_frame_outstanding());
    widget->mark_dirty(DirtyFlag::CANDLES);
    EXPECT_TRUE(widget->publish_replay_frame());
    EXPECT_FALSE(widget->scheduler().replay_frame_outstanding());
}

TEST_F(OVTChartWidgetTest, AppearanceRestoreAndChange) {
    EXPECT_FALSE(widget->restore_appearance_state(core::Json::array()));
    EXPECT_EQ(widget->appearance_state(), manager->appearance()->to_dict());
    paint();
    ChartAppearance changed = *manager->appearance();
    changed.antialiasing = !changed.antialiasing;
    EXPECT_TRUE(widget->restore_appearance_state(changed.to_dict()));
    EXPECT_EQ(widget->appearance->antialiasing, changed.antialiasing);
    EXPECT_EQ(widget->scheduler().pending_paint_flags(), DirtyFlag::FULL);

    core::Json broken = changed.to_dict();
    broken["background_color"] = "not a colour";
    EXPECT_FALSE(widget->restore_appearance_state(broken));
    EXPECT_EQ(widget->appearance->antialiasing, changed.antialiasing);
}

TEST_F(OVTChartWidgetTest, ClosingReleasesTheAppearanceSubscription) {
    widget->close();
    paint();
    ChartAppearance changed = *manager->appearance();
    changed.antialiasing = !changed.antialiasing;
    const auto before = widget->scheduler().pending_paint_flags();
    manager->set_appearance(changed);
    EXPECT_EQ(widget->scheduler().pending_paint_flags(), before);
    EXPECT_NE(widget->appearance->antialiasing, changed.antialiasing);
}

// The diagnostics read the chart defensively: the visible count is clamped to the data.
TEST_F(OVTChartWidgetTest, DiagnosticContextCountsTheVisibleCandlesWithinTheData) {
    widget->load_synthetic_candles(50);
    struct Case {
        double start;
        double end;
        std::int64_t visible;
    };
    for (const Case& c : {Case{10.0, 19.5, 10}, Case{-5.0, 3.0, 4}, Case{40.0, 400.0, 10}, Case{60.0, 80.0, 0}}) {
        widget->camera.visible_start = c.start;
        widget->camera.visible_end = c.end;
        const core::Json perf = perf_chart_context(*widget);
        EXPECT_EQ(perf["visible_candle_count"], c.visible) << c.start << ".." << c.end;
        EXPECT_EQ(large_candle_chart_context(*widget)["visible_candle_count"], c.visible);
    }
    const core::Json perf = perf_chart_context(*widget);
    EXPECT_EQ(perf["symbol"], "SYNTH");
    EXPECT_EQ(perf["model_candle_count"], 50);
    EXPECT_EQ(perf["replay_state"], "paused");
    EXPECT_EQ(dirty_flag_text(DirtyFlag::NONE), "NONE");
    EXPECT_EQ(dirty_flag_text(DirtyFlag::FULL), "FULL");
    EXPECT_EQ(dirty_flag_text(DirtyFlag::AXIS | DirtyFlag::CANDLES | DirtyFlag::DRAWING_PREVIEW),
              "CANDLES|AXIS|DRAWING_PREVIEW");
}

// A replay whose chart reads a shared candle table paints, pixel for pixel, what a
// chart holding the same candles paints, and maps times the same way.
TEST_F(OVTChartWidgetTest, AChartReadingASharedTablePaintsWhatAChartHoldingItsCandlesPaints) {
    auto table = std::make_shared<core::CandleSeries>();
    const core::UtcTime first = core::UtcTime{std::chrono::hours{24 * 19700}};
    for (int i = 0; i < 400; ++i) {
        const double open = 1.1 + 0.0004 * (i % 23) - 0.0002 * (i % 7);
        table->append(first + std::chrono::minutes(i), open, open + 0.0009, open - 0.0007, open + 0.0003,
                      i % 5 == 0 ? std::optional<double>() : std::optional<double>(i % 11));
    }
    const auto candle = [&table](std::size_t k) {
        const core::CandleRow row = table->row(k);
        return Candle{static_cast<std::int64_t>(k), row.time, row.open, row.high, row.low, row.close,
                      row.volume.value_or(0.0)};
    };
    OVTChartWidget held(nullptr, false, ChartCallbacks{}, manager.get(), PipelineOptions{false, false});
    held.resize(widget->size());
    held.show();
    widget->replace_replay_candles(CandleList::over_table(table, 150), 150, "EURUSD", "M1", "test");
    std::vector<Candle> start;
    for (std::size_t k = 0; k < 150; ++k) {
        start.push_back(candle(k));
    }
    held.replace_replay_candles(std::span<const Candle>(start), 150, "EURUSD", "M1", "test");
    const auto image_of = [](OVTChartWidget& chart) {
        QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
        chart.render(&image);
        return image;
    };
    for (std::size_t count = 150; count <= 260; ++count) {
        for (OVTChartWidget* chart : {widget.get(), &held}) {
            chart->begin_publication_batch();
            if (count > 150) {
                chart->update_latest_replay_candle(candle(count - 2));
                chart->append_replay_candle(candle(count - 1));
            }
            chart->set_replay_state(static_cast<std::int64_t>(count), static_cast<std::int64_t>(count), true, true,
                                    std::nullopt, true, count == 150);
            chart->end_publication_batch();
            (void)chart->publish_replay_frame(true);
        }
        if (count % 22 != 18) {
            continue;
        }
        ASSERT_EQ(image_of(*widget), image_of(held)) << count << " candles";
        for (const double x : {-3.5, 0.0, 12.25, static_cast<double>(count) - 1.0, static_cast<double>(count) + 4.5}) {
            EXPECT_EQ(widget->logical_to_drawing_time(x), held.logical_to_drawing_time(x)) << x;
        }
        EXPECT_EQ(widget->drawing_time_to_logical(first + std::chrono::seconds(90 * count)),
                  held.drawing_time_to_logical(first + std::chrono::seconds(90 * count)));
    }
    EXPECT_EQ(widget->model.candles(), held.model.candles());
    EXPECT_EQ(widget->model.candles().table_rows(), 260U);
    EXPECT_LT(widget->model.memory_bytes(), held.model.memory_bytes());
}

}  // namespace
}  // namespace tav::ovt_engine
