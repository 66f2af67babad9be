// trading/MarginRequirement.hpp
//
// The margin one trade operation needs, as computed by a calculator: initial,
// maintenance and reserved amounts, rounded to the profile's precision and
// stated in the account currency, with the profile and leverage they came from.
#pragma once

#include <optional>
#include <string>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "trading/LeverageRatio.hpp"
#include "trading/MarginModelType.hpp"

namespace tav::trading {

//! Everything a requirement is made of, in its field order.
struct MarginRequirementFields {
    core::Decimal initial_margin;
    core::Decimal maintenance_margin;
    core::Decimal reserved_margin;
    std::string margin_currency;  //!< upper-cased; required
    int calculation_precision = 2;
    MarginModelType margin_model_type = MarginModelType::NONE;
    std::optional<LeverageRatio> leverage_snapshot;
    std::string margin_profile_id;
    std::string margin_profile_version;
    core::Decimal notional_reference;
    core::Json calculation_metadata = core::Json::object();
    core::Json display_metadata = core::Json::object();
};

class MarginRequirement {
public:
    //! Throws MarginError "{field} cannot be negative." (initial_margin,
    //! maintenance_margin, reserved_margin, notional_reference) and "Margin
    //! currency is required.".
    explicit MarginRequirement(MarginRequirementFields fields);

    [[nodiscard]] const MarginRequirementFields& fields() const noexcept { return fields_; }
    [[nodiscard]] const core::Decimal& initial_margin() const noexcept { return fields_.initial_margin; }
    [[nodiscard]] const core::Decimal& maintenance_margin() const noexcept { return fields_.maintenance_margin; }
    [[nodiscard]] const core::Decimal& reserved_margin() const noexcept { return fields_.reserved_margin; }
    [[nodiscard]] const std::string& margin_currency() const noexcept { return fields_.margin_currency; }
    [[nodiscard]] int calculation_precision() const noexcept { return fields_.calculation_precision; }
    [[nodiscard]] MarginModelType margin_model_type() const noexcept { return fields_.margin_model_type; }
    [[nodiscard]] const std::optional<LeverageRatio>& leverage_snapshot() const noexcept {
        return fields_.leverage_snapshot;
    }
    [[nodiscard]] const std::string& margin_profile_id() const noexcept { return fields_.margin_profile_id; }
    [[nodiscard]] const std::string& margin_profile_version() const noexcept {
        return fields_.margin_profile_version;
    }
    [[nodiscard]] const core::Decimal& notional_reference() const noexcept { return fields_.notional_reference; }
    [[nodiscard]] const core::Json& calculation_metadata() const noexcept { return fields_.calculation_metadata; }
    [[nodiscard]] const core::Json& display_metadata() const noexcept { return fields_.display_metadata; }

    //! The fields under their own names, in order; amounts as decimal text.
    [[nodiscard]] core::Json to_dict() const;

    //! Every field but the two metadata mappings.
    friend bool operator==(const MarginRequirement& a, const MarginRequirement& b) noexcept;

private:
    MarginRequirementFields fields_;
};

}  // namespace tav::trading
