// instruments/PricePresentation.hpp
//
// How the prices of one instrument are shown, entered and snapped to its
// price grid. Every fill price and stop level is snapped with `normalize`;
// the chart formats every trade line with `format` on each repaint, so both
// stay allocation-light and never touch the instrument again.
//
// Prices are exact decimals: a float is read through its shortest text, so
// 0.125 formats as 0.12 (ties to even on the decimal, not on the binary value).
// An immutable value compared by all fields.
#pragma once

#include <optional>
#include <string>

#include "core/Decimal.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/PriceInput.hpp"

namespace tav::instruments {

struct PriceValidationResult {
    bool is_valid = false;
    std::optional<core::Decimal> value;       //!< the price read
    std::optional<core::Decimal> normalized;  //!< the price on the grid
    //! Empty, "not_finite", "not_positive" or "tick_mismatch".
    std::string reason;

    bool operator==(const PriceValidationResult&) const = default;
};

class PricePresentation {
public:
    static constexpr int DEFAULT_PRECISION = 5;
    static constexpr int MAX_PRECISION = 12;

    //! Precision 5, no increments, no currency, "Point".
    PricePresentation() = default;
    //! `precision` is clamped to 0..12; increments that are not positive are
    //! dropped; the currency is upper-cased.
    PricePresentation(int precision, std::optional<core::Decimal> tick_size, std::optional<core::Decimal> pip_size,
                      std::optional<core::Decimal> point_size, std::string quote_currency, std::string terminology);

    //! The presentation of an instrument: its tick size (else the contract
    //! metadata's "tick_size"), the metadata's "pip_size" and "point_size", the
    //! metadata's "display_precision", else the instrument's precision, else the
    //! decimals of the tick (else point) size, else 5; "Pip" for lot
    //! instruments, else "Tick" with a tick size, else "Point". Throws
    //! core::ValueError for a stored precision that is no whole number.
    [[nodiscard]] static PricePresentation from_metadata(const Instrument& instrument);
    //! Only the precision set (clamped to 0..12).
    [[nodiscard]] static PricePresentation for_precision(int precision = DEFAULT_PRECISION);

    [[nodiscard]] int precision() const noexcept { return precision_; }
    [[nodiscard]] const std::optional<core::Decimal>& tick_size() const noexcept { return tick_size_; }
    [[nodiscard]] const std::optional<core::Decimal>& pip_size() const noexcept { return pip_size_; }
    [[nodiscard]] const std::optional<core::Decimal>& point_size() const noexcept { return point_size_; }
    [[nodiscard]] const std::string& quote_currency() const noexcept { return quote_currency_; }
    //! "Pip", "Tick" or "Point".
    [[nodiscard]] const std::string& terminology() const noexcept { return terminology_; }

    //! The price rounded to `precision` decimals, ties to even, with thousands
    //! commas when `grouping`; a negative price that rounds to zero keeps its
    //! sign ("-0.00"). Throws core::ValueError "Price must be numeric." or
    //! "Price must be finite.".
    [[nodiscard]] std::string format(const PriceInput& value, bool grouping = false) const;
    //! The grouped text, prefixed with "₹" for an INR quote when `currency_symbol`.
    [[nodiscard]] std::string format_descriptive(const PriceInput& value, bool currency_symbol = true) const;
    //! The nearest price on the tick grid (ties away from zero); without a tick
    //! size the grid is 10^-precision. Throws as `format`.
    [[nodiscard]] core::Decimal normalize(const PriceInput& value) const;
    //! Never fails: an unreadable price is "not_finite".
    [[nodiscard]] PriceValidationResult validate(const PriceInput& value, bool allow_zero = false) const noexcept;

    //! The step of price inputs: the pip for "Pip" instruments (the pip size, else
    //! 10^-(precision rounded down to even)), else the tick size, else 10^-precision.
    [[nodiscard]] core::Decimal input_step() const;
    //! "Price supports {precision} decimal places." or "Price must align to the
    //! {terminology} size {tick size}.".
    [[nodiscard]] std::string input_tooltip() const;

    bool operator==(const PricePresentation&) const = default;

private:
    int precision_ = DEFAULT_PRECISION;
    std::optional<core::Decimal> tick_size_;
    std::optional<core::Decimal> pip_size_;
    std::optional<core::Decimal> point_size_;
    std::string quote_currency_;
    std::string terminology_ = "Point";
};

}  // namespace tav::instruments
