// trading/PositionManager.hpp
//
// The book of positions: opens, values, partially and fully closes trades and
// edits their levels, booking money to its account when asked. Refusals are
// results (nothing, logged at debug level), never exceptions; only an
// unreadable time or an impossible opening quantity throws, before anything
// changes.
//
// The trade engine adapter calls it with booking off and books money itself.
// Callers get copies of the lists, never the lists.
//
// Every change the book makes to its open list or to the direction, levels,
// entry, volume, contract multiplier or status of an open record gives it a
// new revision, unique across all books of the process: whoever copied those
// figures knows its copy is current while the revision is the one it saw.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/quantity_model.hpp"
#include "storage/TimeValue.hpp"
#include "trading/AccountManager.hpp"
#include "trading/PartialCloseResult.hpp"
#include "trading/Trade.hpp"
#include "instruments/ContractSpecification.hpp"
#include "instruments/PositionValueModel.hpp"

namespace tav::trading {

//! Everything `open_position` takes beside direction, time and price; the
//! defaults are those of a new position record.
struct OpenPositionOptions {
    double lot_size = DEFAULT_LOT_SIZE;
    std::optional<instruments::PositionQuantity> quantity;
    std::optional<double> stop_loss;
    std::optional<double> take_profit;
    std::string uuid;
    std::string trade_id;
    std::string visible_trade_id;
    std::string instrument_id;
    std::string trading_product_id = "FOREX_STANDARD";
    std::string trading_product_version = "1.0";
    std::vector<std::string> trading_product_capabilities;
    std::string trading_policy_id = "FOREX_STANDARD_POLICY";
    std::string trading_policy_version = "1.0";
    std::vector<std::string> trading_policy_capabilities;
    instruments::QuantityUnit quantity_unit = instruments::QuantityUnit::LOT;
    int quantity_precision = 2;
    std::string quantity_display_value;
    //! The standard forex lot when absent.
    std::optional<instruments::ContractSpecification> contract_specification;
    //! Carried for its exposure, when one is given.
    std::optional<instruments::PositionValueModel> position_value_model;
    std::string charge_profile_id;
    std::string charge_profile_version;
    std::string tax_profile_id;
    std::string tax_profile_version;
    std::string financing_profile_id;
    std::string financing_profile_version;
    std::string cost_currency;
    std::string execution_policy_id = "FOREX_STANDARD_EXECUTION";
    std::string execution_policy_version = "1.0";
    std::string lifecycle_policy_id = "FOREX_STANDARD_LIFECYCLE";
    std::string lifecycle_policy_version = "1.0";
    double account_conversion_rate = 1.0;
};

struct PartialCloseOptions {
    double exit_commission = 0.0;
    bool apply_to_account = true;
    //! The smallest remainder a partial close may leave (zero always may).
    double minimum_lot_size = DEFAULT_LOT_SIZE;
    double account_conversion_rate = 1.0;
};

class PositionManager {
public:
    //! The account must outlive the book.
    explicit PositionManager(AccountManager& account_manager) noexcept;

    [[nodiscard]] AccountManager& account_manager() const noexcept { return *account_; }

    //! Throws the canonical-time error for an unreadable time and the quantity
    //! errors for an impossible quantity.
    std::shared_ptr<Trade> open_position(std::string_view direction, const storage::TimeValue& entry_time,
                                         double entry_price, const OpenPositionOptions& options = {});

    //! Closes the given open trade (the last open one when none is given) at
    //! the price: net profit of its current volume. Nothing when no trade is
    //! open or the given one is not.
    std::shared_ptr<Trade> close_position(const storage::TimeValue& close_time, double close_price,
                                          const std::shared_ptr<Trade>& trade = nullptr, bool apply_to_account = true,
                                          double account_conversion_rate = 1.0);

    //! Closes part of a trade; a close of the whole remainder takes the final
    //! close of the partial path. Nothing for a refused close.
    std::optional<PartialCloseResult> partial_close_position(const std::shared_ptr<Trade>& trade,
                                                             const storage::TimeValue& close_time, double close_price,
                                                             const instruments::QuantityInput& volume,
                                                             const PartialCloseOptions& options = {});

    //! Sets (or clears, with nothing) the level of the open trade with that
    //! identity, or of the last open trade when the identity is empty.
    std::shared_ptr<Trade> update_stop_loss(std::optional<double> price, std::string_view trade_id = {});
    std::shared_ptr<Trade> update_take_profit(std::optional<double> price, std::string_view trade_id = {});

    //! Closes, in opening order, every open trade whose level the candle
    //! touched, at that level, booking at rate 1.0.
    std::vector<std::shared_ptr<Trade>> check_exit_levels(const storage::TimeValue& candle_time, double high,
                                                          double low);
    //! The level the candle range touches (the stop wins over the target).
    [[nodiscard]] static std::optional<double> exit_price_for_trade(const Trade& trade, double high, double low);

    //! Revalues every open trade at the price and books the sum as floating
    //! profit. No allocation.
    double update_floating_pnl(double current_price, double account_conversion_rate = 1.0);

    [[nodiscard]] std::shared_ptr<Trade> get_open_position() const;
    [[nodiscard]] std::vector<std::shared_ptr<Trade>> get_open_positions() const { return open_positions_; }
    //! The open positions in opening order without a copy; valid until the
    //! book next changes.
    [[nodiscard]] std::span<const std::shared_ptr<Trade>> open_positions_view() const noexcept {
        return open_positions_;
    }
    [[nodiscard]] std::shared_ptr<Trade> find_open_trade(std::string_view trade_id) const;
    [[nodiscard]] std::vector<std::shared_ptr<Trade>> get_trades() const { return trades_; }
    //! Every record, closed ones first, without a copy; valid until the book
    //! next changes.
    [[nodiscard]] std::span<const std::shared_ptr<Trade>> trades_view() const noexcept { return trades_; }
    [[nodiscard]] std::size_t open_position_count() const noexcept { return open_positions_.size(); }
    //! Changes with every change of the open list or of an open record's
    //! figures made through the book (see above); never the same for two
    //! books, except a book and its copy until either changes. A record
    //! written directly, past the book, does not change it.
    [[nodiscard]] std::uint64_t revision() const noexcept { return revision_; }

    [[nodiscard]] static double calculate_profit(const Trade& trade, double price,
                                                 double account_conversion_rate = 1.0) noexcept;
    [[nodiscard]] static double calculate_profit_for_volume(const Trade& trade, double price, double volume,
                                                            double account_conversion_rate = 1.0) noexcept;

    //! The saved-session restore: all trades = closed then open; open
    //! positions = the open records whose status is "OPEN". Null entries are dropped.
    void restore_trades(const std::vector<std::shared_ptr<Trade>>& closed_trades,
                        const std::vector<std::shared_ptr<Trade>>& open_trades);

private:
    [[nodiscard]] bool is_open_position(const Trade& trade) const noexcept;
    void remove_open(const Trade& trade) noexcept;
    PartialCloseResult close_remaining_volume(const std::shared_ptr<Trade>& trade, core::UtcTime close_time,
                                              double close_price, double exit_commission, bool apply_to_account,
                                              double account_conversion_rate);
    std::shared_ptr<Trade> update_level(std::optional<double> price, std::string_view trade_id, bool stop);
    //! Takes a new revision.
    void changed() noexcept;

    AccountManager* account_;
    std::uint64_t revision_;
    std::vector<std::shared_ptr<Trade>> open_positions_;
    std::vector<std::shared_ptr<Trade>> trades_;
};

}  // namespace tav::trading
