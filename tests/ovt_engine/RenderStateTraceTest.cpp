// The render-state trace: one sorted-key JSON line per successful render,
// null times for an empty model, and numbers JSON cannot hold as text.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <QApplication>
#include <QTemporaryDir>

#include "ChartWidgetFixture.hpp"
#include "core/Json.hpp"
#include "ovt_engine/widgets/render_state_trace.hpp"

namespace tav::ovt_engine {
namespace {

std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(RenderStateTrace, LinesHoldSortedKeysAndTextForNumbersJsonCannotHold) {
    core::Json state = core::Json::object();
    state["zeta"] = 1.0;
    state["alpha"] = std::numeric_limits<double>::quiet_NaN();
    state["mid"] = core::Json::array({std::numeric_limits<double>::infinity(), 2});
    state["name"] = "\u00e9t\u00e9";
    EXPECT_EQ(render_state_line(state),
              "[OVT_RENDER_STATE] {\"alpha\": \"nan\", \"mid\": [\"inf\", 2], \"name\": \"\u00e9t\u00e9\", \"zeta\": 1.0}");
}

TEST(RenderStateTrace, EverySuccessfulRenderAppendsOneLine) {
    QTemporaryDir directory;
    const std::filesystem::path path = std::filesystem::path(directory.path().toStdString()) / "artifacts" / "trace.jsonl";
    set_render_state_trace_path(path);
    qputenv("OVT_TRACE_RENDER_STATE", "1");
    ChartAppearanceManager manager;
    OVTChartWidget widget(nullptr, false, {}, &manager, PipelineOptions{false, false});
    qunsetenv("OVT_TRACE_RENDER_STATE");
    widget.setMinimumSize(1, 1);
    widget.resize(800, 400);
    widget.show();
    QApplication::processEvents();
    widget.repaint();  // an empty model
    widget.load_synthetic_candles(300);
    widget.repaint();
    set_render_state_trace_path(std::nullopt);

    const auto lines = lines_of(path);
    ASSERT_GE(lines.size(), 2U);
    for (const std::string& line : lines) {
        ASSERT_TRUE(line.starts_with(RENDER_STATE_TRACE_PREFIX)) << line;
    }
    const core::Json empty = core::parse_json(lines.front().substr(RENDER_STATE_TRACE_PREFIX.size()));
    EXPECT_EQ(empty["label"], "paintEvent.after_pipeline_render");
    EXPECT_EQ(empty["source"], "ovt_paint");
    EXPECT_TRUE(empty["first_candle_timestamp"].is_null());
    EXPECT_TRUE(empty["last_candle_timestamp"].is_null());
    const core::Json full = core::parse_json(lines.back().substr(RENDER_STATE_TRACE_PREFIX.size()));
    EXPECT_EQ(full["model_candle_count"], 300);
    EXPECT_TRUE(full["first_candle_timestamp"].is_string());
    EXPECT_EQ(full["chart_space_bounds"].size(), 2U);
    EXPECT_EQ(full["cached_render_range"].size(), 2U);
    std::string previous;
    for (const auto& [key, value] : full.items()) {
        EXPECT_LT(previous, key);
        previous = key;
    }
    EXPECT_EQ(full.size(), 22U);
}

}  // namespace
}  // namespace tav::ovt_engine
