// trading/orders/draft_levels.cpp
#include "trading/orders/draft_levels.hpp"

#include <algorithm>
#include <cmath>

#include "core/Errors.hpp"
#include "instruments/PricePresentation.hpp"
#include "trading/orders/order_values.hpp"

namespace tav::trading {

namespace {

using core::Decimal;
using core::Json;

const Json& metadata_or_empty(const Json& metadata) {
    static const Json empty = Json::object();
    return metadata.is_object() ? metadata : empty;
}

//! A finite decimal above zero, else nothing.
std::optional<Decimal> positive_decimal(const Json& value) {
    std::optional<Decimal> number;
    if (value.is_number_integer()) {
        number = Decimal(value.get<std::int64_t>());
    } else if (value.is_number_float()) {
        const double x = value.get<double>();
        if (std::isfinite(x)) {
            number = Decimal::from_double(x);
        }
    } else if (value.is_string()) {
        number = Decimal::try_parse(order_values::trimmed(value.get_ref<const std::string&>()));
    }
    if (number && *number > Decimal(0)) {
        return number;
    }
    return std::nullopt;
}

//! The first non-empty value under `keys`, in the instrument's metadata
//! first and then the product's, when it reads as a positive decimal. A
//! first value that does not read ends the search: later keys are not
//! consulted.
std::optional<Decimal> configured(std::initializer_list<std::string_view> keys, const Json& instrument_metadata,
                                  const Json& product_metadata) {
    for (const Json* metadata : {&instrument_metadata, &product_metadata}) {
        for (const std::string_view key : keys) {
            if (const Json* value = order_values::present(*metadata, key)) {
                return positive_decimal(*value);
            }
        }
    }
    return std::nullopt;
}

}  // namespace

DraftLevelInitialization initialize_draft_levels(const instruments::Instrument& instrument, std::string_view direction,
                                                 const instruments::PriceInput& entry_price,
                                                 const instruments::TradingProduct* trading_product) {
    const auto presentation = instruments::PricePresentation::from_metadata(instrument);
    const Json& instrument_metadata = metadata_or_empty(instrument.contract_metadata());
    const Json& product_metadata =
        trading_product != nullptr ? metadata_or_empty(trading_product->metadata()) : metadata_or_empty(Json());

    const Decimal entry = presentation.normalize(entry_price);

    Decimal unit;
    if (instrument.instrument_type() == core::InstrumentType::CURRENCY_PAIR) {
        unit = presentation.input_step();
    } else if (presentation.tick_size()) {
        unit = *presentation.tick_size();
    } else if (presentation.point_size()) {
        unit = *presentation.point_size();
    } else {
        unit = presentation.input_step();
    }

    const auto configured_units =
        configured({"default_draft_distance_units", "default_stop_distance_units", "default_draft_distance_ticks",
                    "default_stop_distance_ticks"},
                   instrument_metadata, product_metadata);
    const auto configured_distance =
        configured({"default_draft_distance", "default_stop_distance"}, instrument_metadata, product_metadata);

    Decimal distance = configured_distance ? *configured_distance
                                           : unit * configured_units.value_or(DEFAULT_DRAFT_DISTANCE_UNITS);
    if (!configured_distance && !configured_units &&
        std::find(INDIAN_MARKETS.begin(), INDIAN_MARKETS.end(), instrument.market_id()) != INDIAN_MARKETS.end()) {
        distance = INDIAN_DEFAULT_DRAFT_DISTANCE;
    }

    if (const Json* asset_class = order_values::present(instrument_metadata, "asset_class");
        asset_class != nullptr && asset_class->is_string()) {
        const std::string kind = order_values::lower(asset_class->get_ref<const std::string&>());
        if (std::find(GOLD_CFD_ASSET_CLASSES.begin(), GOLD_CFD_ASSET_CLASSES.end(), kind) !=
            GOLD_CFD_ASSET_CLASSES.end()) {
            // The first of equal candidates wins, so the configured or unit
            // distance keeps its digits when it already is the largest.
            for (const Decimal& candidate : {unit * CFD_MINIMUM_DRAFT_DISTANCE_UNITS,
                                             entry * GOLD_CFD_RELATIVE_DRAFT_DISTANCE}) {
                if (candidate > distance) {
                    distance = candidate;
                }
            }
        }
    }

    // The far level lies on the price grid and at least one unit away.
    const Decimal on_grid = presentation.normalize(entry + distance) - entry;
    distance = on_grid > unit ? on_grid : unit;

    const bool sell = order_values::upper(direction) == "SELL";
    const Decimal above = presentation.normalize(entry + distance);
    const Decimal below = presentation.normalize(entry - distance);
    DraftLevelInitialization levels;
    levels.entry = entry;
    levels.stop_loss = sell ? above : below;
    levels.take_profit = sell ? below : above;
    if (!(levels.stop_loss > Decimal(0)) || !(levels.take_profit > Decimal(0))) {
        throw core::ValueError("Draft levels require positive prices.");
    }
    if (levels.stop_loss == entry || levels.take_profit == entry) {
        throw core::ValueError("Draft distance is smaller than the instrument price increment.");
    }
    levels.distance = distance;
    levels.distance_unit = unit;
    levels.distance_units = distance / unit;
    levels.terminology = presentation.terminology();
    return levels;
}

std::shared_ptr<Trade> convert_pending_level_to_trade(DraftOrder& draft, PositionManager& positions,
                                                      std::string_view level, std::string_view trade_id) {
    const std::optional<double> price = level == "sl" ? draft.pending_sl : draft.pending_tp;
    if (!price) {
        return nullptr;
    }
    if (level == "sl") {
        auto trade = positions.update_stop_loss(*price, trade_id);
        if (trade) {
            draft.pending_sl.reset();
        }
        return trade;
    }
    if (level == "tp") {
        auto trade = positions.update_take_profit(*price, trade_id);
        if (trade) {
            draft.pending_tp.reset();
        }
        return trade;
    }
    throw core::ValueError("Unknown pending level: " + std::string(level));
}

}  // namespace tav::trading
