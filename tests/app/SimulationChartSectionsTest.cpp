// The chart's values in a saved simulation.
#include <gtest/gtest.h>

#include "app/SimulationChartSections.hpp"

namespace tav::app {
namespace {

using core::Json;

TEST(SimulationChartSections, WorkspaceStateGivesRangesAndViewportButNotTheAppearance) {
    const Json state{{"chart_visible_x_range", {12.5, 140.0}},
                     {"chart_visible_y_range", {1.05, 1.12}},
                     {"replay_viewport_state", {{"version", 1}}},
                     {"replay_viewport_memory", {{"M5", {{"version", 1}}}}},
                     {"chart_appearance", {{"theme", "dark"}}}};
    const setup::ChartWorkspaceCapture capture = chart_capture_from_workspace_state(state);
    EXPECT_EQ(capture.visible_x_range, (std::array<double, 2>{12.5, 140.0}));
    EXPECT_EQ(capture.visible_y_range, (std::array<double, 2>{1.05, 1.12}));
    EXPECT_EQ(capture.replay_viewport_state, (Json{{"version", 1}}));
    EXPECT_TRUE(capture.replay_viewport_memory.contains("M5"));

    const setup::ChartWorkspaceCapture empty = chart_capture_from_workspace_state(Json{{"chart_visible_x_range", {1}}});
    EXPECT_EQ(empty.visible_x_range, (std::array<double, 2>{0.0, 300.0}));
    EXPECT_EQ(empty.visible_y_range, (std::array<double, 2>{0.0, 1.0}));
    EXPECT_TRUE(empty.replay_viewport_state.is_null());
}

}  // namespace
}  // namespace tav::app
