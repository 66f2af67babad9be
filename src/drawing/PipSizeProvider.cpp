// drawing/PipSizeProvider.cpp
#include "drawing/PipSizeProvider.hpp"

#include <cctype>
#include <cmath>
#include <optional>
#include <string>

#include "instruments/ReplayInstrumentContext.hpp"
#include "instruments/dukascopy_instrument_config.hpp"

namespace tav::drawing {

namespace {

std::optional<double> positive(std::optional<double> value) {
    if (value && std::isfinite(*value) && *value > 0.0) {
        return value;
    }
    return std::nullopt;
}

std::optional<double> json_positive(const core::Json& map, std::string_view key) {
    if (!map.is_object()) {
        return std::nullopt;
    }
    const core::Json* value = core::find_key(map, key);
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    return positive(value->get<double>());
}

// "USD/JPY", "usdjpy" and "USD_JPY" name the same table entry.
std::string table_symbol(std::string_view symbol) {
    std::string result;
    result.reserve(symbol.size());
    for (unsigned char c : symbol) {
        if (std::isalnum(c) != 0) {
            result += static_cast<char>(std::toupper(c));
        }
    }
    return result;
}

std::optional<double> table_pip(const instruments::ReplayInstrumentContext& context) {
    const core::Json& table = instruments::dukascopy_instrument_config();
    for (const std::string& name : {context.instrument_id(), context.display_symbol()}) {
        const core::Json* entry = core::find_key(table, table_symbol(name));
        if (entry != nullptr) {
            if (auto pip = json_positive(*entry, "pip_size")) {
                return pip;
            }
        }
    }
    return std::nullopt;
}

bool ends_with_jpy(std::string_view symbol) {
    const std::string upper = table_symbol(symbol);
    return upper.size() >= 3 && upper.compare(upper.size() - 3, 3, "JPY") == 0;
}

std::optional<double> decimal_unit(const instruments::ReplayInstrumentContext& context) {
    const std::optional<int> precision = context.price_precision();
    if (!precision || *precision < 0 || *precision > 12) {
        return std::nullopt;
    }
    return std::pow(10.0, -*precision);
}

}  // namespace

RRPriceUnits rr_price_units_for(const instruments::ReplayInstrumentContext& context) {
    const std::optional<double> tick = positive(context.tick_size());
    const std::optional<double> unit = decimal_unit(context);

    std::optional<double> pip = json_positive(context.metadata(), "pip_size");
    if (!pip) {
        pip = table_pip(context);
    }
    if (!pip && context.instrument_type() == core::InstrumentType::CURRENCY_PAIR) {
        const bool jpy = table_symbol(context.quote_currency()) == "JPY" || ends_with_jpy(context.instrument_id()) ||
                         ends_with_jpy(context.display_symbol());
        pip = jpy ? 0.01 : 0.0001;
    }
    if (!pip) {
        pip = tick ? tick : unit;
    }
    RRPriceUnits units;
    if (pip) {
        units.pip_size = *pip;
        units.minimum_price_increment = tick ? *tick : unit ? *unit : *pip / 10.0;
    }
    return units;
}

core::Json PipSizeProvider::creation_values(core::Json values) const {
    if (!values.is_object()) {
        return values;  // the factory refuses it with its own message
    }
    const RRPriceUnits units = price_units();
    if (core::find_key(values, "pip_size") == nullptr) {
        values["pip_size"] = units.pip_size;
    }
    if (core::find_key(values, "minimum_price_increment") == nullptr) {
        values["minimum_price_increment"] = units.minimum_price_increment;
    }
    return values;
}

RRPriceUnits ReplayContextPipSizeProvider::price_units() const {
    const instruments::ReplayInstrumentContext* context = source_ ? source_() : nullptr;
    return context != nullptr ? rr_price_units_for(*context) : RRPriceUnits{};
}

}  // namespace tav::drawing
