// trading/SpreadEngine.cpp
#include "trading/SpreadEngine.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/Errors.hpp"
#include "trading/execution_settings.hpp"

namespace tav::trading {

namespace {

double reference_price(const SnapshotPrices& s) {
    if (s.last) return *s.last;
    if (s.close) return *s.close;
    if (s.bid && s.ask) return (*s.bid + *s.ask) / 2.0;
    if (s.bid) return *s.bid;
    if (s.ask) return *s.ask;
    throw core::ValueError("Market snapshot is missing an execution reference price.");
}

bool is_buy(std::string_view direction) noexcept { return equals_word(direction, "buy") && direction.size() == 3; }

}  // namespace

void SpreadEngine::resolve() noexcept {
    mode_ = Mode::VARIABLE;
    if (config_ && config_->spread_mode) {
        if (equals_word(*config_->spread_mode, "zero")) {
            mode_ = Mode::ZERO;
        } else if (equals_word(*config_->spread_mode, "fixed")) {
            mode_ = Mode::FIXED;
        }
    }
    fixed_spread_ = fixed_spread_pips() * pip_size();
}

ExecutionQuote SpreadEngine::quote(const SnapshotPrices& snapshot) const {
    switch (mode_) {
        case Mode::ZERO: {
            const double price = reference_price(snapshot);
            return {price, price};
        }
        case Mode::FIXED: {
            const double bid = snapshot.bid ? *snapshot.bid : reference_price(snapshot);
            return {bid, bid + fixed_spread_};
        }
        case Mode::VARIABLE:
            break;
    }
    if (snapshot.bid && snapshot.ask) return {*snapshot.bid, *snapshot.ask};
    const double price = reference_price(snapshot);
    return {price, price};
}

TickQuoteSide SpreadEngine::tick_quote_side(bool ask_side) const noexcept {
    switch (mode_) {
        case Mode::ZERO:
            return {TickPriceAxis::MID, 0.0};
        case Mode::FIXED:
            return ask_side ? TickQuoteSide{TickPriceAxis::BID, fixed_spread_} : TickQuoteSide{TickPriceAxis::BID, 0.0};
        case Mode::VARIABLE:
            break;
    }
    return ask_side ? TickQuoteSide{TickPriceAxis::ASK, 0.0} : TickQuoteSide{TickPriceAxis::BID, 0.0};
}

double SpreadEngine::entry_price(std::string_view direction, const SnapshotPrices& snapshot) const {
    const ExecutionQuote q = quote(snapshot);
    return is_buy(direction) ? q.ask : q.bid;
}

double SpreadEngine::exit_price(std::string_view direction, const SnapshotPrices& snapshot) const {
    const ExecutionQuote q = quote(snapshot);
    return is_buy(direction) ? q.bid : q.ask;
}

std::string SpreadEngine::spread_mode() const {
    switch (mode_) {
        case Mode::ZERO:
            return "zero";
        case Mode::FIXED:
            return "fixed";
        case Mode::VARIABLE:
            break;
    }
    // Unknown modes keep their own normalised text; the tick fast path refuses them.
    if (!config_ || !config_->spread_mode || config_->spread_mode->empty()) return "variable";
    std::string mode = *config_->spread_mode;
    const auto first = mode.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    mode = mode.substr(first, mode.find_last_not_of(" \t\r\n\f\v") - first + 1);
    std::transform(mode.begin(), mode.end(), mode.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return mode;
}

double SpreadEngine::fixed_spread_pips() const noexcept {
    if (!config_) return 0.0;
    const auto pips = setting_number(config_->fixed_spread);
    if (!pips || !std::isfinite(*pips)) return 0.0;
    return std::max(0.0, *pips);
}

double SpreadEngine::pip_size() const noexcept {
    return pip_size_for_symbol(config_ && config_->symbol ? std::string_view(*config_->symbol) : std::string_view());
}

}  // namespace tav::trading
