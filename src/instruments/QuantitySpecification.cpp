// instruments/QuantitySpecification.cpp
#include "instruments/QuantitySpecification.hpp"

#include "core/Errors.hpp"
#include "instruments/stored_form_values.hpp"

namespace tav::instruments {

namespace {

core::Json quantity_specification_object_or_empty(core::Json metadata) {
    return metadata.is_object() ? std::move(metadata) : core::Json::object();
}

//! A precision key: absent gives `missing`, a present empty value (null, 0, "") gives 0.
int stored_precision(const core::Json& payload, std::string_view key, int missing) {
    const core::Json* value = core::find_key(payload, key);
    if (value == nullptr) {
        return missing;
    }
    return stored_whole_number(value).value_or(0);
}

bool is_empty_value(const core::Json* value) {
    return value == nullptr || value->is_null() || (value->is_string() && value->get_ref<const std::string&>().empty());
}

}  // namespace

QuantitySpecification::QuantitySpecification()
    : minimum_(core::Decimal("0.01")), step_(core::Decimal("0.01")) {}

QuantitySpecification::QuantitySpecification(const QuantityInput& minimum,
                                             const std::optional<QuantityInput>& maximum, const QuantityInput& step,
                                             int decimal_precision, bool supports_fraction, int display_precision,
                                             std::string display_suffix, core::Json metadata)
    : minimum_(minimum),
      decimal_precision_(decimal_precision),
      supports_fraction_(supports_fraction),
      display_precision_(display_precision),
      display_suffix_(std::move(display_suffix)),
      metadata_(quantity_specification_object_or_empty(std::move(metadata))) {
    if (maximum) {
        maximum_ = PositionQuantity(*maximum);
    }
    // A step of zero or below is refused with its own message, before the
    // quantity rules would call a negative step merely negative.
    const auto step_amount = step.try_decimal();
    if (step_amount && step_amount->sign() <= 0) {
        throw core::ValueError("Quantity step must be positive.");
    }
    step_ = PositionQuantity(step);
    if (maximum_ && *maximum_ < minimum_) {
        throw core::ValueError("Maximum quantity cannot be below minimum quantity.");
    }
}

core::Json QuantitySpecification::to_dict() const {
    core::Json form = core::Json::object();
    form["minimum"] = minimum_.to_persistence_value();
    form["maximum"] = maximum_ ? core::Json(maximum_->to_persistence_value()) : core::Json(nullptr);
    form["step"] = step_.to_persistence_value();
    form["decimal_precision"] = decimal_precision_;
    form["supports_fraction"] = supports_fraction_;
    form["display_precision"] = display_precision_;
    form["display_suffix"] = display_suffix_;
    form["metadata"] = metadata_;
    return form;
}

QuantitySpecification QuantitySpecification::from_dict(const core::Json& payload) {
    if (!payload.is_object()) {
        return QuantitySpecification();
    }
    const core::Json* minimum = core::find_key(payload, "minimum");
    const core::Json* maximum = core::find_key(payload, "maximum");
    const core::Json* step = core::find_key(payload, "step");
    const core::Json* metadata = core::find_key(payload, "metadata");
    const core::Json* suffix = core::find_key(payload, "display_suffix");

    const QuantityInput minimum_input =
        minimum == nullptr ? QuantityInput(core::Decimal("0.01")) : quantity_input(*minimum);
    std::optional<QuantityInput> maximum_input;
    if (!is_empty_value(maximum)) {
        maximum_input = quantity_input(*maximum);
    }
    const QuantityInput step_input = step == nullptr ? QuantityInput(core::Decimal("0.01")) : quantity_input(*step);
    return QuantitySpecification(
        minimum_input, maximum_input, step_input, stored_precision(payload, "decimal_precision", 2),
        stored_flag(payload, "supports_fraction", true), stored_precision(payload, "display_precision", 2),
        is_empty_value(suffix) ? std::string("lots") : stored_text(suffix),
        metadata == nullptr || metadata->is_null() ? core::Json::object() : *metadata);
}

bool operator==(const QuantitySpecification& a, const QuantitySpecification& b) noexcept {
    return a.minimum_ == b.minimum_ && a.maximum_ == b.maximum_ && a.step_ == b.step_ &&
           a.decimal_precision_ == b.decimal_precision_ && a.supports_fraction_ == b.supports_fraction_ &&
           a.display_precision_ == b.display_precision_ && a.display_suffix_ == b.display_suffix_;
}

QuantitySpecification forex_quantity_specification() {
    return QuantitySpecification(core::Decimal("0.01"), std::nullopt, core::Decimal("0.01"), 2, true, 2, "lots");
}

QuantitySpecification share_quantity_specification(bool fractional) {
    if (fractional) {
        return QuantitySpecification(core::Decimal("0.0001"), std::nullopt, core::Decimal("0.0001"), 4, true, 4,
                                     "shares");
    }
    return QuantitySpecification(core::Decimal(1), std::nullopt, core::Decimal(1), 0, false, 0, "shares");
}

QuantitySpecification contract_quantity_specification() {
    return QuantitySpecification(core::Decimal(1), std::nullopt, core::Decimal(1), 0, false, 0, "contracts");
}

QuantitySpecification crypto_quantity_specification() {
    return QuantitySpecification(core::Decimal("0.00000001"), std::nullopt, core::Decimal("0.00000001"), 8, true, 8,
                                 "coins");
}

QuantitySpecification unit_quantity_specification() {
    return QuantitySpecification(core::Decimal(1), std::nullopt, core::Decimal(1), 0, false, 0, "units");
}

}  // namespace tav::instruments
