// The developer overlay's panel and bitmap font, developer mode, the stress
// pan and the environment-switched trace lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include "ChartWidgetFixture.hpp"
#include "ovt_engine/renderers/BitmapFont.hpp"
#include "ovt_engine/renderers/DeveloperOverlayRenderer.hpp"
#include "ovt_engine/renderers/HistoricalCandleLayerRenderer.hpp"

namespace tav::ovt_engine::test {
namespace {

bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

std::string value_line(const std::string& label, const std::string& value) {
    return "  " + label + std::string(17 - label.size(), ' ') + value;
}

TEST(DeveloperPanelTest, PanelSizeFollowsTheViewport) {
    struct Case {
        int width;
        int height;
        std::size_t lines;
        QSize expected;
    };
    const std::vector<Case> cases{
        {300, 600, 10, {360, 108}},   // narrow: at least 360
        {1000, 600, 10, {520, 108}},  // wide: at most 520
        {500, 600, 10, {476, 108}},
        {1000, 200, 50, {520, 176}},  // tall text is cut at the viewport
    };
    for (const Case& c : cases) {
        EXPECT_EQ(developer_panel_size(c.width, c.height, c.lines), c.expected) << c.width << "x" << c.height;
    }
}

TEST(DeveloperPanelTest, LinesOfAFreshChart) {
    ChartModel model;
    Camera camera;
    Viewport viewport;
    viewport.width = 1000;
    viewport.height = 600;
    CrosshairState crosshair;
    crosshair.logical_index = 12.5;  // halves to even: 12, outside an empty model
    PerformanceProfiler profiler;
    OVTSettings settings;
    FrameContext context;
    context.model = &model;
    context.camera = &camera;
    context.viewport = &viewport;
    context.crosshair = &crosshair;
    context.profiler = &profiler;
    context.settings = &settings;

    const std::vector<std::string> lines = developer_overlay_lines(context);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "OVT Developer Mode (F12)");
    EXPECT_TRUE(has_line(lines, value_line("Cache Miss:", "    0.0 %")));
    EXPECT_TRUE(has_line(lines, value_line("Cache Hit:", "  100.0 %")));
    EXPECT_TRUE(has_line(lines, value_line("Current Candle:", "n/a")));
    EXPECT_TRUE(has_line(lines, value_line("Hover Index:", "12")));
    EXPECT_TRUE(has_line(lines, value_line("Viewport:", "1000 x 600")));
    EXPECT_TRUE(has_line(lines, value_line("Objects Rendered:", "      0")));
    EXPECT_TRUE(has_line(lines, "  Candles             0.00 ms"));
    EXPECT_TRUE(has_line(lines, value_line("Geometry Cache:", "valid=False rev=0 rebuilds=0")));
    EXPECT_TRUE(has_line(lines, value_line("Axis Cache:", "bucket=(0, 0, 0, 0, 0, 0, 0)")));

    settings.render.developer = DeveloperSettings{true, false, false, false, false, false, false};
    EXPECT_EQ(developer_overlay_lines(context), std::vector<std::string>{"OVT Developer Mode (F12)"});
    settings.render.developer.show_dataset = true;
    EXPECT_EQ(developer_overlay_lines(context),
              (std::vector<std::string>{"OVT Developer Mode (F12)", "", "Dataset", value_line("Symbol:", "SYNTH"),
                                        value_line("Timeframe:", "M1"), value_line("Total Candles:", "0"),
                                        value_line("Visible Candles:", "0"), value_line("Loaded Dataset:", "synthetic"),
                                        value_line("Current Source:", "synthetic")}));
}

TEST(DeveloperPanelTest, CurrentCandleAndGroupedCounts) {
    std::vector<Candle> candles(1234);
    for (std::size_t i = 0; i < candles.size(); ++i) {
        candles[i].index = static_cast<std::int64_t>(i);
        candles[i].timestamp = core::UtcTime{std::chrono::sys_days{std::chrono::year{2024} / 1 / 2}} +
                               std::chrono::minutes{static_cast<int>(i)};
    }
    ChartModel model{std::span<const Candle>(candles)};
    Camera camera;
    camera.visible_start = 0.0;
    camera.visible_end = 1500.0;
    CrosshairState crosshair;
    crosshair.logical_index = 61.4;
    OVTSettings settings;
    FrameContext context;
    context.model = &model;
    context.camera = &camera;
    context.crosshair = &crosshair;
    context.settings = &settings;
    const std::vector<std::string> lines = developer_overlay_lines(context);
    EXPECT_TRUE(has_line(lines, value_line("Total Candles:", "1,234")));
    EXPECT_TRUE(has_line(lines, value_line("Visible Candles:", "1,234")));
    EXPECT_TRUE(has_line(lines, value_line("Current Candle:", "2024-01-02 01:01")));
}

TEST(BitmapFontTest, GlyphsFallbackAndCut) {
    EXPECT_EQ(BITMAP_FONT.size(), 50U);
    const BitmapGlyph* zero = bitmap_glyph('0');
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->rows, (std::array<std::uint8_t, 7>{0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}));
    EXPECT_EQ(bitmap_glyph('a'), nullptr);
    EXPECT_EQ(bitmap_glyph('#'), nullptr);

    // "A": 01110 on the top row; each lit pixel is one 1 x 1 square.
    const QPainterPath a = bitmap_text_path("A", 10.0, 20.0, 100.0);
    EXPECT_TRUE(a.contains(QPointF(11.5, 20.5)));
    EXPECT_FALSE(a.contains(QPointF(10.5, 20.5)));
    EXPECT_TRUE(a.contains(QPointF(10.5, 26.5)));  // bottom row 10001
    // Without a glyph: the "?" glyph.
    EXPECT_EQ(bitmap_text_path("#|", 0.0, 0.0, 100.0), bitmap_text_path("??", 0.0, 0.0, 100.0));
    // Cut at the last whole glyph: 55 cells of 6 px fit in 332 px.
    const std::string long_line(100, 'X');
    EXPECT_EQ(bitmap_text_path(long_line, 18.0, 0.0, 332.0), bitmap_text_path(long_line.substr(0, 55), 18.0, 0.0, 332.0));
    EXPECT_NE(bitmap_text_path(long_line.substr(0, 56), 18.0, 0.0, 400.0),
              bitmap_text_path(long_line.substr(0, 55), 18.0, 0.0, 400.0));
}

TEST(BitmapFontTest, PanelDrawsLowerCaseAsCapitals) {
    const auto panel = [](const std::vector<std::string>& lines) {
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        paint_developer_panel(painter, lines, 400, 200);
        painter.end();
        return image;
    };
    EXPECT_EQ(panel({"fps: 60.0", "camera #1"}), panel({"FPS: 60.0", "CAMERA ?1"}));
    EXPECT_NE(panel({"fps: 60.0"}), panel({"FPS: 61.0"}));
}

TEST(DeveloperOverlayTest, DrawsOnlyInDeveloperMode) {
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    Viewport viewport;
    viewport.width = 600;
    viewport.height = 400;
    OVTSettings settings;
    PerformanceProfiler profiler;
    profiler.enabled = true;
    QPainter painter(&image);
    FrameContext context;
    context.painter = &painter;
    context.viewport = &viewport;
    context.settings = &settings;
    context.profiler = &profiler;
    DeveloperOverlayRenderer overlay;
    overlay.render(context);
    EXPECT_EQ(image.pixelColor(12, 12), QColor(Qt::white));
    EXPECT_EQ(profiler.draw_calls(), 0);

    settings.toggle_developer_mode();
    overlay.render(context);
    painter.end();
    EXPECT_NE(image.pixelColor(12, 12), QColor(Qt::white));
    EXPECT_EQ(profiler.draw_calls(), static_cast<std::int64_t>(developer_overlay_lines(context).size()));
}

class DeveloperWidgetTest : public ChartWidgetFixture {};

TEST_F(DeveloperWidgetTest, DeveloperModeDrivesTheProfiler) {
    EXPECT_FALSE(widget->profiler.enabled);
    widget->profiler.enabled = true;
    widget->profiler.record_draw_call(5);
    widget->profiler.enabled = false;
    EXPECT_TRUE(widget->toggle_developer_mode());
    EXPECT_TRUE(widget->settings.developer_mode());
    EXPECT_TRUE(widget->profiler.enabled);
    EXPECT_EQ(widget->profiler.draw_calls(), 0);
    EXPECT_FALSE(widget->toggle_developer_mode());
    EXPECT_FALSE(widget->profiler.enabled);
}

TEST_F(DeveloperWidgetTest, StressPansBackAndForth) {
    widget->load_synthetic_candles(2000);
    QApplication::processEvents();
    widget->toggle_stress();
    EXPECT_TRUE(widget->stress_timer->isActive());
    EXPECT_EQ(widget->stress_timer->interval(), 16);
    widget->toggle_stress();
    EXPECT_FALSE(widget->stress_timer->isActive());

    const double start = widget->camera.visible_start;
    std::vector<double> offsets;
    std::vector<int> directions;
    for (int i = 0; i < 6; ++i) {
        widget->stress_tick();
        offsets.push_back(widget->camera.pixel_offset_x);
        directions.push_back(widget->stress_direction());
    }
    EXPECT_EQ(offsets, (std::vector<double>{140.0, 280.0, 0.0, -140.0, -280.0, 0.0}));
    EXPECT_EQ(directions, (std::vector<int>{1, 1, -1, -1, -1, 1}));
    EXPECT_FALSE(widget->camera.is_panning);
    // Out 420 px and back 420 px: the view ends where it began.
    EXPECT_NEAR(widget->camera.visible_start, start, 1e-9);
}

//! Sets an environment variable for one test and restores it after.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name), had_(qEnvironmentVariableIsSet(name)) {
        old_ = qgetenv(name);
        if (value == nullptr) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~ScopedEnvironment() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

//! Everything a freshly made chart writes to standard output over one repaint.
std::string output_of_one_frame(const char* variable, const char* value) {
    const ScopedEnvironment environment(variable, value);
    ChartAppearanceManager manager;
    OVTChartWidget chart(nullptr, false, ChartCallbacks{}, &manager, PipelineOptions{false, false});
    chart.resize(900, 500);
    chart.load_synthetic_candles(300);
    QImage target(900, 500, QImage::Format_RGB32);
    ::testing::internal::CaptureStdout();
    chart.render(&target);
    chart.trace_camera("probe");
    chart.trace_playback_state("probe");
    return ::testing::internal::GetCapturedStdout();
}

TEST(ChartTraceTest, TracesAreSilentUnlessExactlyOne) {
    for (const char* variable : {"OVT_TRACE_CAMERA", "OVT_TRACE_PLAYBACK", "OVT_TRACE_RENDER_RANGE"}) {
        for (const char* value : {static_cast<const char*>(nullptr), "", "0", "true", "1 ", "11"}) {
            EXPECT_EQ(output_of_one_frame(variable, value), "") << variable << "=" << (value ? value : "(unset)");
        }
    }
}

TEST(ChartTraceTest, CameraTraceLines) {
    const std::string output = output_of_one_frame("OVT_TRACE_CAMERA", "1");
    EXPECT_NE(output.find("[OVT_CAMERA_TRACE] paintEvent.enter: dragging=False pixel_offset_x=0.000000 "), std::string::npos);
    EXPECT_NE(output.find("[OVT_CAMERA_TRACE] _clamp_camera.exit: "), std::string::npos);
    EXPECT_NE(output.find("same_camera=(widget=True, viewport=True, context=True) cache_valid=True cache_range="),
              std::string::npos);
    EXPECT_NE(output.find("[OVT_CAMERA_TRACE] probe: "), std::string::npos);
    EXPECT_NE(output.find("same_camera=(widget=True, viewport=True) cache_valid="), std::string::npos);
    EXPECT_EQ(output.find("[OVT_PLAYBACK_TRACE]"), std::string::npos);
}

TEST(ChartTraceTest, PlaybackAndRenderRangeTraceLines) {
    const std::string playback = output_of_one_frame("OVT_TRACE_PLAYBACK", "1");
    EXPECT_NE(playback.find("[OVT_PLAYBACK_TRACE] paintEvent: focus=False focus_policy=11 state=stopped index=0/300 "
                            "timer_active=False camera="),
              std::string::npos);
    EXPECT_NE(playback.find("[OVT_PLAYBACK_TRACE] CandleRenderer render: "), std::string::npos);

    const std::string range = output_of_one_frame("OVT_TRACE_RENDER_RANGE", "1");
    ASSERT_NE(range.find("[OVT_RENDER_RANGE_TRACE] paintEvent.after_pipeline_render: camera="), std::string::npos);
    EXPECT_NE(range.find(" viewport_visible_count="), std::string::npos);
    EXPECT_NE(range.find(" replay_current=0 replay_end="), std::string::npos);
    // What the candle layer painted and what the render range asked for agree.
    const auto drawn = range.find(" drawn=");
    const auto expected = range.find(" expected=");
    ASSERT_NE(drawn, std::string::npos);
    ASSERT_NE(expected, std::string::npos);
    const std::string drawn_value = range.substr(drawn + 7, range.find(' ', drawn + 7) - drawn - 7);
    const std::string expected_value = range.substr(expected + 10, range.find(' ', expected + 10) - expected - 10);
    EXPECT_EQ(drawn_value, expected_value);
    EXPECT_NE(drawn_value, "0");
}

TEST(ChartMetricsTest, ProjectionRebuildsWithTheHistoryLayer) {
    const ScopedEnvironment environment("OVT_EXPERIMENTAL_HISTORY_LAYER", "1");
    ChartAppearanceManager manager;
    OVTChartWidget chart(nullptr, false, ChartCallbacks{}, &manager, PipelineOptions{false, true});
    chart.resize(900, 500);
    chart.load_synthetic_candles(3000);
    QImage target(900, 500, QImage::Format_RGB32);
    chart.render(&target);
    EXPECT_FALSE(chart.candle_cache.valid);  // the widget leaves its own candle cache alone
    EXPECT_GT(chart.cache_metrics()["projection_rebuilds"].get<std::int64_t>(), 0);
    const auto& layer = dynamic_cast<const HistoricalCandleLayerRenderer&>(chart.pipeline->renderer(RenderLayer::CANDLES));
    EXPECT_GT(layer.last_rendered_candle_count, 0);
}

}  // namespace
}  // namespace tav::ovt_engine::test
