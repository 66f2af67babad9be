// instruments/contract_specifications.cpp
#include "instruments/contract_specifications.hpp"

#include <string>

#include "instruments/stored_form_values.hpp"

namespace tav::instruments {

using C = ContractCapability;
using core::Json;

namespace {

const Json& as_object(const Json& metadata) {
    static const Json EMPTY = Json::object();
    return metadata.is_object() ? metadata : EMPTY;
}

//! The metadata's value of a key, null when absent.
Json value_of(const Json& metadata, std::string_view key) {
    const Json* value = core::find_key(metadata, key);
    return value != nullptr ? *value : Json(nullptr);
}

bool is_blank(const Json* value) {
    return value == nullptr || value->is_null() || (value->is_string() && value->get_ref<const std::string&>().empty());
}

core::Decimal contract_size(const Json& metadata, const core::Decimal& fallback) {
    const Json* value = core::find_key(metadata, "contract_size");
    return value == nullptr ? fallback : decimal_of_stored_value(*value);
}

//! `key`'s precision, `fallback` when missing, null or empty.
int declared_precision(const Json& metadata, std::string_view key, int fallback) {
    const Json* value = core::find_key(metadata, key);
    return is_blank(value) ? fallback : stored_whole_number(value).value_or(fallback);
}

//! Keeps the metadata's values of `keys` (null when absent), in that order.
Json copied(const Json& metadata, std::initializer_list<std::string_view> keys) {
    Json out = Json::object();
    for (const std::string_view key : keys) {
        out[std::string(key)] = value_of(metadata, key);
    }
    return out;
}

ContractSpecificationFields base(std::string id, ContractUnit unit, core::Decimal multiplier, int precision,
                                 std::set<C> capabilities) {
    ContractSpecificationFields fields;
    fields.specification_id = std::move(id);
    fields.version = "1.0";
    fields.contract_unit = unit;
    fields.contract_multiplier = multiplier;
    fields.contract_precision = precision;
    fields.capabilities = ContractCapabilities(std::move(capabilities));
    return fields;
}

}  // namespace

ContractSpecification forex_contract_specification(std::string_view symbol, std::string_view currency,
                                                   const Json& contract_metadata) {
    const Json& metadata = as_object(contract_metadata);
    ContractSpecificationFields fields =
        base("FOREX_STANDARD_LOT", ContractUnit::BASE_UNITS, contract_size(metadata, LEGACY_FOREX_CONTRACT_MULTIPLIER),
             2, {C::MULTIPLIER});
    fields.price_increment_metadata = Json{{"source", "instrument"}, {"symbol", symbol}};
    fields.multiplier_metadata = Json{{"legacy_quantity_name", "lot_size"}};
    fields.currency_metadata = Json{{"base_currency", symbol.substr(0, 3)}, {"quote_currency", currency}};
    fields.display_metadata = Json{{"display_unit", "base units"}, {"display_format", "{quantity} lots"}};
    return ContractSpecification(std::move(fields));
}

ContractSpecification cfd_lot_contract_specification(std::string_view symbol, std::string_view currency,
                                                     const Json& contract_metadata) {
    const Json& metadata = as_object(contract_metadata);
    const core::Decimal multiplier = contract_size(metadata, core::Decimal(1));
    const std::string declared_unit = stored_text(core::find_key(metadata, "contract_unit"));
    // The CFD tables write 0 where they mean "not stated"; exposure amounts of
    // a CFD are money, so they keep cents.
    const Json* precision_value = core::find_key(metadata, "contract_precision");
    const bool precision_is_zero_number =
        precision_value != nullptr && precision_value->is_number() && precision_value->get<double>() == 0.0;
    const int precision = precision_is_zero_number ? 2 : declared_precision(metadata, "contract_precision", 2);

    ContractSpecificationFields fields =
        base(stored_text_or(metadata, "contract_specification_id", "CFD_LOT"),
             core::try_parse_enum<ContractUnit>(declared_unit).value_or(ContractUnit::UNITS), multiplier, precision,
             {C::MULTIPLIER, C::TICK_VALUE});
    fields.version = stored_text_or(metadata, "contract_specification_version", "1.0");
    const Json* tick_size = core::find_key(metadata, "tick_size");
    fields.price_increment_metadata =
        Json{{"tick_size", is_blank(tick_size) ? value_of(metadata, "pip_size") : *tick_size},
             {"pip_size", value_of(metadata, "pip_size")},
             {"point_size", value_of(metadata, "point_size")},
             {"source", "instrument_contract_metadata"}};
    fields.tick_value_metadata = copied(metadata, {"tick_value", "point_value", "pip_value"});
    fields.multiplier_metadata = Json{{"quantity_name", "lot_size"}, {"source", "instrument_contract_metadata"}};
    fields.underlying_metadata = Json{{"underlying", value_of(metadata, "underlying")}, {"symbol", symbol}};
    fields.currency_metadata = Json{{"quote_currency", currency}};
    fields.display_metadata = Json{{"display_unit", declared_unit.empty() ? std::string("units") : declared_unit},
                                   {"display_format", "{quantity} lots"},
                                   {"symbol", symbol}};
    return ContractSpecification(std::move(fields));
}

ContractSpecification share_contract_specification(std::string_view symbol, std::string_view currency,
                                                   const Json& contract_metadata) {
    const Json& metadata = as_object(contract_metadata);
    ContractSpecificationFields fields =
        base("SHARE_1X", ContractUnit::SHARES, contract_size(metadata, core::Decimal(1)), 0, {C::MULTIPLIER});
    fields.currency_metadata = Json{{"currency", currency}};
    fields.display_metadata = Json{{"display_unit", "shares"}, {"symbol", symbol}};
    return ContractSpecification(std::move(fields));
}

ContractSpecification futures_contract_specification(std::string_view symbol, std::string_view currency,
                                                     const Json& contract_metadata) {
    const Json& metadata = as_object(contract_metadata);
    ContractSpecificationFields fields =
        base(stored_text_or(metadata, "contract_specification_id", "FUTURES_CONTRACT"), ContractUnit::CONTRACTS,
             contract_size(metadata, core::Decimal(1)), declared_precision(metadata, "contract_precision", 0),
             {C::MULTIPLIER, C::TICK_VALUE, C::CONTRACT_EXPIRY, C::UNDERLYING});
    fields.version = stored_text_or(metadata, "contract_specification_version", "1.0");
    fields.tick_value_metadata = copied(metadata, {"tick_value", "tick_size"});
    fields.underlying_metadata = Json{{"underlying", value_of(metadata, "underlying")}, {"symbol", symbol}};
    fields.currency_metadata = Json{{"currency", currency}};
    fields.display_metadata = Json{{"display_unit", "contracts"}};
    return ContractSpecification(std::move(fields));
}

ContractSpecification crypto_contract_specification(std::string_view symbol, std::string_view currency,
                                                    const Json& contract_metadata) {
    const Json& metadata = as_object(contract_metadata);
    ContractSpecificationFields fields =
        base("CRYPTO_COIN_1X", ContractUnit::COINS, contract_size(metadata, core::Decimal(1)), 8, {C::MULTIPLIER});
    fields.currency_metadata = Json{{"quote_currency", currency}};
    fields.display_metadata = Json{{"display_unit", "coins"}, {"symbol", symbol}};
    return ContractSpecification(std::move(fields));
}

ContractSpecification unit_contract_specification(std::string_view symbol, std::string_view currency,
                                                  const Json& contract_metadata) {
    const Json& metadata = as_object(contract_metadata);
    ContractSpecificationFields fields =
        base("UNIT_1X", ContractUnit::UNITS, contract_size(metadata, core::Decimal(1)), 0, {C::MULTIPLIER});
    fields.currency_metadata = Json{{"currency", currency}};
    fields.display_metadata = Json{{"display_unit", "units"}, {"symbol", symbol}};
    return ContractSpecification(std::move(fields));
}

}  // namespace tav::instruments
