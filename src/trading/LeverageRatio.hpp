// trading/LeverageRatio.hpp
//
// A leverage written 1:x. Only the multiplier x is kept, as an exact decimal
// above zero, whatever form it came in ("1:200", 200, "200", 200.0, a
// mapping with "multiplier" or "leverage"). Margin is the notional times the
// calculation factor 1 ÷ x, computed once at 28 significant digits.
#pragma once

#include <string>
#include <string_view>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "trading/margin_decimal.hpp"

namespace tav::trading {

class LeverageRatio {
public:
    //! Throws InvalidLeverageError "Leverage must be positive; use 1:1 for
    //! unleveraged." and the `decimal_value` errors.
    explicit LeverageRatio(const MarginValueInput& multiplier);

    //! The ratio of a stored or configured value:
    //!   - a mapping: its "multiplier", else its "leverage" (else "", which fails);
    //!   - a text with ":": trimmed and split at the first ":"; the base must be
    //!     1 (InvalidLeverageError "Leverage ratios must use a 1:x
    //!     representation."), the rest is the multiplier;
    //!   - anything else: the multiplier.
    [[nodiscard]] static LeverageRatio from_value(const core::Json& value);
    [[nodiscard]] static LeverageRatio from_value(std::string_view text);
    [[nodiscard]] static LeverageRatio from_value(const std::string& text) { return from_value(std::string_view(text)); }
    [[nodiscard]] static LeverageRatio from_value(const char* text) { return from_value(std::string_view(text)); }
    [[nodiscard]] static LeverageRatio from_value(const LeverageRatio& ratio) { return ratio; }
    [[nodiscard]] static LeverageRatio from_value(const core::Decimal& multiplier) { return LeverageRatio(multiplier); }

    [[nodiscard]] const core::Decimal& multiplier() const noexcept { return multiplier_; }
    //! 1 ÷ multiplier at 28 significant digits.
    [[nodiscard]] const core::Decimal& calculation_factor() const noexcept { return factor_; }
    //! "1:" and the multiplier's decimal text: "1:100", "1:2.5".
    [[nodiscard]] std::string display_value() const;
    //! {"base": "1", "multiplier": text, "display": display value}.
    [[nodiscard]] core::Json to_dict() const;

    friend bool operator==(const LeverageRatio& a, const LeverageRatio& b) noexcept {
        return a.multiplier_ == b.multiplier_;
    }

private:
    core::Decimal multiplier_;
    core::Decimal factor_;
};

}  // namespace tav::trading
