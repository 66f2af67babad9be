// instruments/InstrumentSpecification.cpp
#include "instruments/InstrumentSpecification.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "core/TimeZones.hpp"

namespace tav::instruments {

using core::ExchangeId;
using core::InstrumentType;
using core::Json;
using core::MarketId;

namespace {

std::string instrument_specification_upper_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return out;
}

std::string instrument_specification_lower_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

const Json* entry_value(const Json& entry, std::string_view key) {
    const Json* value = core::find_key(entry, key);
    return value == nullptr || value->is_null() ? nullptr : value;
}

std::string entry_text(const Json& entry, std::string_view key, std::string_view fallback) {
    const Json* value = entry_value(entry, key);
    if (value == nullptr) {
        return std::string(fallback);
    }
    return value->is_string() ? value->get<std::string>() : core::dump_json(*value);
}

//! A configured number: JSON numbers and booleans as they are, numeric text as float() reads it.
double entry_number(const Json& entry, std::string_view key, double fallback) {
    const Json* value = entry_value(entry, key);
    if (value == nullptr) {
        return fallback;
    }
    if (value->is_number()) {
        return value->get<double>();
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? 1.0 : 0.0;
    }
    if (value->is_string()) {
        if (const auto parsed = core::parse_double(value->get_ref<const std::string&>())) {
            return *parsed;
        }
        throw core::ValueError(fmt::format("could not convert string to float: '{}'", value->get<std::string>()));
    }
    throw core::TypeError(fmt::format("'{}' must be a number, not {}", key, value->type_name()));
}

int entry_integer(const Json& entry, std::string_view key, int fallback) {
    const Json* value = entry_value(entry, key);
    if (value == nullptr) {
        return fallback;
    }
    if (value->is_number_integer() || value->is_boolean()) {
        return value->is_boolean() ? (value->get<bool>() ? 1 : 0) : static_cast<int>(value->get<std::int64_t>());
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        if (!std::isfinite(number)) {
            throw core::ValueError(fmt::format("cannot convert float {} to integer", core::shortest_repr(number)));
        }
        return static_cast<int>(number);
    }
    if (value->is_string()) {
        const std::string_view text = core::trim_ascii(value->get_ref<const std::string&>());
        int parsed = 0;
        const auto [end, ec] = std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0),
                                               text.data() + text.size(), parsed);
        if (ec == std::errc{} && end == text.data() + text.size() && !text.empty()) {
            return parsed;
        }
        throw core::ValueError(
            fmt::format("invalid literal for int() with base 10: '{}'", value->get<std::string>()));
    }
    throw core::TypeError(fmt::format("'{}' must be an integer, not {}", key, value->type_name()));
}

}  // namespace

const date::time_zone& InstrumentSpecification::timezone() const {
    const auto* zone = core::find_zone(timezone_name);
    if (zone == nullptr) {
        throw core::ValueError("Unknown time zone '" + timezone_name + "'.");
    }
    return *zone;
}

SymbolMetadata InstrumentSpecification::symbol_metadata() const {
    const std::string p = provider_symbol && !provider_symbol->empty() ? *provider_symbol : symbol;
    SymbolMetadata m;
    m.symbol = symbol;
    m.internal_identifier = symbol;
    m.display_name = display_name.empty() ? symbol : display_name;
    m.market_id = market_id;
    m.exchange_id = exchange_id;
    m.currency = currency;
    m.instrument_type = instrument_type_id;
    m.tick_size = tick_size;
    m.lot_size = lot_step;
    m.trading_session = default_session_template;
    m.trading_calendar = calendar_id();
    m.price_precision = price_precision;
    m.volume_precision = volume_precision;
    m.product_support = product_support;
    m.preferred_provider = "dukascopy";
    m.provider_symbol = p;
    m.provider_symbols = {{"dukascopy", p}};
    m.provider_aliases = {{"dukascopy", {p}}};
    m.provider_metadata = {{"dukascopy", {{"source", "instrument_specification"}}}};
    m.provider_specific_id = p;
    return m;
}

Json InstrumentSpecification::vaza_metadata() const {
    Json m = Json::object();
    m["instrument_type"] = instrument_type;
    m["instrument_category"] = instrument_type;
    m["asset_class"] = instrument_type;
    m["market_type"] = market_type;
    m["market_id"] = core::enum_text(market_id);
    m["exchange"] = exchange;
    m["exchange_id"] = core::enum_text(exchange_id);
    m["timezone"] = timezone_name;
    m["calendar_id"] = calendar_id();
    m["currency"] = currency;
    m["tick_size"] = tick_size;
    m["price_precision"] = price_precision;
    m["volume_precision"] = volume_precision;
    m["contract_size"] = contract_size;
    m["lot_step"] = lot_step;
    m["minimum_quantity"] = minimum_quantity;
    m["quantity_unit"] = lot_step < 1.0 ? "lot" : "unit";
    m["default_session_template"] = default_session_template;
    if (instrument_type == "cfd" || instrument_type == "metal" || instrument_type == "energy" ||
        instrument_type == "commodity") {
        m["contract_specification_id"] =
            fmt::format("{}_CFD_{}_{}", instrument_specification_upper_ascii(instrument_type), symbol, core::format_general(contract_size));
        m["contract_unit"] = instrument_type == "metal" ? "ounces" : "units";
        const double value = tick_size * contract_size;
        m["tick_value"] = value;
        m["point_value"] = value;
        m["pip_value"] = value;
    }
    return m;
}

InstrumentSpecificationRegistry::InstrumentSpecificationRegistry(std::vector<InstrumentSpecification> specifications) {
    for (auto& specification : specifications) {
        register_specification(std::move(specification));
    }
}

void InstrumentSpecificationRegistry::register_specification(InstrumentSpecification specification) {
    std::string key = instrument_specification_upper_ascii(specification.symbol);
    for (auto& [existing_key, existing] : specifications_) {
        if (existing_key == key) {
            existing = std::move(specification);
            return;
        }
    }
    specifications_.emplace_back(std::move(key), std::move(specification));
}

InstrumentSpecification InstrumentSpecificationRegistry::get(std::string_view symbol) const {
    const std::string key = instrument_specification_upper_ascii(core::trim_ascii(symbol));
    for (const auto& [existing_key, specification] : specifications_) {
        if (existing_key == key) {
            return specification;
        }
    }
    return default_specification(key);
}

bool InstrumentSpecificationRegistry::contains(std::string_view symbol) const {
    const std::string key = instrument_specification_upper_ascii(core::trim_ascii(symbol));
    return std::any_of(specifications_.begin(), specifications_.end(),
                       [&](const auto& entry) { return entry.first == key; });
}

InstrumentSpecificationRegistry InstrumentSpecificationRegistry::from_dukascopy_config(const Json& config) {
    InstrumentSpecificationRegistry registry;
    for (const auto& [symbol, entry] : config.items()) {
        registry.register_specification(specification_from_config(symbol, entry));
    }
    return registry;
}

InstrumentSpecification specification_from_config(std::string_view symbol, const Json& entry) {
    const std::string asset_class = instrument_specification_lower_ascii(entry_text(entry, "asset_class", "unknown"));
    InstrumentSpecification s;
    s.symbol = std::string(symbol);
    s.tick_size = entry_number(entry, "pip_size", 0.0001);
    s.price_precision = price_precision_from_tick_size(s.tick_size);
    s.provider_symbol = entry_text(entry, "dukascopy_symbol", symbol);
    s.display_name = entry_text(entry, "display_name", symbol);
    s.currency = currency_from_symbol(symbol);
    s.instrument_type = asset_class;
    s.default_session_template = "provider_defined";
    s.volume_precision = 2;

    if (asset_class == "forex") {
        s.kind = SpecificationKind::FOREX;
        s.market_type = "forex";
        s.exchange = "OTC";
        s.timezone_name = "UTC";
        s.calendar = forex_calendar();
        s.contract_size = 100000.0;
        s.lot_step = 0.01;
        s.minimum_quantity = 0.01;
        s.default_session_template = "forex_utc_week";
        s.market_id = MarketId::FOREX;
        s.exchange_id = ExchangeId::FOREX_VIRTUAL;
        s.instrument_type_id = InstrumentType::CURRENCY_PAIR;
        s.product_support = {"spot_replay"};
        s.market_definition = forex_market_definition();
        return s;
    }
    s.timezone_name = entry_text(entry, "timezone", "UTC");
    if (asset_class == "index") {
        s.kind = SpecificationKind::INDEX;
        s.market_type = "index_cfd";
        s.exchange = entry_text(entry, "exchange", "Dukascopy CFD");
        s.calendar = always_open_calendar("dukascopy_index_cfd");
        s.exchange_id = ExchangeId::DUKASCOPY_CFD;
        s.instrument_type_id = InstrumentType::INDEX;
        s.product_support = {"cfd_replay"};
        s.market_definition = placeholder_market_definition(MarketId::UNKNOWN, "Provider Index CFD",
                                                            ExchangeId::DUKASCOPY_CFD, "provider_defined",
                                                            {InstrumentType::INDEX}, s.currency);
        return s;
    }
    if (asset_class == "cfd" || asset_class == "metal" || asset_class == "energy" || asset_class == "commodity") {
        s.market_type = asset_class + "_cfd";
        s.exchange = entry_text(entry, "exchange", "Dukascopy CFD");
        s.calendar = always_open_calendar("dukascopy_" + asset_class + "_cfd");
        s.contract_size = entry_number(entry, "contract_size", 1.0);
        s.lot_step = entry_number(entry, "lot_step", 0.01);
        s.minimum_quantity = entry_value(entry, "minimum_quantity") != nullptr
                                 ? entry_number(entry, "minimum_quantity", 0.01)
                                 : entry_number(entry, "lot_step", 0.01);
        s.market_id = MarketId::FOREX;
        s.exchange_id = ExchangeId::DUKASCOPY_CFD;
        s.instrument_type_id = InstrumentType::COMMODITY;
        s.volume_precision = entry_integer(entry, "volume_precision", 2);
        s.product_support = {"cfd_replay"};
        s.market_definition = placeholder_market_definition(MarketId::FOREX, "Provider CFD", ExchangeId::DUKASCOPY_CFD,
                                                            "provider_defined", {InstrumentType::COMMODITY},
                                                            s.currency);
        return s;
    }
    s.market_type = asset_class;
    s.exchange = entry_text(entry, "exchange", "Dukascopy");
    s.calendar = always_open_calendar("dukascopy_" + asset_class);
    s.market_definition = unknown_market_definition();
    return s;
}

InstrumentSpecification default_specification(std::string_view symbol) {
    InstrumentSpecification s;
    s.symbol = std::string(symbol);
    s.provider_symbol = std::string(symbol);
    s.display_name = std::string(symbol);
    s.instrument_type = "unknown";
    s.market_type = "unknown";
    s.exchange = "unknown";
    s.default_session_template = "always_open";
    s.market_definition = unknown_market_definition();
    return s;
}

int price_precision_from_tick_size(double tick_size) {
    const std::string text = core::format_fixed(tick_size, 10);
    const auto point = text.find('.');
    if (point == std::string::npos) {
        return 0;
    }
    const auto last = text.find_last_not_of('0');
    return last == std::string::npos || last <= point ? 0 : static_cast<int>(last - point);
}

std::string currency_from_symbol(std::string_view symbol) {
    if (symbol.size() >= 6 && std::all_of(symbol.begin(), symbol.begin() + 6, is_ascii_letter)) {
        return std::string(symbol.substr(symbol.size() - 3));
    }
    for (const std::string_view code : {"USD", "EUR", "GBP", "JPY"}) {
        if (symbol.ends_with(code)) {
            return std::string(code);
        }
    }
    return {};
}

}  // namespace tav::instruments
