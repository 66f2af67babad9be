// ovt_engine/viewport/RenderRange.hpp
//
// Which candle indices one frame draws. `first_visible_index` ..
// `last_visible_index` (inclusive) is what the pixel geometry can show, with
// some slack beyond the plot edges; `render_start` .. `render_end` (exclusive)
// is that window cut to the replay history `history_start` ..
// `history_end` (inclusive), so nothing after the replay boundary is painted
// even when the model already holds it.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tav::ovt_engine {

struct RenderRange {
    std::int64_t first_visible_index = 0;
    std::int64_t last_visible_index = 0;
    std::int64_t render_start = 0;
    std::int64_t render_end = 0;
    std::int64_t playback_index = 0;
    std::int64_t history_start = 0;
    std::int64_t history_end = 0;

    [[nodiscard]] std::int64_t rendered_candle_count() const noexcept {
        return std::max<std::int64_t>(0, render_end - render_start);
    }
    [[nodiscard]] bool has_candles() const noexcept { return rendered_candle_count() > 0; }

    friend bool operator==(const RenderRange&, const RenderRange&) = default;
};

}  // namespace tav::ovt_engine
