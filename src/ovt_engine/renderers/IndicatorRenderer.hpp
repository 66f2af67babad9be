// ovt_engine/renderers/IndicatorRenderer.hpp
//
// Paints the INDICATORS layer: market-session boxes and overlay indicators
// (lines, filled bands and clouds) on the price pane, then one sub-pane per
// remaining visible indicator with its divider strip, label, reference levels,
// lines and histograms. Everything comes from the frame context; the renderer
// keeps nothing between frames. Every loop is bounded by the visible index
// range, so long histories cost nothing outside the view.
//
// Sub-panes are paired with the context's pane rectangles by indicator id, so a
// rectangle list that lags the records (or holds them in another order) never
// draws one indicator's values in another's pane; an indicator without a
// rectangle is not drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QPen>

#include "ovt_engine/renderers/Renderer.hpp"

namespace tav::ovt_engine {

//! A half-open index range [start, end).
struct IndexRange {
    std::int64_t start = 0;
    std::int64_t end = 0;
    [[nodiscard]] bool empty() const noexcept { return end <= start; }
    bool operator==(const IndexRange&) const = default;
};

class IndicatorRenderer : public Renderer {
public:
    static constexpr double SESSION_LABEL_MIN_WIDTH = 42.0;
    static constexpr double FALLBACK_PANE_HEIGHT = 84.0;
    static constexpr double FALLBACK_PANE_GAP = 4.0;
    static constexpr double DIVIDER_HEIGHT = 6.0;
    static constexpr double GRIP_LENGTH = 28.0;

    [[nodiscard]] std::string_view name() const override { return "indicators"; }
    void render(const FrameContext& context) override;

    //! `style` to a pen style: "solid", "dashed", "dotted"; anything else solid.
    [[nodiscard]] static Qt::PenStyle line_style(std::string_view style) noexcept;
    //! The price-pane indices of a sequence of `length` values shifted by `offset`: one
    //! before the view, at least one after it, never past the playback cursor (before the shift).
    [[nodiscard]] static IndexRange projected_range(std::size_t length, std::int64_t offset, double visible_start,
                                                    double visible_end, std::int64_t current_playback_index) noexcept;
    //! The sub-pane indices: the render range cut to the primary values.
    [[nodiscard]] static IndexRange visible_value_range(std::int64_t render_start, std::int64_t render_end,
                                                        std::size_t length) noexcept;
    //! (low, high) of a sub-pane: the fixed range, 0..100 for "RSI", else the values' extent
    //! widened by 12 % of the span (flat data by max(5 % of |max|, 0.0001)).
    [[nodiscard]] static std::pair<double, double> pane_value_range(const IndicatorData& data,
                                                                    const std::vector<double>& values);
    //! The name and the newest finite primary value (2 decimals for "RSI", else 5).
    [[nodiscard]] static std::string pane_label(const IndicatorData& data);
    [[nodiscard]] static double histogram_bar_width(double candle_spacing) noexcept;
    //! A reference level as written beside its line: "70", "-100", "0.50".
    [[nodiscard]] static std::string level_label(double level);
    //! Width of the box a level's value is written in, at the pane's right edge.
    static constexpr double LEVEL_LABEL_WIDTH = 48.0;
    //! Panes stacked 84 high with gaps of 4, ending at the workspace bottom.
    [[nodiscard]] static std::vector<IndicatorPaneRect> fallback_pane_rects(const std::vector<std::string>& ids,
                                                                            const Viewport& viewport);
    //! A colour text Qt parses, else `fallback`.
    [[nodiscard]] static QColor parse_color(std::string_view text, std::string_view fallback);

private:
    void _draw_session_overlay(const FrameContext& context) const;
    void _draw_single_session_overlay(const FrameContext& context, const SessionOverlayData& session) const;
    void _draw_price_overlay(const FrameContext& context, const IndicatorData& data) const;
    void _draw_price_band(const FrameContext& context, const IndicatorData& data, const IndicatorBandData& band) const;
    void _draw_indicator_panes(const FrameContext& context) const;
    void _draw_divider(const FrameContext& context, const IndicatorPaneRect& pane) const;
    void _draw_pane(const FrameContext& context, const IndicatorData& data, const IndicatorPaneRect& pane) const;
};

}  // namespace tav::ovt_engine
