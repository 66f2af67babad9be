// trading/PositionManager.cpp
#include "trading/PositionManager.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "instruments/contract_specifications.hpp"
#include "storage/replay_timezone.hpp"
#include "trading/trade_valuation.hpp"
#include "trading/trading_trace.hpp"

namespace tav::trading {

namespace {

using instruments::PositionQuantity;

auto logger() {
    static const auto log = core::get_logger("trading.position_manager");
    return log;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

core::Json level_json(const std::optional<double>& level) { return level ? core::Json(*level) : core::Json(); }

// The trace form of a record: what a reader of the trace needs to follow levels and volumes.
core::Json trade_json(const Trade& t) {
    core::Json j = core::Json::object();
    j["trade_id"] = t.trade_id;
    j["visible_trade_id"] = t.visible_trade_id;
    j["direction"] = t.direction;
    j["status"] = t.status;
    j["entry_time"] = core::format_iso_utc(t.entry_time);
    j["entry_price"] = t.entry_price;
    j["lot_size"] = t.lot_size;
    j["current_volume"] = t.current_volume;
    j["stop_loss"] = level_json(t.stop_loss);
    j["take_profit"] = level_json(t.take_profit);
    return j;
}

core::Json trades_json(const std::vector<std::shared_ptr<Trade>>& trades) {
    core::Json list = core::Json::array();
    for (const auto& t : trades) list.push_back(trade_json(*t));
    return list;
}

std::string text_or(std::string_view value, std::string_view fallback) {
    return std::string(value.empty() ? fallback : value);
}

std::string json_text(const core::Json& meta, const char* key) {
    if (!meta.is_object()) return {};
    const auto it = meta.find(key);
    if (it == meta.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// Revisions are drawn from one counter, so that two books never share one.
std::uint64_t next_revision() noexcept {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

PositionManager::PositionManager(AccountManager& account_manager) noexcept
    : account_(&account_manager), revision_(next_revision()) {}

void PositionManager::changed() noexcept { revision_ = next_revision(); }

std::shared_ptr<Trade> PositionManager::open_position(std::string_view direction,
                                                      const storage::TimeValue& entry_time, double entry_price,
                                                      const OpenPositionOptions& o) {
    const PositionQuantity quantity = o.quantity ? *o.quantity : PositionQuantity(o.lot_size);
    const instruments::ContractSpecification contract =
        o.contract_specification ? *o.contract_specification : instruments::forex_contract_specification();

    if (trace_enabled()) {
        trace_event("PositionManager.open_position.received",
                    {{"direction", std::string(direction)},
                     {"entry_time", storage::canonical_utc_iso(entry_time)},
                     {"entry_price", entry_price},
                     {"quantity", quantity.to_persistence_value()},
                     {"stop_loss", level_json(o.stop_loss)},
                     {"take_profit", level_json(o.take_profit)},
                     {"open_positions_before", trades_json(open_positions_)}});
    }

    Trade fields;
    fields.entry_time =
        storage::require_canonical_utc_datetime(entry_time, "PositionManager.open_position.replay_clock");
    fields.trade_id = !o.uuid.empty() ? o.uuid : o.trade_id;
    fields.direction = upper(direction);
    fields.entry_price = entry_price;
    fields.visible_trade_id = o.visible_trade_id;
    fields.lot_size = quantity.to_float();
    fields.stop_loss = o.stop_loss;
    fields.take_profit = o.take_profit;
    fields.instrument_id = o.instrument_id;
    fields.trading_product_id = text_or(o.trading_product_id, "FOREX_STANDARD");
    fields.trading_product_version = text_or(o.trading_product_version, "1.0");
    fields.trading_product_capabilities = o.trading_product_capabilities;
    fields.trading_policy_id = text_or(o.trading_policy_id, "FOREX_STANDARD_POLICY");
    fields.trading_policy_version = text_or(o.trading_policy_version, "1.0");
    fields.trading_policy_capabilities = o.trading_policy_capabilities;
    fields.quantity_unit = o.quantity_unit;
    fields.quantity_precision = o.quantity_precision;
    fields.quantity_display_value = o.quantity_display_value;
    fields.contract_specification_id = contract.specification_id();
    fields.contract_specification_version = contract.version();
    fields.contract_unit = std::string(core::enum_text(contract.contract_unit()));
    fields.contract_multiplier = contract.contract_multiplier().to_double();
    fields.contract_precision = contract.contract_precision();
    const instruments::PositionExposure* exposure =
        o.position_value_model ? &o.position_value_model->exposure() : nullptr;
    if (exposure && !exposure->exposure_currency.empty()) {
        fields.exposure_currency = exposure->exposure_currency;
    } else {
        for (const char* key : {"quote_currency", "currency", "exposure_currency"}) {
            fields.exposure_currency = json_text(contract.currency_metadata(), key);
            if (!fields.exposure_currency.empty()) break;
        }
    }
    if (exposure) fields.exposure_metadata = exposure->notional_metadata;
    fields.exposure_display_metadata = contract.display_metadata();
    fields.charge_profile_id = o.charge_profile_id;
    fields.charge_profile_version = o.charge_profile_version;
    fields.tax_profile_id = o.tax_profile_id;
    fields.tax_profile_version = o.tax_profile_version;
    fields.financing_profile_id = o.financing_profile_id;
    fields.financing_profile_version = o.financing_profile_version;
    fields.cost_currency = o.cost_currency;
    fields.execution_policy_id = o.execution_policy_id;
    fields.execution_policy_version = o.execution_policy_version;
    fields.lifecycle_policy_id = o.lifecycle_policy_id;
    fields.lifecycle_policy_version = o.lifecycle_policy_version;

    auto trade = std::make_shared<Trade>(Trade::from_fields(std::move(fields), quantity));
    changed();
    open_positions_.push_back(trade);
    trades_.push_back(trade);
    update_floating_pnl(entry_price, o.account_conversion_rate);

    logger()->debug("Opened {} trade: {}", trade->direction, trade->trade_id);
    if (trace_enabled()) {
        trace_event("PositionManager.open_position.stored",
                    {{"trade", trade_json(*trade)}, {"open_positions_after", trades_json(open_positions_)}});
    }
    return trade;
}

std::shared_ptr<Trade> PositionManager::close_position(const storage::TimeValue& close_time, double close_price,
                                                       const std::shared_ptr<Trade>& given, bool apply_to_account,
                                                       double account_conversion_rate) {
    if (trace_enabled()) {
        trace_event("PositionManager.close_position.enter",
                    {{"close_time", storage::canonical_utc_iso(close_time)},
                     {"close_price", close_price},
                     {"trade_id", given ? core::Json(given->trade_id) : core::Json()}});
    }
    if (open_positions_.empty()) {
        logger()->debug("Position close rejected because no position is open.");
        trace_event("PositionManager.close_position.rejected_no_open");
        return nullptr;
    }
    std::shared_ptr<Trade> trade = given ? given : open_positions_.back();
    if (!is_open_position(*trade)) {
        logger()->debug("Position close rejected because trade is not open.");
        if (trace_enabled()) {
            trace_event("PositionManager.close_position.rejected_not_open", {{"trade_id", trade->trade_id}});
        }
        return nullptr;
    }

    changed();
    trade->close_time =
        storage::require_canonical_utc_datetime(close_time, "PositionManager.close_position.replay_clock");
    trade->close_price = close_price;
    trade->gross_profit = calculate_profit(*trade, close_price, account_conversion_rate);
    refresh_trade_costs(*trade);
    trade->profit = trade->net_profit;
    trade->status = "CLOSED";
    trade->position_state = "closed";
    if (trade->close_reason.empty()) trade->close_reason = "manual";
    trade->synchronize_quantity(core::Decimal(0));

    remove_open(*trade);
    if (apply_to_account) account_->apply_closed_trade(*trade);
    if (trace_enabled()) trace_event("PositionManager.close_position.closed", {{"trade", trade_json(*trade)}});
    return trade;
}

std::optional<PartialCloseResult> PositionManager::partial_close_position(const std::shared_ptr<Trade>& trade,
                                                                          const storage::TimeValue& close_time_value,
                                                                          double close_price,
                                                                          const instruments::QuantityInput& volume,
                                                                          const PartialCloseOptions& o) {
    const core::UtcTime close_time = storage::require_canonical_utc_datetime(
        close_time_value, "PositionManager.partial_close_position.replay_clock");

    if (!trade || !is_open_position(*trade) || trade->status != "OPEN") {
        logger()->debug("Partial close rejected because trade is not open.");
        return std::nullopt;
    }
    PositionQuantity close_quantity;
    try {
        close_quantity = PositionQuantity(volume);
    } catch (const core::ValueError&) {
        logger()->debug("Partial close rejected because volume is structurally invalid.");
        return std::nullopt;
    }
    if (close_quantity.is_zero()) {
        logger()->debug("Partial close rejected because volume is not positive.");
        return std::nullopt;
    }
    const PositionQuantity current = !trade->remaining_quantity_exact.empty()
                                         ? PositionQuantity(trade->remaining_quantity_exact)
                                         : PositionQuantity(trade->current_volume != 0.0 ? trade->current_volume
                                                                                         : trade->lot_size);
    if (close_quantity > current) {
        logger()->debug("Partial close rejected because volume exceeds trade volume.");
        return std::nullopt;
    }
    const PositionQuantity remainder(current.amount() - close_quantity.amount());
    if (!remainder.is_zero()) {
        std::optional<PositionQuantity> minimum;
        try {
            minimum = PositionQuantity(o.minimum_lot_size);
        } catch (const core::ValueError&) {
            // An impossible minimum cannot refuse anything.
        }
        if (minimum && remainder < *minimum) {
            logger()->debug("Partial close rejected because remaining volume is below minimum lot size.");
            return std::nullopt;
        }
    }
    if (close_quantity == current) {
        return close_remaining_volume(trade, close_time, close_price, o.exit_commission, o.apply_to_account,
                                      o.account_conversion_rate);
    }

    const double closed_volume = close_quantity.to_float();
    const double remaining_volume = remainder.to_float();
    const double fraction = closed_volume / current.to_float();
    const double gross = calculate_profit_for_volume(*trade, close_price, closed_volume, o.account_conversion_rate);
    const double allocated_commission = trade->entry_commission * fraction;
    const double allocated_swap = trade->accumulated_swap * fraction;
    const double balance_delta = gross - o.exit_commission;

    changed();
    trade->synchronize_quantity(remainder);
    trade->entry_commission -= allocated_commission;
    trade->accumulated_swap -= allocated_swap;
    trade->current_volume = remaining_volume;
    trade->lot_size = remaining_volume;
    if (trade->required_margin != 0.0) {
        trade->required_margin *= remaining_volume / current.to_float();
    }

    trade->realized_profit += gross - allocated_commission - allocated_swap - o.exit_commission;
    trade->realized_commission += allocated_commission + o.exit_commission;
    trade->realized_swap += allocated_swap;

    trade->gross_profit = calculate_profit(*trade, close_price, o.account_conversion_rate);
    trade->profit = trade->gross_profit;
    refresh_trade_costs(*trade);

    PartialCloseEvent event;
    event.trade_id = trade->trade_id;
    event.close_time = close_time;
    event.close_price = close_price;
    event.closed_volume = closed_volume;
    event.remaining_volume = remaining_volume;
    event.gross_profit = gross;
    event.exit_commission = o.exit_commission;
    event.allocated_entry_commission = allocated_commission;
    event.allocated_swap = allocated_swap;
    event.balance_delta = balance_delta;
    trade->partial_close_events.push_back(event);
    trade->position_state = "partially_closed";

    if (o.apply_to_account) {
        account_->apply_closed_amount(balance_delta);
        update_floating_pnl(close_price, o.account_conversion_rate);
    }
    return PartialCloseResult{trade, std::move(event), false};
}

PartialCloseResult PositionManager::close_remaining_volume(const std::shared_ptr<Trade>& trade,
                                                           core::UtcTime close_time, double close_price,
                                                           double exit_commission, bool apply_to_account,
                                                           double account_conversion_rate) {
    const double volume = trade->current_volume != 0.0 ? trade->current_volume : trade->lot_size;
    const double gross = calculate_profit_for_volume(*trade, close_price, volume, account_conversion_rate);
    const double allocated_commission = trade->entry_commission;
    const double allocated_swap = trade->accumulated_swap;
    const double balance_delta = gross - exit_commission;
    double prior_gross = 0.0;
    for (const auto& e : trade->partial_close_events) prior_gross += e.gross_profit;

    // The only step that can refuse comes first, so a refusal changes nothing.
    changed();
    trade->synchronize_quantity(core::Decimal(0));

    trade->close_time = close_time;
    trade->close_price = close_price;
    trade->gross_profit = gross;
    trade->exit_commission = exit_commission;
    refresh_trade_costs(*trade);
    trade->profit = trade->net_profit;

    trade->realized_profit += trade->net_profit;
    trade->realized_commission += allocated_commission + exit_commission;
    trade->realized_swap += allocated_swap;

    trade->current_volume = 0.0;
    trade->lot_size = trade->initial_volume != 0.0 ? trade->initial_volume : volume;
    trade->required_margin = 0.0;
    trade->status = "CLOSED";
    trade->position_state = "closed";
    if (trade->close_reason.empty()) trade->close_reason = "manual";
    remove_open(*trade);

    PartialCloseEvent event;
    event.trade_id = trade->trade_id;
    event.close_time = close_time;
    event.close_price = close_price;
    event.closed_volume = volume;
    event.remaining_volume = 0.0;
    event.gross_profit = gross;
    event.exit_commission = exit_commission;
    event.allocated_entry_commission = allocated_commission;
    event.allocated_swap = allocated_swap;
    event.balance_delta = balance_delta;
    trade->partial_close_events.push_back(event);

    trade->gross_profit = prior_gross + gross;
    trade->total_commission = trade->realized_commission;
    trade->total_swap = trade->realized_swap;
    trade->total_costs = trade->total_commission + trade->total_swap;
    trade->net_profit = trade->realized_profit;
    trade->profit = trade->realized_profit;

    if (apply_to_account) account_->apply_closed_amount(balance_delta);
    return PartialCloseResult{trade, std::move(event), true};
}

std::shared_ptr<Trade> PositionManager::update_stop_loss(std::optional<double> price, std::string_view trade_id) {
    return update_level(price, trade_id, true);
}

std::shared_ptr<Trade> PositionManager::update_take_profit(std::optional<double> price, std::string_view trade_id) {
    return update_level(price, trade_id, false);
}

std::shared_ptr<Trade> PositionManager::update_level(std::optional<double> price, std::string_view trade_id,
                                                     bool stop) {
    const std::string_view prefix =
        stop ? "PositionManager.update_stop_loss." : "PositionManager.update_take_profit.";
    const auto label = [&](std::string_view step) { return std::string(prefix) + std::string(step); };
    if (trace_enabled()) {
        trace_event(label("enter"), {{"price", level_json(price)}, {"trade_id", std::string(trade_id)}});
    }
    std::shared_ptr<Trade> trade = trade_id.empty() ? get_open_position() : find_open_trade(trade_id);
    if (!trade) {
        if (trace_enabled()) trace_event(label("no_trade"), {{"trade_id", std::string(trade_id)}});
        return nullptr;
    }
    (stop ? trade->stop_loss : trade->take_profit) = price;
    changed();
    if (trace_enabled()) trace_event(label("stored"), {{"trade", trade_json(*trade)}});
    return trade;
}

std::vector<std::shared_ptr<Trade>> PositionManager::check_exit_levels(const storage::TimeValue& candle_time,
                                                                       double high, double low) {
    std::vector<std::shared_ptr<Trade>> closed;
    const auto snapshot = open_positions_;
    for (const auto& trade : snapshot) {
        if (const auto level = exit_price_for_trade(*trade, high, low)) {
            if (auto done = close_position(candle_time, *level, trade, true, 1.0)) closed.push_back(std::move(done));
        }
    }
    return closed;
}

std::optional<double> PositionManager::exit_price_for_trade(const Trade& trade, double high, double low) {
    if (trade.is_buy()) {
        if (trade.stop_loss && low <= *trade.stop_loss) return trade.stop_loss;
        if (trade.take_profit && high >= *trade.take_profit) return trade.take_profit;
    } else {
        if (trade.stop_loss && high >= *trade.stop_loss) return trade.stop_loss;
        if (trade.take_profit && low <= *trade.take_profit) return trade.take_profit;
    }
    return std::nullopt;
}

double PositionManager::update_floating_pnl(double current_price, double account_conversion_rate) {
    double total = 0.0;
    for (const auto& trade : open_positions_) {
        trade->profit = calculate_profit(*trade, current_price, account_conversion_rate);
        trade->gross_profit = trade->profit;
        refresh_trade_costs(*trade);
        total += trade->profit;
    }
    account_->update_equity(total);
    return total;
}

std::shared_ptr<Trade> PositionManager::get_open_position() const {
    return open_positions_.empty() ? nullptr : open_positions_.back();
}

std::shared_ptr<Trade> PositionManager::find_open_trade(std::string_view trade_id) const {
    if (trade_id.empty()) return nullptr;
    for (const auto& trade : open_positions_) {
        if (trade->trade_id == trade_id) return trade;
    }
    return nullptr;
}

double PositionManager::calculate_profit(const Trade& trade, double price, double account_conversion_rate) noexcept {
    return calculate_profit_for_volume(trade, price, trade.lot_size, account_conversion_rate);
}

double PositionManager::calculate_profit_for_volume(const Trade& trade, double price, double volume,
                                                    double account_conversion_rate) noexcept {
    return valuation::profit_for_volume(trade, price, volume, account_conversion_rate);
}

void PositionManager::restore_trades(const std::vector<std::shared_ptr<Trade>>& closed_trades,
                                     const std::vector<std::shared_ptr<Trade>>& open_trades) {
    std::vector<std::shared_ptr<Trade>> all;
    std::vector<std::shared_ptr<Trade>> open;
    all.reserve(closed_trades.size() + open_trades.size());
    open.reserve(open_trades.size());
    for (const auto& t : closed_trades) {
        if (t) all.push_back(t);
    }
    for (const auto& t : open_trades) {
        if (!t) continue;
        all.push_back(t);
        if (t->status == "OPEN") open.push_back(t);
    }
    trades_ = std::move(all);
    open_positions_ = std::move(open);
    changed();
}

bool PositionManager::is_open_position(const Trade& trade) const noexcept {
    return std::any_of(open_positions_.begin(), open_positions_.end(),
                       [&](const auto& t) { return t->serial == trade.serial; });
}

void PositionManager::remove_open(const Trade& trade) noexcept {
    std::erase_if(open_positions_, [&](const auto& t) { return t->serial == trade.serial; });
}

}  // namespace tav::trading
