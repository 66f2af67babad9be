// ovt_engine/renderers/TradeOverlayRenderer.hpp
//
// Paints the TRADE_OVERLAYS layer: the entry, stop-loss and take-profit lines
// of every pending order and then every open trade (so trades lie on top),
// each with a short label just above its line near the plot's left edge (moved
// right of a label it would cover). A level being edited is drawn as a
// highlighted preview. Reads only the frame
// context and keeps nothing between frames.
//
// A level whose price is not a finite number is skipped: it has no place on
// the chart and no text form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QPen>
#include <QRectF>

#include "ovt_engine/renderers/Renderer.hpp"

class QPainter;

namespace tav::ovt_engine {

class TradeOverlayRenderer : public Renderer {
public:
    static constexpr std::string_view ENTRY_BUY = "#2F80FF";
    static constexpr std::string_view ENTRY_SELL = "#00A651";
    static constexpr std::string_view PENDING_BUY = "#C084FC";
    static constexpr std::string_view STOP = "#EF5350";
    static constexpr std::string_view TARGET = "#EF5350";
    //! A pending order's take-profit without an appearance (else its draft take-profit colour).
    static constexpr std::string_view PENDING_TARGET = "#22C55E";
    static constexpr std::string_view PREVIEW = "#F8D66D";
    static constexpr std::string_view LABEL_TEXT = "#FFFFFF";
    //! Levels further than this outside the plot draw nothing.
    static constexpr double OFF_PLOT_MARGIN = 16.0;
    //! Pixels between a label and one it was moved beside.
    static constexpr double LABEL_GAP = 6.0;

    [[nodiscard]] std::string_view name() const override { return "trade_overlays"; }
    void render(const FrameContext& context) override;

    //! The price in fixed point with the model's precision (5 without a model); nothing
    //! for a price that cannot be formatted.
    [[nodiscard]] static std::optional<std::string> format_price(const FrameContext& context, double price);
    //! "#12 BUY 0.10 at 1.50000"; without an order number it starts with the direction.
    [[nodiscard]] static std::string trade_label(const TradeOverlay& trade, const FrameContext& context);
    //! The order's label, with the entry price while the entry is being edited.
    [[nodiscard]] static std::string pending_label(const PendingOrderOverlayRecord& order, const FrameContext& context);
    //! The label's rectangle for a line at `y` and a text `advance` wide.
    [[nodiscard]] static QRectF label_rect(double y, double advance, const Viewport& viewport) noexcept;
    //! `rect` moved right past every label already `placed` that it would cover,
    //! so close levels (or levels held at a plot edge) keep readable labels.
    [[nodiscard]] static QRectF beside_placed_labels(QRectF rect, const std::vector<QRectF>& placed);
    //! The same with a caller's working list, so that a frame of many labels
    //! allocates it once.
    [[nodiscard]] static QRectF beside_placed_labels(QRectF rect, const std::vector<QRectF>& placed,
                                                     std::vector<std::uint32_t>& scratch);
    //! Whether the order's `level` ("entry", "sl" or "tp") is the one being edited.
    [[nodiscard]] static bool pending_level_edited(const PendingOrderOverlayRecord& order, std::string_view level);

private:
    void _draw_level(const FrameContext& context, std::vector<QRectF>& placed, double price, const QString& label,
                     const QPen& pen) const;

    //! The label placement's working list: capacity only, nothing of a frame.
    mutable std::vector<std::uint32_t> label_scratch_;
};

}  // namespace tav::ovt_engine
