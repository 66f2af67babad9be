// trading/adapter/QuietTickBand.hpp
//
// The prices, and the time, within which a replay tick provably changes
// nothing that the per-tick trade work would change except the valuation
// itself: no stop loss, take profit or pending order is reached, the margin
// level stays on the side of the margin-call and stop-out levels it is on,
// no swap falls due, and the equity stays inside the range in which every
// full listener has declared it needs no valuation. Tick replay compares
// each tick with it and values only the last tick of a quiet run: whatever a
// valuation leaves behind is the same whether the ticks before it were
// valued or not.
//
// Built from the book as it stands (TradeEngineAdapter::quiet_tick_band) and
// narrowed by the pending orders; it holds only while the book is at the
// revision it was built at, and its owner builds it again after every tick
// that took the full way.
//
// Level and trigger bounds are strict and keep a margin from their level (a
// tick size, or the rounding a level's arithmetic can carry), so that a
// price reaching a level, or coming near enough for rounding to decide,
// takes the full way, which decides as it always does. The equity is judged
// in two stages: a linear form of the prices with a bound on its rounding
// settles almost every tick; one that comes within that rounding of a bound
// is valued as the valuation itself would value it, sum for sum, and judged
// exactly as the stop-out check and the listeners judge it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/UtcTime.hpp"
#include "trading/MarginEngine.hpp"
#include "trading/SpreadEngine.hpp"
#include "trading/adapter/QuietEquityRange.hpp"
#include "trading/trade_valuation.hpp"

namespace tav::trading {

//! The relative rounding allowed for when the linear form of the equity is
//! compared with a bound: the account's sum of balance and floating profit,
//! the margin level's division, and the bounds' own arithmetic.
inline constexpr double QUIET_ACCOUNT_ROUNDING = 0x1p-46;

//! Prices strictly between two bounds; NaN is never inside.
struct QuietPriceInterval {
    double above = -std::numeric_limits<double>::infinity();
    double below = std::numeric_limits<double>::infinity();

    void keep_above(double price) noexcept {
        if (price > above) above = price;
    }
    void keep_below(double price) noexcept {
        if (price < below) below = price;
    }
    [[nodiscard]] bool holds(double price) const noexcept { return price > above && price < below; }
    [[nodiscard]] bool empty() const noexcept { return !(above < below); }
};

//! An open position as the valuation values it at a tick: its close-side
//! quote is a price of the tick plus an offset.
struct QuietPosition {
    TickQuoteSide side;
    bool buy = false;
    double entry_price = 0.0;
    double volume = 0.0;
    double multiplier = 0.0;
};

struct QuietTickBand {
    QuietPriceInterval bid;
    QuietPriceInterval ask;
    QuietPriceInterval mid;
    //! Ticks at or after it take the full way (a rollover falls due there).
    core::UtcTimeNs until = core::UtcTimeNs::max();

    //! The floating profit as a linear form of the tick, in the instrument's
    //! currency: per_bid × bid + per_ask × ask + per_mid × mid + constant.
    double per_bid = 0.0;
    double per_ask = 0.0;
    double per_mid = 0.0;
    double constant = 0.0;
    //! The same sums over absolute values: the size of the terms the
    //! valuation adds, which bounds its rounding and the floating profit.
    double size_bid = 0.0;
    double size_ask = 0.0;
    double size_mid = 0.0;
    double size_constant = 0.0;
    //! Relative rounding the valuation's sum and the form can carry.
    double rounding = 0.0;
    //! Whether any bound below holds the equity.
    bool floating_watched = false;
    //! Whether the floating profit is multiplied by the tick's account rate.
    bool converted = false;
    //! Strict bounds of the floating profit in the account currency for the
    //! linear form, and the rounding of the balance and the bounds.
    double floating_above = -std::numeric_limits<double>::infinity();
    double floating_below = std::numeric_limits<double>::infinity();
    double account_slack = 0.0;
    //! Set by `fix_slack`: the bounds above already keep the largest margin
    //! any tick inside the price intervals needs.
    bool slack_fixed = false;

    //! The exact judgement: the open positions in the book's order, the
    //! listeners' equity range, and the stop-out check's used margin, levels
    //! and latch.
    std::vector<QuietPosition> positions;
    double equity_lowest = -std::numeric_limits<double>::infinity();
    double equity_highest = std::numeric_limits<double>::infinity();
    bool margin_watched = false;
    double used_margin = 0.0;
    double margin_call_level = 0.0;
    double stop_out_level = 0.0;
    bool margin_call_active = false;

    //! The book's revision the band was built at.
    std::uint64_t book_revision = 0;

    [[nodiscard]] QuietPriceInterval& axis(TickPriceAxis which) noexcept {
        return which == TickPriceAxis::BID ? bid : which == TickPriceAxis::ASK ? ask : mid;
    }
    [[nodiscard]] bool empty() const noexcept { return bid.empty() || ask.empty() || mid.empty(); }

    //! Whether the tick's prices and time keep every level unreached.
    [[nodiscard]] bool prices_hold(core::UtcTimeNs time, double bid_price, double ask_price,
                                   double mid_price) const noexcept {
        return bid.holds(bid_price) && ask.holds(ask_price) && mid.holds(mid_price) && time < until;
    }

    //! Whether the equity at the tick (`rate` to the account currency, the
    //! account at `balance`) keeps every margin and listener bound.
    [[nodiscard]] bool floating_holds(double bid_price, double ask_price, double mid_price, double rate,
                                      double balance) const noexcept {
        if (!floating_watched) return true;
        const double floating =
            ((per_bid * bid_price + per_ask * ask_price) + (per_mid * mid_price + constant)) * rate;
        if (slack_fixed) {
            if (floating > floating_above && floating < floating_below) return true;
        } else {
            const double size = (size_bid * std::fabs(bid_price) + size_ask * std::fabs(ask_price)) +
                                (size_mid * std::fabs(mid_price) + size_constant);
            const double slack = (rounding + QUIET_ACCOUNT_ROUNDING) * size * std::fabs(rate) + account_slack;
            if (floating - slack > floating_above && floating + slack < floating_below) return true;
        }
        return equity_holds_exactly(bid_price, ask_price, mid_price, rate, balance);
    }

    //! The equity as the valuation computes it, position by position, judged
    //! as the stop-out check and the listeners judge it. Rarely reached: kept
    //! out of the per-tick test's line.
    [[nodiscard]] [[gnu::noinline]] bool equity_holds_exactly(double bid_price, double ask_price, double mid_price,
                                                              double rate, double balance) const noexcept {
        // The sum of the valuation: each position's profit at its close-side
        // quote, added in the book's order to a total that starts at zero.
        double total = 0.0;
        for (const QuietPosition& position : positions) {
            const double price = position.side.axis == TickPriceAxis::BID   ? bid_price
                                 : position.side.axis == TickPriceAxis::ASK ? ask_price
                                                                            : mid_price;
            const double quote = position.side.offset == 0.0 ? price : price + position.side.offset;
            total += valuation::profit_from_figures(position.buy, position.entry_price, quote, position.volume,
                                                    position.multiplier, rate);
        }
        // The account's equity after that valuation.
        const double equity = balance + total;
        if (!(equity >= equity_lowest && equity <= equity_highest)) return false;
        if (!margin_watched) return true;
        // The stop-out check: the latch moves when the level crosses the
        // margin-call level, and positions close at or below the stop-out level.
        const double level = MarginEngine::margin_level(equity, used_margin);
        const bool latch_moves = margin_call_active ? level > margin_call_level : level <= margin_call_level;
        const bool stops_out = !positions.empty() && level <= stop_out_level;
        return !latch_moves && !stops_out;
    }

    //! Where the account rate is 1 and every price a term reads is bounded by
    //! its interval, takes the largest margin of the linear form into the
    //! bounds, so that each tick compares the form alone.
    void fix_slack() noexcept {
        if (!floating_watched || converted || slack_fixed) return;
        double size = size_constant;
        const auto add = [&size](double weight, const QuietPriceInterval& prices) {
            if (weight == 0.0) return true;
            const double largest = std::max(std::fabs(prices.above), std::fabs(prices.below));
            if (!std::isfinite(largest)) return false;
            size += weight * largest;
            return true;
        };
        if (!add(size_bid, bid) || !add(size_ask, ask) || !add(size_mid, mid)) return;
        const double slack = (rounding + QUIET_ACCOUNT_ROUNDING) * size + account_slack;
        floating_above += slack;
        floating_below -= slack;
        slack_fixed = true;
    }
};

}  // namespace tav::trading
