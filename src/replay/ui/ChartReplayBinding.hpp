// replay/ui/ChartReplayBinding.hpp
//
// What the workspace window does right after constructing the chart: hand it
// the replay application controller as its replay command delegate (every
// playback command of the chart, keys included, then runs the controller's
// command) and the replay engine's speed vocabulary.
#pragma once

#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "ovt_engine/widgets/ReplayCommandDelegate.hpp"
#include "replay/ReplayApplicationController.hpp"

namespace tav::replay {

//! The controller's eight playback operations as the chart's delegate; the controller
//! must outlive every chart bound to it. The chart's speed reaches `set_speed` unchanged.
[[nodiscard]] ovt_engine::ReplayCommandDelegate chart_replay_command_delegate(ReplayApplicationController& controller);

//! Binds the delegate above and the replay engine's speed parser.
void bind_chart_to_replay_controller(ovt_engine::OVTChartWidget& chart, ReplayApplicationController& controller);

}  // namespace tav::replay
