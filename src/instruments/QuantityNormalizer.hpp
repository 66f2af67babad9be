// instruments/QuantityNormalizer.hpp
//
// Applies one QuantitySpecification. Normalisation snaps an amount half-up to
// whole steps and then rounds it half-up to the specification's decimal
// precision, scaled to exactly that many places (0.1 lots becomes 0.10), all in
// exact decimal arithmetic; the only conversion to floating point is the
// number formatting in `display`. The result is never checked against the
// minimum or maximum: that is `validate`'s job, which reports a rule violation
// in its result instead of raising.
//
// The normaliser holds only its specification and may be created per call.
#pragma once

#include <string>
#include <string_view>

#include "instruments/PositionQuantity.hpp"
#include "instruments/QuantitySpecification.hpp"

namespace tav::instruments {

//! The reason texts of a failed validation: stable vocabulary that callers
//! compare with, and show with each underscore turned into a blank.
inline constexpr std::string_view BELOW_MINIMUM = "below_minimum";
inline constexpr std::string_view ABOVE_MAXIMUM = "above_maximum";
inline constexpr std::string_view FRACTION_NOT_SUPPORTED = "fraction_not_supported";
inline constexpr std::string_view STEP_MISMATCH = "step_mismatch";

struct QuantityValidationResult {
    bool is_valid = false;
    PositionQuantity quantity;    //!< the input as a quantity
    PositionQuantity normalized;  //!< the input normalised, also when invalid (callers snap to it)
    std::string reason;           //!< empty when valid

    bool operator==(const QuantityValidationResult&) const = default;
};

class QuantityNormalizer {
public:
    explicit QuantityNormalizer(QuantitySpecification specification) noexcept
        : specification_(std::move(specification)) {}

    [[nodiscard]] const QuantitySpecification& specification() const noexcept { return specification_; }

    // Every operation turns its input into a quantity first and so throws the
    // quantity errors for a negative, non-finite or non-numeric input.
    // Normalising needs the whole steps and the kept places within 28 digits:
    // beyond that it throws core::ValueError "Position quantity {amount} is
    // too large to normalise exactly.".

    //! Snapped half-up to the step, then rounded half-up to the decimal precision.
    [[nodiscard]] PositionQuantity normalize(const QuantityInput& quantity) const;
    //! The first failing rule, tested on the input: below the minimum, above the
    //! maximum, a fraction where none is supported, off the step grid.
    [[nodiscard]] QuantityValidationResult validate(const QuantityInput& quantity) const;
    //! The same as `normalize`.
    [[nodiscard]] PositionQuantity round(const QuantityInput& quantity) const { return normalize(quantity); }
    //! -1, 0 or +1 by numeric order.
    [[nodiscard]] int compare(const QuantityInput& left, const QuantityInput& right) const;
    //! The quantity plus one step (the maximum is not applied).
    [[nodiscard]] PositionQuantity increment(const QuantityInput& quantity) const;
    //! The quantity minus one step, never below zero.
    [[nodiscard]] PositionQuantity decrement(const QuantityInput& quantity) const;
    //! The normalised number with `display_precision` decimals, a blank and the
    //! suffix ("0.10 lots"); the number alone for an empty suffix.
    [[nodiscard]] std::string display(const QuantityInput& quantity) const;

private:
    [[nodiscard]] core::Decimal normalized_amount(const core::Decimal& amount) const;

    QuantitySpecification specification_;
};

}  // namespace tav::instruments
