// trading/MarginProfileResolver.hpp
//
// Picks the margin profile of an operation. The first source that names a
// profile id wins: a replay-session override, a simulator profile, the
// configuration, the account, the instrument's contract metadata, the
// product's metadata, the product's built-in default, the policy's metadata.
// A leverage-based profile is then re-levered to the account leverage, the
// policy is checked against it, and an external-ruleset profile is marked as
// needing an external margin service unless replay may fall back or the
// service is enabled.
//
// The configuration and the account are read as JSON mappings (null for an
// absent one); a missing key reads as absent.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/Json.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/TradingPolicy.hpp"
#include "instruments/TradingProduct.hpp"
#include "trading/MarginProfileRegistry.hpp"
#include "trading/MarginProfileResolution.hpp"

namespace tav::trading {

class MarginProfileResolver {
public:
    //! Product id to the profile it uses when nothing else names one.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> PRODUCT_DEFAULTS{{
        {"FOREX_STANDARD", "FOREX_STANDARD_MARGIN"},
        {"FOREX_MICRO", "FOREX_STANDARD_MARGIN"},
        {"FOREX_ECN", "FOREX_ECN_MARGIN"},
        {"CFD_STANDARD", "CFD_STANDARD_MARGIN"},
        {"NSE_DELIVERY", "NSE_DELIVERY_MARGIN"},
        {"BSE_DELIVERY", "BSE_DELIVERY_MARGIN"},
        {"NSE_MIS", "NSE_MIS_MARGIN"},
        {"BSE_MIS", "BSE_MIS_MARGIN"},
        {"NSE_MTF", "NSE_MTF_MARGIN"},
        {"BSE_MTF", "BSE_MTF_MARGIN"},
        {"CRYPTO_SPOT", "CRYPTO_SPOT_MARGIN"},
        {"FUTURES_CONTRACT", "FUTURES_GENERIC_MARGIN"},
        {"OPTIONS_CONTRACT", "OPTIONS_GENERIC_MARGIN"},
    }};

    //! Over the built-in registry.
    MarginProfileResolver();
    explicit MarginProfileResolver(MarginProfileRegistry registry);

    [[nodiscard]] const MarginProfileRegistry& registry() const noexcept { return registry_; }

    //! Throws UnknownMarginProfileError "No margin profile exists for product
    //! '{product_id}'.", the registry's lookup errors, the leverage errors and
    //! the `validate_policy_profile` errors.
    [[nodiscard]] MarginProfileResolution resolve(const instruments::Instrument& instrument,
                                                  const instruments::TradingProduct& trading_product,
                                                  const instruments::TradingPolicy& trading_policy,
                                                  const core::Json& configuration = nullptr,
                                                  const core::Json& account = nullptr) const;

    //! Confirms that a saved profile id and version are still registered.
    [[nodiscard]] const MarginProfile& restore(std::string_view profile_id, const std::string& version) const {
        return registry_.get(profile_id, version);
    }

    //! Throws InvalidMarginProfileError "Policy {policy_id} does not support
    //! margin profile {profile_id}." (a leveraged type without margin) and
    //! "Policy {policy_id} does not support leverage." (a leverage-based
    //! profile without the leverage capability).
    static void validate_policy_profile(const instruments::TradingPolicy& policy, const MarginProfile& profile);

private:
    MarginProfileRegistry registry_;
};

}  // namespace tav::trading
