// trading/MarginProfile.hpp
//
// A versioned declaration of how margin is computed for a traded product: the
// model type and the parameters that type needs (leverage, initial and
// maintenance rates, a fixed amount), the precision every figure is rounded to
// and what the profile declares about itself. Profiles are immutable values;
// construction normalises the fields and refuses every invalid combination, so
// a calculator can rely on the parameter its type needs.
//
// Rounding is always half-up at `calculation_precision` decimals: margin
// figures must be the same on every machine and in every saved file.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "trading/LeverageRatio.hpp"
#include "trading/MarginCapability.hpp"
#include "trading/MarginModelType.hpp"

namespace tav::trading {

//! Version of the margin model, stored with saved sessions as "margin_engine_version".
inline constexpr int MARGIN_ENGINE_VERSION = 1;

//! Everything a profile is made of, in its field order.
struct MarginProfileFields {
    std::string margin_profile_id;  //!< trimmed and upper-cased; required
    std::string version;            //!< empty: "1.0"
    std::string display_name;       //!< empty: the profile id
    MarginModelType margin_model_type = MarginModelType::NONE;
    std::optional<LeverageRatio> leverage_ratio;
    std::optional<core::Decimal> initial_margin_rate;
    std::optional<core::Decimal> maintenance_margin_rate;
    std::optional<core::Decimal> fixed_margin_amount;
    std::string margin_currency;  //!< upper-cased; may stay empty
    int calculation_precision = 2;
    std::string rounding_mode = "ROUND_HALF_UP";
    MarginCapabilities capabilities;
    core::Json metadata = core::Json::object();  //!< an object; null counts as empty
    std::string source = "built_in";
    bool experimental = false;
};

class MarginProfile {
public:
    //! Normalises and checks the fields. Throws InvalidMarginProfileError
    //! "Margin profile ID is required.", "{field} cannot be negative." for a
    //! rate or the fixed amount, then (in this order) "Calculation precision
    //! cannot be negative.", "Only deterministic ROUND_HALF_UP is supported.",
    //! "Leverage-based profiles require leverage_ratio.", "Percentage profiles
    //! require initial_margin_rate.", "Percentage margin rates must be greater
    //! than zero.", "Initial margin rate cannot exceed 1.", "Maintenance margin
    //! rate cannot exceed 1.", "Maintenance margin rate cannot exceed initial
    //! margin rate.", "Fixed profiles require fixed_margin_amount.".
    explicit MarginProfile(MarginProfileFields fields);

    //! Reads the `to_dict` form: version "1.0", empty name, type and currency,
    //! precision 2, "ROUND_HALF_UP", capabilities from an object only, empty
    //! metadata, source "built_in" and not experimental when missing. Throws
    //! core::ValueError "'{text}' is not a valid MarginModelType" for an empty
    //! or unknown type, the `decimal_value` and leverage errors, and the
    //! construction errors.
    [[nodiscard]] static MarginProfile from_dict(const core::Json& payload);

    [[nodiscard]] const MarginProfileFields& fields() const noexcept { return fields_; }
    [[nodiscard]] const std::string& margin_profile_id() const noexcept { return fields_.margin_profile_id; }
    [[nodiscard]] const std::string& version() const noexcept { return fields_.version; }
    [[nodiscard]] const std::string& display_name() const noexcept { return fields_.display_name; }
    [[nodiscard]] MarginModelType margin_model_type() const noexcept { return fields_.margin_model_type; }
    [[nodiscard]] const std::optional<LeverageRatio>& leverage_ratio() const noexcept { return fields_.leverage_ratio; }
    [[nodiscard]] const std::optional<core::Decimal>& initial_margin_rate() const noexcept {
        return fields_.initial_margin_rate;
    }
    [[nodiscard]] const std::optional<core::Decimal>& maintenance_margin_rate() const noexcept {
        return fields_.maintenance_margin_rate;
    }
    [[nodiscard]] const std::optional<core::Decimal>& fixed_margin_amount() const noexcept {
        return fields_.fixed_margin_amount;
    }
    [[nodiscard]] const std::string& margin_currency() const noexcept { return fields_.margin_currency; }
    [[nodiscard]] int calculation_precision() const noexcept { return fields_.calculation_precision; }
    [[nodiscard]] const std::string& rounding_mode() const noexcept { return fields_.rounding_mode; }
    [[nodiscard]] const MarginCapabilities& capabilities() const noexcept { return fields_.capabilities; }
    [[nodiscard]] const core::Json& metadata() const noexcept { return fields_.metadata; }
    [[nodiscard]] const std::string& source() const noexcept { return fields_.source; }
    [[nodiscard]] bool experimental() const noexcept { return fields_.experimental; }

    //! (margin_profile_id, version).
    [[nodiscard]] std::pair<std::string, std::string> key() const { return {fields_.margin_profile_id, fields_.version}; }
    //! The leverage ratio; else 1 ÷ rate for a percentage profile with a
    //! non-zero rate (0.20 gives 1:5); else 1:1 for full notional; else nothing.
    [[nodiscard]] std::optional<LeverageRatio> effective_leverage() const;
    //! `decimal_value(value)` rounded half-up to the profile's precision.
    [[nodiscard]] core::Decimal quantize(const MarginValueInput& value) const;
    //! A copy at another leverage (any form `LeverageRatio::from_value` takes),
    //! checked again, with the given source.
    [[nodiscard]] MarginProfile with_leverage(const LeverageRatio& leverage,
                                              std::string source = "account_configuration") const;

    //! "margin_profile_id", "version", "display_name", "margin_model_type",
    //! "leverage_ratio", "initial_margin_rate", "maintenance_margin_rate",
    //! "fixed_margin_amount", "margin_currency", "calculation_precision",
    //! "rounding_mode", "capabilities", "metadata", "source", "experimental".
    [[nodiscard]] core::Json to_dict() const;

    //! Every field but the metadata.
    friend bool operator==(const MarginProfile& a, const MarginProfile& b) noexcept;

private:
    MarginProfileFields fields_;
};

}  // namespace tav::trading
