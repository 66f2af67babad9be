// trading/trade_state.cpp
#include "trading/trade_state.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "core/EnumText.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "core/JsonMemberIndex.hpp"
#include "core/Uuid.hpp"
#include "storage/replay_timezone.hpp"
#include "trading/PositionManager.hpp"
#include "trading/TradeCostAllocation.hpp"

namespace tav::trading {

namespace {

using core::Json;

// ---- writing ----

Json datetime_value(const std::optional<core::UtcTime>& instant) {
    if (!instant) return nullptr;
    return core::format_iso_utc(*instant, core::IsoPrecision::SECONDS);
}

Json optional_number(const std::optional<double>& value) {
    if (!value) return nullptr;
    return *value;
}

Json text_list(const std::vector<std::string>& values) {
    Json list = Json::array();
    for (const std::string& value : values) list.push_back(value);
    return list;
}

Json object_copy(const Json& value) { return value.is_object() ? value : Json::object(); }

std::string double_text(double value) { return core::shortest_repr(value); }

Json partial_close_form(const PartialCloseEvent& event) {
    Json out = Json::object();
    out["trade_id"] = event.trade_id;
    out["close_time"] = datetime_value(event.close_time);
    out["close_price"] = event.close_price;
    out["closed_volume"] = event.closed_volume;
    out["remaining_volume"] = event.remaining_volume;
    out["gross_profit"] = event.gross_profit;
    out["exit_commission"] = event.exit_commission;
    out["allocated_entry_commission"] = event.allocated_entry_commission;
    out["allocated_swap"] = event.allocated_swap;
    out["balance_delta"] = event.balance_delta;
    return out;
}

// Appends members without the duplicate search of `operator[]`: a form of
// some hundred keys is written per position, hundreds of thousands per save,
// and every key is written once.
class FormWriter {
public:
    explicit FormWriter(std::size_t keys) : out_(Json::object()) { members().reserve(keys); }
    template <class V>
    void put(const char* key, V&& value) {
        members().emplace_back(key, Json(std::forward<V>(value)));
    }
    [[nodiscard]] Json take() { return std::move(out_); }

private:
    Json::object_t& members() { return out_.get_ref<Json::object_t&>(); }
    Json out_;
};

// ---- reading ----

[[noreturn]] void null_conversion(std::string_view key) {
    throw core::TypeError("Saved position value '" + std::string(key) + "' must not be null");
}

double to_double(const Json& value, std::string_view key) {
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (const auto parsed = core::parse_double(text)) return *parsed;
        throw core::ValueError("could not convert string to float: '" + text + "'");
    }
    if (value.is_null()) null_conversion(key);
    throw core::TypeError("Saved position value '" + std::string(key) + "' must be a number");
}

std::string to_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "None";
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    if (value.is_number_float()) return core::shortest_repr(value.get<double>());
    return core::dump_json(value);
}

int to_int(const Json& value, std::string_view key) {
    if (value.is_number_integer()) return static_cast<int>(value.get<std::int64_t>());
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number)) throw core::ValueError("cannot convert float to integer");
        return static_cast<int>(std::trunc(number));
    }
    if (value.is_string()) {
        const std::string text(core::trim_ascii(value.get_ref<const std::string&>()));
        std::size_t used = 0;
        int parsed = 0;
        try {
            parsed = std::stoi(text, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (text.empty() || used != text.size()) {
            throw core::ValueError("invalid literal for int() with base 10: '" + text + "'");
        }
        return parsed;
    }
    if (value.is_null()) null_conversion(key);
    throw core::TypeError("Saved position value '" + std::string(key) + "' must be a whole number");
}

std::optional<core::UtcTime> read_datetime(const Json* value) {
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        if (text.empty()) return std::nullopt;
        return storage::require_canonical_utc_datetime(storage::TimeValue(text), SAVED_DATETIME_SOURCE);
    }
    if (value->is_number_integer()) {
        return storage::require_canonical_utc_datetime(storage::TimeValue(value->get<std::int64_t>()),
                                                       SAVED_DATETIME_SOURCE);
    }
    if (value->is_number_float()) {
        return storage::require_canonical_utc_datetime(storage::TimeValue(value->get<double>()),
                                                       SAVED_DATETIME_SOURCE);
    }
    return storage::require_canonical_utc_datetime(storage::TimeValue(to_text(*value)), SAVED_DATETIME_SOURCE);
}

core::UtcTime require_datetime(const Json* value, std::string_view source) {
    if (const auto instant = read_datetime(value)) return *instant;
    return storage::require_canonical_utc_datetime(storage::TimeValue{}, source);
}

// The stored mapping with the lookups the rules are written in; the rules
// look up about a hundred keys, most of them absent from an older or smaller
// form, through an index of its keys.
class Form {
public:
    explicit Form(const Json& state) : index_(state) {}

    [[nodiscard]] const Json* get(std::string_view key) const { return index_.find(key); }
    [[nodiscard]] bool has(std::string_view key) const { return get(key) != nullptr; }
    [[nodiscard]] static bool blank(const Json* value) {
        return value == nullptr || value->is_null() || (value->is_string() && value->get_ref<const std::string&>().empty());
    }

    //! Double of `key`; `fallback` when missing (a null is converted and refused).
    [[nodiscard]] double number(std::string_view key, double fallback) const {
        const Json* value = get(key);
        return value == nullptr ? fallback : to_double(*value, key);
    }
    //! Double of the first present key, else `fallback`.
    [[nodiscard]] double first_number(std::string_view first, std::string_view second, double fallback) const {
        if (const Json* value = get(first)) return to_double(*value, first);
        if (const Json* value = get(second)) return to_double(*value, second);
        return fallback;
    }
    //! Double of `key`, 0.0 when missing, null or empty text.
    [[nodiscard]] double margin_number(std::string_view key) const {
        const Json* value = get(key);
        return blank(value) ? 0.0 : to_double(*value, key);
    }
    //! Text of `key`, `fallback` when missing or null (and when empty, if asked).
    [[nodiscard]] std::string text(std::string_view key, std::string_view fallback = {},
                                   bool empty_is_missing = false) const {
        const Json* value = get(key);
        if (value == nullptr || value->is_null()) return std::string(fallback);
        std::string out = to_text(*value);
        if (empty_is_missing && out.empty()) return std::string(fallback);
        return out;
    }
    //! Text as stored; `fallback` only when missing.
    [[nodiscard]] std::string stored_text(std::string_view key, std::string_view fallback) const {
        const Json* value = get(key);
        return value == nullptr ? std::string(fallback) : to_text(*value);
    }
    //! Precision rule: 2 when missing, 0 when null or 0.
    [[nodiscard]] int precision(std::string_view key) const {
        const Json* value = get(key);
        if (value == nullptr) return 2;
        if (value->is_null()) return 0;
        return to_int(*value, key);
    }
    [[nodiscard]] Json object(std::string_view key) const {
        const Json* value = get(key);
        return value != nullptr && value->is_object() ? *value : Json::object();
    }
    //! The stored list as texts; empty when missing (and when null, if asked).
    [[nodiscard]] std::vector<std::string> texts(std::string_view key, bool null_is_empty) const {
        const Json* value = get(key);
        std::vector<std::string> out;
        if (value == nullptr) return out;
        if (value->is_null()) {
            if (null_is_empty) return out;
            null_conversion(key);
        }
        if (!value->is_array()) throw core::TypeError("Saved position value '" + std::string(key) + "' must be a list");
        out.reserve(value->size());
        for (const Json& item : *value) out.push_back(to_text(item));
        return out;
    }
    [[nodiscard]] std::optional<double> optional_number(std::string_view key) const {
        const Json* value = get(key);
        if (value == nullptr || value->is_null()) return std::nullopt;
        return to_double(*value, key);
    }

private:
    core::JsonMemberIndex index_;
};

instruments::PositionQuantity quantity_of(const Json& value, std::string_view key) {
    if (value.is_string()) return instruments::PositionQuantity(value.get<std::string>());
    return instruments::PositionQuantity(to_double(value, key));
}

PartialCloseEvent partial_close_from(const Json& item, const std::string& record_id) {
    if (!item.is_object()) throw core::TypeError("Saved partial close must be a mapping");
    const Form f(item);
    PartialCloseEvent event;
    event.trade_id = f.text("trade_id", record_id, true);
    event.close_time = require_datetime(f.get("close_time"), "PartialCloseEvent.close_time");
    event.close_price = f.number("close_price", 0.0);
    event.closed_volume = f.number("closed_volume", 0.0);
    event.remaining_volume = f.number("remaining_volume", 0.0);
    event.gross_profit = f.number("gross_profit", 0.0);
    event.exit_commission = f.number("exit_commission", 0.0);
    event.allocated_entry_commission = f.number("allocated_entry_commission", 0.0);
    event.allocated_swap = f.number("allocated_swap", 0.0);
    event.balance_delta = f.number("balance_delta", 0.0);
    return event;
}

std::optional<double> snapshot_number(const Json& state, std::string_view key) {
    const Json* value = core::find_key(state, key);
    if (value == nullptr || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

}  // namespace

// ---- position form ----

Json serialize_trade(const Trade& t) {
    FormWriter out(98);
    out.put("direction", t.direction);
    out.put("uuid", t.trade_id);
    out.put("trade_id", t.trade_id);
    out.put("visible_trade_id", t.visible_trade_id);
    out.put("entry_time", datetime_value(t.entry_time));
    out.put("entry_price", t.entry_price);
    out.put("lot_size", t.lot_size);
    out.put("lot_size_exact", std::isfinite(t.lot_size)
                                ? instruments::PositionQuantity(t.lot_size < 0.0 ? 0.0 : t.lot_size).to_persistence_value()
                                : double_text(t.lot_size));
    out.put("quantity", t.quantity.to_persistence_value());
    out.put("quantity_unit", std::string(core::enum_text(t.quantity_unit)));
    out.put("quantity_precision", t.quantity_precision);
    out.put("quantity_display_value", t.quantity_display_value);
    out.put("contract_specification_id", t.contract_specification_id);
    out.put("contract_specification_version", t.contract_specification_version);
    out.put("contract_unit", t.contract_unit);
    out.put("contract_multiplier", t.contract_multiplier);
    out.put("contract_precision", t.contract_precision);
    out.put("exposure_currency", t.exposure_currency);
    out.put("exposure_metadata", object_copy(t.exposure_metadata));
    out.put("exposure_display_metadata", object_copy(t.exposure_display_metadata));
    out.put("trading_policy_id", t.trading_policy_id);
    out.put("trading_policy_version", t.trading_policy_version);
    out.put("trading_policy_capabilities", text_list(t.trading_policy_capabilities));
    out.put("margin_profile_id", t.margin_profile_id);
    out.put("margin_profile_version", t.margin_profile_version);
    out.put("margin_model_type", t.margin_model_type);
    out.put("leverage_snapshot", t.margin_leverage);
    out.put("initial_margin", double_text(t.initial_margin));
    out.put("maintenance_margin", double_text(t.maintenance_margin));
    out.put("reserved_margin", double_text(t.reserved_margin));
    out.put("released_margin", double_text(t.released_margin));
    out.put("required_margin", double_text(t.required_margin));
    out.put("used_margin_at_entry", double_text(t.used_margin_at_entry));
    out.put("margin_currency", t.margin_currency);
    out.put("margin_calculation_precision", t.margin_calculation_precision);
    out.put("margin_calculation_metadata", object_copy(t.margin_calculation_metadata));
    out.put("margin_allocation", t.margin_allocation ? t.margin_allocation->to_dict() : Json(nullptr));
    out.put("charge_profile_id", t.charge_profile_id);
    out.put("charge_profile_version", t.charge_profile_version);
    out.put("tax_profile_id", t.tax_profile_id);
    out.put("tax_profile_version", t.tax_profile_version);
    out.put("financing_profile_id", t.financing_profile_id);
    out.put("financing_profile_version", t.financing_profile_version);
    out.put("cost_currency", t.cost_currency);
    out.put("total_charges_exact", t.total_charges_exact);
    out.put("total_taxes_exact", t.total_taxes_exact);
    out.put("total_financing_exact", t.total_financing_exact);
    out.put("total_cost_exact", t.total_cost_exact);
    out.put("trade_cost_allocation", t.cost_allocation ? t.cost_allocation->to_dict() : Json(nullptr));
    out.put("initial_volume", t.initial_volume);
    out.put("current_volume", t.current_volume);
    out.put("realized_profit", t.realized_profit);
    out.put("realized_commission", t.realized_commission);
    out.put("realized_swap", t.realized_swap);
    out.put("stop_loss", optional_number(t.stop_loss));
    out.put("take_profit", optional_number(t.take_profit));
    out.put("close_time", datetime_value(t.close_time));
    out.put("close_price", optional_number(t.close_price));
    out.put("profit", t.profit);
    out.put("entry_commission", t.entry_commission);
    out.put("exit_commission", t.exit_commission);
    out.put("total_commission", t.total_commission);
    out.put("current_swap", t.current_swap);
    out.put("accumulated_swap", t.accumulated_swap);
    out.put("swap_days", t.swap_days);
    out.put("swap_rate", t.swap_rate);
    out.put("long_swap_rate", t.long_swap_rate);
    out.put("short_swap_rate", t.short_swap_rate);
    out.put("total_swap", t.total_swap);
    out.put("total_costs", t.total_costs);
    out.put("swap_rollovers", text_list(t.swap_rollovers));
    out.put("gross_profit", t.gross_profit);
    out.put("net_profit", t.net_profit);
    out.put("floating_pnl", t.status == "OPEN" ? t.profit : 0.0);
    out.put("status", t.status);
    out.put("execution_policy_id", t.execution_policy_id);
    out.put("execution_policy_version", t.execution_policy_version);
    out.put("lifecycle_policy_id", t.lifecycle_policy_id);
    out.put("lifecycle_policy_version", t.lifecycle_policy_version);
    out.put("position_state", t.position_state);
    out.put("close_reason", t.close_reason);
    out.put("applied_lifecycle_event_ids", text_list(t.applied_lifecycle_event_ids));
    out.put("original_quantity_exact", t.original_quantity_exact);
    out.put("remaining_quantity_exact", t.remaining_quantity_exact);
    out.put("closed_quantity_exact", t.closed_quantity_exact);
    out.put("scheduled_square_off_at", datetime_value(t.scheduled_square_off_at));
    out.put("spread_snapshot", object_copy(t.spread_snapshot));
    Json partials = Json::array();
    for (const PartialCloseEvent& event : t.partial_close_events) partials.push_back(partial_close_form(event));
    out.put("partial_close_events", std::move(partials));
    out.put("instrument_id", t.instrument_id);
    out.put("trading_product_id", t.trading_product_id);
    out.put("trading_product_version", t.trading_product_version);
    out.put("trading_product_capabilities", text_list(t.trading_product_capabilities));
    // The entry-time risk, kept so that R multiples do not follow a moved stop.
    out.put("initial_stop_loss", optional_number(t.initial_stop_loss));
    out.put("initial_risk_amount", t.initial_risk_amount);
    out.put("equity_at_entry", t.equity_at_entry);
    return out.take();
}

Json serialize_trade(const std::shared_ptr<const Trade>& trade) {
    return trade ? serialize_trade(*trade) : Json(nullptr);
}

std::optional<Trade> trade_from_state(const Json& state) {
    if (state.is_null() || !state.is_object() || state.empty()) return std::nullopt;
    const Form f(state);
    Trade t;

    const std::string uuid = f.text("uuid");
    const std::string stored_id = f.text("trade_id");
    t.trade_id = !uuid.empty() ? uuid : stored_id;  // empty: the record makes a new one
    t.visible_trade_id = f.text("visible_trade_id");
    t.direction = f.stored_text("direction", "BUY");
    t.entry_time = require_datetime(f.get("entry_time"), "Trade.entry_time");
    t.entry_price = f.number("entry_price", 0.0);
    t.lot_size = f.first_number("lot_size", "quantity", DEFAULT_LOT_SIZE);
    t.initial_volume = f.first_number("initial_volume", "lot_size", DEFAULT_LOT_SIZE);
    t.current_volume = f.first_number("current_volume", "lot_size", DEFAULT_LOT_SIZE);
    t.stop_loss = f.optional_number("stop_loss");
    t.take_profit = f.optional_number("take_profit");
    t.close_time = read_datetime(f.get("close_time"));
    t.close_price = f.optional_number("close_price");

    t.profit = f.number("profit", 0.0);
    t.entry_commission = f.number("entry_commission", 0.0);
    t.exit_commission = f.number("exit_commission", 0.0);
    t.total_commission = f.number("total_commission", 0.0);
    t.current_swap = f.number("current_swap", 0.0);
    t.swap_rate = f.number("swap_rate", 0.0);
    t.long_swap_rate = f.number("long_swap_rate", 0.0);
    t.short_swap_rate = f.number("short_swap_rate", 0.0);
    t.total_costs = f.number("total_costs", 0.0);
    t.realized_profit = f.number("realized_profit", 0.0);
    t.realized_commission = f.number("realized_commission", 0.0);
    t.realized_swap = f.number("realized_swap", 0.0);
    t.accumulated_swap = f.first_number("accumulated_swap", "total_swap", 0.0);
    t.total_swap = f.first_number("total_swap", "accumulated_swap", 0.0);
    {
        const Json* days = f.get("swap_days");
        t.swap_days = days == nullptr || days->is_null() ? 0 : to_int(*days, "swap_days");
    }
    t.gross_profit = f.first_number("gross_profit", "profit", 0.0);
    t.net_profit = f.first_number("net_profit", "profit", 0.0);
    t.status = f.stored_text("status", "OPEN");
    t.spread_snapshot = f.object("spread_snapshot");

    t.instrument_id = f.has("instrument_id") ? f.text("instrument_id") : f.text("symbol");
    t.trading_product_id = f.text("trading_product_id", "FOREX_STANDARD", true);
    t.trading_product_version = f.text("trading_product_version", "1.0", true);
    t.trading_policy_id = f.text("trading_policy_id", "FOREX_STANDARD_POLICY", true);
    t.trading_policy_version = f.text("trading_policy_version", "1.0", true);
    t.trading_product_capabilities = f.texts("trading_product_capabilities", true);
    t.trading_policy_capabilities = f.texts("trading_policy_capabilities", true);

    std::optional<instruments::PositionQuantity> quantity;
    if (const Json* value = f.get("quantity")) {
        quantity = quantity_of(*value, "quantity");
    } else if (const Json* lot = f.get("lot_size")) {
        quantity = quantity_of(*lot, "lot_size");
    } else {
        quantity = instruments::PositionQuantity(DEFAULT_LOT_SIZE);
    }
    t.quantity_unit = f.has("quantity_unit")
                          ? core::parse_enum_strict<instruments::QuantityUnit>(f.text("quantity_unit"))
                          : instruments::QuantityUnit::LOT;
    t.quantity_precision = f.precision("quantity_precision");
    t.contract_precision = f.precision("contract_precision");
    t.margin_calculation_precision = f.precision("margin_calculation_precision");
    t.quantity_display_value = f.text("quantity_display_value");

    t.contract_specification_id = f.text("contract_specification_id", "FOREX_STANDARD_LOT", true);
    t.contract_specification_version = f.text("contract_specification_version", "1.0", true);
    t.contract_unit = f.text("contract_unit", "base_units", true);
    {
        const Json* multiplier = f.get("contract_multiplier");
        const double value = multiplier == nullptr || multiplier->is_null() ? 0.0 : to_double(*multiplier, "contract_multiplier");
        t.contract_multiplier = value == 0.0 ? CONTRACT_SIZE : value;
    }
    t.exposure_currency = f.text("exposure_currency");
    t.exposure_metadata = f.object("exposure_metadata");
    t.exposure_display_metadata = f.object("exposure_display_metadata");
    t.margin_calculation_metadata = f.object("margin_calculation_metadata");

    t.required_margin = f.margin_number("required_margin");
    t.used_margin_at_entry = f.margin_number("used_margin_at_entry");
    t.reserved_margin = f.margin_number("reserved_margin");
    t.released_margin = f.margin_number("released_margin");
    {
        const Json* leverage = f.get("leverage_snapshot");
        t.margin_leverage = leverage == nullptr || leverage->is_null() ? 0.0 : to_double(*leverage, "leverage_snapshot");
    }
    t.initial_margin = f.margin_number(f.has("initial_margin") ? "initial_margin" : "required_margin");
    t.maintenance_margin = f.margin_number(f.has("maintenance_margin") ? "maintenance_margin" : "required_margin");

    t.margin_profile_id = f.text("margin_profile_id");
    t.margin_profile_version = f.text("margin_profile_version");
    t.margin_model_type = f.text("margin_model_type");
    t.margin_currency = f.text("margin_currency");
    t.charge_profile_id = f.text("charge_profile_id");
    t.charge_profile_version = f.text("charge_profile_version");
    t.tax_profile_id = f.text("tax_profile_id");
    t.tax_profile_version = f.text("tax_profile_version");
    t.financing_profile_id = f.text("financing_profile_id");
    t.financing_profile_version = f.text("financing_profile_version");
    t.cost_currency = f.text("cost_currency");
    t.close_reason = f.text("close_reason");

    if (const Json* allocation = f.get("margin_allocation"); allocation != nullptr && allocation->is_object()) {
        t.margin_allocation = TradeMarginAllocation::from_dict(*allocation);
    }
    t.total_charges_exact = f.text("total_charges_exact", "0", true);
    t.total_taxes_exact = f.text("total_taxes_exact", "0", true);
    t.total_financing_exact = f.text("total_financing_exact", "0", true);
    t.total_cost_exact = f.text("total_cost_exact", "0", true);
    if (const Json* allocation = f.get("trade_cost_allocation"); allocation != nullptr && allocation->is_object()) {
        t.cost_allocation = std::make_shared<const TradeCostAllocation>(TradeCostAllocation::from_dict(*allocation));
    }

    t.execution_policy_id = f.text("execution_policy_id", "FOREX_STANDARD_EXECUTION", true);
    t.execution_policy_version = f.text("execution_policy_version", "1.0", true);
    t.lifecycle_policy_id = f.text("lifecycle_policy_id", "FOREX_STANDARD_LIFECYCLE", true);
    t.lifecycle_policy_version = f.text("lifecycle_policy_version", "1.0", true);
    {
        std::string state_text = f.text("position_state");
        if (state_text.empty()) {
            const Json* status = f.get("status");
            state_text = status == nullptr || to_text(*status) == "OPEN" ? "open" : "closed";
        }
        t.position_state = std::move(state_text);
    }
    t.applied_lifecycle_event_ids = f.texts("applied_lifecycle_event_ids", true);
    t.original_quantity_exact = f.text("original_quantity_exact");
    t.remaining_quantity_exact = f.text("remaining_quantity_exact");
    t.closed_quantity_exact = f.text("closed_quantity_exact");
    t.scheduled_square_off_at = read_datetime(f.get("scheduled_square_off_at"));

    // The entry-time risk of newer saves; older ones leave it to the record.
    const bool has_initial_stop = f.has("initial_stop_loss");
    const std::optional<double> initial_stop = f.optional_number("initial_stop_loss");
    const bool has_initial_risk = f.has("initial_risk_amount") && !Form::blank(f.get("initial_risk_amount"));
    const double initial_risk = has_initial_risk ? f.number("initial_risk_amount", 0.0) : 0.0;
    if (has_initial_stop) t.initial_stop_loss = initial_stop;
    if (has_initial_risk) t.initial_risk_amount = initial_risk;

    Trade record = Trade::from_fields(std::move(t), quantity);
    if (has_initial_stop) record.initial_stop_loss = initial_stop;
    if (has_initial_risk) record.initial_risk_amount = initial_risk;
    record.equity_at_entry = f.margin_number("equity_at_entry");

    record.swap_rollovers = f.texts("swap_rollovers", false);
    if (const Json* partials = f.get("partial_close_events")) {
        if (partials->is_null()) null_conversion("partial_close_events");
        if (!partials->is_array()) throw core::TypeError("Saved position value 'partial_close_events' must be a list");
        record.partial_close_events.reserve(partials->size());
        for (const Json& item : *partials) record.partial_close_events.push_back(partial_close_from(item, record.trade_id));
    }
    if (record.total_costs == 0.0) record.total_costs = record.total_commission + record.total_swap;
    return record;
}

// ---- snapshot form ----

Json serialize_market_snapshot(const MarketSnapshot& s) {
    Json out = Json::object();
    out["mode"] = std::string(s.mode());
    out["timestamp"] = datetime_value(s.timestamp());
    out["open"] = optional_number(s.open());
    out["high"] = optional_number(s.high());
    out["low"] = optional_number(s.low());
    out["close"] = optional_number(s.close());
    out["bid"] = optional_number(s.bid());
    out["ask"] = optional_number(s.ask());
    out["last"] = optional_number(s.last());
    out["volume"] = optional_number(s.volume());
    return out;
}

Json serialize_market_snapshot(const std::optional<MarketSnapshot>& snapshot) {
    return snapshot ? serialize_market_snapshot(*snapshot) : Json(nullptr);
}

std::optional<MarketSnapshot> market_snapshot_from_state(const Json& state) {
    if (!state.is_object()) return std::nullopt;
    const Json* mode = core::find_key(state, "mode");
    const bool tick = mode == nullptr || mode->is_null() || to_text(*mode) != SNAPSHOT_MODE_CANDLE;
    const core::UtcTime timestamp = require_datetime(core::find_key(state, "timestamp"), "MarketSnapshot.timestamp");
    return MarketSnapshot::restore(tick, timestamp, snapshot_number(state, "open"), snapshot_number(state, "high"),
                                   snapshot_number(state, "low"), snapshot_number(state, "close"),
                                   snapshot_number(state, "bid"), snapshot_number(state, "ask"),
                                   snapshot_number(state, "last"), snapshot_number(state, "volume"));
}

// ---- save-file keys ----

void write_position_forms(const PositionManager& book, Json& state) {
    const auto open = book.get_open_positions();
    state["open_trade"] = open.empty() ? Json(nullptr) : serialize_trade(*open.back());
    Json open_forms = Json::array();
    for (const auto& trade : open) {
        if (trade) open_forms.push_back(serialize_trade(*trade));
    }
    state["open_trades"] = std::move(open_forms);
    Json closed_forms = Json::array();
    std::set<std::string> applied;
    for (const auto& trade : book.get_trades()) {
        if (!trade) continue;
        applied.insert(trade->applied_lifecycle_event_ids.begin(), trade->applied_lifecycle_event_ids.end());
        if (trade->status == "CLOSED") closed_forms.push_back(serialize_trade(*trade));
    }
    state["closed_trades"] = std::move(closed_forms);
    Json ids = Json::array();
    for (const std::string& id : applied) ids.push_back(id);
    state["applied_lifecycle_event_ids"] = std::move(ids);
}

RestoredPositionForms read_position_forms(const Json& state) {
    RestoredPositionForms out;
    auto read_list = [](const Json* list, std::vector<std::shared_ptr<Trade>>& into) {
        if (list == nullptr || !list->is_array()) return;
        into.reserve(list->size());
        for (const Json& item : *list) {
            if (auto trade = trade_from_state(item)) into.push_back(std::make_shared<Trade>(std::move(*trade)));
        }
    };
    read_list(core::find_key(state, "closed_trades"), out.closed_trades);
    const Json* open_list = core::find_key(state, "open_trades");
    if (open_list != nullptr && open_list->is_array() && !open_list->empty()) {
        read_list(open_list, out.open_trades);
    } else if (const Json* single = core::find_key(state, "open_trade")) {
        if (auto trade = trade_from_state(*single)) out.open_trades.push_back(std::make_shared<Trade>(std::move(*trade)));
    }
    return out;
}

void restore_position_forms(const Json& state, PositionManager& book) {
    const RestoredPositionForms forms = read_position_forms(state);
    book.restore_trades(forms.closed_trades, forms.open_trades);
}

}  // namespace tav::trading
