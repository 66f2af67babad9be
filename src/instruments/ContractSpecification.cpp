// instruments/ContractSpecification.cpp
#include "instruments/ContractSpecification.hpp"

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "instruments/stored_form_values.hpp"

namespace tav::instruments {

using core::Json;

namespace {

Json object_or_empty(const Json& value) { return value.is_object() ? value : Json::object(); }

Json member_object(const Json& payload, std::string_view key) {
    const Json* value = core::find_key(payload, key);
    return value != nullptr && value->is_object() ? *value : Json::object();
}

void check_multiplier(const core::Decimal& multiplier) {
    if (multiplier.sign() <= 0) {
        throw core::ValueError("Contract multiplier must be positive.");
    }
}

}  // namespace

core::Decimal decimal_of_stored_value(const Json& value) {
    if (value.is_number() || value.is_string()) {
        return core::Decimal(core::trim_ascii(stored_text(&value)));
    }
    // None, flags and containers have a text form, but never a decimal one.
    const std::string text = value.is_null() ? "None" : stored_text(&value);
    throw core::ValueError("Invalid decimal value: '" + text + "'");
}

ContractSpecification::ContractSpecification(ContractSpecificationFields fields) : fields_(std::move(fields)) {
    check_multiplier(fields_.contract_multiplier);
    if (fields_.specification_id.empty()) {
        fields_.specification_id = "UNKNOWN";
    }
    if (fields_.version.empty()) {
        fields_.version = "1.0";
    }
    if (fields_.contract_precision < 0) {
        throw core::ValueError("Contract precision cannot be negative.");
    }
    for (Json* map : {&fields_.price_increment_metadata, &fields_.tick_value_metadata, &fields_.multiplier_metadata,
                      &fields_.underlying_metadata, &fields_.currency_metadata, &fields_.display_metadata}) {
        *map = object_or_empty(*map);
    }
}

Json ContractSpecification::to_dict() const {
    Json form = Json::object();
    form["specification_id"] = fields_.specification_id;
    form["version"] = fields_.version;
    form["contract_unit"] = core::enum_text(fields_.contract_unit);
    form["contract_multiplier"] = multiplier_text();
    form["contract_precision"] = fields_.contract_precision;
    form["price_increment_metadata"] = fields_.price_increment_metadata;
    form["tick_value_metadata"] = fields_.tick_value_metadata;
    form["multiplier_metadata"] = fields_.multiplier_metadata;
    form["underlying_metadata"] = fields_.underlying_metadata;
    form["currency_metadata"] = fields_.currency_metadata;
    form["capabilities"] = fields_.capabilities.to_dict();
    form["display_metadata"] = fields_.display_metadata;
    return form;
}

ContractSpecification ContractSpecification::from_dict(const Json& payload) {
    ContractSpecificationFields fields;
    const Json* multiplier = core::find_key(payload, "contract_multiplier");
    fields.contract_multiplier = multiplier == nullptr ? core::Decimal(1) : decimal_of_stored_value(*multiplier);
    check_multiplier(fields.contract_multiplier);
    fields.specification_id = stored_text_or(payload, "specification_id", "UNKNOWN");
    fields.version = stored_text_or(payload, "version", "1.0");
    fields.contract_unit = core::parse_enum_strict<ContractUnit>(stored_text_or(payload, "contract_unit", "units"));
    fields.contract_precision = stored_whole_number(core::find_key(payload, "contract_precision")).value_or(0);
    fields.price_increment_metadata = member_object(payload, "price_increment_metadata");
    fields.tick_value_metadata = member_object(payload, "tick_value_metadata");
    fields.multiplier_metadata = member_object(payload, "multiplier_metadata");
    fields.underlying_metadata = member_object(payload, "underlying_metadata");
    fields.currency_metadata = member_object(payload, "currency_metadata");
    const Json* capabilities = core::find_key(payload, "capabilities");
    if (capabilities != nullptr && capabilities->is_object()) {
        fields.capabilities = ContractCapabilities::from_dict(*capabilities);
    }
    fields.display_metadata = member_object(payload, "display_metadata");
    return ContractSpecification(std::move(fields));
}

bool operator==(const ContractSpecification& a, const ContractSpecification& b) noexcept {
    const ContractSpecificationFields& x = a.fields_;
    const ContractSpecificationFields& y = b.fields_;
    return x.specification_id == y.specification_id && x.version == y.version && x.contract_unit == y.contract_unit &&
           x.contract_multiplier == y.contract_multiplier && x.contract_precision == y.contract_precision &&
           x.capabilities == y.capabilities;
}

}  // namespace tav::instruments
