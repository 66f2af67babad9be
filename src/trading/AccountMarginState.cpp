// trading/AccountMarginState.cpp
#include "trading/AccountMarginState.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <vector>

#include "core/IsoTime.hpp"
#include "trading/MarginErrors.hpp"

namespace tav::trading {

AccountMarginState AccountMarginState::reconstruct(std::span<const TradeMarginAllocation> allocations,
                                                   const MarginValueInput& equity, const MarginValueInput& balance,
                                                   std::string_view currency, std::optional<std::string> timestamp) {
    std::vector<const TradeMarginAllocation*> pointers;
    pointers.reserve(allocations.size());
    for (const auto& allocation : allocations) pointers.push_back(&allocation);
    return reconstruct(std::span<const TradeMarginAllocation* const>(pointers), equity, balance, currency,
                       std::move(timestamp));
}

AccountMarginState AccountMarginState::reconstruct(std::span<const TradeMarginAllocation* const> allocations,
                                                   const MarginValueInput& equity, const MarginValueInput& balance,
                                                   std::string_view currency, std::optional<std::string> timestamp) {
    AccountMarginState state;
    state.margin_currency = std::string(currency);
    std::transform(state.margin_currency.begin(), state.margin_currency.end(), state.margin_currency.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const TradeMarginAllocation* entry : allocations) {
        if (entry == nullptr) continue;
        const TradeMarginAllocation& allocation = *entry;
        if (allocation.remaining_quantity().is_zero()) continue;
        if (allocation.margin_currency() != state.margin_currency) {
            throw MarginError("Mixed allocation currencies require a currency conversion engine.");
        }
        state.used_initial_margin += allocation.active_initial_margin();
        state.used_maintenance_margin += allocation.active_maintenance_margin();
        state.reserved_margin += allocation.active_reserved_margin();
        ++state.open_position_count;
    }
    state.equity_reference = decimal_value(equity);
    state.balance_reference = decimal_value(balance);
    if (!state.used_initial_margin.is_zero()) {
        state.margin_level =
            quantize_half_up(state.equity_reference / state.used_initial_margin * core::Decimal(100), 2);
    }
    state.free_margin = state.equity_reference - state.used_initial_margin - state.reserved_margin;
    if (timestamp) {
        state.calculation_timestamp = std::move(*timestamp);
    } else {
        const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
        state.calculation_timestamp = core::format_iso_utc(now, core::IsoPrecision::AUTO);
    }
    return state;
}

core::Json AccountMarginState::to_dict() const {
    core::Json form = core::Json::object();
    form["used_initial_margin"] = decimal_text(used_initial_margin);
    form["used_maintenance_margin"] = decimal_text(used_maintenance_margin);
    form["reserved_margin"] = decimal_text(reserved_margin);
    form["free_margin"] = decimal_text(free_margin);
    form["equity_reference"] = decimal_text(equity_reference);
    form["balance_reference"] = decimal_text(balance_reference);
    form["margin_level"] = margin_level ? core::Json(decimal_text(*margin_level)) : core::Json(nullptr);
    form["margin_currency"] = margin_currency;
    form["open_position_count"] = open_position_count;
    form["calculation_timestamp"] = calculation_timestamp;
    return form;
}

}  // namespace tav::trading
