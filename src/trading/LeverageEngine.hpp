// trading/LeverageEngine.hpp
//
// The account leverage. Only the supported values are ever held; a refused
// value leaves the current one in place. A change affects later openings only:
// an open position keeps the leverage of its margin allocation.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "trading/MarginRequest.hpp"

namespace tav::trading {

//! The only leverages the system accepts, shown as "1:{leverage}".
inline constexpr std::array<int, 11> SUPPORTED_LEVERAGE_VALUES{1, 5, 10, 20, 30, 50, 100, 200, 400, 500, 1000};
inline constexpr int DEFAULT_LEVERAGE = 100;
//! Contract size of the flat margin formula.
inline constexpr double DEFAULT_CONTRACT_SIZE = 100000.0;

//! A leverage value as a whole number: a text ("100", " 1:100 ") must be a
//! whole decimal number after an optional leading "1:"; a number must have no
//! fractional part (100.0 gives 100); flags and everything else are refused.
//! Whether the value is supported is not checked here.
[[nodiscard]] std::optional<long long> parse_leverage(const core::Json& value) noexcept;

class LeverageEngine {
public:
    //! Starts at 100, then applies `leverage` through `set_leverage`.
    explicit LeverageEngine(const core::Json& leverage = DEFAULT_LEVERAGE,
                            std::vector<int> supported_values = {SUPPORTED_LEVERAGE_VALUES.begin(),
                                                                 SUPPORTED_LEVERAGE_VALUES.end()});

    [[nodiscard]] const std::vector<int>& supported_values() const noexcept { return supported_values_; }
    [[nodiscard]] int current_leverage() const noexcept { return leverage_; }
    [[nodiscard]] int get_leverage() const noexcept { return leverage_; }

    //! The value parses to a supported leverage.
    [[nodiscard]] bool validate_leverage(const core::Json& value) const noexcept;
    //! Stores a supported leverage; false (and no change) for anything else.
    bool set_leverage(const core::Json& value) noexcept;

    //! The flat margin volume × contract size × price ÷ leverage, in doubles;
    //! 0.0 for an unsupported leverage and for a value that is not finite or
    //! not positive. Null `account_leverage` means the current leverage.
    [[nodiscard]] double calculate_required_margin(std::string_view symbol, double volume, double entry_price,
                                                   const core::Json& account_leverage = nullptr,
                                                   double contract_size = DEFAULT_CONTRACT_SIZE) const;
    [[nodiscard]] double required_margin(const MarginRequest& request) const noexcept;

private:
    [[nodiscard]] std::optional<int> supported(const core::Json& value) const noexcept;

    std::vector<int> supported_values_;
    int leverage_ = DEFAULT_LEVERAGE;
};

}  // namespace tav::trading
