// trading/adapter/TradeEngineAdapterClosing.cpp
//
// Everything that happens to an open position after its opening: triggered
// pending orders, full and partial closes, the floating valuation of every
// replay step, the stop-loss and take-profit evaluation, exit costs and due
// swaps. Money that reaches the account is in the account currency; the book
// is always called with booking off and the adapter books itself.
#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iterator>
#include <set>
#include <utility>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "instruments/PositionQuantity.hpp"
#include "trading/PositionLifecycleService.hpp"
#include "trading/PositionSnapshot.hpp"
#include "trading/adapter/TradeEngineAdapter.hpp"
#include "trading/trade_valuation.hpp"
#include "trading/trading_trace.hpp"

namespace tav::trading {

namespace {

const std::shared_ptr<spdlog::logger>& trade_engine_adapter_closing_logger() {
    static const auto log = core::get_logger("trading.trade_engine_adapter");
    return log;
}

constexpr std::string_view INVALID_PARTIAL_VOLUME = "Invalid partial close volume.";
constexpr std::string_view POLICY_UNRESOLVED = "Execution lifecycle policy is unresolved.";

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string trade_engine_adapter_closing_message_of(const std::exception& error) {
    const char* text = error.what();
    return text != nullptr && *text != '\0' ? std::string(text) : std::string("Trade operation failed.");
}

core::Json price_json(std::optional<double> value) { return value ? core::Json(*value) : core::Json(); }

core::Json trade_trace(const Trade& trade) {
    return {{"trade_id", trade.trade_id},
            {"visible_trade_id", trade.visible_trade_id},
            {"direction", trade.direction},
            {"status", trade.status},
            {"stop_loss", price_json(trade.stop_loss)},
            {"take_profit", price_json(trade.take_profit)}};
}

bool holds(std::span<const std::shared_ptr<Trade>> trades, const Trade& trade) noexcept {
    return std::any_of(trades.begin(), trades.end(),
                       [&](const std::shared_ptr<Trade>& open) { return open && open->serial == trade.serial; });
}

struct Exit {
    std::size_t view;
    double price;
    std::string_view reason;
};

// The level a trade's exit check finds, in candle mode: the level itself.
std::optional<Exit> candle_exit(const Trade& trade, std::size_t view, double high, double low) noexcept {
    if (trade.is_buy()) {
        if (trade.stop_loss && low <= *trade.stop_loss) return Exit{view, *trade.stop_loss, CLOSE_REASON_STOP_LOSS};
        if (trade.take_profit && high >= *trade.take_profit) {
            return Exit{view, *trade.take_profit, CLOSE_REASON_TAKE_PROFIT};
        }
    } else {
        if (trade.stop_loss && high >= *trade.stop_loss) return Exit{view, *trade.stop_loss, CLOSE_REASON_STOP_LOSS};
        if (trade.take_profit && low <= *trade.take_profit) {
            return Exit{view, *trade.take_profit, CLOSE_REASON_TAKE_PROFIT};
        }
    }
    return std::nullopt;
}

// In tick mode the fill is the market exit price, not the level.
std::optional<Exit> tick_exit(const Trade& trade, std::size_t view, double price) noexcept {
    if (trade.is_buy()) {
        if (trade.stop_loss && price <= *trade.stop_loss) return Exit{view, price, CLOSE_REASON_STOP_LOSS};
        if (trade.take_profit && price >= *trade.take_profit) return Exit{view, price, CLOSE_REASON_TAKE_PROFIT};
    } else {
        if (trade.stop_loss && price >= *trade.stop_loss) return Exit{view, price, CLOSE_REASON_STOP_LOSS};
        if (trade.take_profit && price <= *trade.take_profit) return Exit{view, price, CLOSE_REASON_TAKE_PROFIT};
    }
    return std::nullopt;
}

// A candle's prices are the bid's. A long closes on the bid and meets its
// levels within the candle's own range; a short is bought back at the ask and
// meets them within the ask's range: the candle moved by the spread in force,
// the distance from its close to the trade's close-side price there, snapped
// to the price grid the levels lie on. The fill stays the level.
struct CandleRange {
    double high;
    double low;
};

template <class Snap>
CandleRange candle_exit_range(std::optional<double> close_side_price, std::optional<double> close, double high,
                              double low, const Snap& snap) {
    if (!close_side_price || !close) return {high, low};
    const double spread = *close_side_price - *close;
    if (spread == 0.0 || !std::isfinite(spread)) return {high, low};
    return {snap(high + spread), snap(low + spread)};
}

// The same two checks over a view's figures, where an absent level is NaN
// and so never reached.
std::optional<Exit> candle_exit(const TradeTickFigures& figures, std::size_t view, double high, double low) noexcept {
    if (figures.buy) {
        if (low <= figures.stop_loss) return Exit{view, figures.stop_loss, CLOSE_REASON_STOP_LOSS};
        if (high >= figures.take_profit) return Exit{view, figures.take_profit, CLOSE_REASON_TAKE_PROFIT};
    } else {
        if (high >= figures.stop_loss) return Exit{view, figures.stop_loss, CLOSE_REASON_STOP_LOSS};
        if (low <= figures.take_profit) return Exit{view, figures.take_profit, CLOSE_REASON_TAKE_PROFIT};
    }
    return std::nullopt;
}

std::optional<Exit> tick_exit(const TradeTickFigures& figures, std::size_t view, double price) noexcept {
    if (figures.buy) {
        if (price <= figures.stop_loss) return Exit{view, price, CLOSE_REASON_STOP_LOSS};
        if (price >= figures.take_profit) return Exit{view, price, CLOSE_REASON_TAKE_PROFIT};
    } else {
        if (price >= figures.stop_loss) return Exit{view, price, CLOSE_REASON_STOP_LOSS};
        if (price <= figures.take_profit) return Exit{view, price, CLOSE_REASON_TAKE_PROFIT};
    }
    return std::nullopt;
}

// The tick exit check over the views' figures, without slippage: each open
// view's fill is its close-side quote snapped (once per side while the quote
// stays, matched by its bits), and the exits found are appended in view
// order. Stops at the first open view without its price and returns its index
// (the count when there is none). Kept out of line, like the valuation below,
// so that its loop keeps its figures in registers.
template <class Snap>
[[gnu::noinline]] std::size_t tick_exits_from_figures(std::span<const TradeRuntimeView> views, const Snap& snap,
                                                      std::vector<Exit>& exits) {
    struct Side {
        std::uint64_t bits = 0;
        bool known = false;
        double fill = 0.0;
    };
    Side buys;
    Side sells;
    std::size_t i = 0;
    for (; i < views.size(); ++i) {
        const TradeRuntimeView& view = views[i];
        const TradeTickFigures& held = view.figures;
        assert(tick_figures_current(held, *view.trade));
        if (!held.open) continue;
        if (!view.close_side_price) break;
        const double quoted = *view.close_side_price;
        const auto bits = std::bit_cast<std::uint64_t>(quoted);
        Side& side = held.buy ? buys : sells;
        if (!side.known || side.bits != bits) {
            side.fill = snap(quoted);
            side.bits = bits;
            side.known = true;
        }
        const double fill = side.fill;
        const bool hit = held.buy ? (fill <= held.stop_loss) | (fill >= held.take_profit)
                                  : (fill >= held.stop_loss) | (fill <= held.take_profit);
        if (hit) exits.push_back(*tick_exit(held, i, fill));
    }
    return i;
}

// Values the views from their figures, in order, adding each profit to
// `total`, up to the first open view without its price; returns its index
// (the count when there is none). The record is reached only to write its
// valuation. Nothing here calls out, so that the running total stays in a
// register rather than going through memory on every trade; inlined into
// its caller, whose total lives across calls, it would not.
[[gnu::noinline]] std::size_t value_from_figures(std::span<const TradeRuntimeView> views, double rate, double& total) noexcept {
    double running = total;
    std::size_t i = 0;
    for (; i < views.size(); ++i) {
        const TradeRuntimeView& view = views[i];
        const TradeTickFigures& held = view.figures;
        assert(tick_figures_current(held, *view.trade));
        if (!held.open) continue;
        if (!view.close_side_price) break;
        Trade& trade = *view.trade;
        const double profit = valuation::profit_from_figures(held.buy, held.entry_price, *view.close_side_price,
                                                             held.current_volume, held.contract_multiplier, rate);
        trade.profit = profit;
        trade.gross_profit = profit;
        valuation::refresh_costs(trade);
        running += profit;
    }
    total = running;
    return i;
}

}  // namespace

double TradeEngineAdapter::conversion_rate(const MarketSnapshot& snapshot) const {
    // Valuation runs on every replay step: equal currencies need no lookup.
    if (instrument_in_account_currency()) return 1.0;
    return account_conversion(instrument_.currency(), snapshot).rate().to_double();
}

std::string TradeEngineAdapter::close_event_id(const Trade& trade, std::string_view reason, core::UtcTime time) {
    return "position:" + trade.trade_id + ":close:" + lower(reason) + ":" +
           core::format_iso_utc(time, core::IsoPrecision::AUTO);
}

// ---- due swaps ----

std::vector<SwapApplication> TradeEngineAdapter::charge_due_swaps(std::span<const std::shared_ptr<Trade>> trades,
                                                                  const MarketSnapshot& snapshot) {
    std::vector<SwapApplication> applications;
    if (!swap_engine_ || !swap_engine_->config().enabled) return applications;
    if (!swap_gate_due(snapshot.timestamp())) return applications;
    for (const auto& trade : trades) {
        if (!trade) continue;
        ++swap_application_trade_checks_;
        try {
            auto charged = swap_engine_->apply_due_swaps(trade, snapshot.timestamp(), account_manager_);
            std::move(charged.begin(), charged.end(), std::back_inserter(applications));
        } catch (const std::exception& error) {
            // The rollover stays unrecorded on the trade, so a later check
            // charges it; the close or valuation itself goes on.
            trade_engine_adapter_closing_logger()->error("Swap charging failed for {}: {}", trade->trade_id, error.what());
        }
    }
    swap_applications_count_ += applications.size();
    return applications;
}

std::vector<SwapApplication> TradeEngineAdapter::charge_due_swaps(std::span<const TradeRuntimeView> views,
                                                                  const MarketSnapshot& snapshot) {
    // The gate answers once per timestamp; the trade list is built only when a rollover is due.
    if (!swap_engine_ || !swap_engine_->config().enabled || !swap_gate_due(snapshot.timestamp())) return {};
    std::vector<std::shared_ptr<Trade>> trades;
    trades.reserve(views.size());
    for (const auto& view : views) trades.push_back(view.trade);
    return charge_due_swaps(std::span<const std::shared_ptr<Trade>>(trades), snapshot);
}

// ---- pending orders ----

std::optional<TradeLifecycleEvent> TradeEngineAdapter::execute_pending_order(std::string_view direction,
                                                                             const MarketTradeOptions& options) {
    MarketTradeOptions terms = options;
    terms.quantity.reset();
    return open_market_trade(direction, terms);
}

// ---- closes ----

void TradeEngineAdapter::finish_close(Trade& trade, const MarketSnapshot& snapshot, std::string_view reason,
                                      double rate) {
    const std::string stored = reason.empty() ? std::string("manual") : lower(reason);
    trade.close_reason = stored;
    std::string event_id = close_event_id(trade, stored, snapshot.timestamp());
    if (std::find(trade.applied_lifecycle_event_ids.begin(), trade.applied_lifecycle_event_ids.end(), event_id) ==
        trade.applied_lifecycle_event_ids.end()) {
        trade.applied_lifecycle_event_ids.push_back(std::move(event_id));
    }
    if (margin_engine_) {
        try {
            (void)margin_engine_->release(trade);
        } catch (const std::exception& error) {
            trade_engine_adapter_closing_logger()->error("Margin release failed for closed {}: {}", trade.trade_id, error.what());
        }
    }
    if (commission_engine_) {
        try {
            (void)commission_engine_->apply_exit(trade, account_manager_, rate);
        } catch (const std::exception& error) {
            trade_engine_adapter_closing_logger()->error("Exit commission failed for closed {}: {}", trade.trade_id, error.what());
        }
    }
    account_manager_->apply_closed_amount(trade.gross_profit);
    include_partial_closes_in_result(trade);
}

std::optional<TradeLifecycleEvent> TradeEngineAdapter::close_trade(std::shared_ptr<Trade> trade,
                                                                   std::optional<MarketSnapshot> snapshot,
                                                                   std::string_view close_reason) {
    if (!snapshot) snapshot = provided_snapshot();
    if (!trade) trade = position_manager_->get_open_position();
    if (!snapshot || !trade) return std::nullopt;
    // A trade the book no longer holds open is left alone: a second close
    // changes nothing, not even the other positions' swaps.
    if (!holds(position_manager_->open_positions_view(), *trade)) return std::nullopt;

    auto refuse = [&](std::string reason, std::vector<SwapApplication> swaps = {}) {
        TradeLifecycleEvent event;
        event.event_type = LifecycleEventType::REJECTED;
        event.trade = trade;
        event.snapshot = snapshot;
        event.rejection_reason = std::move(reason);
        event.swap_applications = std::move(swaps);
        return deliver(std::move(event));
    };

    double rate = 1.0;
    double close_price = 0.0;
    try {
        rate = conversion_rate(*snapshot);
        close_price = execution_exit_price(*trade, *snapshot);
        // A commission that cannot be computed refuses the close here,
        // before swaps or the book change anything.
        if (commission_engine_) (void)commission_engine_->calculate(*trade, close_price, rate);
    } catch (const std::exception& error) {
        return refuse(trade_engine_adapter_closing_message_of(error));
    }

    std::vector<SwapApplication> swaps = charge_due_swaps(position_manager_->open_positions_view(), *snapshot);
    std::shared_ptr<Trade> closed;
    try {
        closed = position_manager_->close_position(snapshot->timestamp(), close_price, trade, false, rate);
    } catch (const std::exception& error) {
        return refuse(trade_engine_adapter_closing_message_of(error), std::move(swaps));
    }
    if (!closed) return std::nullopt;
    finish_close(*closed, *snapshot, close_reason, rate);

    TradeLifecycleEvent event;
    event.event_type = LifecycleEventType::CLOSED;
    event.trade = closed;
    event.snapshot = snapshot;
    event.close_reason = std::string(close_reason);
    event.swap_applications = std::move(swaps);
    return deliver(std::move(event));
}

std::optional<TradeLifecycleEvent> TradeEngineAdapter::partial_close_trade(std::shared_ptr<Trade> trade,
                                                                           double volume,
                                                                           std::optional<MarketSnapshot> snapshot,
                                                                           double minimum_lot_size) {
    if (!snapshot) snapshot = provided_snapshot();
    if (!trade) trade = position_manager_->get_open_position();
    if (!snapshot || !trade) return std::nullopt;

    auto refuse = [&](std::string reason, std::vector<SwapApplication> swaps = {}) {
        TradeLifecycleEvent event;
        event.event_type = LifecycleEventType::REJECTED;
        event.trade = trade;
        event.snapshot = snapshot;
        event.rejection_reason = std::move(reason);
        event.swap_applications = std::move(swaps);
        return deliver(std::move(event));
    };

    // The volume checks compare exact quantities made from the shortest
    // texts of the doubles: in doubles 0.03 − 0.02 is 0.00999..., which
    // would refuse a close that leaves exactly the 0.01 minimum.
    {
        bool valid = std::isfinite(volume) && volume > 0.0 && trade->status == "OPEN";
        if (valid) {
            try {
                const instruments::PositionQuantity requested(volume);
                const instruments::PositionQuantity current(trade->current_volume);
                if (requested > current) {
                    valid = false;
                } else {
                    const core::Decimal remainder = current.amount() - requested.amount();
                    if (remainder.sign() > 0) {
                        std::optional<instruments::PositionQuantity> minimum;
                        try {
                            minimum.emplace(minimum_lot_size);
                        } catch (const core::ValueError&) {
                            // An impossible minimum refuses nothing.
                        }
                        if (minimum && remainder < minimum->amount()) valid = false;
                    }
                }
            } catch (const core::ValueError&) {
                valid = false;
            }
        }
        if (!valid) return refuse(std::string(INVALID_PARTIAL_VOLUME));
    }

    PolicyDeclarationSources sources;
    auto execution = execution_policy_resolver_.resolve(trading_product_, sources);
    auto lifecycle = lifecycle_policy_resolver_.resolve(trading_product_, sources);
    if (!execution.supported || !execution.policy || !lifecycle.supported || !lifecycle.policy) {
        return refuse(std::string(POLICY_UNRESOLVED));
    }

    double rate = 1.0;
    double close_price = 0.0;
    double exit_commission = 0.0;
    try {
        PositionSnapshotFields fields;
        fields.position_id = trade->trade_id;
        fields.state =
            trade->position_state == "partially_closed" ? PositionState::PARTIALLY_CLOSED : PositionState::OPEN;
        fields.original_quantity = trade->entry_quantity();
        fields.remaining_quantity = trade->remaining_quantity();
        fields.closed_quantity = trade->closed_quantity();
        fields.lifecycle_policy_id = trade->lifecycle_policy_id;
        fields.lifecycle_policy_version = trade->lifecycle_policy_version;
        fields.applied_event_ids =
            std::set<std::string>(trade->applied_lifecycle_event_ids.begin(), trade->applied_lifecycle_event_ids.end());
        const PositionSnapshot position(std::move(fields));
        const OrderValidationDecision decision = PositionLifecycleService().validate_partial_close(
            position, instruments::QuantityInput(volume), *execution.policy, *lifecycle.policy,
            trading_product_.quantity_specification_for(instrument_));
        if (!decision.accepted) return refuse(decision.message);

        rate = conversion_rate(*snapshot);
        close_price = execution_exit_price(*trade, *snapshot);
        if (commission_engine_) exit_commission = commission_engine_->calculate_for_volume(*trade, close_price, volume, rate);
    } catch (const std::exception& error) {
        return refuse(trade_engine_adapter_closing_message_of(error));
    }

    std::vector<SwapApplication> swaps = charge_due_swaps(position_manager_->open_positions_view(), *snapshot);

    PartialCloseOptions options;
    options.exit_commission = exit_commission;
    options.apply_to_account = false;
    options.minimum_lot_size = minimum_lot_size;
    options.account_conversion_rate = rate;
    std::optional<PartialCloseResult> result;
    try {
        result = position_manager_->partial_close_position(trade, snapshot->timestamp(), close_price, volume, options);
    } catch (const std::exception& error) {
        trade_engine_adapter_closing_logger()->error("Partial close of {} failed: {}", trade->trade_id, error.what());
    }
    if (!result) return refuse(std::string(INVALID_PARTIAL_VOLUME), std::move(swaps));

    const PartialCloseEvent& closed = result->event;
    if (margin_engine_) {
        try {
            (void)margin_engine_->release(*trade);
        } catch (const std::exception& error) {
            trade_engine_adapter_closing_logger()->error("Margin release failed for {}: {}", trade->trade_id, error.what());
        }
    }
    account_manager_->apply_closed_amount(closed.gross_profit);
    if (commission_engine_ && exit_commission != 0.0) {
        try {
            (void)commission_engine_->apply_partial(
                *trade, *account_manager_, close_price, closed.closed_volume,
                CommissionEngine::partial_event_id(*trade, closed.close_time, closed.closed_volume), rate);
        } catch (const std::exception& error) {
            trade_engine_adapter_closing_logger()->error("Partial-close commission failed for {}: {}", trade->trade_id, error.what());
        }
    }

    TradeLifecycleEvent event;
    event.event_type = result->trade_closed ? LifecycleEventType::CLOSED : LifecycleEventType::PARTIAL_CLOSED;
    event.trade = trade;
    event.snapshot = snapshot;
    event.close_reason = std::string(result->trade_closed ? CLOSE_REASON_MANUAL : CLOSE_REASON_PARTIAL_CLOSE);
    event.realized_money =
        closed.gross_profit - closed.allocated_entry_commission - closed.exit_commission - closed.allocated_swap;
    event.swap_applications = std::move(swaps);
    return deliver(std::move(event));
}

// ---- valuation ----

std::vector<TradeRuntimeView> TradeEngineAdapter::plain_views() {
    const std::span<const std::shared_ptr<Trade>> open = position_manager_->open_positions_view();
    std::vector<TradeRuntimeView> views;
    views.reserve(open.size());
    for (const auto& trade : open) views.push_back(TradeRuntimeView{trade, frozen_spread_engine(*trade), std::nullopt, {}});
    return views;
}

TradeLifecycleEvent TradeEngineAdapter::update_floating_pnl(std::optional<MarketSnapshot> snapshot) {
    if (!snapshot) snapshot = provided_snapshot();
    if (!snapshot) {
        account_manager_->update_equity(0.0);
        TradeLifecycleEvent event;
        event.event_type = LifecycleEventType::FLOATING_PNL;
        return deliver(std::move(event));
    }
    const std::vector<TradeRuntimeView> views = plain_views();
    return value_views(*snapshot, views, false);
}

TradeLifecycleEvent TradeEngineAdapter::update_floating_pnl(const ReplayTradeContext& context) {
    return value_views(context.snapshot, context.trade_views, figures_current(context));
}

bool TradeEngineAdapter::figures_current(const ReplayTradeContext& context) const noexcept {
    return context.figures_revision && *context.figures_revision == position_manager_->revision();
}

TradeLifecycleEvent TradeEngineAdapter::value_views(const MarketSnapshot& snapshot,
                                                    std::span<const TradeRuntimeView> views, bool figures) {
    TradeLifecycleEvent event;
    event.snapshot = snapshot;
    if (views.empty()) {
        account_manager_->update_equity(0.0);
        event.event_type = LifecycleEventType::FLOATING_PNL;
        notify(event);
        return event;
    }
    double rate = 1.0;
    try {
        rate = conversion_rate(snapshot);
    } catch (const std::exception& error) {
        event.event_type = LifecycleEventType::REJECTED;
        event.rejection_reason = trade_engine_adapter_closing_message_of(error);
        notify(event);
        return event;
    }
    event.swap_applications = charge_due_swaps(views, snapshot);

    double total = 0.0;
    // A view without its price leaves the rest to the record loop, which asks
    // the engine (and reports what it throws).
    std::size_t i = figures ? value_from_figures(views, rate, total) : 0;
    try {
        for (; i < views.size(); ++i) {
            const TradeRuntimeView& view = views[i];
            Trade& trade = *view.trade;
            // A view outlives its step only by mistake; a trade closed since
            // has its money in the balance already, and revaluing it would
            // overwrite its closed profit and count it twice.
            if (!trade.is_open()) continue;
            const double price = view.close_side_price ? *view.close_side_price
                                 : view.spread_engine
                                     ? view.spread_engine->floating_price(trade.direction, snapshot.prices())
                                     : floating_price(trade, snapshot);
            trade.profit = valuation::profit_for_volume(trade, price, trade.current_volume, rate);
            trade.gross_profit = trade.profit;
            valuation::refresh_costs(trade);
            total += trade.profit;
        }
    } catch (const std::exception& error) {
        event.event_type = LifecycleEventType::REJECTED;
        event.rejection_reason = trade_engine_adapter_closing_message_of(error);
        notify(event);
        return event;
    }
    account_manager_->update_equity(total);
    event.event_type = LifecycleEventType::FLOATING_PNL;
    event.floating_pnl = total;
    notify(event);
    return event;
}

// ---- level exits ----

std::vector<TradeLifecycleEvent> TradeEngineAdapter::evaluate_exit_levels(std::optional<MarketSnapshot> snapshot) {
    if (!snapshot) snapshot = provided_snapshot();
    if (!snapshot) {
        if (trace_enabled()) trace_event("TradeEngineAdapter.evaluate_exit_levels.no_snapshot");
        return {};
    }
    const std::vector<TradeRuntimeView> views = plain_views();
    return evaluate_exits(*snapshot, views, trace_enabled(), false);
}

std::vector<TradeLifecycleEvent> TradeEngineAdapter::evaluate_exit_levels(const ReplayTradeContext& context) {
    return evaluate_exits(context.snapshot, context.trade_views, context.tracing, figures_current(context));
}

std::vector<TradeLifecycleEvent> TradeEngineAdapter::evaluate_exits(const MarketSnapshot& snapshot,
                                                                    std::span<const TradeRuntimeView> views,
                                                                    bool tracing, bool figures) {
    std::vector<TradeLifecycleEvent> events;
    if (views.empty()) return events;
    if (tracing) {
        core::Json open = core::Json::array();
        for (const auto& view : views) open.push_back(trade_trace(*view.trade));
        trace_event("TradeEngineAdapter.evaluate_exit_levels.enter",
                    {{"mode", std::string(snapshot.mode())},
                     {"timestamp", core::format_iso_utc(snapshot.timestamp(), core::IsoPrecision::AUTO)},
                     {"high", price_json(snapshot.high())},
                     {"low", price_json(snapshot.low())},
                     {"bid", price_json(snapshot.bid())},
                     {"ask", price_json(snapshot.ask())},
                     {"last", price_json(snapshot.last())},
                     {"open_positions", std::move(open)}});
    }

    auto refuse = [&](std::string reason) {
        TradeLifecycleEvent event;
        event.event_type = LifecycleEventType::REJECTED;
        event.snapshot = snapshot;
        event.rejection_reason = std::move(reason);
        events.push_back(deliver(std::move(event)));
        return events;
    };

    // Exits are rare: the candidate list allocates only when one is found.
    std::vector<Exit> exits;
    // Without slippage a tick's fill is its snapped close-side quote, and the
    // buys of one tick share one quote, the sells the other: each side's quote
    // is snapped once, matched by its bits. Slippage may draw for every fill,
    // so it keeps the full path.
    const bool slipping = slippage_engine_->is_enabled();
    struct SnappedQuote {
        std::uint64_t bits = 0;
        bool known = false;
        double price = 0.0;
    };
    std::array<SnappedQuote, 2> snapped{};
    const auto exit_fill = [&](bool buy, const TradeRuntimeView& view) {
        if (slipping || !view.close_side_price) {
            return execution_exit_price(*view.trade, snapshot, view.close_side_price, view.spread_engine.get());
        }
        const double quoted = *view.close_side_price;
        const auto bits = std::bit_cast<std::uint64_t>(quoted);
        SnappedQuote& side = snapped[buy ? 0 : 1];
        if (!side.known || side.bits != bits) {
            side.price = normalize_price(quoted);
            side.bits = bits;
            side.known = true;
        }
        return side.price;
    };
    const auto snap = [this](double price) { return normalize_price(price); };
    try {
        std::optional<double> high;
        std::optional<double> low;
        std::size_t i = 0;
        // The figures, when current, unless tracing (the trace reports every
        // record as it is now). A tick view without its price, and slippage,
        // take the record loop below from there on.
        if (figures && !tracing && snapshot.is_tick() && !slipping) {
            i = tick_exits_from_figures(views, [this](double quoted) { return normalize_price(quoted); }, exits);
        } else if (figures && !tracing && !snapshot.is_tick()) {
            const auto first_open = std::find_if(views.begin(), views.end(),
                                                 [](const TradeRuntimeView& view) { return view.figures.open; });
            if (first_open != views.end()) {
                high = snapshot.required_high();
                low = snapshot.required_low();
            }
            for (; i < views.size(); ++i) {
                const TradeTickFigures& held = views[i].figures;
                assert(tick_figures_current(held, *views[i].trade));
                if (!held.open) continue;
                const CandleRange range =
                    candle_exit_range(views[i].close_side_price, snapshot.close(), *high, *low, snap);
                if (const std::optional<Exit> exit = candle_exit(held, i, range.high, range.low)) {
                    exits.push_back(*exit);
                }
            }
        }
        for (; i < views.size(); ++i) {
            const TradeRuntimeView& view = views[i];
            const Trade& trade = *view.trade;
            if (!trade.is_open()) continue;
            std::optional<Exit> exit;
            if (snapshot.is_tick()) {
                exit = tick_exit(trade, i, exit_fill(trade.is_buy(), view));
            } else {
                if (!high) {
                    high = snapshot.required_high();
                    low = snapshot.required_low();
                }
                const std::optional<double> close_side =
                    view.close_side_price ? view.close_side_price
                    : view.spread_engine  ? close_side_price_of(*view.spread_engine, trade, snapshot)
                                          : close_side_price_of(*frozen_spread_engine(trade), trade, snapshot);
                const CandleRange range = candle_exit_range(close_side, snapshot.close(), *high, *low, snap);
                exit = candle_exit(trade, i, range.high, range.low);
            }
            if (tracing) {
                trace_event("TradeEngineAdapter.evaluate_exit_levels.checked_trade",
                            {{"trade", trade_trace(trade)},
                             {"exit_price", exit ? core::Json(exit->price) : core::Json()},
                             {"reason", exit ? core::Json(std::string(exit->reason)) : core::Json()}});
            }
            if (exit) exits.push_back(*exit);
        }
    } catch (const std::exception& error) {
        return refuse(trade_engine_adapter_closing_message_of(error));
    }
    if (exits.empty()) return events;

    double rate = 1.0;
    try {
        rate = conversion_rate(snapshot);
    } catch (const std::exception& error) {
        return refuse(trade_engine_adapter_closing_message_of(error));
    }
    const std::vector<SwapApplication> swaps = charge_due_swaps(views, snapshot);

    events.reserve(exits.size());
    for (const Exit& exit : exits) {
        const std::shared_ptr<Trade>& trade = views[exit.view].trade;
        std::shared_ptr<Trade> closed;
        try {
            closed = position_manager_->close_position(snapshot.timestamp(), exit.price, trade, false, rate);
        } catch (const std::exception& error) {
            trade_engine_adapter_closing_logger()->error("Level exit of {} failed: {}", trade->trade_id, error.what());
        }
        if (!closed) continue;
        // The record says what the event says: the level's reason, its close
        // event id and no margin held any more, as after close_trade.
        finish_close(*closed, snapshot, exit.reason, rate);
        TradeLifecycleEvent event;
        event.event_type = LifecycleEventType::CLOSED;
        event.trade = closed;
        event.snapshot = snapshot;
        event.close_reason = std::string(exit.reason);
        event.swap_applications = swaps;
        events.push_back(deliver(std::move(event)));
    }
    return events;
}

}  // namespace tav::trading
