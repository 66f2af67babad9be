// app/SimulationChartSections.cpp
#include "app/SimulationChartSections.hpp"

#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace tav::app {

namespace {

std::optional<std::array<double, 2>> range_of(const core::Json& state, std::string_view key) {
    const auto found = state.find(key);
    if (found == state.end() || !found->is_array() || found->size() != 2) return std::nullopt;
    if (!(*found)[0].is_number() || !(*found)[1].is_number()) return std::nullopt;
    return std::array<double, 2>{(*found)[0].get<double>(), (*found)[1].get<double>()};
}

}  // namespace

setup::ChartWorkspaceCapture chart_capture_from_workspace_state(const core::Json& state) {
    setup::ChartWorkspaceCapture capture;
    capture.visible_x_range = {0.0, static_cast<double>(setup::DEFAULT_VISIBLE_BAR_COUNT)};
    if (!state.is_object()) return capture;
    if (const auto x = range_of(state, "chart_visible_x_range")) capture.visible_x_range = *x;
    if (const auto y = range_of(state, "chart_visible_y_range")) capture.visible_y_range = *y;
    if (const auto found = state.find("replay_viewport_state"); found != state.end()) {
        capture.replay_viewport_state = *found;
    }
    if (const auto found = state.find("replay_viewport_memory"); found != state.end() && found->is_object()) {
        capture.replay_viewport_memory = *found;
    }
    return capture;
}

setup::ChartWorkspaceCapture capture_chart_workspace(ovt_engine::OVTChartWidget& chart) {
    return chart_capture_from_workspace_state(chart.save_workspace());
}

void OVTChartRestore::restore_workspace_view(const core::Json& document) { chart_->restore_workspace(document); }

void OVTChartRestore::validate_chart_visible_state() {
    if (validate_) validate_();
}

}  // namespace tav::app
