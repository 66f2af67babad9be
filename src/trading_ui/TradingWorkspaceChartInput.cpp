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
//! The platform's start-drag distance when there is no application.
constexpr int DEFAULT_DRAG_DISTANCE_PIXELS = 10;
constexpr std::string_view DRAFT_OBJECT_ID = "workspace-draft";

using trading::ChartTradeLevelType;
using trading::ChartTradeObjectType;

//! Writes one target into `targets[index]`, reusing the identity already
//! there when it names the same level, so an unchanged book allocates nothing.
//! `prices` holds the double each slot's exact price was made from, so an
//! unchanged level is not converted again.
void put_target(std::vector<trading::ChartTradeHitTarget>& targets, std::vector<double>& prices, std::size_t index,
                ChartTradeObjectType type, const std::string& object_id, ChartTradeLevelType level,
                const trading::ChartInteractionContext& context, double price, int priority, bool selected) {
    if (index < targets.size()) {
        auto& target = targets[index];
        if (prices[index] != price) {
            target.price = core::Decimal::from_double(price);
            target.approximate_price = price;
            prices[index] = price;
        }
        const auto& identity = target.identity;
        if (identity.object_type() != type || identity.level_type() != level || identity.object_id() != object_id ||
            identity.symbol() != context.symbol || identity.market() != context.market) {
            target.identity = trading::ChartTradeObjectIdentity(type, object_id, level, context.symbol, context.market);
        }
        target.priority = priority;
        target.visible = true;
        target.selected = selected;
        return;
    }
    targets.push_back(trading::ChartTradeHitTarget{
        trading::ChartTradeObjectIdentity(type, object_id, level, context.symbol, context.market),
        core::Decimal::from_double(price), priority, true, selected, price});
    prices.push_back(price);
}

std::string_view level_text(ChartTradeLevelType level) { return core::enum_text(level); }

std::string level_display_name(std::string_view level) { return level == "sl" ? "Stop Loss" : "Take Profit"; }

}  // namespace

// ---- hit testing and identities ----------------------------------------------------------------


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

const std::vector<trading::ChartTradeHitTarget>& TradingWorkspace::chart_trade_hit_targets(
    bool include_position_entry) {
    const auto context = current_chart_interaction_context();
    std::size_t count = 0;
    static const std::string draft_id(DRAFT_OBJECT_ID);
    // A level that is no finite price is no target.
    const auto add = [&](ChartTradeObjectType type, const std::string& object_id, ChartTradeLevelType level,
                         double price, int priority, bool selected) {
        if (!std::isfinite(price)) return;
        put_target(hit_targets_, hit_target_prices_, count++, type, object_id, level, context, price, priority,
                   selected);
    };
    using Level = ChartTradeLevelType;
    using Type = ChartTradeObjectType;
    if (draft_level_line_edit_active()) {
        if (const auto sl = draft_order_.pending_sl) add(Type::DRAFT, draft_id, Level::STOP_LOSS, *sl, 10, false);
        if (const auto tp = draft_order_.pending_tp) add(Type::DRAFT, draft_id, Level::TAKE_PROFIT, *tp, 10, false);
    }
    for (const auto& order : pending_orders_.pending()) {
        if (!order || order->order_id().empty()) continue;
        const bool selected = order->selection_state == trading::PendingOrderSelectionState::DRAFT;
        const std::string& id = order->order_id();
        add(Type::PENDING_ORDER, id, Level::ENTRY, order->entry_price, 20, selected);
        if (order->stop_loss) add(Type::PENDING_ORDER, id, Level::STOP_LOSS, *order->stop_loss, 21, selected);
        if (order->take_profit) add(Type::PENDING_ORDER, id, Level::TAKE_PROFIT, *order->take_profit, 21, selected);
    }
    for (const auto& trade : positions_->open_positions_view()) {
        if (!trade || trade->trade_id.empty()) continue;
        const bool selected = active_trade_id_ && *active_trade_id_ == trade->trade_id;
        const std::string& id = trade->trade_id;
        if (trade->stop_loss) add(Type::POSITION, id, Level::STOP_LOSS, *trade->stop_loss, 30, selected);
        if (trade->take_profit) add(Type::POSITION, id, Level::TAKE_PROFIT, *trade->take_profit, 30, selected);
        if (include_position_entry) add(Type::POSITION, id, Level::ENTRY, trade->entry_price, 40, selected);
    }
    if (count < hit_targets_.size()) {
        hit_targets_.erase(hit_targets_.begin() + static_cast<std::ptrdiff_t>(count), hit_targets_.end());
        hit_target_prices_.resize(count);
    }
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

std::optional<std::string> TradingWorkspace::pending_order_entry_hit_test(double y) {
    if (!std::isfinite(y)) return std::nullopt;
    // The pending-order entries only (a press or double click, not the move path).
    std::vector<trading::ChartTradeHitTarget> entries;
    for (const auto& target : chart_trade_hit_targets(false)) {
        if (target.identity.object_type() == ChartTradeObjectType::PENDING_ORDER &&
            target.identity.level_type() == ChartTradeLevelType::ENTRY) {
            entries.push_back(target);
        }
    }
    try {
        if (const auto* hit = trading::resolve_chart_trade_hit(entries, y, chart_trade_hit_tolerance())) {
            return hit->identity.object_id();
        }
    } catch (const core::ValueError&) {
        return std::nullopt;
    }
    return std::nullopt;
}

// ---- press, move, release, double click and right click -------------------------------------

bool TradingWorkspace::workspace_chart_pressed(double x, double y, std::string_view button) {
    const bool left = button == "left";
    const bool right = button == "right";
    TradingChartPort* c = chart();
    const bool own_engine = c != nullptr && c->is_ovt_engine();
    const trading::ChartPoint origin{x, y};

    // A pending order's level placed live: a left press puts it there (asking
    // first, in the modify dialog), a right press cancels.
    if (pending_order_live_edit_) {
        if (left) {
            (void)finish_pending_order_drag(y);
        } else if (right) {
            clear_chart_trade_interaction("right_click");
            show_status_message("Chart modification cancelled");
        }
        return true;
    }

    // An armed drawing tool owns the left button: a press near a trade level
    // places the tool's anchor instead of grabbing the level. (Placement mode
    // sets the tool aside while it runs, so it never meets an armed tool.)
    if (left && !placement_is_live(placement_mode_) && ports_.drawing_tools->drawing_mode_active()) {
        ports_.drawing_tools->chart_pressed(x, y, button);
        return false;
    }

    // 1. A trade level on the own chart engine.
    if (left && own_engine) {
        if (const auto* target = resolve_chart_target(y, false)) {
            const auto type = target->identity.object_type();
            const std::string object_id = target->identity.object_id();
            const std::string level(level_text(target->identity.level_type()));
            if (type == ChartTradeObjectType::DRAFT) {
                const auto identity = target->identity;
                const core::Decimal original = target->price;
                if (pending_line_manager_ && pending_line_manager_->handle_press(x, y, button)) {
                    chart_trade_interaction_.begin(identity, instruments::PriceInput(original),
                                                   instruments::PriceInput(y), chart_price_input_adapter(),
                                                   current_chart_interaction_context(), origin);
                    return grab_level(true, y);
                }
            } else if (type == ChartTradeObjectType::PENDING_ORDER) {
                // The level stays where it is until the pointer really drags it.
                return grab_level(begin_pending_order_drag(object_id, level, std::nullopt, origin), y);
            } else if (level == "sl" || level == "tp") {
                return grab_level(begin_live_trade_drag(object_id, level, target->price.to_double(), origin), y);
            }
        }
    }
    // 2. The draft level lines.
    if (left && draft_level_line_edit_active() && pending_line_manager_ &&
        pending_line_manager_->handle_press(x, y, button)) {
        return grab_level(true, y);
    }
    // 3. Placement mode.
    if (placement_is_live(placement_mode_)) {
        if (right) {
            if (live_trade_drag_key_) {
                cancel_live_trade_edit();
                live_trade_drag_key_.reset();
                exit_placement_mode();
                return true;
            }
            cancel_placement();
            return true;
        }
        if (left) {
            finish_placement(y);
            return true;
        }
    }
    // 4. A right press cancels a drawing in creation; otherwise the chart pans
    // or opens a menu, and the drawing drag controller hears of the press (it
    // opens the pan's drag profile).
    if (right || !left) {
        if (ports_.drawing_tools->drawing_mode_active()) {
            ports_.drawing_tools->stop_drawing_in_progress();
            return true;
        }
        if (right) ports_.drawing_tools->chart_pressed(x, y, button);
        return false;
    }
    // 5. A position level (no trade line manager on this chart).
    if (const auto key = live_trade_level_hit_test(y)) {
        const std::optional<double> level = live_level_price(key->first, key->second);
        if (level && grab_level(begin_live_trade_drag(key->first, key->second, *level, origin), y)) return true;
    }
    // 6. A pending-order entry line: only the selected order's drags; others are swallowed.
    if (const auto order_id = pending_order_entry_line_hit_test(y)) {
        if (pending_orders_.draft_order_id() == *order_id) {
            (void)grab_level(begin_pending_order_entry_drag(*order_id), y);
        }
        return true;
    }
    // 7. The pending-order draft's lines.
    if (pending_order_line_edit_active() && pending_line_manager_ &&
        pending_line_manager_->handle_press(x, y, button)) {
        return grab_level(true, y);
    }
    // 9. A press elsewhere deselects the pending-order draft; 10. the drawings get it.
    (void)clear_pending_order_draft();
    ports_.drawing_tools->chart_pressed(x, y, button);
    return false;
}

bool TradingWorkspace::workspace_chart_moved(double x, double y) {
    // A grabbed level waits until the pointer has moved past the drag distance.
    if (level_press_ && !level_press_->dragging) {
        if (std::abs(y - level_press_->price) < level_drag_distance()) return true;
        level_press_->dragging = true;
    }
    const trading::ChartPoint cursor{x, y};
    TradingChartPort* c = chart();
    // 1. A draft level drag follows the pointer.
    if (const auto& state = chart_trade_interaction_.state();
        state && state->identity.object_type() == ChartTradeObjectType::DRAFT) {
        (void)chart_trade_interaction_.update(instruments::PriceInput(y), chart_price_input_adapter(), cursor);
    }
    // 2. The draft level lines and their hover.
    if (draft_level_line_edit_active() && pending_line_manager_) {
        if (pending_line_manager_->handle_move(x, y)) {
            draft_level_hover_active_ = true;
            if (c) c->set_level_resize_cursor(true);
            return true;
        }
        if (pending_draft_level_hit_test(y)) {
            draft_level_hover_active_ = true;
            if (c) c->set_level_resize_cursor(true);
        } else if (draft_level_hover_active_) {
            draft_level_hover_active_ = false;
            if (c) c->set_level_resize_cursor(false);
        }
    } else if (draft_level_hover_active_) {
        draft_level_hover_active_ = false;
        if (c) c->set_level_resize_cursor(false);
    }
    // 3. A live position drag.
    if (live_trade_drag_key_ && update_live_trade_drag(y, cursor)) return true;
    // 4. Placement follows the pointer.
    if (placement_is_live(placement_mode_)) {
        update_placement_price(y);
        return true;
    }
    // 6. A pending-order drag.
    if (pending_order_drag_key_ && update_pending_order_drag(y, cursor)) return true;
    // 7. The pending-order draft's lines.
    if (pending_order_line_edit_active() && pending_line_manager_ && pending_line_manager_->handle_move(x, y)) {
        return true;
    }
    // 9. The resize pointer over a trade level.
    if (c != nullptr && c->is_ovt_engine() && !ports_.drawing_tools->drawing_mode_active()) {
        if (resolve_chart_target(y, false) != nullptr) {
            c->set_level_resize_cursor(true);
        } else if (!draft_level_hover_active_) {
            c->set_level_resize_cursor(false);
        }
    }
    // 10. The drawings.
    ports_.drawing_tools->chart_moved(x, y);
    return false;
}

bool TradingWorkspace::workspace_chart_released() {
    const bool clicked = level_press_ && !level_press_->dragging;
    level_press_.reset();
    // A click on a position's or an order's level changes nothing and asks nothing.
    if (clicked && (live_trade_drag_key_ || pending_order_drag_key_)) {
        const bool live = live_trade_drag_key_.has_value();
        if (live) cancel_live_trade_edit();
        (void)clear_chart_trade_interaction("mouse_release");
        if (live) exit_placement_mode();
        return true;
    }
    const bool profiling = ports_.drawing_tools->drag_profile_running();
    if (draft_level_line_edit_active() && pending_line_manager_ && pending_line_manager_->handle_release()) {
        clear_chart_trade_interaction("mouse_release");
        draft_level_hover_active_ = false;
        if (TradingChartPort* c = chart()) c->set_level_resize_cursor(false);
        return true;
    }
    if (live_trade_drag_key_) {
        (void)finish_live_trade_drag();
        return true;
    }
    // Placement ends on the next press.
    if (placement_is_live(placement_mode_) || pending_order_live_edit_) return true;
    if (pending_order_drag_key_) {
        (void)finish_pending_order_drag();
        return true;
    }
    if (pending_order_line_edit_active() && pending_line_manager_ && pending_line_manager_->handle_release()) {
        return true;
    }
    ports_.drawing_tools->chart_released();
    if (profiling) ports_.replay_commands->update_view();
    return false;
}

bool TradingWorkspace::workspace_chart_double_clicked(double x, double y, std::string_view button) {
    if (button != "left" || placement_is_live(placement_mode_)) return false;
    if (ports_.drawing_tools->drawing_mode() == "path") return ports_.drawing_tools->finish_path();
    // Any other armed tool takes the double click as the press it also is.
    if (ports_.drawing_tools->drawing_mode_active()) return false;
    // A double click opens the order's dialog with its entry where it is.
    if (const auto order_id = pending_order_entry_line_hit_test(y)) {
        return begin_pending_order_entry_drag(*order_id);
    }
    // On its stop or target it places that level live, as on a position's line.
    if (const auto* target = resolve_chart_target(y, false);
        target != nullptr && target->identity.object_type() == ChartTradeObjectType::PENDING_ORDER &&
        target->identity.level_type() != ChartTradeLevelType::ENTRY) {
        const std::string order_id = target->identity.object_id();
        const std::string level(level_text(target->identity.level_type()));
        return begin_pending_order_live_level_edit(order_id, level, y);
    }
    if (pending_line_manager_ && pending_draft_level_hit_test(y)) {
        return pending_line_manager_->handle_press(x, y, button);
    }
    if (ports_.drawing_tools->open_drawing_properties_at(x, y)) return true;
    const auto key = live_trade_level_hit_test(y);
    if (!key || key->second == "entry") return false;
    begin_live_trade_level_edit(key->first, key->second);
    return true;
}

bool TradingWorkspace::workspace_chart_right_clicked(double x, double y) {
    if (placement_is_live(placement_mode_)) return true;
    if (const auto* target = resolve_chart_target(y, true)) {
        const auto type = target->identity.object_type();
        const std::string object_id = target->identity.object_id();
        const std::string level(level_text(target->identity.level_type()));
        if (type == ChartTradeObjectType::POSITION) {
            live_trade_level_context_requested(object_id, level);
        } else if (type == ChartTradeObjectType::PENDING_ORDER) {
            (void)pending_order_chart_context_requested(object_id, level);
        } else {
            (void)pending_level_context_requested(level);
        }
        return true;
    }
    if (!ports_.drawing_tools->drawing_mode_active()) {
        const PendingDraftStarter start = [this](trading::PendingOrderType order_type, double price) {
            (void)start_pending_order_draft(order_type, price);
        };
        if (ports_.drawing_tools->show_drawing_context_menu(x, y, start)) return true;
    }
    return false;
}

// ---- level presses ----------------------------------------------------------------------------

bool TradingWorkspace::grab_level(bool grabbed, double y) {
    if (grabbed) level_press_ = LevelPress{y, false};
    return grabbed;
}

double TradingWorkspace::level_drag_distance() const {
    const int pixels = QGuiApplication::instance() != nullptr ? QGuiApplication::styleHints()->startDragDistance()
                                                              : DEFAULT_DRAG_DISTANCE_PIXELS;
    return chart_trade_hit_tolerance() / HIT_TOLERANCE_PIXELS * std::max(1, pixels);
}

std::optional<double> TradingWorkspace::live_level_price(const std::string& trade_id, std::string_view level) const {
    const TradePtr trade = positions_->find_open_trade(trade_id);
    if (!trade) return std::nullopt;
    return level == "sl" ? trade->stop_loss : level == "tp" ? trade->take_profit : std::nullopt;
}

// ---- live position drags ----------------------------------------------------------------------

bool TradingWorkspace::begin_live_trade_drag(const std::string& trade_id, std::string_view level, double price,
                                             std::optional<trading::ChartPoint> mouse_origin) {
    if (level != "sl" && level != "tp") return false;
    set_active_trade(trade_id);
    begin_live_trade_level_edit(trade_id, level);
    if (!live_trade_edit_session_) {
        live_trade_drag_key_.reset();
        return false;
    }
    const TradePtr trade = positions_->find_open_trade(trade_id);
    if (!trade) return false;
    const auto current = level == "sl" ? trade->stop_loss : trade->take_profit;
    std::optional<instruments::PriceInput> original;
    if (current) original = instruments::PriceInput(*current);
    const auto level_type = level == "sl" ? ChartTradeLevelType::STOP_LOSS : ChartTradeLevelType::TAKE_PROFIT;
    chart_trade_interaction_.begin(chart_trade_identity(ChartTradeObjectType::POSITION, trade_id, level_type), original,
                                   instruments::PriceInput(price), chart_price_input_adapter(),
                                   current_chart_interaction_context(), mouse_origin);
    update_live_trade_preview(level, price);
    live_trade_drag_key_ = LiveLevelKey{trade_id, std::string(level)};
    return true;
}

bool TradingWorkspace::update_live_trade_drag(double price, std::optional<trading::ChartPoint> cursor_position) {
    if (!live_trade_drag_key_) return false;
    const LiveLevelKey key = *live_trade_drag_key_;
    if (!positions_->find_open_trade(key.first)) {
        clear_chart_trade_interaction("position_closed_during_drag");
        show_status_message("Position is no longer open.");
        return false;
    }
    if (!chart_trade_interaction_.active() ||
        !chart_trade_interaction_.context_matches(current_chart_interaction_context())) {
        clear_chart_trade_interaction("chart_context_changed");
        show_status_message("Chart symbol or market changed during the drag.");
        return false;
    }
    const auto state =
        chart_trade_interaction_.update(instruments::PriceInput(price), chart_price_input_adapter(), cursor_position);
    if (!state || !state->is_valid() || !state->normalized_candidate_price) {
        show_status_message(std::string(CHART_PRICE_INVALID_STATUS));
        return false;
    }
    update_live_trade_preview(key.second, state->normalized_candidate_price->to_double());
    return true;
}

bool TradingWorkspace::finish_live_trade_drag(std::optional<double> price) {
    if (!live_trade_drag_key_) return false;
    const LiveLevelKey key = *live_trade_drag_key_;
    if (price) update_live_trade_preview(key.second, *price);
    std::optional<double> committed = price;
    if (live_trade_edit_session_ && live_trade_edit_session_->preview_price()) {
        committed = live_trade_edit_session_->preview_price();
    }
    // Placement mode stays on in both cases: the next left press or Escape ends it.
    if (!positions_->find_open_trade(key.first)) {
        clear_chart_trade_interaction("position_closed_during_drag");
        show_status_message("Position is no longer open.");
        return true;
    }
    if (!chart_trade_interaction_.context_matches(current_chart_interaction_context())) {
        clear_chart_trade_interaction("chart_context_changed");
        show_status_message("Chart symbol or market changed during the drag.");
        return true;
    }
    const auto [confirmed, trade] = confirm_live_trade_edit();
    live_trade_drag_key_.reset();
    clear_chart_trade_interaction("mouse_release");
    exit_placement_mode();
    const std::string label = level_display_name(key.second);
    if (!confirmed) {
        show_status_message("Live " + label + " modification cancelled");
        return true;
    }
    if (!trade || !committed) return true;
    (void)warn_if_trade_level_wrong_side(trade.get(), key.second, committed);
    show_status_message("Live " + label + " set to " + format_price(*committed));
    return true;
}

bool TradingWorkspace::handle_live_trade_line_click(double y, std::string_view button) {
    const auto forget = [this] {
        live_line_click_key_.reset();
        live_line_click_at_ = 0.0;
    };
    if (button != "left") {
        forget();
        return false;
    }
    const auto key = live_trade_level_hit_test(y);
    if (!key) {
        forget();
        return false;
    }
    if (key->second == "entry") return false;
    double interval = 0.5;
    if (QGuiApplication::instance() != nullptr) {
        interval = std::max(0.1, QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0);
    }
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (live_line_click_key_ == key && now - live_line_click_at_ <= interval) {
        forget();
        begin_live_trade_level_edit(key->first, key->second);
        return true;
    }
    live_line_click_key_ = key;
    live_line_click_at_ = now;
    return true;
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
