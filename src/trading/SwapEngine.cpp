// trading/SwapEngine.cpp
#include "trading/SwapEngine.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include <date/date.h>

#include "core/IsoTime.hpp"
#include "instruments/PositionQuantity.hpp"
#include "storage/replay_timezone.hpp"
#include "trading/CommissionEngine.hpp"
#include "trading/default_cost_profiles.hpp"

namespace tav::trading {

namespace {

constexpr std::string_view CLOCK_SOURCE = "SwapEngine.replay_clock";

std::optional<core::UtcTime> instant_of(const storage::TimeValue& value) {
    return storage::require_canonical_utc_datetime(value, CLOCK_SOURCE, storage::AllowNone::YES);
}

// "%Y-%m-%d %H:%M" of a rollover instant.
std::string rollover_key(core::UtcTime instant) {
    using namespace std::chrono;
    const auto day = floor<days>(instant);
    const date::year_month_day ymd{day};
    const hh_mm_ss<minutes> clock{floor<minutes>(instant - day)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()));
    return text;
}

}  // namespace

core::UtcTime SwapEngine::next_rollover_after(core::UtcTime time) const noexcept {
    using namespace std::chrono;
    const auto time_of_day = hours{std::clamp(config_.rollover_hour, 0, 23)} +
                             minutes{std::clamp(config_.rollover_minute, 0, 59)};
    core::UtcTime candidate = floor<days>(time) + time_of_day;
    if (!(candidate > time)) candidate += days{1};
    return candidate;
}

std::vector<core::UtcTime> SwapEngine::rollovers_between(std::optional<core::UtcTime> start, core::UtcTime end) const {
    using namespace std::chrono;
    std::vector<core::UtcTime> out;
    if (!start || !(end > *start)) return out;
    for (core::UtcTime candidate = next_rollover_after(*start); candidate <= end; candidate += days{1}) {
        out.push_back(candidate);
    }
    return out;
}

int SwapEngine::rollover_multiplier(core::UtcTime rollover) const noexcept {
    using namespace std::chrono;
    const int multiplier = std::max(1, config_.triple_swap_multiplier);
    const int weekday = static_cast<int>(std::chrono::weekday{floor<days>(rollover)}.iso_encoding()) - 1;
    return weekday == config_.triple_swap_day ? multiplier : 1;
}

FinancingProfile SwapEngine::financing_profile(const Trade& trade) const {
    return legacy_financing_profile(config_.enabled, config_.long_swap, config_.short_swap, trade_cost_currency(trade),
                                    config_.triple_swap_day, config_.triple_swap_multiplier);
}

double SwapEngine::rate_for_trade(const Trade& trade) const noexcept {
    return upper_text(trade.direction) == "BUY" ? config_.long_swap : config_.short_swap;
}

double SwapEngine::calculate(const Trade& trade) const noexcept {
    if (!config_.enabled) return 0.0;
    return -rate_for_trade(trade) * trade.lot_size;
}

bool SwapEngine::is_rollover_due(const storage::TimeValue& timestamp,
                                 const storage::TimeValue& previous_timestamp) const {
    if (!config_.enabled) return false;
    const auto now = instant_of(timestamp);
    if (!now) return false;
    const auto previous = instant_of(previous_timestamp);
    if (!previous) return true;
    if (!(*now > *previous)) return false;
    return !rollovers_between(previous, *now).empty();
}

std::vector<SwapApplication> SwapEngine::apply_due_swaps(const std::shared_ptr<Trade>& trade_ptr,
                                                         const storage::TimeValue& timestamp,
                                                         AccountManager* account) const {
    std::vector<SwapApplication> applications;
    if (!config_.enabled || !trade_ptr) return applications;
    const auto now = instant_of(timestamp);
    if (!now) return applications;
    Trade& trade = *trade_ptr;

    const auto rollovers = rollovers_between(trade.entry_time, *now);
    if (rollovers.empty()) return applications;

    auto profile = std::make_shared<const FinancingProfile>(financing_profile(trade));
    const std::string currency = trade_cost_currency(trade);
    const instruments::PositionQuantity quantity = trade.quantity;
    const core::Decimal multiplier = instruments::PositionQuantity(contract_multiplier_for_trade(trade)).amount();
    const core::Decimal entry_price = core::Decimal::from_double(trade.entry_price);
    const double side_rate = rate_for_trade(trade);

    ChargeCalculationContext fields;
    fields.instrument = trade.instrument_id;
    fields.trading_product = trade.trading_product_id;
    fields.trading_policy = trade.trading_policy_id;
    fields.quantity = quantity;
    fields.contract_multiplier = multiplier;
    fields.side = trade.direction;
    fields.lifecycle_event = ChargeTiming::DAILY_ACCRUAL;
    fields.price = entry_price;
    fields.turnover = quantity.amount() * multiplier * entry_price;
    fields.notional = fields.turnover;
    fields.currency = currency;
    fields.financing_profile = profile;
    fields.trade_id = trade.trade_id;
    ChargeCalculationContext context = ChargeCalculationContext::make(std::move(fields));

    for (const core::UtcTime rollover : rollovers) {
        std::string key = rollover_key(rollover);
        if (std::find(trade.swap_rollovers.begin(), trade.swap_rollovers.end(), key) != trade.swap_rollovers.end()) {
            continue;
        }
        const int nights = rollover_multiplier(rollover);
        context.timestamp = rollover;
        const FinancingAccrual accrual =
            calculator_.calculate(context, rollover - std::chrono::days{1}, rollover, nights);

        // Book first: a refused booking throws here, before the position says
        // it was charged. An accrual the ledger already holds (a position
        // restored without its rollover keys) is remembered, not counted again.
        if (account != nullptr) {
            const CostApplicationResult booked =
                application_service_.apply(*account, trade, accrual.accrual_id(), {nullptr, nullptr, &accrual});
            if (!booked.applied) {
                trade.swap_rollovers.push_back(std::move(key));
                continue;
            }
        }
        const double amount = accrual.amount.to_double();
        trade.current_swap = amount;
        trade.accumulated_swap += amount;
        trade.swap_days += nights;
        trade.swap_rate = side_rate;
        trade.long_swap_rate = config_.long_swap;
        trade.short_swap_rate = config_.short_swap;
        trade.swap_rollovers.push_back(std::move(key));
        refresh_trade_costs(trade);
        applications.push_back({trade_ptr, rollover, amount, side_rate});
    }
    return applications;
}

}  // namespace tav::trading
