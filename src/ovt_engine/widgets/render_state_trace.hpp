// ovt_engine/widgets/render_state_trace.hpp
//
// The render-state trace (OVT_TRACE_RENDER_STATE): after every successful
// render, one line "[OVT_RENDER_STATE] {...}" appended to
// artifacts/replay_init_state.jsonl in the application's root folder, the
// file the replay initialisation diagnostics also append to. The object has
// sorted keys, UTF-8 text, and numbers JSON cannot hold (NaN, infinities)
// written as text, so every line stays readable by any JSON reader. The
// trace never fails a frame: a line that cannot be built or written is
// dropped silently.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "ovt_engine/pipeline/FrameContext.hpp"

namespace tav::ovt_engine {

inline constexpr std::string_view RENDER_STATE_TRACE_PREFIX = "[OVT_RENDER_STATE] ";

//! artifacts/replay_init_state.jsonl in the application's root folder, unless redirected.
[[nodiscard]] std::filesystem::path render_state_trace_path();
//! Redirects the trace file (tests); nothing restores the default. GUI thread only.
void set_render_state_trace_path(std::optional<std::filesystem::path> path);

//! The render state of a frame: the model, the camera, the render range, the candle cache
//! and the chart space of `context`, with the replay session's visible history end.
[[nodiscard]] core::Json replay_render_debug_state(std::string_view label, const FrameContext& context,
                                                   std::int64_t visible_history_end);

//! The line for a state: the prefix and the object, keys sorted, no line break.
[[nodiscard]] std::string render_state_line(const core::Json& state);

//! Appends the line of the frame's state to the trace file; never throws.
void write_replay_render_debug_state(std::string_view label, const FrameContext& context,
                                     std::int64_t visible_history_end) noexcept;

}  // namespace tav::ovt_engine
