// trading/SpreadEngine.hpp
//
// Turns a market snapshot into the bid and ask an order fills at, by the
// simulation's spread mode: "Variable" (the data's own bid and ask), "Fixed"
// (the bid plus a fixed number of pips) or "Zero" (both sides at the
// reference price). Any other mode behaves as variable. Prices are doubles;
// callers round fills to the instrument's price increment.
//
// Quotes are rebuilt on every call and allocate nothing; the mode and the
// fixed spread are read from the settings once, when they are set.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "trading/ExecutionQuote.hpp"

namespace tav::trading {

//! The spread settings of a simulation (or the frozen copy a position keeps).
//! Absent values take the defaults: mode "Variable", spread 0, symbol empty.
struct SpreadConfig {
    std::optional<std::string> spread_mode;
    //! Pips; null, unreadable, zero or negative counts as no spread.
    core::Json fixed_spread;
    std::optional<std::string> symbol;
};

//! Which price of a replay tick a quote side is read from.
enum class TickPriceAxis : unsigned char { BID, ASK, MID };

//! One side of a tick's quote: a price of the tick plus a constant offset.
struct TickQuoteSide {
    TickPriceAxis axis = TickPriceAxis::BID;
    double offset = 0.0;
};

class SpreadEngine {
public:
    explicit SpreadEngine(std::optional<SpreadConfig> config = std::nullopt) : config_(std::move(config)) {
        resolve();
    }

    [[nodiscard]] const std::optional<SpreadConfig>& config() const noexcept { return config_; }
    //! Replaced whole at every simulation start and restore.
    void set_config(std::optional<SpreadConfig> config) {
        config_ = std::move(config);
        resolve();
    }

    //! Throws core::ValueError "Market snapshot is missing an execution
    //! reference price." when the mode needs a reference and none exists.
    [[nodiscard]] ExecutionQuote quote(const SnapshotPrices& snapshot) const;
    //! The ask for "BUY", the bid for any other direction.
    [[nodiscard]] double entry_price(std::string_view direction, const SnapshotPrices& snapshot) const;
    //! The bid for "BUY", the ask otherwise.
    [[nodiscard]] double exit_price(std::string_view direction, const SnapshotPrices& snapshot) const;
    //! Where the position would close, without slippage.
    [[nodiscard]] double floating_price(std::string_view direction, const SnapshotPrices& snapshot) const {
        return exit_price(direction, snapshot);
    }

    //! Where `quote` takes the bid side (`ask_side` false) or the ask side of
    //! a tick snapshot from, which carries bid, ask and its mid as the last
    //! price: the tick's own bid and ask, its bid and the bid plus the fixed
    //! spread, or its mid for both.
    [[nodiscard]] TickQuoteSide tick_quote_side(bool ask_side) const noexcept;

    //! The mode trimmed and lower-cased ("variable" when empty).
    [[nodiscard]] std::string spread_mode() const;
    //! The fixed spread in pips, 0 when absent, unreadable or not positive.
    [[nodiscard]] double fixed_spread_pips() const noexcept;
    [[nodiscard]] double pip_size() const noexcept;

private:
    enum class Mode : unsigned char { VARIABLE, FIXED, ZERO };
    //! Reads mode and fixed spread from the settings.
    void resolve() noexcept;

    std::optional<SpreadConfig> config_;
    Mode mode_ = Mode::VARIABLE;
    //! fixed_spread_pips() × pip_size().
    double fixed_spread_ = 0.0;
};

}  // namespace tav::trading
