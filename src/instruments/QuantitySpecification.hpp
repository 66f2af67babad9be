// instruments/QuantitySpecification.hpp
//
// Which quantities an instrument or trading product accepts (minimum, optional
// maximum, step, precision, whether fractions exist) and how they are shown.
// Nothing ties the minimum or maximum to the step, or the precision to the
// step: the rules are applied one by one by `QuantityNormalizer`.
//
// Equality compares every field but `metadata`, quantities numerically.
#pragma once

#include <optional>
#include <string>

#include "core/Json.hpp"
#include "instruments/PositionQuantity.hpp"

namespace tav::instruments {

class QuantitySpecification {
public:
    //! Minimum and step 0.01, no maximum, two decimals, fractions, "lots".
    QuantitySpecification();
    //! Throws core::ValueError "Quantity step must be positive.", "Maximum
    //! quantity cannot be below minimum quantity." or the quantity errors.
    //! `metadata` must be a JSON object or null (empty).
    QuantitySpecification(const QuantityInput& minimum, const std::optional<QuantityInput>& maximum,
                          const QuantityInput& step, int decimal_precision, bool supports_fraction,
                          int display_precision, std::string display_suffix, core::Json metadata = core::Json::object());

    [[nodiscard]] const PositionQuantity& minimum() const noexcept { return minimum_; }
    [[nodiscard]] const std::optional<PositionQuantity>& maximum() const noexcept { return maximum_; }
    [[nodiscard]] const PositionQuantity& step() const noexcept { return step_; }
    [[nodiscard]] int decimal_precision() const noexcept { return decimal_precision_; }
    [[nodiscard]] bool supports_fraction() const noexcept { return supports_fraction_; }
    [[nodiscard]] int display_precision() const noexcept { return display_precision_; }
    [[nodiscard]] const std::string& display_suffix() const noexcept { return display_suffix_; }
    //! A JSON object of free annotations ("quantity_unit", "source", ...).
    [[nodiscard]] const core::Json& metadata() const noexcept { return metadata_; }

    //! "minimum", "maximum" (null when absent), "step" as persisted texts, then
    //! "decimal_precision", "supports_fraction", "display_precision",
    //! "display_suffix", "metadata".
    [[nodiscard]] core::Json to_dict() const;
    //! Reads the `to_dict` form leniently: absent keys take the defaults; a null,
    //! 0 or empty precision is 0; an absent, null or empty maximum is none; an
    //! absent, null or empty suffix is "lots". Null or a non-object payload gives
    //! the defaults. Throws the construction errors.
    [[nodiscard]] static QuantitySpecification from_dict(const core::Json& payload);

    friend bool operator==(const QuantitySpecification& a, const QuantitySpecification& b) noexcept;

private:
    PositionQuantity minimum_;
    std::optional<PositionQuantity> maximum_;
    PositionQuantity step_;
    int decimal_precision_ = 2;
    bool supports_fraction_ = true;
    int display_precision_ = 2;
    std::string display_suffix_ = "lots";
    core::Json metadata_ = core::Json::object();
};

// Fresh specifications with empty metadata and no maximum.

//! Steps of 0.01 lots from 0.01, two decimals, "lots".
[[nodiscard]] QuantitySpecification forex_quantity_specification();
//! Whole shares ("shares", no decimals), or with `fractional` steps of 0.0001 and four decimals.
[[nodiscard]] QuantitySpecification share_quantity_specification(bool fractional = false);
//! Whole contracts.
[[nodiscard]] QuantitySpecification contract_quantity_specification();
//! Steps of 0.00000001 coins, eight decimals.
[[nodiscard]] QuantitySpecification crypto_quantity_specification();
//! Whole units.
[[nodiscard]] QuantitySpecification unit_quantity_specification();

}  // namespace tav::instruments
