// trading/Trade.cpp
#include "trading/Trade.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "core/NumberText.hpp"
#include "core/ProcessSerial.hpp"
#include "core/Uuid.hpp"
#include "trading/trade_valuation.hpp"

namespace tav::trading {

namespace {

using instruments::PositionQuantity;

std::string new_trade_id() {
    std::string id = core::random_uuid4();
    std::erase(id, '-');
    return id;
}

void make_upper(std::string& text) noexcept {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

void make_upper(core::SharedText& text) {
    if (std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
        std::string upper_text = text.str();
        make_upper(upper_text);
        text = upper_text;
    }
}

std::string upper(std::string text) {
    make_upper(text);
    return text;
}

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

std::string display_text(std::string amount_text, instruments::QuantityUnit unit) {
    return trimmed(std::move(amount_text) + " " + std::string(core::enum_text(unit)));
}

// The first non-empty, non-zero source of the opening quantity.
PositionQuantity entry_quantity_of(const Trade& t) {
    if (!t.original_quantity_exact.empty()) {
        PositionQuantity q(t.original_quantity_exact);
        if (!q.is_zero()) return q;
    }
    if (t.initial_volume != 0.0) return PositionQuantity(t.initial_volume);
    return PositionQuantity(t.lot_size);
}

}  // namespace

Trade Trade::from_fields(Trade t, std::optional<PositionQuantity> given_quantity) {
    complete_fields(t, given_quantity);
    return t;
}

void Trade::complete_fields(Trade& t, std::optional<PositionQuantity> given_quantity) {
    if (t.trade_id.empty()) t.trade_id = new_trade_id();

    // Volumes: the opening volume defaults to the lot size; an open record's
    // current volume too, and an open record's lot size is its current volume.
    const bool open = t.status == "OPEN";
    if (t.initial_volume <= 0.0) t.initial_volume = t.lot_size;
    if (t.current_volume <= 0.0 && open) t.current_volume = t.lot_size;
    if (open) t.lot_size = t.current_volume;

    t.quantity = given_quantity ? *given_quantity : PositionQuantity(open ? t.current_volume : t.lot_size);
    if (t.quantity_display_value.empty()) {
        const int digits = std::max(0, t.quantity_precision);
        t.quantity_display_value = display_text(t.quantity.amount().quantize(-digits).to_string(), t.quantity_unit);
    }

    if (t.contract_specification_id.empty()) t.contract_specification_id = "FOREX_STANDARD_LOT";
    if (t.contract_specification_version.empty()) t.contract_specification_version = "1.0";
    if (t.contract_unit.empty()) t.contract_unit = "base_units";
    t.contract_multiplier = contract_multiplier_for_trade(t);

    if (!t.initial_stop_loss && t.stop_loss) t.initial_stop_loss = t.stop_loss;
    if (t.initial_risk_amount <= 0.0 && t.initial_stop_loss) {
        t.initial_risk_amount =
            std::abs(t.entry_price - *t.initial_stop_loss) * t.quantity.to_float() * t.contract_multiplier;
    }

    if (t.trading_policy_id.empty()) t.trading_policy_id = "FOREX_STANDARD_POLICY";
    if (t.trading_policy_version.empty()) t.trading_policy_version = "1.0";
    make_upper(t.margin_currency);
    if (t.cost_currency.empty()) t.cost_currency = t.exposure_currency;
    make_upper(t.cost_currency);

    if (t.position_state.empty()) t.position_state = open ? "open" : "closed";
    // Duplicates dropped, first ones kept; a list of one or none has none.
    if (t.applied_lifecycle_event_ids.size() > 1) {
        std::unordered_set<std::string> seen;
        std::vector<std::string> unique;
        unique.reserve(t.applied_lifecycle_event_ids.size());
        for (auto& id : t.applied_lifecycle_event_ids) {
            if (seen.insert(id).second) unique.push_back(std::move(id));
        }
        t.applied_lifecycle_event_ids = std::move(unique);
    }

    // Exact texts only where none were given. The closed text is derived from
    // the derived original and remaining quantities, not from given texts.
    // With all three given, the quantities are still made when making them
    // could fail (a volume that is no finite, non-negative number), so that
    // such a record is refused as ever.
    const double original_volume = t.initial_volume > 0.0 ? t.initial_volume : t.lot_size;
    const auto plain_volume = [](double volume) { return std::isfinite(volume) && volume >= 0.0; };
    const bool texts_given =
        !t.original_quantity_exact.empty() && !t.remaining_quantity_exact.empty() && !t.closed_quantity_exact.empty();
    if (!texts_given || !plain_volume(original_volume) || (open && !plain_volume(t.current_volume))) {
        const PositionQuantity derived_original(original_volume);
        const PositionQuantity derived_remaining = open ? PositionQuantity(t.current_volume) : PositionQuantity();
        if (t.original_quantity_exact.empty()) t.original_quantity_exact = derived_original.to_persistence_value();
        if (t.remaining_quantity_exact.empty()) t.remaining_quantity_exact = derived_remaining.to_persistence_value();
        if (t.closed_quantity_exact.empty()) {
            t.closed_quantity_exact =
                PositionQuantity(derived_original.amount() - derived_remaining.amount()).to_persistence_value();
        }
    }

    t.serial = core::next_process_serial();
}

PositionQuantity Trade::entry_quantity() const { return entry_quantity_of(*this); }

PositionQuantity Trade::remaining_quantity() const {
    if (status != "OPEN") return PositionQuantity();
    if (!remaining_quantity_exact.empty()) return PositionQuantity(remaining_quantity_exact);
    return PositionQuantity(current_volume);
}

PositionQuantity Trade::closed_quantity() const {
    if (!closed_quantity_exact.empty()) return PositionQuantity(closed_quantity_exact);
    return PositionQuantity(entry_quantity().amount() - remaining_quantity().amount());
}

instruments::PositionModel Trade::position_model(
    const std::optional<instruments::QuantitySpecification>& specification) const {
    return instruments::PositionModel(entry_quantity(), remaining_quantity(), closed_quantity(), quantity_unit,
                                      specification ? *specification : instruments::forex_quantity_specification());
}

instruments::ContractSpecification Trade::contract_specification() const {
    instruments::ContractSpecificationFields f;
    f.specification_id = contract_specification_id;
    f.version = contract_specification_version;
    f.contract_unit = core::parse_enum_strict<instruments::ContractUnit>(contract_unit);
    f.contract_multiplier = core::Decimal::from_double(contract_multiplier);
    f.contract_precision = contract_precision;
    f.currency_metadata = core::Json{{"exposure_currency", exposure_currency}};
    f.display_metadata = exposure_display_metadata->is_object() ? *exposure_display_metadata : core::Json::object();
    return instruments::ContractSpecification(std::move(f));
}

instruments::PositionValueModel Trade::position_value_model(const core::Decimal& market_price) const {
    instruments::PositionExposure exposure;
    exposure.notional_metadata = exposure_metadata->is_object() ? *exposure_metadata : core::Json::object();
    exposure.exposure_currency = exposure_currency;
    exposure.exposure_precision = contract_precision;
    const core::Json& display = exposure_display_metadata;
    const auto format = display.find("display_format");
    if (display.is_object() && format != display.end() && format->is_string()) {
        exposure.display_format = format->get<std::string>();
    }
    return instruments::PositionValueModel(quantity, contract_specification(), market_price, exposure_currency,
                                           std::move(exposure));
}

void Trade::synchronize_quantity(const instruments::QuantityInput& new_quantity, std::optional<int> precision,
                                 std::string_view display_value) {
    // Everything is computed before anything is stored, so a refused quantity
    // leaves the record as it was.
    const PositionQuantity next(new_quantity);
    const int next_precision = precision ? *precision : quantity_precision;
    std::string next_display = display_value.empty()
                                   ? display_text(core::format_fixed(next.to_float(), std::max(0, next_precision)),
                                                  quantity_unit)
                                   : std::string(display_value);
    const PositionQuantity closed(entry_quantity_of(*this).amount() - next.amount());

    quantity = next;
    quantity_precision = next_precision;
    quantity_display_value = std::move(next_display);
    remaining_quantity_exact = next.to_persistence_value();
    closed_quantity_exact = closed.to_persistence_value();
}

double contract_multiplier_for_trade(const Trade& trade) noexcept { return valuation::contract_multiplier(trade); }

void refresh_trade_costs(Trade& trade) noexcept { valuation::refresh_costs(trade); }

std::span<const PartialCloseEvent> earlier_partial_closes(const Trade& trade) noexcept {
    std::span<const PartialCloseEvent> events(trade.partial_close_events);
    if (!events.empty() && events.back().remaining_volume == 0.0) events = events.first(events.size() - 1);
    return events;
}

void include_partial_closes_in_result(Trade& trade) noexcept {
    const std::span<const PartialCloseEvent> events = trade.partial_close_events;
    if (events.empty() || events.back().remaining_volume == 0.0) return;
    // The figures hold the final close of the remainder; `realized_*` the partial closes.
    trade.realized_profit += trade.net_profit;
    trade.realized_commission += trade.total_commission;
    trade.realized_swap += trade.total_swap;
    double gross = trade.gross_profit;
    for (const PartialCloseEvent& event : events) gross += event.gross_profit;
    trade.gross_profit = gross;
    trade.total_commission = trade.realized_commission;
    trade.total_swap = trade.realized_swap;
    trade.total_costs = trade.total_commission + trade.total_swap;
    trade.net_profit = trade.realized_profit;
    trade.profit = trade.realized_profit;
    if (trade.initial_volume != 0.0) trade.lot_size = trade.initial_volume;
}

StopTakeProfit resolve_stop_take_profit(std::string_view direction, double entry_price,
                                        std::optional<double> stop_loss, std::optional<double> take_profit) {
    if (stop_loss && take_profit) {
        const double lower = std::min(*stop_loss, *take_profit);
        const double upper_level = std::max(*stop_loss, *take_profit);
        if (lower < entry_price && entry_price < upper_level) {
            const std::string side = upper(std::string(direction));
            if (side == "BUY") return {lower, upper_level};
            if (side == "SELL") return {upper_level, lower};
        }
    }
    return {stop_loss, take_profit};
}

}  // namespace tav::trading
