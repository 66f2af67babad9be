// trading/MarginProfile.cpp
#include "trading/MarginProfile.hpp"

#include <algorithm>
#include <cctype>

#include "core/EnumText.hpp"
#include "core/IsoTime.hpp"
#include "trading/MarginErrors.hpp"

namespace tav::trading {

namespace {

std::string margin_profile_upper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

void refuse_negative(const std::optional<core::Decimal>& value, std::string_view name) {
    if (value && value->sign() < 0) {
        throw InvalidMarginProfileError(std::string(name) + " cannot be negative.");
    }
}

core::Json optional_decimal_text(const std::optional<core::Decimal>& value) {
    return value ? core::Json(decimal_text(*value)) : core::Json(nullptr);
}

std::string text_or(const core::Json& payload, std::string_view key, std::string fallback) {
    const core::Json* value = core::find_key(payload, key);
    if (value == nullptr || value->is_null()) return fallback;
    if (value->is_string()) return value->get<std::string>();
    return core::dump_json(*value);
}

std::optional<core::Decimal> optional_decimal(const core::Json& payload, std::string_view key) {
    const core::Json* value = core::find_key(payload, key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    return decimal_value(*value);
}

}  // namespace

MarginProfile::MarginProfile(MarginProfileFields fields) : fields_(std::move(fields)) {
    fields_.margin_profile_id = margin_profile_upper(core::trim_ascii(fields_.margin_profile_id));
    if (fields_.margin_profile_id.empty()) {
        throw InvalidMarginProfileError("Margin profile ID is required.");
    }
    if (fields_.version.empty()) fields_.version = "1.0";
    if (fields_.display_name.empty()) fields_.display_name = fields_.margin_profile_id;
    refuse_negative(fields_.initial_margin_rate, "initial_margin_rate");
    refuse_negative(fields_.maintenance_margin_rate, "maintenance_margin_rate");
    refuse_negative(fields_.fixed_margin_amount, "fixed_margin_amount");

    const auto type = fields_.margin_model_type;
    const auto& initial = fields_.initial_margin_rate;
    const auto& maintenance = fields_.maintenance_margin_rate;
    const core::Decimal one(1);
    if (fields_.calculation_precision < 0) {
        throw InvalidMarginProfileError("Calculation precision cannot be negative.");
    }
    if (fields_.rounding_mode != "ROUND_HALF_UP") {
        throw InvalidMarginProfileError("Only deterministic ROUND_HALF_UP is supported.");
    }
    if (type == MarginModelType::LEVERAGE_BASED && !fields_.leverage_ratio) {
        throw InvalidMarginProfileError("Leverage-based profiles require leverage_ratio.");
    }
    if (type == MarginModelType::PERCENTAGE_OF_NOTIONAL && !initial) {
        throw InvalidMarginProfileError("Percentage profiles require initial_margin_rate.");
    }
    if (type == MarginModelType::PERCENTAGE_OF_NOTIONAL && initial->is_zero()) {
        throw InvalidMarginProfileError("Percentage margin rates must be greater than zero.");
    }
    if (initial && *initial > one) {
        throw InvalidMarginProfileError("Initial margin rate cannot exceed 1.");
    }
    if (maintenance && *maintenance > one) {
        throw InvalidMarginProfileError("Maintenance margin rate cannot exceed 1.");
    }
    if (initial && maintenance && *maintenance > *initial) {
        throw InvalidMarginProfileError("Maintenance margin rate cannot exceed initial margin rate.");
    }
    if ((type == MarginModelType::FIXED_PER_UNIT || type == MarginModelType::FIXED_PER_CONTRACT) &&
        !fields_.fixed_margin_amount) {
        throw InvalidMarginProfileError("Fixed profiles require fixed_margin_amount.");
    }
    fields_.margin_currency = margin_profile_upper(fields_.margin_currency);
    if (!fields_.metadata.is_object()) fields_.metadata = core::Json::object();
}

MarginProfile MarginProfile::from_dict(const core::Json& payload) {
    MarginProfileFields fields;
    fields.margin_profile_id = text_or(payload, "margin_profile_id", "");
    fields.version = text_or(payload, "version", "1.0");
    fields.display_name = text_or(payload, "display_name", "");
    fields.margin_model_type = core::parse_enum_strict<MarginModelType>(text_or(payload, "margin_model_type", ""));
    if (const core::Json* leverage = core::find_key(payload, "leverage_ratio"); leverage && !leverage->is_null()) {
        fields.leverage_ratio = LeverageRatio::from_value(*leverage);
    }
    fields.initial_margin_rate = optional_decimal(payload, "initial_margin_rate");
    fields.maintenance_margin_rate = optional_decimal(payload, "maintenance_margin_rate");
    fields.fixed_margin_amount = optional_decimal(payload, "fixed_margin_amount");
    fields.margin_currency = text_or(payload, "margin_currency", "");
    if (const core::Json* precision = core::find_key(payload, "calculation_precision");
        precision && !precision->is_null()) {
        fields.calculation_precision = static_cast<int>(decimal_value(*precision).to_int64_truncated());
    }
    fields.rounding_mode = text_or(payload, "rounding_mode", "ROUND_HALF_UP");
    if (const core::Json* capabilities = core::find_key(payload, "capabilities");
        capabilities && capabilities->is_object()) {
        fields.capabilities = MarginCapabilities::from_dict(*capabilities);
    }
    if (const core::Json* metadata = core::find_key(payload, "metadata"); metadata && metadata->is_object()) {
        fields.metadata = *metadata;
    }
    fields.source = text_or(payload, "source", "built_in");
    if (const core::Json* experimental = core::find_key(payload, "experimental");
        experimental && experimental->is_boolean()) {
        fields.experimental = experimental->get<bool>();
    }
    return MarginProfile(std::move(fields));
}

std::optional<LeverageRatio> MarginProfile::effective_leverage() const {
    if (fields_.leverage_ratio) return fields_.leverage_ratio;
    if (fields_.margin_model_type == MarginModelType::PERCENTAGE_OF_NOTIONAL && fields_.initial_margin_rate &&
        !fields_.initial_margin_rate->is_zero()) {
        return LeverageRatio(core::Decimal(1) / *fields_.initial_margin_rate);
    }
    if (fields_.margin_model_type == MarginModelType::FULL_NOTIONAL) return LeverageRatio(core::Decimal(1));
    return std::nullopt;
}

core::Decimal MarginProfile::quantize(const MarginValueInput& value) const {
    return quantize_half_up(decimal_value(value), fields_.calculation_precision);
}

MarginProfile MarginProfile::with_leverage(const LeverageRatio& leverage, std::string source) const {
    MarginProfileFields copy = fields_;
    copy.leverage_ratio = leverage;
    copy.source = std::move(source);
    return MarginProfile(std::move(copy));
}

core::Json MarginProfile::to_dict() const {
    core::Json form = core::Json::object();
    form["margin_profile_id"] = fields_.margin_profile_id;
    form["version"] = fields_.version;
    form["display_name"] = fields_.display_name;
    form["margin_model_type"] = core::enum_text(fields_.margin_model_type);
    form["leverage_ratio"] = fields_.leverage_ratio ? fields_.leverage_ratio->to_dict() : core::Json(nullptr);
    form["initial_margin_rate"] = optional_decimal_text(fields_.initial_margin_rate);
    form["maintenance_margin_rate"] = optional_decimal_text(fields_.maintenance_margin_rate);
    form["fixed_margin_amount"] = optional_decimal_text(fields_.fixed_margin_amount);
    form["margin_currency"] = fields_.margin_currency;
    form["calculation_precision"] = fields_.calculation_precision;
    form["rounding_mode"] = fields_.rounding_mode;
    form["capabilities"] = fields_.capabilities.to_dict();
    form["metadata"] = fields_.metadata;
    form["source"] = fields_.source;
    form["experimental"] = fields_.experimental;
    return form;
}

bool operator==(const MarginProfile& a, const MarginProfile& b) noexcept {
    const auto& x = a.fields_;
    const auto& y = b.fields_;
    return x.margin_profile_id == y.margin_profile_id && x.version == y.version && x.display_name == y.display_name &&
           x.margin_model_type == y.margin_model_type && x.leverage_ratio == y.leverage_ratio &&
           x.initial_margin_rate == y.initial_margin_rate && x.maintenance_margin_rate == y.maintenance_margin_rate &&
           x.fixed_margin_amount == y.fixed_margin_amount && x.margin_currency == y.margin_currency &&
           x.calculation_precision == y.calculation_precision && x.rounding_mode == y.rounding_mode &&
           x.capabilities == y.capabilities && x.source == y.source && x.experimental == y.experimental;
}

}  // namespace tav::trading
