// trading/trading_trace.hpp
//
// The stop-loss/take-profit trace: an opt-in diagnostic that appends one JSON
// line per traced event. Trading code calls it between state changes, so it
// must never interrupt them: a trace that cannot be written logs one warning
// and the operation carries on.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/Json.hpp"

namespace tav::trading {

//! Either variable set to exactly "1" switches the trace on.
inline constexpr std::array<std::string_view, 2> TRACE_ENV_FLAGS{"ORVD_ENABLE_REPLAY_DIAGNOSTICS",
                                                                 "ORVD_TRACE_SL_TP"};

//! "artifacts/sl_tp_trace.jsonl" in the application's root folder, unless
//! `set_trace_path` redirected it.
[[nodiscard]] std::filesystem::path trace_path();
//! Redirects the trace file (tests, embedded runs); nothing restores the default.
void set_trace_path(std::optional<std::filesystem::path> path);

//! Reads the environment on the first call and after `reload_trace_switches`
//! only: exit checks ask on every tick.
[[nodiscard]] bool trace_enabled() noexcept;
//! Makes the next `trace_enabled` read the environment again, for whoever
//! changes the variables while the program runs (tests).
void reload_trace_switches() noexcept;

//! When tracing is on, appends {"label", "ts", fields...} with sorted keys,
//! ASCII escapes and NaN/Infinity tokens. `fields` is a JSON object; a field
//! named "ts" or "label" replaces the built-in one. Never throws.
void trace_event(std::string_view label, const core::Json& fields = core::Json::object()) noexcept;

}  // namespace tav::trading
