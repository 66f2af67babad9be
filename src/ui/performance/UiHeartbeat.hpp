// ui/performance/UiHeartbeat.hpp
//
// The UI timing trace's stall detector for one widget: a 16 ms repeating
// timer owned by the widget whose late deliveries are written as "UI_STALL".
// It only observes timer delivery and schedules no application work. While
// the trace is off nothing is created.
#pragma once

#include <functional>

#include "core/Json.hpp"

class QWidget;

namespace tav::ui {

class PerfUiTraceDiagnostic;

//! The context written with each stall (the widget's chart context); may be empty.
using HeartbeatContext = std::function<core::Json()>;

//! Starts the widget's heartbeat unless the trace is off or the widget has
//! one already (at most one per widget). Answers whether a heartbeat runs.
bool attach_ui_heartbeat(QWidget& widget, PerfUiTraceDiagnostic& trace, HeartbeatContext context = {});

//! Whether the widget carries a heartbeat.
[[nodiscard]] bool has_ui_heartbeat(const QWidget& widget);

}  // namespace tav::ui
