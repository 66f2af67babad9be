// ovt_engine/renderers/DeveloperOverlayRenderer.cpp
#include "ovt_engine/renderers/DeveloperOverlayRenderer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include <QColor>
#include <QPainter>
#include <fmt/format.h>

#include "core/NumberText.hpp"
#include "ovt_engine/renderers/BitmapFont.hpp"

namespace tav::ovt_engine {
namespace {

constexpr int LINE_HEIGHT = 9;
const QColor PANEL_COLOR(10, 14, 22, 218);
const QColor TEXT_COLOR(236, 241, 248);

std::string value_line(std::string_view label, std::string_view value) {
    return fmt::format("  {:<17}{}", label, value);
}

std::string truth(bool value) { return value ? "True" : "False"; }

std::string cache_state(const GeometryCache& cache) {
    return fmt::format("valid={} rev={} rebuilds={}", truth(cache.valid), cache.revision, cache.rebuild_count);
}

std::string grouped(std::int64_t value) { return core::group_thousands(std::to_string(value)); }

std::string upper_cased(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

std::int64_t overlay_truncated(double value) noexcept {
    return std::isfinite(value) ? static_cast<std::int64_t>(std::trunc(value)) : 0;
}

struct VisibleFigures {
    std::int64_t start = 0;
    std::int64_t end = 0;
    [[nodiscard]] std::int64_t count() const noexcept { return std::max<std::int64_t>(0, end - start); }
};

VisibleFigures visible_figures(const Camera& camera, std::int64_t candle_count) noexcept {
    VisibleFigures figures;
    figures.start = std::max<std::int64_t>(0, overlay_truncated(camera.visible_start));
    figures.end = std::min(std::max(figures.start, overlay_truncated(camera.visible_end) + 1), candle_count);
    return figures;
}

void add_performance(std::vector<std::string>& lines, const PerformanceProfiler& profiler,
                     const VisibleFigures& visible) {
    const std::int64_t hits = profiler.cache_hits();
    const std::int64_t misses = profiler.cache_misses();
    const double miss_ratio =
        hits + misses == 0 ? 0.0 : static_cast<double>(misses) / static_cast<double>(hits + misses);
    lines.emplace_back("Performance");
    lines.push_back(value_line("FPS:", fmt::format("{:7.1f}", profiler.fps())));
    lines.push_back(value_line("Frame Time:", fmt::format("{:7.2f} ms", profiler.average_frame_ms())));
    lines.push_back(value_line("Paint Time:", fmt::format("{:7.2f} ms", profiler.average_paint_ms())));
    lines.push_back(value_line("Frame Render:", fmt::format("{:7.2f} ms", profiler.last_frame_render_ms())));
    lines.push_back(value_line("Draw Calls:", fmt::format("{:7d}", profiler.draw_calls())));
    lines.push_back(value_line("Objects Rendered:", fmt::format("{:7d}", visible.count() * 2)));
    lines.push_back(value_line("Visible Candles:", fmt::format("{:7d}", visible.count())));
    lines.push_back(value_line("Cache Hit:", fmt::format("{:7.1f} %", profiler.cache_hit_ratio() * 100.0)));
    lines.push_back(value_line("Cache Miss:", fmt::format("{:7.1f} %", miss_ratio * 100.0)));
    lines.push_back(value_line("Cache Rebuilds:", fmt::format("{:7d}", profiler.cache_rebuild_count())));
    lines.push_back(value_line("Memory:", fmt::format("{:7.1f} MB", profiler.memory_usage_mb())));
    lines.push_back(value_line("CPU Time:", fmt::format("{:7.2f} ms", profiler.last_cpu_ms())));
}

void add_camera(std::vector<std::string>& lines, const Camera& camera, const Viewport& viewport) {
    lines.emplace_back("Camera");
    lines.push_back(value_line("Visible Start:", fmt::format("{:10.2f}", camera.visible_start)));
    lines.push_back(value_line("Visible End:", fmt::format("{:10.2f}", camera.visible_end)));
    lines.push_back(
        value_line("Pixel Offset:", fmt::format("{:7.1f}, {:7.1f}", camera.pixel_offset_x, camera.pixel_offset_y)));
    lines.push_back(value_line("Price Center:", fmt::format("{:10.5f}", camera.price_center)));
    lines.push_back(value_line("Price Scale:", fmt::format("{:10.2f}", camera.price_scale)));
    lines.push_back(value_line("Zoom Level:", fmt::format("{:10.2f}", camera.zoom_level)));
    lines.push_back(value_line("Bar Spacing:", fmt::format("{:10.2f}", camera.candle_spacing)));
    lines.push_back(value_line("Viewport:", fmt::format("{} x {}", viewport.width, viewport.height)));
}

void add_mouse(std::vector<std::string>& lines, const CrosshairState& crosshair, const ChartModel* model,
               const std::string& timezone) {
    const double hover = std::nearbyint(crosshair.logical_index);  // halves to even
    const bool hover_known = std::isfinite(hover);
    const auto hover_index = hover_known ? static_cast<std::int64_t>(hover) : std::int64_t{0};
    std::string current = "n/a";
    if (model != nullptr && hover_known && hover_index >= 0 &&
        hover_index < static_cast<std::int64_t>(model->candle_count())) {
        current = model->candles()[static_cast<std::size_t>(hover_index)].timestamp_label(timezone);
    }
    lines.emplace_back("Mouse");
    lines.push_back(
        value_line("Mouse Position:", fmt::format("{:7.1f}, {:7.1f}", crosshair.mouse_x, crosshair.mouse_y)));
    lines.push_back(
        value_line("Crosshair:", fmt::format("{:7.1f}, {:10.5f}", crosshair.logical_index, crosshair.price)));
    lines.push_back(value_line("Current Candle:", current));
    lines.push_back(value_line("Current Price:", fmt::format("{:10.5f}", crosshair.price)));
    lines.push_back(value_line("Hover Index:", hover_known ? std::to_string(hover_index) : std::string("n/a")));
}

void add_dataset(std::vector<std::string>& lines, const ChartModel& model, const VisibleFigures& visible) {
    lines.emplace_back("Dataset");
    lines.push_back(value_line("Symbol:", model.symbol()));
    lines.push_back(value_line("Timeframe:", model.timeframe()));
    lines.push_back(value_line("Total Candles:", grouped(static_cast<std::int64_t>(model.candle_count()))));
    lines.push_back(value_line("Visible Candles:", grouped(visible.count())));
    lines.push_back(value_line("Loaded Dataset:", model.source()));
    lines.push_back(value_line("Current Source:", model.source()));
}

void add_renderer(std::vector<std::string>& lines, const PerformanceProfiler& profiler) {
    static constexpr std::array<std::string_view, 7> NAMES{"background", "grid",      "candles", "indicators",
                                                           "axis",       "crosshair", "overlay"};
    lines.emplace_back("Renderer");
    for (const std::string_view name : NAMES) {
        std::string shown(name);
        shown[0] = static_cast<char>(shown[0] - 'a' + 'A');
        lines.push_back(fmt::format("  {:<16} {:7.2f} ms", shown, profiler.renderer_time_ms(name)));
    }
}

void add_cache(std::vector<std::string>& lines, const FrameContext& context) {
    static const GeometryCache NO_GEOMETRY_CACHE{};
    static const TextCache NO_TEXT_CACHE{};
    static const CandleCache NO_CANDLE_CACHE{};
    const GeometryCache& grid = context.grid_cache != nullptr ? *context.grid_cache : NO_GEOMETRY_CACHE;
    const TextCache& text = context.text_cache != nullptr ? *context.text_cache : NO_TEXT_CACHE;
    const CandleCache& candles = context.candle_cache != nullptr ? *context.candle_cache : NO_CANDLE_CACHE;
    const AxisSummary& bucket = text.axis_bucket;
    lines.emplace_back("Cache");
    lines.push_back(value_line("Geometry Cache:", cache_state(grid)));
    lines.push_back(value_line("Text Cache:", cache_state(text)));
    lines.push_back(value_line("Axis Cache:", fmt::format("bucket=({}, {}, {}, {}, {}, {}, {})", bucket[0], bucket[1],
                                                          bucket[2], bucket[3], bucket[4], bucket[5], bucket[6])));
    lines.push_back(value_line("Candle Cache:", cache_state(candles)));
    const std::int64_t hits = context.profiler != nullptr ? context.profiler->cache_hits() : 0;
    const std::int64_t misses = context.profiler != nullptr ? context.profiler->cache_misses() : 0;
    lines.push_back(value_line("Cache Hits:", std::to_string(hits)));
    lines.push_back(value_line("Cache Misses:", std::to_string(misses)));
    lines.push_back(value_line("Cache Revision:", std::to_string(candles.price_revision)));
}

}  // namespace

std::vector<std::string> developer_overlay_lines(const FrameContext& context) {
    static const PerformanceProfiler NO_PROFILER{};
    static const Camera NO_CAMERA{};
    static const Viewport NO_VIEWPORT{};
    static const CrosshairState NO_CROSSHAIR{};
    static const OVTSettings DEFAULT_SETTINGS{};
    const PerformanceProfiler& profiler = context.profiler != nullptr ? *context.profiler : NO_PROFILER;
    const Camera& camera = context.camera != nullptr ? *context.camera : NO_CAMERA;
    const Viewport& viewport = context.viewport != nullptr ? *context.viewport : NO_VIEWPORT;
    const CrosshairState& crosshair = context.crosshair != nullptr ? *context.crosshair : NO_CROSSHAIR;
    const OVTSettings& settings = context.settings != nullptr ? *context.settings : DEFAULT_SETTINGS;
    const DeveloperSettings& sections = settings.render.developer;
    static const ChartModel NO_MODEL{};
    const ChartModel& model = context.model != nullptr ? *context.model : NO_MODEL;
    const VisibleFigures visible = visible_figures(camera, static_cast<std::int64_t>(model.candle_count()));

    std::vector<std::string> lines;
    lines.reserve(56);
    lines.emplace_back("OVT Developer Mode (F12)");
    if (sections.show_performance) {
        lines.emplace_back();
        add_performance(lines, profiler, visible);
    }
    if (sections.show_camera) {
        lines.emplace_back();
        add_camera(lines, camera, viewport);
    }
    if (sections.show_mouse) {
        lines.emplace_back();
        add_mouse(lines, crosshair, &model, settings.replay_timezone);
    }
    if (sections.show_dataset) {
        lines.emplace_back();
        add_dataset(lines, model, visible);
    }
    if (sections.show_renderer) {
        lines.emplace_back();
        add_renderer(lines, profiler);
    }
    if (sections.show_cache) {
        lines.emplace_back();
        add_cache(lines, context);
    }
    return lines;
}

QSize developer_panel_size(int viewport_width, int viewport_height, std::size_t line_count) noexcept {
    const int width = std::min(520, std::max(360, viewport_width - 24));
    const auto wanted = static_cast<long long>(18) + static_cast<long long>(LINE_HEIGHT) *
                                                        static_cast<long long>(line_count);
    const auto height = std::min<long long>(viewport_height - 24, wanted);
    return {width, static_cast<int>(height)};
}

void paint_developer_panel(QPainter& painter, const std::vector<std::string>& lines, int viewport_width,
                           int viewport_height) {
    const QSize panel = developer_panel_size(viewport_width, viewport_height, lines.size());
    painter.save();
    painter.fillRect(QRect(10, 10, panel.width(), panel.height()), PANEL_COLOR);
    const double max_width = panel.width() - 28;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int y = 20 + LINE_HEIGHT * static_cast<int>(i);
        if (y > panel.height()) {
            break;
        }
        const QPainterPath path = bitmap_text_path(upper_cased(lines[i]), 18.0, y, max_width);
        painter.fillPath(path, TEXT_COLOR);
    }
    painter.restore();
}

void DeveloperOverlayRenderer::render(const FrameContext& context) {
    if (context.settings == nullptr || !context.settings->developer_mode() || context.painter == nullptr) {
        return;
    }
    const int width = context.viewport != nullptr ? context.viewport->width : 1;
    const int height = context.viewport != nullptr ? context.viewport->height : 1;
    const std::vector<std::string> lines = developer_overlay_lines(context);
    paint_developer_panel(*context.painter, lines, width, height);
    if (context.profiler != nullptr) {
        context.profiler->record_draw_call(static_cast<std::int64_t>(lines.size()));
    }
}

}  // namespace tav::ovt_engine
