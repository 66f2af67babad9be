// trading/trade_state.cpp
#include "trading/trade_state.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "core/EnumText.hpp"
#include "core/FreshColumns.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "core/JsonMemberIndex.hpp"
#include "core/Uuid.hpp"
#include "storage/replay_timezone.hpp"
#include "trading/PositionManager.hpp"
#include "trading/TradeCostAllocation.hpp"
#include "trading/trade_cost_reconciliation.hpp"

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

Json text_list(std::span<const std::string> values) {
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

[[maybe_unused]] bool trade_state_digit(char c) noexcept { return c >= '0' && c <= '9'; }

int trade_state_digits(std::string_view text, std::size_t at, std::size_t count) noexcept {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

}  // namespace

// The writer's own layout, read without the general reader: the instant it
// reads from the same text.
std::optional<core::UtcTime> writer_layout_instant(std::string_view text) noexcept {
    static constexpr std::string_view SHAPE = "dddd-dd-ddTdd:dd:dd+00:00";
    if (text.size() != SHAPE.size()) return std::nullopt;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: the separators compared whole, and at the
        // digits' places a high nibble of 3 and a low one below 10.
        static constexpr auto WORDS = [] {
            std::array<std::array<std::uint64_t, 2>, 3> words{};  // {digit places, separators}
            for (std::size_t i = 0; i < 24; ++i) {
                const std::uint64_t byte = std::uint64_t{0xFF} << (8 * (i % 8));
                if (SHAPE[i] == 'd') {
                    words[i / 8][0] |= byte;
                } else {
                    words[i / 8][1] |= (std::uint64_t{static_cast<unsigned char>(SHAPE[i])} << (8 * (i % 8)));
                }
            }
            return words;
        }();
        constexpr std::uint64_t HIGH = 0xF0F0F0F0F0F0F0F0ULL;
        constexpr std::uint64_t THREES = 0x3030303030303030ULL;
        constexpr std::uint64_t SIXES = 0x0606060606060606ULL;
        std::uint64_t wrong = static_cast<std::uint64_t>(text[24] != SHAPE[24]);
        for (std::size_t w = 0; w < 3; ++w) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + 8 * w, sizeof(word));
            const std::uint64_t digits = WORDS[w][0];
            wrong |= (word & ~digits) ^ WORDS[w][1];
            wrong |= (word & digits & HIGH) ^ (THREES & digits);
            wrong |= ((word & digits & ~HIGH) + (SIXES & digits)) & HIGH & digits;
        }
        if (wrong != 0) return std::nullopt;
    } else {
        for (std::size_t i = 0; i < SHAPE.size(); ++i) {
            if (SHAPE[i] == 'd' ? !trade_state_digit(text[i]) : text[i] != SHAPE[i]) return std::nullopt;
        }
    }
    const int year = trade_state_digits(text, 0, 4);
    const int hour = trade_state_digits(text, 11, 2);
    const int minute = trade_state_digits(text, 14, 2);
    const int second = trade_state_digits(text, 17, 2);
    const std::chrono::year_month_day day{std::chrono::year{year},
                                          std::chrono::month{static_cast<unsigned>(trade_state_digits(text, 5, 2))},
                                          std::chrono::day{static_cast<unsigned>(trade_state_digits(text, 8, 2))}};
    if (year < 1970 || year > 2999 || !day.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return core::UtcTime{std::chrono::sys_days{day} + std::chrono::hours{hour} + std::chrono::minutes{minute} +
                         std::chrono::seconds{second}};
}

namespace {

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
        if (const auto instant = writer_layout_instant(text)) return instant;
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

// ---- the values of a kept form, read as the tree's values read ----

using StoredKind = StoredTradeForms::Kind;

const Json& empty_object_json() {
    static const Json value = Json::object();
    return value;
}

const Json& empty_array_json() {
    static const Json value = Json::array();
    return value;
}

// One member of a kept form: a scalar in place, a text viewed in the store,
// a mapping or list as a tree (the empty ones shared).
// Left unset until a member is laid into it (a form holds a few of the
// hundred keys): only the part of its kind is read.
struct StoredValue {
    StoredKind kind;
    std::uint64_t unsigned_value;
    std::int64_t integer;
    double real;
    std::string_view text;
    const Json* tree;
    const core::SharedValue<TradeCostAllocation>* ledger;

    [[nodiscard]] bool is_null() const noexcept { return kind == StoredKind::JSON_NULL; }
    [[nodiscard]] bool is_text() const noexcept { return kind == StoredKind::TEXT; }
    [[nodiscard]] bool is_boolean() const noexcept {
        return kind == StoredKind::JSON_FALSE || kind == StoredKind::JSON_TRUE;
    }
    [[nodiscard]] bool is_number() const noexcept {
        return kind == StoredKind::UNSIGNED || kind == StoredKind::INTEGER || kind == StoredKind::FLOAT;
    }
    //! A mapping or a list as the tree holds it; null for a scalar.
    [[nodiscard]] const Json* structured() const noexcept { return tree; }
    //! As the tree's get<double>() of a number.
    [[nodiscard]] double number() const noexcept {
        switch (kind) {
            case StoredKind::UNSIGNED: return static_cast<double>(unsigned_value);
            case StoredKind::INTEGER: return static_cast<double>(integer);
            default: return real;
        }
    }
    //! The scalar as a tree value, for the rules written over trees only.
    [[nodiscard]] Json scalar_json() const {
        switch (kind) {
            case StoredKind::JSON_FALSE: return false;
            case StoredKind::JSON_TRUE: return true;
            case StoredKind::UNSIGNED: return unsigned_value;
            case StoredKind::INTEGER: return integer;
            case StoredKind::FLOAT: return real;
            case StoredKind::TEXT: return std::string(text);
            default: return nullptr;
        }
    }
};

// The text of a string value, without a copy.
std::optional<std::string_view> text_view(const Json& value) noexcept {
    if (!value.is_string()) return std::nullopt;
    return std::string_view(value.get_ref<const std::string&>());
}
std::optional<std::string_view> text_view(const StoredValue& value) noexcept {
    if (!value.is_text()) return std::nullopt;
    return value.text;
}

core::SharedValue<TradeCostAllocation> made_ledger_of(const Json& /*value*/) { return {}; }
core::SharedValue<TradeCostAllocation> made_ledger_of(const StoredValue& value) {
    return value.ledger != nullptr ? *value.ledger : core::SharedValue<TradeCostAllocation>();
}

bool is_null_value(const Json& value) noexcept { return value.is_null(); }
bool is_null_value(const StoredValue& value) noexcept { return value.is_null(); }

bool is_empty_text(const Json& value) noexcept {
    return value.is_string() && value.get_ref<const std::string&>().empty();
}
bool is_empty_text(const StoredValue& value) noexcept { return value.is_text() && value.text.empty(); }

// The tree of a mapping or list; null for a scalar.
const Json* structured_json(const Json& value) noexcept { return value.is_structured() ? &value : nullptr; }
const Json* structured_json(const StoredValue& value) noexcept { return value.structured(); }

double to_double(const StoredValue& value, std::string_view key) {
    if (value.is_number()) return value.number();
    if (value.is_boolean()) return value.kind == StoredKind::JSON_TRUE ? 1.0 : 0.0;
    if (value.is_text()) {
        if (const auto parsed = core::parse_double(value.text)) return *parsed;
        throw core::ValueError("could not convert string to float: '" + std::string(value.text) + "'");
    }
    if (value.is_null()) null_conversion(key);
    throw core::TypeError("Saved position value '" + std::string(key) + "' must be a number");
}

std::string to_text(const StoredValue& value) {
    if (value.is_text()) return std::string(value.text);
    if (const Json* tree = value.structured()) return to_text(*tree);
    return to_text(value.scalar_json());
}

int to_int(const StoredValue& value, std::string_view key) {
    if (value.kind == StoredKind::UNSIGNED || value.kind == StoredKind::INTEGER || value.kind == StoredKind::FLOAT ||
        value.is_boolean() || value.is_text()) {
        return to_int(value.scalar_json(), key);
    }
    if (value.is_null()) null_conversion(key);
    throw core::TypeError("Saved position value '" + std::string(key) + "' must be a whole number");
}

std::optional<core::UtcTime> read_datetime(const StoredValue* value) {
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (value->is_text()) {
        if (value->text.empty()) return std::nullopt;
        if (const auto instant = writer_layout_instant(value->text)) return instant;
        return storage::require_canonical_utc_datetime(storage::TimeValue(std::string(value->text)),
                                                       SAVED_DATETIME_SOURCE);
    }
    if (const Json* tree = value->structured()) return read_datetime(tree);
    const Json scalar = value->scalar_json();
    return read_datetime(&scalar);
}

template <class Value>
core::UtcTime require_datetime(const Value* value, std::string_view source) {
    if (const auto instant = read_datetime(value)) return *instant;
    return storage::require_canonical_utc_datetime(storage::TimeValue{}, source);
}

instruments::PositionQuantity quantity_of(const StoredValue& value, std::string_view key) {
    if (value.is_text()) return instruments::PositionQuantity(std::string(value.text));
    return instruments::PositionQuantity(to_double(value, key));
}

// The lookups the rules are written in, over a stored mapping (JsonForm) or
// a kept form (StoredForm): `Derived::get(key)` gives the member's value or
// null.
template <class Derived>
class FormRules {
public:
    [[nodiscard]] auto get(TradeFormKey key) const { return static_cast<const Derived&>(*this).member(key); }
    [[nodiscard]] bool has(TradeFormKey key) const { return get(key) != nullptr; }
    template <class Value>
    [[nodiscard]] static bool blank(const Value* value) {
        return value == nullptr || is_null_value(*value) || is_empty_text(*value);
    }

    //! Double of `key`; `fallback` when missing (a null is converted and refused).
    [[nodiscard]] double number(TradeFormKey key, double fallback) const {
        const auto* value = get(key);
        return value == nullptr ? fallback : to_double(*value, trade_form_key_text(key));
    }
    //! Double of the first present key, else `fallback`.
    [[nodiscard]] double first_number(TradeFormKey first, TradeFormKey second, double fallback) const {
        if (const auto* value = get(first)) return to_double(*value, trade_form_key_text(first));
        if (const auto* value = get(second)) return to_double(*value, trade_form_key_text(second));
        return fallback;
    }
    //! Double of `key`, 0.0 when missing, null or empty text.
    [[nodiscard]] double margin_number(TradeFormKey key) const {
        const auto* value = get(key);
        return blank(value) ? 0.0 : to_double(*value, trade_form_key_text(key));
    }
    //! Text of `key`, `fallback` when missing or null (and when empty, if asked).
    [[nodiscard]] std::string text(TradeFormKey key, std::string_view fallback = {},
                                   bool empty_is_missing = false) const {
        const auto* value = get(key);
        if (value == nullptr || is_null_value(*value)) return std::string(fallback);
        std::string out = to_text(*value);
        if (empty_is_missing && out.empty()) return std::string(fallback);
        return out;
    }
    //! `text(key, fallback, empty_is_missing)` into `into`, its room reused.
    // A text a record already holds (its default, mostly) is left as it is.
    template <class Text>
    void text_into(Text& into, TradeFormKey key, std::string_view fallback = {},
                   bool empty_is_missing = false) const {
        const auto assign = [&into](std::string_view text) {
            if (std::string_view(into) != text) into = text;
        };
        const auto* value = get(key);
        if (value == nullptr || is_null_value(*value)) {
            assign(fallback);
            return;
        }
        if (const std::optional<std::string_view> view = text_view(*value)) {
            assign(empty_is_missing && view->empty() ? fallback : *view);
            return;
        }
        std::string out = to_text(*value);
        assign(empty_is_missing && out.empty() ? fallback : std::string_view(out));
    }
    //! Text as stored; `fallback` only when missing.
    [[nodiscard]] std::string stored_text(TradeFormKey key, std::string_view fallback) const {
        const auto* value = get(key);
        return value == nullptr ? std::string(fallback) : to_text(*value);
    }
    //! Precision rule: 2 when missing, 0 when null or 0.
    [[nodiscard]] int precision(TradeFormKey key) const {
        const auto* value = get(key);
        if (value == nullptr) return 2;
        if (is_null_value(*value)) return 0;
        return to_int(*value, trade_form_key_text(key));
    }
    //! `into` (an empty mapping) becomes the mapping of `key`, when there is one.
    void copy_object(TradeFormKey key, core::JsonBox& into) const {
        const auto* value = get(key);
        const Json* tree = value != nullptr ? structured_json(*value) : nullptr;
        if (tree != nullptr && tree->is_object() && !tree->empty()) into = *tree;
    }
    //! The ledger of `key` made already when the form was kept, or null.
    [[nodiscard]] core::SharedValue<TradeCostAllocation> made_ledger(TradeFormKey key) const {
        const auto* value = get(key);
        return value != nullptr ? made_ledger_of(*value) : core::SharedValue<TradeCostAllocation>();
    }
    //! The mapping of `key`, or null.
    [[nodiscard]] const Json* mapping(TradeFormKey key) const {
        const auto* value = get(key);
        const Json* tree = value != nullptr ? structured_json(*value) : nullptr;
        return tree != nullptr && tree->is_object() ? tree : nullptr;
    }
    //! The list of `key`: null when missing; throws for a null or another value.
    [[nodiscard]] const Json* list(TradeFormKey key) const {
        const auto* value = get(key);
        if (value == nullptr) return nullptr;
        const std::string_view name = trade_form_key_text(key);
        if (is_null_value(*value)) null_conversion(name);
        const Json* tree = structured_json(*value);
        if (tree == nullptr || !tree->is_array()) {
            throw core::TypeError("Saved position value '" + std::string(name) + "' must be a list");
        }
        return tree;
    }
    //! The stored list as texts; empty when missing (and when null, if asked).
    [[nodiscard]] std::vector<std::string> texts(TradeFormKey key, bool null_is_empty) const {
        std::vector<std::string> out;
        if (null_is_empty) {
            const auto* value = get(key);
            if (value != nullptr && is_null_value(*value)) return out;
        }
        const Json* items = list(key);
        if (items == nullptr) return out;
        out.reserve(items->size());
        for (const Json& item : *items) out.push_back(to_text(item));
        return out;
    }
    [[nodiscard]] std::optional<double> optional_number(TradeFormKey key) const {
        const auto* value = get(key);
        if (value == nullptr || is_null_value(*value)) return std::nullopt;
        return to_double(*value, trade_form_key_text(key));
    }
};

// A stored mapping, its members found through an index of its keys (the
// rules look up about a hundred keys, most of them absent from an older or
// smaller form).
class JsonForm : public FormRules<JsonForm> {
public:
    explicit JsonForm(const Json& state) : index_(state) {}
    [[nodiscard]] const Json* member(TradeFormKey key) const { return index_.find(trade_form_key_text(key)); }

private:
    core::JsonMemberIndex index_;
};

// A kept form, its members laid out by key.
class StoredForm : public FormRules<StoredForm> {
public:
    explicit StoredForm(std::span<const StoredValue> values, const std::array<std::int16_t, TRADE_FORM_KEY_COUNT>& at)
        : values_(values), at_(at) {}
    [[nodiscard]] const StoredValue* member(TradeFormKey key) const {
        const std::int16_t at = at_[static_cast<std::size_t>(key)];
        return at < 0 ? nullptr : &values_[static_cast<std::size_t>(at)];
    }

private:
    std::span<const StoredValue> values_;
    const std::array<std::int16_t, TRADE_FORM_KEY_COUNT>& at_;
};

instruments::PositionQuantity quantity_of(const Json& value, std::string_view key) {
    if (value.is_string()) return instruments::PositionQuantity(value.get<std::string>());
    return instruments::PositionQuantity(to_double(value, key));
}

PartialCloseEvent partial_close_from(const Json& item, const std::string& record_id) {
    if (!item.is_object()) throw core::TypeError("Saved partial close must be a mapping");
    const core::JsonMemberIndex index(item);
    const auto number = [&](std::string_view key) {
        const Json* value = index.find(key);
        return value == nullptr ? 0.0 : to_double(*value, key);
    };
    PartialCloseEvent event;
    {
        const Json* value = index.find("trade_id");
        std::string id = value == nullptr || value->is_null() ? std::string() : to_text(*value);
        event.trade_id = id.empty() ? record_id : std::move(id);
    }
    event.close_time = require_datetime(index.find("close_time"), "PartialCloseEvent.close_time");
    event.close_price = number("close_price");
    event.closed_volume = number("closed_volume");
    event.remaining_volume = number("remaining_volume");
    event.gross_profit = number("gross_profit");
    event.exit_commission = number("exit_commission");
    event.allocated_entry_commission = number("allocated_entry_commission");
    event.allocated_swap = number("allocated_swap");
    event.balance_delta = number("balance_delta");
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
    const core::SharedValue<TradeCostAllocation> ledger = trade_cost_ledger(t);
    out.put("trade_cost_allocation", ledger ? ledger->to_dict() : Json(nullptr));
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

namespace {

using K = TradeFormKey;

// The rules of trade_from_state over either kind of form, into `t`, a record
// as a Trade is made (built where it is to stay, so that no whole record is
// moved on its way).
template <class F>
void trade_from_form(const F& f, Trade& t) {
    f.text_into(t.trade_id, K::UUID);
    if (t.trade_id.empty()) {
        f.text_into(t.trade_id, K::TRADE_ID);  // empty: the record makes a new one
    } else if (const auto* stored_id = f.get(K::TRADE_ID);
               stored_id != nullptr && !is_null_value(*stored_id) && !text_view(*stored_id)) {
        (void)f.text(K::TRADE_ID);  // read as ever, though the uuid wins
    }
    f.text_into(t.visible_trade_id, K::VISIBLE_TRADE_ID);
    t.direction = f.stored_text(K::DIRECTION, "BUY");
    t.entry_time = require_datetime(f.get(K::ENTRY_TIME), "Trade.entry_time");
    t.entry_price = f.number(K::ENTRY_PRICE, 0.0);
    t.lot_size = f.first_number(K::LOT_SIZE, K::QUANTITY, DEFAULT_LOT_SIZE);
    t.initial_volume = f.first_number(K::INITIAL_VOLUME, K::LOT_SIZE, DEFAULT_LOT_SIZE);
    t.current_volume = f.first_number(K::CURRENT_VOLUME, K::LOT_SIZE, DEFAULT_LOT_SIZE);
    t.stop_loss = f.optional_number(K::STOP_LOSS);
    t.take_profit = f.optional_number(K::TAKE_PROFIT);
    t.close_time = read_datetime(f.get(K::CLOSE_TIME));
    t.close_price = f.optional_number(K::CLOSE_PRICE);

    t.profit = f.number(K::PROFIT, 0.0);
    t.entry_commission = f.number(K::ENTRY_COMMISSION, 0.0);
    t.exit_commission = f.number(K::EXIT_COMMISSION, 0.0);
    t.total_commission = f.number(K::TOTAL_COMMISSION, 0.0);
    t.current_swap = f.number(K::CURRENT_SWAP, 0.0);
    t.swap_rate = f.number(K::SWAP_RATE, 0.0);
    t.long_swap_rate = f.number(K::LONG_SWAP_RATE, 0.0);
    t.short_swap_rate = f.number(K::SHORT_SWAP_RATE, 0.0);
    t.total_costs = f.number(K::TOTAL_COSTS, 0.0);
    t.realized_profit = f.number(K::REALIZED_PROFIT, 0.0);
    t.realized_commission = f.number(K::REALIZED_COMMISSION, 0.0);
    t.realized_swap = f.number(K::REALIZED_SWAP, 0.0);
    t.accumulated_swap = f.first_number(K::ACCUMULATED_SWAP, K::TOTAL_SWAP, 0.0);
    t.total_swap = f.first_number(K::TOTAL_SWAP, K::ACCUMULATED_SWAP, 0.0);
    {
        const auto* days = f.get(K::SWAP_DAYS);
        t.swap_days = days == nullptr || is_null_value(*days) ? 0 : to_int(*days, "swap_days");
    }
    t.gross_profit = f.first_number(K::GROSS_PROFIT, K::PROFIT, 0.0);
    t.net_profit = f.first_number(K::NET_PROFIT, K::PROFIT, 0.0);
    t.status = f.stored_text(K::STATUS, "OPEN");
    f.copy_object(K::SPREAD_SNAPSHOT, t.spread_snapshot);

    t.instrument_id = f.has(K::INSTRUMENT_ID) ? f.text(K::INSTRUMENT_ID) : f.text(K::SYMBOL);
    f.text_into(t.trading_product_id, K::TRADING_PRODUCT_ID, "FOREX_STANDARD", true);
    f.text_into(t.trading_product_version, K::TRADING_PRODUCT_VERSION, "1.0", true);
    f.text_into(t.trading_policy_id, K::TRADING_POLICY_ID, "FOREX_STANDARD_POLICY", true);
    f.text_into(t.trading_policy_version, K::TRADING_POLICY_VERSION, "1.0", true);
    t.trading_product_capabilities = f.texts(K::TRADING_PRODUCT_CAPABILITIES, true);
    t.trading_policy_capabilities = f.texts(K::TRADING_POLICY_CAPABILITIES, true);

    std::optional<instruments::PositionQuantity> quantity;
    if (const auto* value = f.get(K::QUANTITY)) {
        quantity = quantity_of(*value, "quantity");
    } else if (const auto* lot = f.get(K::LOT_SIZE)) {
        quantity = quantity_of(*lot, "lot_size");
    } else {
        static const instruments::PositionQuantity default_quantity(DEFAULT_LOT_SIZE);
        quantity = default_quantity;
    }
    t.quantity_unit = f.has(K::QUANTITY_UNIT)
                          ? core::parse_enum_strict<instruments::QuantityUnit>(f.text(K::QUANTITY_UNIT))
                          : instruments::QuantityUnit::LOT;
    t.quantity_precision = f.precision(K::QUANTITY_PRECISION);
    t.contract_precision = f.precision(K::CONTRACT_PRECISION);
    t.margin_calculation_precision = f.precision(K::MARGIN_CALCULATION_PRECISION);
    f.text_into(t.quantity_display_value, K::QUANTITY_DISPLAY_VALUE);

    f.text_into(t.contract_specification_id, K::CONTRACT_SPECIFICATION_ID, "FOREX_STANDARD_LOT", true);
    f.text_into(t.contract_specification_version, K::CONTRACT_SPECIFICATION_VERSION, "1.0", true);
    f.text_into(t.contract_unit, K::CONTRACT_UNIT, "base_units", true);
    {
        const auto* multiplier = f.get(K::CONTRACT_MULTIPLIER);
        const double value =
            multiplier == nullptr || is_null_value(*multiplier) ? 0.0 : to_double(*multiplier, "contract_multiplier");
        t.contract_multiplier = value == 0.0 ? CONTRACT_SIZE : value;
    }
    f.text_into(t.exposure_currency, K::EXPOSURE_CURRENCY);
    f.copy_object(K::EXPOSURE_METADATA, t.exposure_metadata);
    f.copy_object(K::EXPOSURE_DISPLAY_METADATA, t.exposure_display_metadata);
    f.copy_object(K::MARGIN_CALCULATION_METADATA, t.margin_calculation_metadata);

    t.required_margin = f.margin_number(K::REQUIRED_MARGIN);
    t.used_margin_at_entry = f.margin_number(K::USED_MARGIN_AT_ENTRY);
    t.reserved_margin = f.margin_number(K::RESERVED_MARGIN);
    t.released_margin = f.margin_number(K::RELEASED_MARGIN);
    {
        const auto* leverage = f.get(K::LEVERAGE_SNAPSHOT);
        t.margin_leverage =
            leverage == nullptr || is_null_value(*leverage) ? 0.0 : to_double(*leverage, "leverage_snapshot");
    }
    t.initial_margin = f.margin_number(f.has(K::INITIAL_MARGIN) ? K::INITIAL_MARGIN : K::REQUIRED_MARGIN);
    t.maintenance_margin = f.margin_number(f.has(K::MAINTENANCE_MARGIN) ? K::MAINTENANCE_MARGIN : K::REQUIRED_MARGIN);

    f.text_into(t.margin_profile_id, K::MARGIN_PROFILE_ID);
    f.text_into(t.margin_profile_version, K::MARGIN_PROFILE_VERSION);
    f.text_into(t.margin_model_type, K::MARGIN_MODEL_TYPE);
    f.text_into(t.margin_currency, K::MARGIN_CURRENCY);
    f.text_into(t.charge_profile_id, K::CHARGE_PROFILE_ID);
    f.text_into(t.charge_profile_version, K::CHARGE_PROFILE_VERSION);
    f.text_into(t.tax_profile_id, K::TAX_PROFILE_ID);
    f.text_into(t.tax_profile_version, K::TAX_PROFILE_VERSION);
    f.text_into(t.financing_profile_id, K::FINANCING_PROFILE_ID);
    f.text_into(t.financing_profile_version, K::FINANCING_PROFILE_VERSION);
    f.text_into(t.cost_currency, K::COST_CURRENCY);
    f.text_into(t.close_reason, K::CLOSE_REASON);

    if (const Json* allocation = f.mapping(K::MARGIN_ALLOCATION)) {
        t.margin_allocation =
            core::SharedValue<TradeMarginAllocation>::make(TradeMarginAllocation::from_dict(*allocation));
    }
    f.text_into(t.total_charges_exact, K::TOTAL_CHARGES_EXACT, "0", true);
    f.text_into(t.total_taxes_exact, K::TOTAL_TAXES_EXACT, "0", true);
    f.text_into(t.total_financing_exact, K::TOTAL_FINANCING_EXACT, "0", true);
    f.text_into(t.total_cost_exact, K::TOTAL_COST_EXACT, "0", true);
    if (core::SharedValue<TradeCostAllocation> made = f.made_ledger(K::TRADE_COST_ALLOCATION)) {
        t.cost_allocation = std::move(made);
    } else if (const Json* allocation = f.mapping(K::TRADE_COST_ALLOCATION)) {
        t.cost_allocation = core::SharedValue<TradeCostAllocation>::make(TradeCostAllocation::from_dict(*allocation));
    }

    f.text_into(t.execution_policy_id, K::EXECUTION_POLICY_ID, "FOREX_STANDARD_EXECUTION", true);
    f.text_into(t.execution_policy_version, K::EXECUTION_POLICY_VERSION, "1.0", true);
    f.text_into(t.lifecycle_policy_id, K::LIFECYCLE_POLICY_ID, "FOREX_STANDARD_LIFECYCLE", true);
    f.text_into(t.lifecycle_policy_version, K::LIFECYCLE_POLICY_VERSION, "1.0", true);
    {
        std::string state_text = f.text(K::POSITION_STATE);
        if (state_text.empty()) {
            const auto* status = f.get(K::STATUS);
            state_text = status == nullptr || to_text(*status) == "OPEN" ? "open" : "closed";
        }
        t.position_state = std::move(state_text);
    }
    t.applied_lifecycle_event_ids = f.texts(K::APPLIED_LIFECYCLE_EVENT_IDS, true);
    f.text_into(t.original_quantity_exact, K::ORIGINAL_QUANTITY_EXACT);
    f.text_into(t.remaining_quantity_exact, K::REMAINING_QUANTITY_EXACT);
    f.text_into(t.closed_quantity_exact, K::CLOSED_QUANTITY_EXACT);
    t.scheduled_square_off_at = read_datetime(f.get(K::SCHEDULED_SQUARE_OFF_AT));

    // The entry-time risk of newer saves; older ones leave it to the record.
    const bool has_initial_stop = f.has(K::INITIAL_STOP_LOSS);
    const std::optional<double> initial_stop = f.optional_number(K::INITIAL_STOP_LOSS);
    const bool has_initial_risk = f.has(K::INITIAL_RISK_AMOUNT) && !F::blank(f.get(K::INITIAL_RISK_AMOUNT));
    const double initial_risk = has_initial_risk ? f.number(K::INITIAL_RISK_AMOUNT, 0.0) : 0.0;
    if (has_initial_stop) t.initial_stop_loss = initial_stop;
    if (has_initial_risk) t.initial_risk_amount = initial_risk;

    Trade::complete_fields(t, quantity);
    if (has_initial_stop) t.initial_stop_loss = initial_stop;
    if (has_initial_risk) t.initial_risk_amount = initial_risk;
    t.equity_at_entry = f.margin_number(K::EQUITY_AT_ENTRY);

    t.swap_rollovers = f.texts(K::SWAP_ROLLOVERS, false);
    if (const Json* partials = f.list(K::PARTIAL_CLOSE_EVENTS)) {
        t.partial_close_events.reserve(partials->size());
        for (const Json& item : *partials) t.partial_close_events.push_back(partial_close_from(item, t.trade_id));
    }
    if (t.total_costs == 0.0) t.total_costs = t.total_commission + t.total_swap;
}

}  // namespace

std::optional<Trade> trade_from_state(const Json& state) {
    if (state.is_null() || !state.is_object() || state.empty()) return std::nullopt;
    std::optional<Trade> out(std::in_place);
    trade_from_form(JsonForm(state), *out);
    return out;
}

// ---- position forms kept without a tree ----

namespace {

constexpr std::array<std::string_view, TRADE_FORM_KEY_COUNT> TRADE_FORM_KEY_TEXTS{
#define TAV_TRADE_FORM_KEY_TEXT(name, text) text,
    TAV_TRADE_FORM_KEYS(TAV_TRADE_FORM_KEY_TEXT)
#undef TAV_TRADE_FORM_KEY_TEXT
};

// The keys by length, a few per length, so that a key is compared with at
// most a few names.
constexpr std::size_t LONGEST_TRADE_FORM_KEY = 30;
constexpr std::size_t TRADE_FORM_KEYS_PER_LENGTH = 12;
constexpr std::uint8_t NO_TRADE_FORM_KEY = 0xFF;
constexpr auto TRADE_FORM_KEYS_BY_LENGTH = [] {
    std::array<std::array<std::uint8_t, TRADE_FORM_KEYS_PER_LENGTH>, LONGEST_TRADE_FORM_KEY + 1> table{};
    for (auto& row : table) row.fill(NO_TRADE_FORM_KEY);
    for (std::size_t key = 0; key < TRADE_FORM_KEY_TEXTS.size(); ++key) {
        auto& row = table[TRADE_FORM_KEY_TEXTS[key].size()];  // a longer key would not compile
        std::size_t slot = 0;
        while (row[slot] != NO_TRADE_FORM_KEY) ++slot;  // nor a thirteenth key of one length
        row[slot] = static_cast<std::uint8_t>(key);
    }
    return table;
}();

constexpr std::size_t TEXT_BLOCK_BYTES = std::size_t{1} << 20;

}  // namespace

std::string_view trade_form_key_text(TradeFormKey key) noexcept {
    return TRADE_FORM_KEY_TEXTS[static_cast<std::size_t>(key)];
}

namespace {

std::uint64_t trade_form_key_word(const char* at) noexcept {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof(word));
    return word;
}

// Whether two texts of one length (up to 32 bytes) are the same, compared
// in whole words where they are eight bytes or longer: the keys are short
// and a library compare's call costs more than the compare.
bool same_trade_form_key(std::string_view name, std::string_view text) noexcept {
    const std::size_t size = text.size();
    if (size < 8) return std::memcmp(name.data(), text.data(), size) == 0;
    std::uint64_t differ = trade_form_key_word(name.data()) ^ trade_form_key_word(text.data());
    differ |= trade_form_key_word(name.data() + size - 8) ^ trade_form_key_word(text.data() + size - 8);
    if (size > 16) {
        differ |= trade_form_key_word(name.data() + 8) ^ trade_form_key_word(text.data() + 8);
        if (size > 24) differ |= trade_form_key_word(name.data() + 16) ^ trade_form_key_word(text.data() + 16);
    }
    return differ == 0;
}

static_assert(LONGEST_TRADE_FORM_KEY <= 32);

}  // namespace

std::optional<TradeFormKey> trade_form_key(std::string_view text, std::size_t expected) noexcept {
    if (text.empty() || text.size() > LONGEST_TRADE_FORM_KEY) return std::nullopt;
    if (expected < TRADE_FORM_KEY_COUNT && TRADE_FORM_KEY_TEXTS[expected].size() == text.size() &&
        same_trade_form_key(TRADE_FORM_KEY_TEXTS[expected], text)) {
        return static_cast<TradeFormKey>(expected);
    }
    for (const std::uint8_t key : TRADE_FORM_KEYS_BY_LENGTH[text.size()]) {
        if (key == NO_TRADE_FORM_KEY) break;
        const std::string_view name = TRADE_FORM_KEY_TEXTS[key];
        if (name.front() == text.front() && same_trade_form_key(name, text)) return static_cast<TradeFormKey>(key);
    }
    return std::nullopt;
}

void StoredTradeForms::reserve(std::size_t forms) {
    begins_.reserve(forms);
    if (begins_.empty() || forms <= begins_.size()) return;
    const std::size_t per_form = (member_count_ + begins_.size() - 1) / begins_.size();
    member_blocks_.reserve(forms * per_form / MEMBER_BLOCK + 1);
}

StoredTradeForms::Member& StoredTradeForms::new_member() {
    if (member_count_ == member_blocks_.size() * MEMBER_BLOCK) {
        member_blocks_.push_back(std::make_unique_for_overwrite<Member[]>(MEMBER_BLOCK));
    }
    Member& made = member_blocks_[member_count_ >> MEMBER_BLOCK_SHIFT][member_count_ & (MEMBER_BLOCK - 1)];
    ++member_count_;
    made = Member{};
    return made;
}

std::size_t StoredTradeForms::members_end(std::size_t form) const noexcept {
    return form + 1 < begins_.size() ? begins_[form + 1] : (open_ ? open_begin_ : member_count_);
}

void StoredTradeForms::begin_form() {
    if (open_) drop_form();
    open_begin_ = static_cast<std::uint32_t>(member_count_);
    open_trees_ = trees_.size();
    open_ledgers_ = ledgers_.size();
    open_ = true;
}

const char* StoredTradeForms::keep_text(std::string_view text) {
    if (text.empty()) return nullptr;
    if (text.size() > text_block_left_) {
        const std::size_t size = std::max(TEXT_BLOCK_BYTES, text.size());
        text_block_forms_.reserve(text_blocks_.size() + 1);
        text_blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        text_block_forms_.emplace_back(begins_.size(), size);
        text_next_ = text_blocks_.back().get();
        text_block_left_ = size;
    }
    char* kept = text_next_;
    std::memcpy(kept, text.data(), text.size());
    text_next_ += text.size();
    text_block_left_ -= text.size();
    return kept;
}

void StoredTradeForms::add_text(TradeFormKey key, std::string_view text) {
    Member& member = new_member();
    member.key = key;
    member.kind = Kind::TEXT;
    member.length = static_cast<std::uint32_t>(text.size());
    member.text = keep_text(text);
}

void StoredTradeForms::add_number(TradeFormKey key, const core::JsonNumber& number) {
    Member& member = new_member();
    member.key = key;
    member.length = 0;
    switch (number.kind) {
        case core::JsonNumber::Kind::UNSIGNED:
            member.kind = Kind::UNSIGNED;
            member.unsigned_value = number.unsigned_value;
            break;
        case core::JsonNumber::Kind::INTEGER:
            member.kind = Kind::INTEGER;
            member.integer = number.integer;
            break;
        case core::JsonNumber::Kind::FLOAT:
            member.kind = Kind::FLOAT;
            member.real = number.real;
            break;
    }
}

void StoredTradeForms::add_value(TradeFormKey key, Json value) {
    Member& member = new_member();
    member.key = key;
    member.length = 0;
    member.unsigned_value = 0;
    switch (value.type()) {
        case Json::value_t::null: member.kind = Kind::JSON_NULL; return;
        case Json::value_t::boolean: member.kind = value.get<bool>() ? Kind::JSON_TRUE : Kind::JSON_FALSE; return;
        case Json::value_t::number_unsigned:
            member.kind = Kind::UNSIGNED;
            member.unsigned_value = value.get<std::uint64_t>();
            return;
        case Json::value_t::number_integer:
            member.kind = Kind::INTEGER;
            member.integer = value.get<std::int64_t>();
            return;
        case Json::value_t::number_float:
            member.kind = Kind::FLOAT;
            member.real = value.get<double>();
            return;
        case Json::value_t::string: {
            const std::string& text = value.get_ref<const std::string&>();
            member.kind = Kind::TEXT;
            member.length = static_cast<std::uint32_t>(text.size());
            member.text = keep_text(text);
            return;
        }
        case Json::value_t::object:
        case Json::value_t::array:
            if (value.empty()) {
                member.kind = value.is_object() ? Kind::EMPTY_OBJECT : Kind::EMPTY_ARRAY;
                return;
            }
            break;
        default: break;
    }
    member.kind = Kind::TREE;
    member.tree = trees_.size();
    trees_.push_back(std::move(value));
}

void StoredTradeForms::add_empty(TradeFormKey key, bool object) {
    Member& member = new_member();
    member.key = key;
    member.kind = object ? Kind::EMPTY_OBJECT : Kind::EMPTY_ARRAY;
}

void StoredTradeForms::add_cost_allocation(core::SharedValue<TradeCostAllocation> ledger) {
    Member& member = new_member();
    member.key = TradeFormKey::TRADE_COST_ALLOCATION;
    member.kind = Kind::LEDGER;
    member.tree = ledgers_.size();
    ledgers_.push_back(std::move(ledger));
}

void StoredTradeForms::end_form() {
    if (!open_) return;
    begins_.push_back(open_begin_);
    open_ = false;
}

void StoredTradeForms::drop_form() {
    if (!open_) return;
    member_count_ = open_begin_;
    trees_.resize(open_trees_);
    ledgers_.resize(open_ledgers_);
    open_ = false;
}

void StoredTradeForms::clear() noexcept {
    std::vector<std::unique_ptr<Member[]>>().swap(member_blocks_);
    member_count_ = 0;
    released_members_ = 0;
    std::vector<std::uint32_t>().swap(begins_);
    open_ = false;
    text_blocks_.clear();
    text_block_forms_.clear();
    released_text_blocks_ = 0;
    text_block_left_ = 0;
    text_next_ = nullptr;
    trees_.clear();
    std::vector<core::SharedValue<TradeCostAllocation>>().swap(ledgers_);
}

std::optional<Trade> StoredTradeForms::trade(std::size_t form) const {
    std::optional<Trade> out(std::in_place);
    trade_into(form, *out);
    return out;
}

void StoredTradeForms::trade_into(std::size_t form, Trade& into) const {
    const std::size_t begin = begins_[form];
    const std::size_t end = members_end(form);
    std::array<StoredValue, TRADE_FORM_KEY_COUNT> values;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    std::array<std::int16_t, TRADE_FORM_KEY_COUNT> at;
    at.fill(-1);
    std::size_t count = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const Member& member = this->member(i);
        StoredValue& value = values[count];
        value.kind = member.kind;
        value.tree = nullptr;
        value.ledger = nullptr;
        switch (member.kind) {
            case Kind::UNSIGNED: value.unsigned_value = member.unsigned_value; break;
            case Kind::INTEGER: value.integer = member.integer; break;
            case Kind::FLOAT: value.real = member.real; break;
            case Kind::TEXT: value.text = std::string_view(member.text, member.length); break;
            case Kind::EMPTY_OBJECT: value.tree = &empty_object_json(); break;
            case Kind::EMPTY_ARRAY: value.tree = &empty_array_json(); break;
            case Kind::TREE: value.tree = &trees_[member.tree]; break;
            case Kind::LEDGER: value.ledger = &ledgers_[member.tree]; break;
            default: break;
        }
        at[static_cast<std::size_t>(member.key)] = static_cast<std::int16_t>(count);
        ++count;
    }
    trade_from_form(StoredForm(std::span<const StoredValue>(values.data(), count), at), into);
}

void StoredTradeForms::release_through(std::size_t form) noexcept {
    if (form >= begins_.size()) return;
    const std::size_t end = members_end(form);
    for (std::size_t i = released_members_; i < end; ++i) {
        const Member& kept = member(i);
        if (kept.kind == Kind::TREE) trees_[kept.tree] = Json();
        if (kept.kind == Kind::LEDGER) ledgers_[kept.tree].reset();  // the record holds its own
        if (((i + 1) & (MEMBER_BLOCK - 1)) == 0) {
            std::unique_ptr<Member[]>& block = member_blocks_[i >> MEMBER_BLOCK_SHIFT];
            core::release_pages(block.get(), MEMBER_BLOCK * sizeof(Member));
            block.reset();
        }
    }
    released_members_ = std::max(released_members_, end);
    // A block holds no text of a later form once the next block was begun
    // with this form or an earlier one.
    while (released_text_blocks_ + 1 < text_blocks_.size() &&
           text_block_forms_[released_text_blocks_ + 1].first <= form) {
        core::release_pages(text_blocks_[released_text_blocks_].get(), text_block_forms_[released_text_blocks_].second);
        text_blocks_[released_text_blocks_++].reset();
    }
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

void write_open_position_forms(const PositionManager& book, Json& state) {
    const std::span<const std::shared_ptr<Trade>> open = book.open_positions_view();
    state["open_trade"] = open.empty() ? Json(nullptr) : serialize_trade(*open.back());
    Json open_forms = Json::array();
    for (const auto& trade : open) {
        if (trade) open_forms.push_back(serialize_trade(*trade));
    }
    state["open_trades"] = std::move(open_forms);
}

void write_position_forms(const PositionManager& book, Json& state) {
    write_open_position_forms(book, state);
    Json closed_forms = Json::array();
    std::set<std::string> applied;
    for (const auto& trade : book.trades_view()) {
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
