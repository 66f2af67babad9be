// app/ShellChartKeys.hpp
//
// The chart's key callback: keys go to the running simulation's trading
// workspace first (placement mode, Escape, the drawing shortcuts and the
// replay keys); a key it does not handle goes on to the chart's own handling.
// GUI thread only.
#pragma once

#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace tav::app {

class ShellReplayRuntime;

//! Sets `callbacks.key_callback`; without a running simulation no key is handled.
void bind_chart_key_callback(ovt_engine::ChartCallbacks& callbacks, ShellReplayRuntime& runtime);

}  // namespace tav::app
