// trading/default_cost_profiles.hpp
//
// The built-in cost profiles, the product default tables that name them, and
// the two set-up profiles built from the simulation's commission and swap
// settings. Built-in profiles carry no rules: every amount that reaches an
// account comes from the set-up profiles.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "trading/ProfileRegistry.hpp"
#include "trading/cost_money.hpp"

namespace tav::trading {

using ProductProfileTable = std::array<std::pair<std::string_view, std::string_view>, 12>;

inline constexpr ProductProfileTable PRODUCT_CHARGE_DEFAULTS{{
    {"FOREX_STANDARD", "FOREX_STANDARD_CHARGES"},
    {"FOREX_MICRO", "FOREX_STANDARD_CHARGES"},
    {"FOREX_ECN", "FOREX_ECN_CHARGES"},
    {"CFD_STANDARD", "CFD_STANDARD_CHARGES"},
    {"NSE_DELIVERY", "NSE_DELIVERY_CHARGES"},
    {"BSE_DELIVERY", "BSE_DELIVERY_CHARGES"},
    {"NSE_MIS", "NSE_MIS_CHARGES"},
    {"BSE_MIS", "BSE_MIS_CHARGES"},
    {"NSE_MTF", "NSE_MTF_CHARGES"},
    {"BSE_MTF", "BSE_MTF_CHARGES"},
    {"CRYPTO_SPOT", "CRYPTO_SPOT_CHARGES"},
    {"FUTURES_CONTRACT", "FUTURES_GENERIC_CHARGES"},
}};

//! The charge table with "CHARGES" replaced by "TAXES" in every profile id.
inline constexpr ProductProfileTable PRODUCT_TAX_DEFAULTS{{
    {"FOREX_STANDARD", "FOREX_STANDARD_TAXES"},
    {"FOREX_MICRO", "FOREX_STANDARD_TAXES"},
    {"FOREX_ECN", "FOREX_ECN_TAXES"},
    {"CFD_STANDARD", "CFD_STANDARD_TAXES"},
    {"NSE_DELIVERY", "NSE_DELIVERY_TAXES"},
    {"BSE_DELIVERY", "BSE_DELIVERY_TAXES"},
    {"NSE_MIS", "NSE_MIS_TAXES"},
    {"BSE_MIS", "BSE_MIS_TAXES"},
    {"NSE_MTF", "NSE_MTF_TAXES"},
    {"BSE_MTF", "BSE_MTF_TAXES"},
    {"CRYPTO_SPOT", "CRYPTO_SPOT_TAXES"},
    {"FUTURES_CONTRACT", "FUTURES_GENERIC_TAXES"},
}};

inline constexpr ProductProfileTable PRODUCT_FINANCING_DEFAULTS{{
    {"FOREX_STANDARD", "FOREX_STANDARD_FINANCING"},
    {"FOREX_MICRO", "FOREX_STANDARD_FINANCING"},
    {"FOREX_ECN", "FOREX_ECN_FINANCING"},
    {"CFD_STANDARD", "CFD_STANDARD_FINANCING"},
    {"NSE_DELIVERY", "NSE_DELIVERY_NO_FINANCING"},
    {"BSE_DELIVERY", "BSE_DELIVERY_NO_FINANCING"},
    {"NSE_MIS", "NSE_MIS_NO_FINANCING"},
    {"BSE_MIS", "BSE_MIS_NO_FINANCING"},
    {"NSE_MTF", "NSE_MTF_CONFIGURABLE_FINANCING"},
    {"BSE_MTF", "BSE_MTF_CONFIGURABLE_FINANCING"},
    {"CRYPTO_SPOT", "CRYPTO_SPOT_NO_FINANCING"},
    {"FUTURES_CONTRACT", "FUTURES_EXTERNAL_FINANCING"},
}};

//! The profile id the table gives the product id, if any.
[[nodiscard]] std::optional<std::string_view> product_default(const ProductProfileTable& table,
                                                              std::string_view product_id) noexcept;

//! New registries holding the 11 built-in profiles of each kind (version "1.0").
[[nodiscard]] ChargeProfileRegistry default_charge_profile_registry();
[[nodiscard]] TaxProfileRegistry default_tax_profile_registry();
[[nodiscard]] FinancingProfileRegistry default_financing_profile_registry();

inline constexpr std::string_view LEGACY_COMMISSION_PROFILE_ID = "LEGACY_FOREX_COMMISSION";
inline constexpr std::string_view LEGACY_FINANCING_PROFILE_ID = "LEGACY_FOREX_FINANCING";

//! The set-up commission as a charge profile: one rule "LEGACY_COMMISSION"
//! for "Per Lot", "Fixed Per Trade" (alias "Per Trade") and "Percentage"
//! (percent, stored as a fraction); no rules when disabled, for a zero or
//! negative amount or for any other type. Throws the money errors and, for a
//! percentage above 100, InvalidChargeRuleError "Percentage rates use
//! decimal fractions and cannot exceed 1.".
[[nodiscard]] ChargeProfile legacy_commission_profile(bool enabled, std::string_view commission_type,
                                                      const MoneyInput& amount, std::string_view currency = "USD");

//! The set-up swap as a per-lot-per-night financing profile; both rates are
//! exactly 0 (not absent) when disabled. Throws the money errors.
[[nodiscard]] FinancingProfile legacy_financing_profile(bool enabled, const MoneyInput& long_rate,
                                                        const MoneyInput& short_rate, std::string_view currency = "USD",
                                                        std::optional<int> triple_day = 2, int triple_multiplier = 3);

}  // namespace tav::trading
