// trading/StopOutEngine.hpp
//
// Watches the margin level after every replay unit with open positions.
//
// At or below the margin-call level it raises a margin call, once per
// episode: a latch stays set until the level is seen above the margin-call
// level again (or `configure`/`reset` clear it). At or below the stop-out
// level it closes the position with the lowest floating profit (the largest
// loss; the earliest opened among equals), re-reads the level, and goes on
// until the level is above the stop-out level, nothing is left open, or the
// close callback declines. The callback closes through the trade engine and
// leaves the account's equity updated, so each re-read sees the close.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/Json.hpp"
#include "trading/AccountManager.hpp"
#include "trading/MarginEngine.hpp"
#include "trading/StopOutResult.hpp"

namespace tav::trading {

inline constexpr std::string_view STOP_OUT_CLOSE_REASON = "STOP_OUT";
inline constexpr double DEFAULT_MARGIN_CALL_LEVEL = 100.0;
inline constexpr double DEFAULT_STOP_OUT_LEVEL = 50.0;

//! Closes one position and returns the closed record, or nullptr when it did not.
using StopOutCloseCallback = std::function<std::shared_ptr<Trade>(const std::shared_ptr<Trade>&)>;

class StopOutEngine {
public:
    //! The margin engine must outlive the stop-out engine. Levels as in `configure`.
    explicit StopOutEngine(const MarginEngine& margin_engine,
                           const core::Json& margin_call_level = DEFAULT_MARGIN_CALL_LEVEL,
                           const core::Json& stop_out_level = DEFAULT_STOP_OUT_LEVEL);

    //! Sets both levels, per cent, and clears the latch. A level that is not a
    //! number (or numeric text), not finite, or negative takes its default
    //! (100.0 or 50.0); 0 and values above 100 stand. The order of the two
    //! levels is not checked here.
    void configure(const core::Json& margin_call_level, const core::Json& stop_out_level);
    //! Clears the latch.
    void reset() noexcept { margin_call_active_ = false; }

    [[nodiscard]] bool margin_call_active() const noexcept { return margin_call_active_; }
    [[nodiscard]] double margin_call_level() const noexcept { return margin_call_level_; }
    [[nodiscard]] double stop_out_level() const noexcept { return stop_out_level_; }
    [[nodiscard]] const MarginEngine& margin_engine() const noexcept { return *margin_engine_; }

    //! One check over the open positions, in the order they were opened.
    //! With `book_revision` (the open positions are the book's at that
    //! revision) the first reading takes the margin engine's kept used margin.
    StopOutResult evaluate(const AccountManager& account, TradeList open_trades, std::string_view symbol,
                           const StopOutCloseCallback& close_trade,
                           std::optional<std::uint64_t> book_revision = std::nullopt);

private:
    const MarginEngine* margin_engine_;
    double margin_call_level_ = DEFAULT_MARGIN_CALL_LEVEL;
    double stop_out_level_ = DEFAULT_STOP_OUT_LEVEL;
    bool margin_call_active_ = false;
};

}  // namespace tav::trading
