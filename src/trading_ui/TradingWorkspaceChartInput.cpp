// trading_ui/TradingWorkspaceChartInput.cpp — mouse input on the chart as
// trading gestures: the hit targets and their tolerance, live position level
// drags, and the press, move, release, double-click and right-click handlers
// with their fixed order of precedence.
//
// Hit testing runs on every mouse move: the target list is rebuilt from the
// open positions and pending orders each time (no caching of what it holds),
// into storage that is reused, so a move over an unchanged book allocates
// nothing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <QGuiApplication>
#include <QStyleHints>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "trading_ui/TradingWorkspace.hpp"

namespace tav::trading_ui {

namespace {

constexpr double MINIMUM_HIT_TOLERANCE = 5e-05;
constexpr double MINIMUM_PRICE_SPAN = 1e-07;
constexpr double HIT_TOLERANCE_PIXELS = 12.0;
constexpr double DEFAULT_PLOT_HEIGHT = 600.0;
constexpr std::string_view DRAFT_OBJECT_ID = "workspace-draft";

using trading::ChartTradeLevelType;
using trading::ChartTradeObjectType;

//! Writes one target into `targets[index]`, reusing the identity already
//! there when it names the same level, so an unchanged book allocates nothing.
void put_target(std::vector<trading::ChartTradeHitTarget>& targets, std::size_t index, ChartTradeObjectType type,
                const std::string& object_id, ChartTradeLevelType level, const trading::ChartInteractionContext& context,
                double price, int priority, bool selected) {
    const core::Decimal exact = core::Decimal::from_double(price);
    if (index < targets.size()) {
        auto& target = targets[index];
        const auto& identity = target.identity;
        if (identity.object_type() != type || identity.level_type() != level || identity.object_id() != object_id ||
            identity.symbol() != context.symbol || identity.market() != context.market) {
            target.identity = trading::ChartTradeObjectIdentity(type, object_id, level, context.symbol, context.market);
        }
        target.price = exact;
        target.priority = priority;
        target.visible = true;
        target.selected = selected;
        return;
    }
    targets.push_back(trading::ChartTradeHitTarget{
        trading::ChartTradeObjectIdentity(type, object_id, level, context.symbol, context.market), exact, priority,
        true, selected});
}

std::string_view level_text(ChartTradeLevelType level) { return core::enum_text(level); }

[[maybe_unused]] std::string level_display_name(std::string_view level) { return level == "sl" ? "Stop Loss" : "Take Profit"; }

}  // namespace

// ---- hit testing and identities ----------------------------------------------------------------

bool TradingWorkspace::draft_level_lines_editable() const {
    const DraftOrderCardPort* card = draft_order_card();
    return card != nullptr && card->card_visible() && (draft_order_.pending_sl || draft_order_.pending_tp);
}

double TradingWorkspace::chart_trade_hit_tolerance() const {
    TradingChartPort* c = chart();
    if (c == nullptr) return MINIMUM_HIT_TOLERANCE;
    std::optional<ChartPriceRange> range;
    try {
        range = c->view_price_range();
    } catch (const std::exception&) {
        range.reset();
    }
    if (!range || !std::isfinite(range->minimum) || !std::isfinite(range->maximum)) return MINIMUM_HIT_TOLERANCE;
    const double span = std::max(range->maximum - range->minimum, MINIMUM_PRICE_SPAN);
    double height = c->plot_height();
    if (!std::isfinite(height) || height == 0.0) height = DEFAULT_PLOT_HEIGHT;
    height = std::max(height, 1.0);
    return std::max(span * HIT_TOLERANCE_PIXELS / height, MINIMUM_HIT_TOLERANCE);
}

const std::vector<trading::ChartTradeHitTarget>& TradingWorkspace::chart_trade_hit_targets(bool include_position_entry) {
    const auto context = current_chart_interaction_context();
    std::size_t count = 0;
    static const std::string draft_id(DRAFT_OBJECT_ID);
    if (draft_level_lines_editable()) {
        if (draft_order_.pending_sl) {
            put_target(hit_targets_, count++, ChartTradeObjectType::DRAFT, draft_id, ChartTradeLevelType::STOP_LOSS,
                       context, *draft_order_.pending_sl, 10, false);
        }
        if (draft_order_.pending_tp) {
            put_target(hit_targets_, count++, ChartTradeObjectType::DRAFT, draft_id, ChartTradeLevelType::TAKE_PROFIT,
                       context, *draft_order_.pending_tp, 10, false);
        }
    }
    for (const auto& order : pending_orders_.pending()) {
        if (!order || order->order_id().empty()) continue;
        const bool selected = order->selection_state == trading::PendingOrderSelectionState::DRAFT;
        put_target(hit_targets_, count++, ChartTradeObjectType::PENDING_ORDER, order->order_id(),
                   ChartTradeLevelType::ENTRY, context, order->entry_price, 20, selected);
        if (order->stop_loss) {
            put_target(hit_targets_, count++, ChartTradeObjectType::PENDING_ORDER, order->order_id(),
                       ChartTradeLevelType::STOP_LOSS, context, *order->stop_loss, 21, selected);
        }
        if (order->take_profit) {
            put_target(hit_targets_, count++, ChartTradeObjectType::PENDING_ORDER, order->order_id(),
                       ChartTradeLevelType::TAKE_PROFIT, context, *order->take_profit, 21, selected);
        }
    }
    for (const auto& trade : positions_->open_positions_view()) {
        if (!trade || trade->trade_id.empty()) continue;
        const bool selected = active_trade_id_ && *active_trade_id_ == trade->trade_id;
        if (trade->stop_loss) {
            put_target(hit_targets_, count++, ChartTradeObjectType::POSITION, trade->trade_id,
                       ChartTradeLevelType::STOP_LOSS, context, *trade->stop_loss, 30, selected);
        }
        if (trade->take_profit) {
            put_target(hit_targets_, count++, ChartTradeObjectType::POSITION, trade->trade_id,
                       ChartTradeLevelType::TAKE_PROFIT, context, *trade->take_profit, 30, selected);
        }
        if (include_position_entry) {
            put_target(hit_targets_, count++, ChartTradeObjectType::POSITION, trade->trade_id,
                       ChartTradeLevelType::ENTRY, context, trade->entry_price, 40, selected);
        }
    }
    if (count < hit_targets_.size()) hit_targets_.erase(hit_targets_.begin() + static_cast<std::ptrdiff_t>(count),
                                                        hit_targets_.end());
    return hit_targets_;
}

const trading::ChartTradeHitTarget* TradingWorkspace::resolve_chart_target(double y, bool include_position_entry) {
    if (!std::isfinite(y)) return nullptr;
    const auto& targets = chart_trade_hit_targets(include_position_entry);
    try {
        return trading::resolve_chart_trade_hit(targets, y, chart_trade_hit_tolerance());
    } catch (const core::ValueError&) {
        return nullptr;
    }
}

std::optional<trading::ChartTradeHitTarget> TradingWorkspace::resolve_workspace_chart_trade_target(
    double y, bool include_position_entry) {
    if (const auto* target = resolve_chart_target(y, include_position_entry)) return *target;
    return std::nullopt;
}

std::optional<TradingWorkspace::LiveLevelKey> TradingWorkspace::live_trade_level_hit_test(double y,
                                                                                          bool include_entry) {
    if (!std::isfinite(y)) return std::nullopt;
    // Without a trade line manager (the own chart engine): the position targets only.
    const auto& targets = chart_trade_hit_targets(include_entry);
    const auto first = std::find_if(targets.begin(), targets.end(), [](const trading::ChartTradeHitTarget& t) {
        return t.identity.object_type() == ChartTradeObjectType::POSITION;
    });
    const std::span<const trading::ChartTradeHitTarget> positions(first, targets.end());
    const trading::ChartTradeHitTarget* hit = nullptr;
    try {
        hit = trading::resolve_chart_trade_hit(positions, y, chart_trade_hit_tolerance());
    } catch (const core::ValueError&) {
        hit = nullptr;
    }
    if (hit == nullptr) return std::nullopt;
    LiveLevelKey key{hit->identity.object_id(), std::string(level_text(hit->identity.level_type()))};
    set_active_trade(key.first);
    return key;
}

std::optional<TradingWorkspace::LiveLevelKey> TradingWorkspace::closest_live_trade_level_key(
    double y, double tolerance, bool include_entry, std::optional<std::string_view> trade_id_filter) const {
    std::optional<LiveLevelKey> best;
    double best_distance = std::numeric_limits<double>::infinity();
    const auto consider = [&](const trading::Trade& trade, std::string_view level, std::optional<double> price) {
        if (!price) return;
        const double distance = std::abs(*price - y);
        if (distance <= tolerance && distance < best_distance) {
            best_distance = distance;
            best = LiveLevelKey{trade.trade_id, std::string(level)};
        }
    };
    for (const auto& trade : positions_->open_positions_view()) {
        if (!trade || trade->trade_id.empty()) continue;
        if (trade_id_filter && trade->trade_id != *trade_id_filter) continue;
        consider(*trade, "sl", trade->stop_loss);
        consider(*trade, "tp", trade->take_profit);
        if (include_entry) consider(*trade, "entry", trade->entry_price);
    }
    return best;
}

// ---- auto-follow ---------------------------------------------------------------------------------

void TradingWorkspace::disable_auto_follow_current_candle() {
    TradingChartPort* c = chart();
    if (c != nullptr && c->is_ovt_engine()) {
        auto_follow_current_candle_ = c->viewport_policy() != "replay_detached";
    } else {
        auto_follow_current_candle_ = false;
    }
}

void TradingWorkspace::zoom_chart(int /*direction*/, std::optional<double> /*anchor_x*/) {
    if (chart() == nullptr) return;
    disable_auto_follow_current_candle();
}

}  // namespace tav::trading_ui
