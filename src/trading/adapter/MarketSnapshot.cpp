// trading/adapter/MarketSnapshot.cpp
#include "trading/adapter/MarketSnapshot.hpp"

#include <string>

#include "core/Errors.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::trading {

namespace {

bool market_snapshot_is_buy(std::string_view direction) noexcept {
    constexpr std::string_view buy = "BUY";
    if (direction.size() != buy.size()) return false;
    for (std::size_t i = 0; i < buy.size(); ++i) {
        char c = direction[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != buy[i]) return false;
    }
    return true;
}

std::string market_snapshot_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

[[noreturn]] void missing(std::string_view label) {
    throw core::ValueError("Market snapshot is missing " + std::string(label) + ".");
}

double required(const std::optional<double>& price, std::string_view label) {
    if (!price) missing(label);
    return *price;
}

}  // namespace

MarketSnapshot MarketSnapshot::candle(const storage::TimeValue& timestamp, double open, double high, double low,
                                      double close, std::optional<double> volume) {
    MarketSnapshot s;
    s.timestamp_ = storage::require_canonical_utc_datetime(timestamp, "MarketSnapshot.candle.replay_clock");
    s.open_ = open;
    s.high_ = high;
    s.low_ = low;
    s.close_ = close;
    s.last_ = close;
    s.volume_ = volume;
    return s;
}

MarketSnapshot MarketSnapshot::tick(const storage::TimeValue& timestamp, std::optional<double> bid,
                                    std::optional<double> ask, std::optional<double> last,
                                    std::optional<double> volume) {
    MarketSnapshot s;
    s.tick_ = true;
    s.timestamp_ = storage::require_canonical_utc_datetime(timestamp, "MarketSnapshot.tick.replay_clock");
    s.bid_ = bid;
    s.ask_ = ask;
    if (last) {
        s.last_ = last;
    } else if (bid && ask) {
        s.last_ = (*bid + *ask) / 2.0;
    }
    s.volume_ = volume;
    return s;
}

MarketSnapshot MarketSnapshot::restore(bool tick, core::UtcTime timestamp, std::optional<double> open,
                                       std::optional<double> high, std::optional<double> low,
                                       std::optional<double> close, std::optional<double> bid,
                                       std::optional<double> ask, std::optional<double> last,
                                       std::optional<double> volume) {
    MarketSnapshot s;
    s.tick_ = tick;
    s.timestamp_ = timestamp;
    s.open_ = open;
    s.high_ = high;
    s.low_ = low;
    s.close_ = close;
    s.bid_ = bid;
    s.ask_ = ask;
    s.last_ = last;
    s.volume_ = volume;
    return s;
}

double MarketSnapshot::tick_side(std::string_view direction, bool entry) const {
    const bool buy = market_snapshot_is_buy(direction);
    // A buy enters at the ask and leaves at the bid; a sell the other way round.
    const std::optional<double>& price = (buy == entry) ? ask_ : bid_;
    if (!price) {
        missing(market_snapshot_upper(direction) + " tick " + (entry ? "entry" : "exit") + " price");
    }
    return *price;
}

double MarketSnapshot::entry_price(std::string_view direction) const {
    if (tick_) return tick_side(direction, true);
    return required(close_, "candle close");
}

double MarketSnapshot::exit_price(std::string_view direction) const {
    if (tick_) return tick_side(direction, false);
    return required(close_, "candle close");
}

double MarketSnapshot::required_high() const { return required(high_, "candle high"); }

double MarketSnapshot::required_low() const { return required(low_, "candle low"); }

}  // namespace tav::trading
