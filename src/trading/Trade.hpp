// trading/Trade.hpp
//
// The one record of a simulated position, from opening to final close.
//
// Two generations of figures live side by side. The double money and volume
// fields are what the book and the engines compute with; the exact twins
// (`quantity` and the *_quantity_exact texts, the *_exact cost texts) are
// what the lifecycle, margin and cost models read. Every volume change goes
// through `synchronize_quantity`, which keeps the two in step.
//
// A long history holds these records by the hundred thousand, so the texts
// whose values repeat from record to record are `core::SharedText`s (one
// slot number each, one block per distinct value), the optional levels and
// times are `core::PackedOptional`s (as wide as their values), the margin
// and cost ledgers `core::SharedValue`s (one pointer each), and the
// metadata mappings are `core::JsonBox`es (one pointer, nothing allocated)
// that stay null until something is written into them: every reader takes
// a null as the empty mapping, and the forms write it as {}.
//
// The record is mutable and shared by reference (the book hands out
// `std::shared_ptr<Trade>`); which list of the book holds it decides whether
// it is open. Its identity inside the process is `serial`, never its address.
//
// The lists empty in almost every record (rollovers, partial closes,
// capabilities, applied lifecycle events) are `core::CompactList`s: one
// pointer each, nothing allocated while empty.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/CompactList.hpp"
#include "core/JsonBox.hpp"
#include "core/PackedOptional.hpp"
#include "core/SharedText.hpp"
#include "core/SharedValue.hpp"
#include "core/UtcTime.hpp"
#include "instruments/ContractSpecification.hpp"
#include "instruments/PositionValueModel.hpp"
#include "instruments/quantity_model.hpp"
#include "trading/PartialCloseEvent.hpp"
#include "trading/TradeMarginAllocation.hpp"

namespace tav::trading {

struct TradeCostAllocation;

//! The contract multiplier of records that carry none (one standard forex lot).
inline constexpr double CONTRACT_SIZE = 100000.0;
//! Volume of a new trade and the default minimum remainder of a partial close.
inline constexpr double DEFAULT_LOT_SIZE = 0.01;

struct Trade {
    // ---- identity and fill ----
    std::string trade_id;
    core::SharedText direction;
    core::SharedText status = "OPEN";
    core::UtcTime entry_time{};
    double entry_price = 0.0;
    std::string visible_trade_id;

    // ---- volumes and realised figures (doubles) ----
    double lot_size = DEFAULT_LOT_SIZE;
    double initial_volume = 0.0;
    double current_volume = 0.0;
    double realized_profit = 0.0;
    double realized_commission = 0.0;
    double realized_swap = 0.0;

    // ---- levels ----
    core::PackedOptional<double> stop_loss;
    core::PackedOptional<double> take_profit;
    core::PackedOptional<double> initial_stop_loss;
    double initial_risk_amount = 0.0;

    // ---- close and money ----
    core::PackedOptional<core::UtcTime> close_time;
    core::PackedOptional<double> close_price;
    //! Floating gross profit while open, net profit once closed.
    double profit = 0.0;
    double entry_commission = 0.0;
    double exit_commission = 0.0;
    double total_commission = 0.0;
    double current_swap = 0.0;
    double accumulated_swap = 0.0;
    int swap_days = 0;
    double swap_rate = 0.0;
    double long_swap_rate = 0.0;
    double short_swap_rate = 0.0;
    double total_swap = 0.0;
    double total_costs = 0.0;
    double gross_profit = 0.0;
    double net_profit = 0.0;
    double required_margin = 0.0;
    double used_margin_at_entry = 0.0;
    double equity_at_entry = 0.0;
    core::CompactList<std::string> swap_rollovers;
    core::JsonBox spread_snapshot;
    core::CompactList<PartialCloseEvent> partial_close_events;

    // ---- instrument, product and policy ----
    core::SharedText instrument_id;
    core::SharedText trading_product_id = "FOREX_STANDARD";
    core::SharedText trading_product_version = "1.0";
    core::CompactList<std::string> trading_product_capabilities;
    core::SharedText trading_policy_id = "FOREX_STANDARD_POLICY";
    core::SharedText trading_policy_version = "1.0";
    core::CompactList<std::string> trading_policy_capabilities;

    // ---- exact quantity ----
    instruments::PositionQuantity quantity;
    instruments::QuantityUnit quantity_unit = instruments::QuantityUnit::LOT;
    int quantity_precision = 2;
    core::SharedText quantity_display_value;

    // ---- contract and exposure ----
    core::SharedText contract_specification_id = "FOREX_STANDARD_LOT";
    core::SharedText contract_specification_version = "1.0";
    core::SharedText contract_unit = "base_units";
    double contract_multiplier = CONTRACT_SIZE;
    int contract_precision = 2;
    core::SharedText exposure_currency;
    core::JsonBox exposure_metadata;
    core::JsonBox exposure_display_metadata;

    // ---- margin (written by the margin engine) ----
    double margin_leverage = 0.0;
    double initial_margin = 0.0;
    double maintenance_margin = 0.0;
    double reserved_margin = 0.0;
    double released_margin = 0.0;
    core::SharedText margin_currency;
    int margin_calculation_precision = 2;
    core::JsonBox margin_calculation_metadata;
    //! The exact margin ledger; the figures above are its double copies.
    //! None until the first reservation. Replaced, never changed, like the
    //! cost ledger: held apart, so that a long list of closed records does
    //! not carry a ledger's room each.
    core::SharedValue<TradeMarginAllocation> margin_allocation;
    core::SharedText margin_profile_id;
    core::SharedText margin_profile_version;
    core::SharedText margin_model_type;

    // ---- cost profiles and exact cost totals ----
    core::SharedText charge_profile_id;
    core::SharedText charge_profile_version;
    core::SharedText tax_profile_id;
    core::SharedText tax_profile_version;
    core::SharedText financing_profile_id;
    core::SharedText financing_profile_version;
    core::SharedText cost_currency;
    core::SharedText total_charges_exact = "0";
    core::SharedText total_taxes_exact = "0";
    core::SharedText total_financing_exact = "0";
    core::SharedText total_cost_exact = "0";
    //! The cost ledger; none until the first booking. Replaced, never changed.
    core::SharedValue<TradeCostAllocation> cost_allocation;
    //! Set on a closed record restored from a save that held no ledger for
    //! it: its ledger follows from its commission and swap figures, in this
    //! currency, and is made where it is asked for (`trade_cost_ledger`),
    //! not for every record of a long history at restore. Shared by the
    //! records of one restore; empty while not set (a currency is never
    //! the empty text).
    core::SharedText legacy_cost_currency;

    // ---- lifecycle ----
    core::SharedText execution_policy_id = "FOREX_STANDARD_EXECUTION";
    core::SharedText execution_policy_version = "1.0";
    core::SharedText lifecycle_policy_id = "FOREX_STANDARD_LIFECYCLE";
    core::SharedText lifecycle_policy_version = "1.0";
    core::SharedText position_state = "open";
    core::SharedText close_reason;
    core::CompactList<std::string> applied_lifecycle_event_ids;
    core::SharedText original_quantity_exact;
    core::SharedText remaining_quantity_exact;
    core::SharedText closed_quantity_exact;
    //! The identity trade history gave a record that had none.
    core::SharedText history_trade_id;
    core::PackedOptional<core::UtcTime> scheduled_square_off_at;

    //! Process-unique identity of this record; given by `from_fields`.
    std::uint64_t serial = 0;

    // ---------------------------------------------------------------------

    //! A record from given fields with the construction rules applied once:
    //! identity, volume defaults, the exact quantity and its texts, contract
    //! and policy defaults, initial risk, currencies, position state.
    //! `given_quantity` is the quantity asked for; without it the quantity
    //! follows `current_volume` (open) or `lot_size` (closed).
    //! Throws core::ValueError with the quantity errors ("Position quantity
    //! must be finite.", "Position quantity cannot be negative.").
    [[nodiscard]] static Trade from_fields(Trade fields,
                                           std::optional<instruments::PositionQuantity> given_quantity = std::nullopt);
    //! The rules of `from_fields` applied to `fields` where it stands, for a
    //! record built in its final place (a restore's block of records); the
    //! same record as `from_fields` gives, and throwing as it does.
    static void complete_fields(Trade& fields,
                                std::optional<instruments::PositionQuantity> given_quantity = std::nullopt);

    [[nodiscard]] const std::string& uuid() const noexcept { return trade_id; }
    void set_uuid(std::string_view value) { trade_id = std::string(value); }
    [[nodiscard]] const std::string& order_number() const noexcept { return visible_trade_id; }
    // Asked per position on every tick: as views, the length is compared
    // first and the bytes inline.
    [[nodiscard]] bool is_buy() const noexcept { return std::string_view(direction) == std::string_view("BUY"); }
    [[nodiscard]] bool is_open() const noexcept { return std::string_view(status) == std::string_view("OPEN"); }

    [[nodiscard]] instruments::PositionQuantity entry_quantity() const;
    [[nodiscard]] instruments::PositionQuantity remaining_quantity() const;
    [[nodiscard]] instruments::PositionQuantity closed_quantity() const;
    //! Entry, remaining and closed quantity in the trade's unit, under the
    //! given specification (the forex one when none is given).
    [[nodiscard]] instruments::PositionModel position_model(
        const std::optional<instruments::QuantitySpecification>& specification = std::nullopt) const;

    //! The contract rebuilt from the record's contract fields; its currency
    //! metadata holds only "exposure_currency". Throws core::ValueError for a
    //! stored unit text the library does not know and the contract's own errors.
    [[nodiscard]] instruments::ContractSpecification contract_specification() const;
    //! The current quantity valued at `market_price` under the rebuilt contract.
    [[nodiscard]] instruments::PositionValueModel position_value_model(const core::Decimal& market_price) const;

    //! Makes `quantity` the current quantity and brings the display text and
    //! the remaining and closed texts along. On failure nothing changes.
    //! Throws core::ValueError "Position quantity cannot be negative." for a
    //! quantity above the entry quantity, and the quantity errors.
    void synchronize_quantity(const instruments::QuantityInput& new_quantity, std::optional<int> precision = std::nullopt,
                              std::string_view display_value = {});
};

//! The first non-zero of the record's multiplier, else `CONTRACT_SIZE`.
[[nodiscard]] double contract_multiplier_for_trade(const Trade& trade) noexcept;

//! total_commission, total_swap, total_costs and net_profit from the
//! commission, swap and gross-profit fields (doubles).
void refresh_trade_costs(Trade& trade) noexcept;

//! After the final close of a position whose earlier partial closes were each
//! booked on their own: its gross profit, commission, swap, costs, net profit
//! and `profit` become the whole position's (every partial close included, as
//! a partial close of the whole remainder leaves them), and `lot_size` its
//! entry size. Does nothing without partial closes or when the last one
//! closed the remainder (its figures are the whole position's already). Call
//! it once, after the final close has been booked.
void include_partial_closes_in_result(Trade& trade) noexcept;

//! The partial closes of a position before its final close: all of them,
//! but a last one that closed the remainder (that one is the final close).
[[nodiscard]] std::span<const PartialCloseEvent> earlier_partial_closes(const Trade& trade) noexcept;

struct StopTakeProfit {
    std::optional<double> stop_loss;
    std::optional<double> take_profit;
    bool operator==(const StopTakeProfit&) const = default;
};

//! The two levels in stop/target order when they bracket the entry; otherwise
//! unchanged.
[[nodiscard]] StopTakeProfit resolve_stop_take_profit(std::string_view direction, double entry_price,
                                                      std::optional<double> stop_loss,
                                                      std::optional<double> take_profit);

}  // namespace tav::trading
