// trading/TradeMarginAllocation.cpp
#include "trading/TradeMarginAllocation.hpp"

#include "core/EnumText.hpp"
#include "trading/MarginErrors.hpp"
#include "trading/margin_decimal.hpp"

namespace tav::trading {

namespace {

std::string text_of(const core::Json& payload, std::string_view key) {
    const core::Json* value = core::find_key(payload, key);
    if (value == nullptr || value->is_null()) return {};
    if (value->is_string()) return value->get<std::string>();
    return core::dump_json(*value);
}

core::Decimal amount_of(const core::Json& payload, std::string_view key) {
    const core::Json* value = core::find_key(payload, key);
    return value != nullptr ? decimal_value(*value) : core::Decimal();
}

instruments::PositionQuantity quantity_of(const core::Json& payload, std::string_view key) {
    const core::Json* value = core::find_key(payload, key);
    return value != nullptr ? instruments::quantity_from_json(*value) : instruments::PositionQuantity();
}

}  // namespace

TradeMarginAllocation::TradeMarginAllocation(TradeMarginAllocationFields fields) : fields_(std::move(fields)) {
    const std::pair<const core::Decimal*, const char*> amounts[] = {
        {&fields_.initial_margin_allocated, "initial_margin_allocated"},
        {&fields_.maintenance_margin_allocated, "maintenance_margin_allocated"},
        {&fields_.reserved_margin, "reserved_margin"},
        {&fields_.released_margin, "released_margin"},
    };
    for (const auto& [amount, name] : amounts) {
        if (amount->sign() < 0) throw MarginError(std::string(name) + " cannot be negative.");
    }
    if (fields_.remaining_quantity > fields_.original_quantity) {
        throw MarginError("Remaining allocation quantity cannot exceed original quantity.");
    }
    if (!fields_.calculation_metadata.is_object()) fields_.calculation_metadata = core::Json::object();
    active_initial_ = fields_.initial_margin_allocated - fields_.released_margin;
    active_maintenance_ = scaled(fields_.maintenance_margin_allocated);
    active_reserved_ = scaled(fields_.reserved_margin);
}

TradeMarginAllocation TradeMarginAllocation::allocate(std::string trade_id, const instruments::QuantityInput& quantity,
                                                      const MarginRequirement& requirement) {
    const instruments::PositionQuantity amount(quantity);
    TradeMarginAllocationFields fields;
    fields.trade_id = std::move(trade_id);
    fields.initial_margin_allocated = requirement.initial_margin();
    fields.maintenance_margin_allocated = requirement.maintenance_margin();
    fields.reserved_margin = requirement.reserved_margin();
    fields.released_margin = core::Decimal();
    fields.margin_currency = requirement.margin_currency();
    fields.margin_profile_id = requirement.margin_profile_id();
    fields.margin_profile_version = requirement.margin_profile_version();
    fields.margin_model_type = requirement.margin_model_type();
    fields.leverage_snapshot = requirement.leverage_snapshot();
    fields.original_quantity = amount;
    fields.remaining_quantity = amount;
    fields.calculation_precision = requirement.calculation_precision();
    fields.calculation_metadata = requirement.calculation_metadata();
    return TradeMarginAllocation(std::move(fields));
}

core::Decimal TradeMarginAllocation::scaled(const core::Decimal& amount) const {
    const int precision = fields_.calculation_precision;
    if (fields_.remaining_quantity.is_zero()) return zero_at(precision);
    return quantize_half_up(amount * fields_.remaining_quantity.amount() / fields_.original_quantity.amount(),
                            precision);
}


TradeMarginAllocation TradeMarginAllocation::release_to(const instruments::QuantityInput& remaining_quantity) const {
    const instruments::PositionQuantity remaining(remaining_quantity);
    if (remaining > fields_.remaining_quantity) {
        throw MarginError("Margin release quantity transition is invalid.");
    }
    TradeMarginAllocationFields copy = fields_;
    copy.remaining_quantity = remaining;
    const int precision = fields_.calculation_precision;
    const core::Decimal active =
        remaining.is_zero()
            ? zero_at(precision)
            : quantize_half_up(fields_.initial_margin_allocated * remaining.amount() / fields_.original_quantity.amount(),
                               precision);
    copy.released_margin = fields_.initial_margin_allocated - active;
    return TradeMarginAllocation(std::move(copy));
}

core::Json TradeMarginAllocation::to_dict() const {
    core::Json form = core::Json::object();
    form["trade_id"] = fields_.trade_id;
    form["initial_margin_allocated"] = decimal_text(fields_.initial_margin_allocated);
    form["maintenance_margin_allocated"] = decimal_text(fields_.maintenance_margin_allocated);
    form["reserved_margin"] = decimal_text(fields_.reserved_margin);
    form["released_margin"] = decimal_text(fields_.released_margin);
    form["margin_currency"] = fields_.margin_currency;
    form["margin_profile_id"] = fields_.margin_profile_id;
    form["margin_profile_version"] = fields_.margin_profile_version;
    form["margin_model_type"] = core::enum_text(fields_.margin_model_type);
    form["leverage_snapshot"] = fields_.leverage_snapshot ? fields_.leverage_snapshot->to_dict() : core::Json(nullptr);
    form["original_quantity"] = fields_.original_quantity.to_persistence_value();
    form["remaining_quantity"] = fields_.remaining_quantity.to_persistence_value();
    form["calculation_precision"] = fields_.calculation_precision;
    form["calculation_metadata"] = fields_.calculation_metadata;
    return form;
}

TradeMarginAllocation TradeMarginAllocation::from_dict(const core::Json& payload) {
    TradeMarginAllocationFields fields;
    fields.trade_id = text_of(payload, "trade_id");
    fields.initial_margin_allocated = amount_of(payload, "initial_margin_allocated");
    fields.maintenance_margin_allocated = amount_of(payload, "maintenance_margin_allocated");
    fields.reserved_margin = amount_of(payload, "reserved_margin");
    fields.released_margin = amount_of(payload, "released_margin");
    fields.margin_currency = text_of(payload, "margin_currency");
    fields.margin_profile_id = text_of(payload, "margin_profile_id");
    fields.margin_profile_version = text_of(payload, "margin_profile_version");
    if (fields.margin_profile_version.empty()) fields.margin_profile_version = "1.0";
    const std::string type = text_of(payload, "margin_model_type");
    fields.margin_model_type =
        type.empty() ? MarginModelType::LEVERAGE_BASED : core::parse_enum_strict<MarginModelType>(type);
    if (const core::Json* leverage = core::find_key(payload, "leverage_snapshot");
        leverage != nullptr && !leverage->is_null() && !(leverage->is_string() && leverage->get_ref<const std::string&>().empty()) &&
        !(leverage->is_object() && leverage->empty())) {
        fields.leverage_snapshot = LeverageRatio::from_value(*leverage);
    }
    fields.original_quantity = quantity_of(payload, "original_quantity");
    fields.remaining_quantity = quantity_of(payload, "remaining_quantity");
    if (const core::Json* precision = core::find_key(payload, "calculation_precision");
        precision != nullptr && !precision->is_null()) {
        fields.calculation_precision = static_cast<int>(decimal_value(*precision).to_int64_truncated());
    }
    if (const core::Json* metadata = core::find_key(payload, "calculation_metadata");
        metadata != nullptr && metadata->is_object()) {
        fields.calculation_metadata = *metadata;
    }
    return TradeMarginAllocation(std::move(fields));
}

bool operator==(const TradeMarginAllocation& a, const TradeMarginAllocation& b) noexcept {
    const auto& x = a.fields_;
    const auto& y = b.fields_;
    return x.trade_id == y.trade_id && x.initial_margin_allocated == y.initial_margin_allocated &&
           x.maintenance_margin_allocated == y.maintenance_margin_allocated && x.reserved_margin == y.reserved_margin &&
           x.released_margin == y.released_margin && x.margin_currency == y.margin_currency &&
           x.margin_profile_id == y.margin_profile_id && x.margin_profile_version == y.margin_profile_version &&
           x.margin_model_type == y.margin_model_type && x.leverage_snapshot == y.leverage_snapshot &&
           x.original_quantity == y.original_quantity && x.remaining_quantity == y.remaining_quantity &&
           x.calculation_precision == y.calculation_precision;
}

}  // namespace tav::trading
