// trading/adapter/TradeEngineAdapterReplay.cpp
//
// The services of the adapter that serve the replay loop rather than a user
// command: the swap replay gate, the per-step trade context and the
// tick-batch fast path.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

#include "core/Log.hpp"
#include "trading/adapter/TradeEngineAdapter.hpp"
#include "trading/trade_valuation.hpp"
#include "trading/trading_trace.hpp"

namespace tav::trading {

namespace {

const std::shared_ptr<spdlog::logger>& trade_engine_adapter_replay_logger() {
    static const auto log = core::get_logger("trading.trade_engine_adapter");
    return log;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

struct Extremes {
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
};

Extremes extremes_of(std::span<const double> values) noexcept {
    Extremes e;
    for (const double v : values) {
        e.lowest = std::min(e.lowest, v);
        e.highest = std::max(e.highest, v);
    }
    return e;
}

// Which prices of the batch a trade closes at.
enum class CloseSide { BIDS, ASKS, MIDS, BIDS_PLUS_SPREAD };

// How far a quiet band keeps from a level: the tick size where prices snap to
// one (a snapped exit price lies within half a tick of its quote), and never
// less than what the arithmetic of a level and a spread can round by.
double quiet_level_guard(double level, double tick) noexcept {
    return std::max({tick, std::fabs(level) * 0x1p-40, 1e-12});
}

}  // namespace

std::optional<MarketSnapshot> TradeEngineAdapter::provided_snapshot() const {
    try {
        return current_snapshot();
    } catch (const std::exception& error) {
        trade_engine_adapter_replay_logger()->error("Market snapshot provider failed: {}", error.what());
        return std::nullopt;
    }
}

bool TradeEngineAdapter::instrument_in_account_currency() const {
    const std::optional<std::string>& account_currency = account_manager_->account_currency();
    if (!account_currency || account_currency->empty()) return true;
    return equal_ignoring_case(*account_currency, instrument_.currency());
}

// ---- swap replay gate ----

bool TradeEngineAdapter::swap_gate_due(core::UtcTime timestamp) {
    if (!swap_engine_ || !swap_engine_->config().enabled) return false;
    if (swap_context_timestamp_ == timestamp && swap_context_due_) return *swap_context_due_;
    const bool due = last_swap_check_ ? swap_engine_->is_rollover_due(timestamp, *last_swap_check_)
                                      : swap_engine_->is_rollover_due(timestamp);
    ++swap_rollover_due_evaluations_;
    swap_context_timestamp_ = timestamp;
    swap_context_due_ = due;
    last_swap_check_ = timestamp;
    return due;
}

bool TradeEngineAdapter::prepare_swap_replay_step(const std::optional<MarketSnapshot>& snapshot) {
    if (!snapshot) {
        clear_swap_replay_context();
        return false;
    }
    return swap_gate_due(snapshot->timestamp());
}

void TradeEngineAdapter::clear_swap_replay_context() noexcept {
    swap_context_timestamp_.reset();
    swap_context_due_.reset();
}

void TradeEngineAdapter::reset_swap_replay_gate() noexcept {
    clear_swap_replay_context();
    last_swap_check_.reset();
}

void TradeEngineAdapter::reset_swap_runtime_counters() noexcept {
    swap_rollover_due_evaluations_ = 0;
    swap_application_trade_checks_ = 0;
    swap_applications_count_ = 0;
    replay_context_allocations_ = 0;
}

// ---- replay trade context ----

std::optional<ReplayTradeContext> TradeEngineAdapter::prepare_replay_trade_context(
    std::optional<MarketSnapshot> snapshot) {
    return step_replay_trade_context(std::move(snapshot));
}

const std::optional<ReplayTradeContext>& TradeEngineAdapter::step_replay_trade_context(
    std::optional<MarketSnapshot> snapshot) {
    static const std::optional<ReplayTradeContext> none;
    if (!snapshot) snapshot = provided_snapshot();
    if (!snapshot) {
        clear_swap_replay_context();
        return none;
    }
    // Asked even without open trades, so that the last check follows the replay.
    (void)swap_gate_due(snapshot->timestamp());

    // Taken first: a change during the preparation (by the symbol provider,
    // say) leaves the figures unread.
    const std::uint64_t revision = position_manager_->revision();
    if (replay_context_ && replay_context_->figures_revision == revision) {
        // The same trades with the same figures and engines: only the market moved.
        ReplayTradeContext& context = *replay_context_;
        context.snapshot = *snapshot;
        for (TradeRuntimeView& view : context.trade_views) {
            assert(view.spread_engine == frozen_spread_engine(*view.trade));
            assert(tick_figures_current(view.figures, *view.trade));
            view.close_side_price = close_side_price_of(*view.spread_engine, *view.trade, *snapshot);
        }
        context.tracing = trace_enabled();
    } else {
        retired_replay_context_ = std::move(replay_context_);
        replay_context_.emplace(ReplayTradeContext{*snapshot, position_manager_->get_open_positions(), {},
                                                   shared_instrument_, shared_product_, std::string(),
                                                   trace_enabled(), revision});
        ++replay_context_allocations_;
        ReplayTradeContext& context = *replay_context_;
        context.trade_views.reserve(context.open_trades.size());
        for (const auto& trade : context.open_trades) context.trade_views.push_back(runtime_view(trade, *snapshot));
    }
    ReplayTradeContext& context = *replay_context_;
    context.symbol.clear();
    if (symbol_provider_) {
        try {
            context.symbol = symbol_provider_();
        } catch (const std::exception& error) {
            trade_engine_adapter_replay_logger()->error("Trading symbol provider failed: {}", error.what());
        }
    }
    return replay_context_;
}

// ---- quiet tick band ----

std::optional<QuietTickBand> TradeEngineAdapter::quiet_tick_band(double used_margin, double margin_call_level,
                                                                 double stop_out_level, bool margin_call_active) {
    // The trace reports every evaluation, random slippage draws at every
    // exit check: neither leaves a tick without its work.
    if (trace_enabled() || slippage_engine_->is_enabled()) return std::nullopt;
    QuietTickBand band;
    band.book_revision = position_manager_->revision();

    bool listened = false;
    for (const QuietEquityRangeProvider& provider : full_listener_quiet_ranges_) {
        if (!provider) return std::nullopt;
        const std::optional<QuietEquityRange> range = provider();
        if (!range || std::isnan(range->lowest) || std::isnan(range->highest)) return std::nullopt;
        listened = listened || std::isfinite(range->lowest) || std::isfinite(range->highest);
        band.equity_lowest = std::max(band.equity_lowest, range->lowest);
        band.equity_highest = std::min(band.equity_highest, range->highest);
    }

    const std::span<const std::shared_ptr<Trade>> open = position_manager_->open_positions_view();
    const double tick = std::max({instrument_.tick_size().value_or(0.0),
                                  presentation_.tick_size() ? presentation_.tick_size()->to_double() : 0.0, 0.0});
    band.positions.reserve(open.size());
    for (const auto& pointer : open) {
        if (!pointer) continue;
        const Trade& trade = *pointer;
        const bool buy = trade.direction == BUY;
        if (!buy && trade.direction != SELL) return std::nullopt;
        // A buy closes on the bid side of the quote it was opened with, a sell on the ask side.
        const TickQuoteSide side = frozen_spread_engine(trade)->tick_quote_side(!buy);
        QuietPriceInterval& prices = band.axis(side.axis);
        const auto keep_above = [&](double level) {
            prices.keep_above(level - side.offset + quiet_level_guard(level, tick));
        };
        const auto keep_below = [&](double level) {
            prices.keep_below(level - side.offset - quiet_level_guard(level, tick));
        };
        if (trade.stop_loss) buy ? keep_above(*trade.stop_loss) : keep_below(*trade.stop_loss);
        if (trade.take_profit) buy ? keep_below(*trade.take_profit) : keep_above(*trade.take_profit);

        // Its profit, (quote − entry) × volume × multiplier for a buy and the
        // opposite for a sell, as a linear form of the tick's price.
        const QuietPosition position{side, buy, trade.entry_price, trade.current_volume,
                                     valuation::contract_multiplier(trade)};
        band.positions.push_back(position);
        const double weight = position.volume * position.multiplier;
        const double signed_weight = buy ? weight : -weight;
        double& per = side.axis == TickPriceAxis::BID ? band.per_bid
                      : side.axis == TickPriceAxis::ASK ? band.per_ask
                                                        : band.per_mid;
        double& size = side.axis == TickPriceAxis::BID ? band.size_bid
                       : side.axis == TickPriceAxis::ASK ? band.size_ask
                                                         : band.size_mid;
        per += signed_weight;
        size += std::fabs(weight);
        band.constant += signed_weight * (side.offset - trade.entry_price);
        band.size_constant += std::fabs(weight) * (std::fabs(side.offset) + std::fabs(trade.entry_price));
    }
    band.converted = !instrument_in_account_currency();
    band.rounding = static_cast<double>(2 * band.positions.size() + 32) * 0x1p-52;

    // The equity's bounds for the linear form: the listeners' and the margin
    // lines (equity ÷ used × 100 against each level), strict on both sides.
    double lowest = band.equity_lowest;
    double highest = band.equity_highest;
    double magnitude = (std::isfinite(lowest) ? std::fabs(lowest) : 0.0) +
                       (std::isfinite(highest) ? std::fabs(highest) : 0.0);
    if (band.positions.empty() || !(used_margin > 0.0)) {
        // The margin level is infinite (or the check finds nothing open): a
        // latch set now is cleared by the next check.
        if (margin_call_active) return std::nullopt;
    } else {
        if (!std::isfinite(used_margin)) return std::nullopt;
        band.margin_watched = true;
        band.used_margin = used_margin;
        band.margin_call_level = margin_call_level;
        band.stop_out_level = stop_out_level;
        band.margin_call_active = margin_call_active;
        const double stop_out_line = stop_out_level * used_margin / 100.0;
        const double margin_call_line = margin_call_level * used_margin / 100.0;
        lowest = std::max(lowest, stop_out_line);
        if (margin_call_active) {
            highest = std::min(highest, margin_call_line);
        } else {
            lowest = std::max(lowest, margin_call_line);
        }
        magnitude += std::fabs(stop_out_line) + std::fabs(margin_call_line);
    }
    if (band.margin_watched || listened) {
        const double balance = account_manager_->balance();
        band.floating_watched = true;
        band.floating_above = lowest - balance;
        band.floating_below = highest - balance;
        band.account_slack = QUIET_ACCOUNT_ROUNDING * (std::fabs(balance) + magnitude);
        if (!(band.equity_lowest <= band.equity_highest)) return std::nullopt;
    }

    // A rollover falls due at the first check at or after the next rollover
    // since the last check; without open trades it charges nothing, and a
    // position a trigger opens has no rollover before its entry.
    if (swap_engine_ && swap_engine_->config().enabled && !band.positions.empty()) {
        band.until = last_swap_check_ ? core::UtcTimeNs(swap_engine_->next_rollover_after(*last_swap_check_))
                                      : core::UtcTimeNs::min();
    }
    if (band.empty()) return std::nullopt;
    return band;
}

// ---- tick-batch fast path ----

std::optional<double> TradeEngineAdapter::safe_tick_batch_final_floating_pnl(std::span<const double> bids,
                                                                             std::span<const double> asks,
                                                                             double margin_call_level,
                                                                             double stop_out_level,
                                                                             bool margin_call_active) {
    if (bids.empty() || bids.size() != asks.size() || margin_call_active) return std::nullopt;
    // A full listener (the challenge hook) must hear every valuation.
    if (!full_listeners_.empty()) return std::nullopt;
    if (swap_engine_ && swap_engine_->config().enabled) return std::nullopt;
    if (slippage_engine_->is_enabled()) return std::nullopt;
    if (!instrument_in_account_currency()) return std::nullopt;

    const std::span<const std::shared_ptr<Trade>> open = position_manager_->open_positions_view();
    if (open.empty()) return 0.0;

    const std::size_t count = bids.size();
    const std::optional<double> tick = instrument_.tick_size();
    const double guard = tick && *tick > 0.0 ? *tick : 1e-12;

    const Extremes bid_range = extremes_of(bids);
    const Extremes ask_range = extremes_of(asks);
    std::optional<Extremes> mid_range;

    // First every trade is proven safe from its price range alone, so that
    // an unsafe batch costs no profit arithmetic.
    struct Plan {
        const Trade* trade;
        CloseSide side;
        double spread;
        bool buy;
    };
    // Plans are rebuilt per batch; the book rarely holds more than a few
    // dozen positions, and the vector's storage is the only allocation.
    std::vector<Plan> plans;
    plans.reserve(open.size());
    for (const auto& pointer : open) {
        const Trade& trade = *pointer;
        const bool buy = trade.direction == BUY;
        if (!buy && trade.direction != SELL) return std::nullopt;
        const std::shared_ptr<const SpreadEngine> engine = frozen_spread_engine(trade);
        const std::string mode = engine->spread_mode();
        Plan plan{&trade, CloseSide::BIDS, 0.0, buy};
        if (mode == "variable") {
            plan.side = buy ? CloseSide::BIDS : CloseSide::ASKS;
        } else if (mode == "zero") {
            plan.side = CloseSide::MIDS;
        } else if (mode == "fixed") {
            if (!buy) {
                plan.side = CloseSide::BIDS_PLUS_SPREAD;
                plan.spread = std::max(0.0, engine->fixed_spread_pips()) * engine->pip_size();
            }
        } else {
            return std::nullopt;
        }

        Extremes range;
        switch (plan.side) {
            case CloseSide::BIDS:
                range = bid_range;
                break;
            case CloseSide::ASKS:
                range = ask_range;
                break;
            case CloseSide::MIDS:
                if (!mid_range) {
                    Extremes mids;
                    for (std::size_t i = 0; i < count; ++i) {
                        const double mid = (bids[i] + asks[i]) * 0.5;
                        mids.lowest = std::min(mids.lowest, mid);
                        mids.highest = std::max(mids.highest, mid);
                    }
                    mid_range = mids;
                }
                range = *mid_range;
                break;
            case CloseSide::BIDS_PLUS_SPREAD:
                // Adding a constant keeps the order of doubles.
                range = {bid_range.lowest + plan.spread, bid_range.highest + plan.spread};
                break;
        }
        if (!std::isfinite(range.lowest) || !std::isfinite(range.highest)) return std::nullopt;
        if (buy) {
            if (trade.stop_loss && range.lowest <= *trade.stop_loss + guard) return std::nullopt;
            if (trade.take_profit && range.highest >= *trade.take_profit - guard) return std::nullopt;
        } else {
            if (trade.stop_loss && range.highest >= *trade.stop_loss - guard) return std::nullopt;
            if (trade.take_profit && range.lowest <= *trade.take_profit + guard) return std::nullopt;
        }
        plans.push_back(plan);
    }

    auto price_at = [&](const Plan& plan, std::size_t i) {
        switch (plan.side) {
            case CloseSide::BIDS:
                return bids[i];
            case CloseSide::ASKS:
                return asks[i];
            case CloseSide::MIDS:
                return (bids[i] + asks[i]) * 0.5;
            case CloseSide::BIDS_PLUS_SPREAD:
                return bids[i] + plan.spread;
        }
        return bids[i];
    };
    auto profit_at = [](const Plan& plan, double price) {
        const Trade& trade = *plan.trade;
        const double difference = plan.buy ? price - trade.entry_price : trade.entry_price - price;
        return difference * trade.lot_size * contract_multiplier_for_trade(trade);
    };

    const double used = margin_engine_ ? margin_engine_->used_margin(open, current_symbol()) : 0.0;
    if (!(used > 0.0)) {
        // No margin threshold to watch: only the last tick's total matters.
        double total = 0.0;
        for (const Plan& plan : plans) total += profit_at(plan, price_at(plan, count - 1));
        return total;
    }

    // Totals per tick, summed trade by trade in book order as a valuation
    // sums them; the inner loops run over whole columns.
    batch_totals_.assign(count, 0.0);
    double* totals = batch_totals_.data();
    for (const Plan& plan : plans) {
        const double entry = plan.trade->entry_price;
        const double lot = plan.trade->lot_size;
        const double multiplier = contract_multiplier_for_trade(*plan.trade);
        const double* b = bids.data();
        const double* a = asks.data();
        switch (plan.side) {
            case CloseSide::BIDS:
                if (plan.buy) {
                    for (std::size_t i = 0; i < count; ++i) totals[i] += (b[i] - entry) * lot * multiplier;
                } else {
                    for (std::size_t i = 0; i < count; ++i) totals[i] += (entry - b[i]) * lot * multiplier;
                }
                break;
            case CloseSide::ASKS:
                if (plan.buy) {
                    for (std::size_t i = 0; i < count; ++i) totals[i] += (a[i] - entry) * lot * multiplier;
                } else {
                    for (std::size_t i = 0; i < count; ++i) totals[i] += (entry - a[i]) * lot * multiplier;
                }
                break;
            case CloseSide::MIDS:
            case CloseSide::BIDS_PLUS_SPREAD:
                for (std::size_t i = 0; i < count; ++i) totals[i] += profit_at(plan, price_at(plan, i));
                break;
        }
    }
    double lowest = totals[0];
    for (std::size_t i = 1; i < count; ++i) lowest = std::min(lowest, totals[i]);
    const double threshold = std::max(margin_call_level, stop_out_level);
    if (account_manager_->balance() + lowest <= used * threshold / 100.0) return std::nullopt;
    return totals[count - 1];
}

}  // namespace tav::trading
