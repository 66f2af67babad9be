// ovt_engine/widgets/OVTChartWidget_overlays.cpp
//
// What other subsystems publish over the candles: indicator records and
// market sessions, open trades, pending orders and the order draft's levels.
// Every setter compares before it stores, so an identical publication raises
// no flag and requests no repaint; replay republishes after every step and
// the common case must cost only that comparison. The indicator sub-pane
// layout is kept in step with the published records here, and the pane
// rectangles are cached on the layout revision and the plot's left, top and
// width.
#include <cmath>

#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "ovt_engine/widgets/chart_diagnostics.hpp"
#include "ui/performance/OrdMod001nEntryTrace.hpp"

namespace tav::ovt_engine {
namespace {

core::Json price_json(const std::optional<double>& price) {
    if (!price || !std::isfinite(*price)) {
        return nullptr;
    }
    return *price;
}

//! Two optional prices as equal doubles (a NaN never equals anything, so it is stored).
bool same_price(const std::optional<double>& a, const std::optional<double>& b) noexcept {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || *a == *b;
}

}  // namespace

// --- indicators -------------------------------------------------------------------------------

void OVTChartWidget::set_indicator_data(std::vector<IndicatorData> data) {
    set_indicator_data(std::make_shared<const std::vector<IndicatorData>>(std::move(data)));
}

void OVTChartWidget::set_indicator_data(IndicatorDataList data) {
    measure_ui_stage(*this, "INDICATOR_PUBLICATION", "replay", core::Json::object(), [&] {
        if (data && data->empty()) {
            data.reset();
        }
        if (same_indicator_data(data, indicator_data_)) {
            return;
        }
        const bool composition_changed =
            overlay_composition_signature(data) != overlay_composition_signature(indicator_data_);
        indicator_data_ = std::move(data);
        const bool layout_changed = sync_indicator_pane_layout();
        if (layout_changed) {
            invalidate_indicator_pane_geometry();
            mark_dirty(DirtyFlag::FULL);
        } else if (composition_changed) {
            mark_dirty(DirtyFlag::CANDLES | DirtyFlag::INDICATORS);
        } else {
            mark_dirty(DirtyFlag::INDICATORS);
        }
        update();
    });
}

core::Json OVTChartWidget::indicator_pane_layout_state() const {
    if (!appearance || !appearance->remember_panel_heights) {
        return core::Json::object();
    }
    return indicator_pane_layout_.state();
}

bool OVTChartWidget::restore_indicator_pane_layout(const core::Json& state) {
    if (!appearance || !appearance->remember_panel_heights) {
        return false;
    }
    if (!indicator_pane_layout_.restore(state)) {
        return false;
    }
    sync_indicator_pane_layout();
    invalidate_indicator_pane_geometry();
    mark_dirty(DirtyFlag::FULL);
    update();
    return true;
}

bool OVTChartWidget::sync_indicator_pane_layout() {
    sync_viewport_size();
    bool changed = indicator_pane_layout_.sync(pane_indicator_ids(indicator_data_), viewport_state.workspace_height());
    const int reserved = indicator_pane_layout_.reserved_height();
    if (reserved != viewport_state.indicator_reserved_height) {
        viewport_state.indicator_reserved_height = reserved;
        changed = true;
    }
    return changed;
}

void OVTChartWidget::invalidate_indicator_pane_geometry() noexcept {
    indicator_pane_rect_signature_.reset();
    candle_cache.invalidate();
    grid_cache.invalidate();
    invalidate_price_axis_text();
    invalidate_time_axis_text();
    last_autoscale_key_.reset();
}

const std::vector<IndicatorPaneRect>& OVTChartWidget::indicator_pane_rects() {
    const std::array<double, 4> key{static_cast<double>(indicator_pane_layout_.revision),
                                    static_cast<double>(viewport_state.plot_left()),
                                    static_cast<double>(viewport_state.plot_top()),
                                    static_cast<double>(viewport_state.plot_width())};
    if (!indicator_pane_rect_signature_ || *indicator_pane_rect_signature_ != key) {
        indicator_pane_rect_cache_ = indicator_pane_layout_.pane_rects(key[1], key[2], key[3]);
        indicator_pane_rect_signature_ = key;
    }
    return indicator_pane_rect_cache_;
}

void OVTChartWidget::handle_divider_drag(double y) {
    if (indicator_pane_layout_.update_drag(y)) {
        viewport_state.indicator_reserved_height = indicator_pane_layout_.reserved_height();
        invalidate_indicator_pane_geometry();
        mark_dirty(DirtyFlag::FULL);
        update();
    }
    setCursor(Qt::SizeVerCursor);
}

// --- sessions, trades, pending orders ---------------------------------------------------------

void OVTChartWidget::set_session_overlay_data(SessionOverlayValue session) {
    if (session == session_overlay_) {
        return;
    }
    session_overlay_ = std::move(session);
    mark_dirty(DirtyFlag::SESSION);
    update();
}

void OVTChartWidget::set_trade_overlays(std::vector<TradeOverlay> overlays) {
    if (overlays == trade_overlays_) {
        return;
    }
    trade_overlays_ = std::move(overlays);
    mark_dirty(DirtyFlag::TRADE_OVERLAYS);
    update();
}

void OVTChartWidget::set_pending_order_overlays(std::vector<PendingOrderOverlayRecord> overlays) {
    if (overlays == pending_order_overlays_) {
        return;
    }
    pending_order_overlays_ = std::move(overlays);
    mark_dirty(DirtyFlag::TRADE_OVERLAYS);
    update();
}

// --- draft levels -----------------------------------------------------------------------------

void OVTChartWidget::set_draft_entry(std::optional<double> price) {
    ui::OrdMod001nEntryTrace& trace = ui::ord_mod_001n_entry_trace();
    if (trace.trace_enabled()) {
        const std::string_view action = !price ? "CLEAR" : (!draft_entry_ ? "SET" : "UPDATE");
        core::Json values = core::Json::object();
        values["symbol"] = model.symbol();
        values["timeframe"] = model.timeframe();
        values["backing_state"] = "OVTChartWidget._draft_entry";
        trace.trace_entry_event("GENERIC_ENTRY_WRITE", "OVTChartWidget.set_draft_entry", action,
                                price_json(draft_entry_), price_json(price), std::nullopt, values);
    }
    if (same_price(price, draft_entry_)) {
        return;
    }
    draft_entry_ = price;
    mark_dirty(DirtyFlag::OVERLAY);
    update();
}

void OVTChartWidget::clear_draft_entry() {
    ui::OrdMod001nEntryTrace& trace = ui::ord_mod_001n_entry_trace();
    if (trace.trace_enabled()) {
        trace.trace_entry_event("GENERIC_ENTRY_CLEAR_REQUEST", "OVTChartWidget.clear_draft_entry", "CLEAR",
                                price_json(draft_entry_), nullptr);
    }
    set_draft_entry(std::nullopt);
}

void OVTChartWidget::set_draft_stop_loss(std::optional<double> price) {
    if (same_price(price, draft_stop_loss_)) {
        return;
    }
    draft_stop_loss_ = price;
    mark_dirty(DirtyFlag::OVERLAY);
    update();
}

void OVTChartWidget::set_draft_take_profit(std::optional<double> price) {
    if (same_price(price, draft_take_profit_)) {
        return;
    }
    draft_take_profit_ = price;
    mark_dirty(DirtyFlag::OVERLAY);
    update();
}

void OVTChartWidget::ensure_chart_space_for_x(double /*x*/) { sync_chart_space_from_camera(); }

}  // namespace tav::ovt_engine
