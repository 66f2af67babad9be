// trading/TradeMarginAllocation.hpp
//
// The margin ledger of one position: what it reserved when it opened, for the
// quantity it opened with, and how much of that it has given back since.
//
// A release never works from the previous release. The margin still active
// for a remaining quantity is always the original allocation scaled by
// remaining ÷ original and rounded once, so rounding cannot accumulate over
// several partial closes and active plus released always equals the amount
// allocated. Each step gives a new record; the margin engine keeps the latest.
#pragma once

#include <optional>
#include <string>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "instruments/PositionQuantity.hpp"
#include "trading/LeverageRatio.hpp"
#include "trading/MarginModelType.hpp"
#include "trading/MarginRequirement.hpp"

namespace tav::trading {

//! Everything an allocation is made of, in its field order.
struct TradeMarginAllocationFields {
    std::string trade_id;
    core::Decimal initial_margin_allocated;
    core::Decimal maintenance_margin_allocated;
    core::Decimal reserved_margin;
    core::Decimal released_margin;
    std::string margin_currency;
    std::string margin_profile_id;
    std::string margin_profile_version;
    MarginModelType margin_model_type = MarginModelType::LEVERAGE_BASED;
    std::optional<LeverageRatio> leverage_snapshot;
    instruments::PositionQuantity original_quantity;
    instruments::PositionQuantity remaining_quantity;
    int calculation_precision = 2;
    core::Json calculation_metadata = core::Json::object();
};

class TradeMarginAllocation {
public:
    //! Throws MarginError "{field} cannot be negative." for the four amounts
    //! and "Remaining allocation quantity cannot exceed original quantity.".
    explicit TradeMarginAllocation(TradeMarginAllocationFields fields);

    //! A new allocation of the requirement for `quantity`: nothing released,
    //! original and remaining both the quantity.
    [[nodiscard]] static TradeMarginAllocation allocate(std::string trade_id,
                                                        const instruments::QuantityInput& quantity,
                                                        const MarginRequirement& requirement);

    //! The allocation for a smaller or equal remaining quantity. Throws
    //! MarginError "Margin release quantity transition is invalid." for a
    //! larger one, and the quantity errors for a negative one.
    [[nodiscard]] TradeMarginAllocation release_to(const instruments::QuantityInput& remaining_quantity) const;

    [[nodiscard]] const TradeMarginAllocationFields& fields() const noexcept { return fields_; }
    [[nodiscard]] const std::string& trade_id() const noexcept { return fields_.trade_id; }
    [[nodiscard]] const core::Decimal& initial_margin_allocated() const noexcept {
        return fields_.initial_margin_allocated;
    }
    [[nodiscard]] const core::Decimal& maintenance_margin_allocated() const noexcept {
        return fields_.maintenance_margin_allocated;
    }
    [[nodiscard]] const core::Decimal& reserved_margin() const noexcept { return fields_.reserved_margin; }
    [[nodiscard]] const core::Decimal& released_margin() const noexcept { return fields_.released_margin; }
    [[nodiscard]] const std::string& margin_currency() const noexcept { return fields_.margin_currency; }
    [[nodiscard]] const std::string& margin_profile_id() const noexcept { return fields_.margin_profile_id; }
    [[nodiscard]] const std::string& margin_profile_version() const noexcept {
        return fields_.margin_profile_version;
    }
    [[nodiscard]] MarginModelType margin_model_type() const noexcept { return fields_.margin_model_type; }
    [[nodiscard]] const std::optional<LeverageRatio>& leverage_snapshot() const noexcept {
        return fields_.leverage_snapshot;
    }
    [[nodiscard]] const instruments::PositionQuantity& original_quantity() const noexcept {
        return fields_.original_quantity;
    }
    [[nodiscard]] const instruments::PositionQuantity& remaining_quantity() const noexcept {
        return fields_.remaining_quantity;
    }
    [[nodiscard]] int calculation_precision() const noexcept { return fields_.calculation_precision; }
    [[nodiscard]] const core::Json& calculation_metadata() const noexcept { return fields_.calculation_metadata; }

    //! Initial margin allocated − released, exact.
    [[nodiscard]] core::Decimal active_initial_margin() const { return active_initial_; }
    //! Maintenance allocated × remaining ÷ original, half-up to the precision
    //! (0 at that precision when nothing remains).
    [[nodiscard]] core::Decimal active_maintenance_margin() const { return active_maintenance_; }
    //! The reserve, scaled the same way.
    [[nodiscard]] core::Decimal active_reserved_margin() const { return active_reserved_; }

    //! "trade_id", the four amounts (decimal text), "margin_currency",
    //! "margin_profile_id", "margin_profile_version", "margin_model_type",
    //! "leverage_snapshot" (mapping or null), "original_quantity",
    //! "remaining_quantity" (persistence texts), "calculation_precision",
    //! "calculation_metadata".
    [[nodiscard]] core::Json to_dict() const;
    //! Reads the `to_dict` form; missing amounts and quantities are 0, a missing
    //! or empty version "1.0" and type "leverage_based", precision 2. Throws the
    //! `decimal_value`, leverage, quantity, enumeration and construction errors.
    [[nodiscard]] static TradeMarginAllocation from_dict(const core::Json& payload);

    //! Every field but the calculation metadata.
    friend bool operator==(const TradeMarginAllocation& a, const TradeMarginAllocation& b) noexcept;

private:
    [[nodiscard]] core::Decimal scaled(const core::Decimal& amount) const;

    TradeMarginAllocationFields fields_;
    // Kept beside the fields: the account snapshot sums them for every open
    // position after every replay unit and every admission rebuilds the
    // account state from them, so each is worked out once per record.
    core::Decimal active_initial_;
    core::Decimal active_maintenance_;
    core::Decimal active_reserved_;
};

}  // namespace tav::trading
