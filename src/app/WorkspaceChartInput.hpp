// app/WorkspaceChartInput.hpp
//
// The chart's interaction callbacks for the replay workspace window: presses,
// moves, releases, double clicks and right clicks go to the trading
// workspace of the running simulation (its chart handlers decide what a
// gesture means and hand what they do not consume to the drawing tools); an
// unconsumed left press goes to the drawing creation controller's click
// handler; the price-scale drag and the follow state keep the workspace's
// auto-follow flag. Before the first simulation (no trading workspace) the
// drawing tools get the events directly.
//
// Every callback is an exception boundary: a failure is logged and the event
// is reported as not consumed.
//
// GUI thread only.
#pragma once

#include <memory>

#include "app/WorkspaceChartDrawings.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace tav::app {

class ShellReplayRuntime;
struct ShellContext;

//! The drawing tools of the context's window as the chart handlers reach
//! them: the menus run at the pointer over the window, the manager dock and
//! the chart properties are the window's.
[[nodiscard]] std::shared_ptr<WorkspaceChartDrawings> shell_chart_drawings(ShellContext& context);

//! The callbacks over `runtime`'s trading workspace and `drawings`; both must
//! outlive every chart built with them.
[[nodiscard]] ovt_engine::ChartCallbacks workspace_chart_callbacks(ShellReplayRuntime& runtime,
                                                                   std::shared_ptr<WorkspaceChartDrawings> drawings);

//! Sets `context.chart_callbacks` over the runtime and the context's drawing
//! tools, keeping a key callback already bound, and makes each new chart bind
//! the drawing controllers.
void wire_workspace_chart_input(ShellContext& context, ShellReplayRuntime& runtime);

}  // namespace tav::app
