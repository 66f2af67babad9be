// instruments/Instrument.cpp
#include "instruments/Instrument.hpp"

#include <algorithm>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "instruments/ReplayInstrumentContext.hpp"
#include "instruments/contract_metadata_enrichment.hpp"
#include "instruments/stored_form_values.hpp"

namespace tav::instruments {

using core::InstrumentType;
using core::Json;
using core::MarketId;

namespace {

std::string instrument_upper_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return out;
}

std::string lower_trimmed(std::string_view text) {
    std::string out(core::trim_ascii(text));
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

//! A stored unit text, trimmed and in lower case; nothing for a text that names no unit.
std::optional<QuantityUnit> stored_unit(const Json* value) {
    const std::string text = lower_trimmed(stored_text(value));
    return core::try_parse_enum<QuantityUnit>(text);
}

bool is_empty_value(const Json* value) {
    return value == nullptr || value->is_null() || (value->is_string() && value->get_ref<const std::string&>().empty());
}

//! The metadata value as a quantity input, or the fallback when absent or null.
QuantityInput metadata_quantity(const Json& metadata, std::string_view key, const core::Decimal& fallback) {
    const Json* value = core::find_key(metadata, key);
    return value == nullptr || value->is_null() ? QuantityInput(fallback) : quantity_input(*value);
}

QuantitySpecification lot_specification_from_metadata(const Json& metadata) {
    static const core::Decimal HUNDREDTH("0.01");
    const Json* maximum = core::find_key(metadata, "maximum_quantity");
    std::optional<QuantityInput> maximum_input;
    if (!is_empty_value(maximum)) {
        maximum_input = quantity_input(*maximum);
    }
    const Json* precision_value = core::find_key(metadata, "volume_precision");
    const int precision = stored_flag(metadata, "volume_precision", false)
                              ? stored_whole_number(precision_value).value_or(2)
                              : 2;
    return QuantitySpecification(metadata_quantity(metadata, "minimum_quantity", HUNDREDTH), maximum_input,
                                 metadata_quantity(metadata, "lot_step", HUNDREDTH), precision, true, precision,
                                 "lots", Json{{"quantity_unit", "lot"}, {"source", "instrument_contract_metadata"}});
}

Json instrument_object_or_empty(const Json& metadata) {
    if (metadata.is_null()) {
        return Json::object();
    }
    if (!metadata.is_object()) {
        throw core::TypeError("Instrument contract metadata must be a mapping, not " +
                              std::string(metadata.type_name()) + ".");
    }
    return metadata;
}

//! The text of a member, or the other member's text, or `fallback`.
std::string first_text(const Json& payload, std::string_view key, std::string_view other, std::string_view fallback) {
    return stored_text_or(payload, key, stored_text_or(payload, other, fallback));
}

}  // namespace

QuantityUnit instrument_quantity_unit(MarketId market_id, InstrumentType instrument_type) noexcept {
    if (market_id == MarketId::FOREX || instrument_type == InstrumentType::COMMODITY) {
        return QuantityUnit::LOT;
    }
    if (instrument_type == InstrumentType::EQUITY || instrument_type == InstrumentType::ETF) {
        return QuantityUnit::SHARE;
    }
    if (instrument_type == InstrumentType::FUTURE || market_id == MarketId::FUTURES) {
        return QuantityUnit::CONTRACT;
    }
    if (instrument_type == InstrumentType::CRYPTO || market_id == MarketId::CRYPTO) {
        return QuantityUnit::COIN;
    }
    return QuantityUnit::UNIT;
}

QuantitySpecification instrument_quantity_specification(MarketId market_id, InstrumentType instrument_type,
                                                        const Json& contract_metadata) {
    if (stored_unit(core::find_key(contract_metadata, "quantity_unit")) == QuantityUnit::LOT) {
        return lot_specification_from_metadata(contract_metadata);
    }
    switch (instrument_quantity_unit(market_id, instrument_type)) {
        case QuantityUnit::LOT:
            return forex_quantity_specification();
        case QuantityUnit::SHARE:
            return share_quantity_specification(stored_flag(contract_metadata, "fractional_quantity", false));
        case QuantityUnit::CONTRACT:
            return contract_quantity_specification();
        case QuantityUnit::COIN:
            return crypto_quantity_specification();
        default:
            return unit_quantity_specification();
    }
}

Instrument::Instrument(InstrumentFields fields) : fields_(std::move(fields)) {
    if (fields_.instrument_id.empty()) {
        fields_.instrument_id = fields_.symbol;
    }
    fields_.symbol = instrument_upper_ascii(fields_.symbol.empty() ? fields_.instrument_id : fields_.symbol);
    fields_.contract_metadata = instrument_object_or_empty(fields_.contract_metadata);
    if (fields_.quantity_unit == QuantityUnit::UNIT) {
        fields_.quantity_unit = instrument_quantity_unit(fields_.market_id, fields_.instrument_type);
    }
    // The whole-unit rules are the field's default, so they stand for "not
    // given" once the unit says the instrument is not counted in plain units.
    if (fields_.quantity_unit != QuantityUnit::UNIT && fields_.quantity_specification == unit_quantity_specification()) {
        fields_.quantity_specification = instrument_quantity_specification(
            fields_.market_id, fields_.instrument_type, fields_.contract_metadata);
    }
}

Json Instrument::to_dict() const {
    Json form = Json::object();
    form["version"] = INSTRUMENT_FORM_VERSION;
    form["instrument_id"] = fields_.instrument_id;
    form["symbol"] = fields_.symbol;
    form["market_id"] = core::enum_text(fields_.market_id);
    form["exchange_id"] = core::enum_text(fields_.exchange_id);
    form["instrument_type"] = core::enum_text(fields_.instrument_type);
    form["tick_size"] = fields_.tick_size ? Json(*fields_.tick_size) : Json(nullptr);
    form["price_precision"] = fields_.price_precision ? Json(*fields_.price_precision) : Json(nullptr);
    form["currency"] = fields_.currency;
    form["calendar_id"] = fields_.calendar_id;
    form["calendar_version"] = fields_.calendar_version;
    form["timezone_name"] = fields_.timezone_name;
    form["quantity_unit"] = core::enum_text(fields_.quantity_unit);
    form["quantity_specification"] = fields_.quantity_specification.to_dict();
    form["contract_metadata"] = fields_.contract_metadata;
    return form;
}

Instrument Instrument::from_dict(const Json& payload) {
    InstrumentFields fields;
    fields.instrument_id = first_text(payload, "instrument_id", "symbol", "UNKNOWN");
    fields.symbol = first_text(payload, "symbol", "instrument_id", "UNKNOWN");
    fields.market_id = stored_enum<MarketId>(core::find_key(payload, "market_id"));
    fields.exchange_id = stored_enum<core::ExchangeId>(core::find_key(payload, "exchange_id"));
    fields.instrument_type = stored_enum<InstrumentType>(core::find_key(payload, "instrument_type"));
    fields.tick_size = stored_number(core::find_key(payload, "tick_size"));
    fields.price_precision = stored_whole_number(core::find_key(payload, "price_precision"));
    fields.currency = stored_text(core::find_key(payload, "currency"));
    fields.calendar_id = stored_text(core::find_key(payload, "calendar_id"));
    fields.calendar_version = stored_text(core::find_key(payload, "calendar_version"));
    fields.timezone_name = stored_text_or(payload, "timezone_name", "UTC");
    const Json* unit = core::find_key(payload, "quantity_unit");
    fields.quantity_unit = unit != nullptr && unit->is_string()
                               ? core::try_parse_enum<QuantityUnit>(unit->get_ref<const std::string&>())
                                     .value_or(QuantityUnit::UNIT)
                               : QuantityUnit::UNIT;
    const Json* specification = core::find_key(payload, "quantity_specification");
    fields.quantity_specification = specification != nullptr && specification->is_object()
                                        ? QuantitySpecification::from_dict(*specification)
                                        : QuantitySpecification();
    const Json* metadata = core::find_key(payload, "contract_metadata");
    fields.contract_metadata = metadata != nullptr && metadata->is_object() ? *metadata : Json::object();
    return Instrument(std::move(fields));
}

Instrument Instrument::from_replay_context(const ReplayInstrumentContext& context) {
    const Json& context_metadata = context.metadata().is_object() ? context.metadata() : Json::object();
    const std::string symbol = context.display_symbol().empty() ? context.instrument_id() : context.display_symbol();
    const std::string provider_id = !context.provider_id().empty()
                                        ? context.provider_id()
                                        : stored_text(core::find_key(context_metadata, "provider_id"));
    const Json metadata = enrich_contract_metadata_from_symbol(context_metadata, symbol, provider_id);

    InstrumentType instrument_type = context.instrument_type();
    if (is_cfd_asset_class(core::find_key(metadata, "asset_class"))) {
        instrument_type = InstrumentType::COMMODITY;
    }
    const core::ExchangeId exchange_from_metadata = stored_enum<core::ExchangeId>(core::find_key(metadata, "exchange_id"));

    InstrumentFields fields;
    fields.instrument_id = context.instrument_id().empty() ? symbol : context.instrument_id();
    fields.symbol = symbol;
    fields.market_id = context.market_id();
    fields.exchange_id =
        exchange_from_metadata == core::ExchangeId::UNKNOWN ? context.exchange_id() : exchange_from_metadata;
    fields.instrument_type = instrument_type;
    fields.tick_size = context.tick_size();
    fields.price_precision = context.price_precision();
    fields.currency = context.quote_currency();
    fields.calendar_id = context.calendar_id();
    fields.calendar_version = context.calendar_version();
    fields.timezone_name = context.timezone_name().empty() ? "UTC" : context.timezone_name();
    fields.quantity_unit = stored_unit(core::find_key(metadata, "quantity_unit"))
                               .value_or(instrument_quantity_unit(context.market_id(), context.instrument_type()));
    fields.quantity_specification = instrument_quantity_specification(context.market_id(), instrument_type, metadata);
    fields.contract_metadata = Json::object();
    for (const std::string_view key : CONTRACT_METADATA_KEYS) {
        if (const Json* value = core::find_key(metadata, key)) {
            fields.contract_metadata[std::string(key)] = *value;
        }
    }
    return Instrument(std::move(fields));
}

bool operator==(const Instrument& a, const Instrument& b) noexcept {
    const InstrumentFields& x = a.fields_;
    const InstrumentFields& y = b.fields_;
    return x.instrument_id == y.instrument_id && x.symbol == y.symbol && x.market_id == y.market_id &&
           x.exchange_id == y.exchange_id && x.instrument_type == y.instrument_type && x.tick_size == y.tick_size &&
           x.price_precision == y.price_precision && x.currency == y.currency && x.calendar_id == y.calendar_id &&
           x.calendar_version == y.calendar_version && x.timezone_name == y.timezone_name &&
           x.quantity_unit == y.quantity_unit && x.quantity_specification == y.quantity_specification;
}

}  // namespace tav::instruments
