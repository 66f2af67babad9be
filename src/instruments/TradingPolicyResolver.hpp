// instruments/TradingPolicyResolver.hpp
//
// Picks the trading policy of a product: an explicitly configured policy id,
// else the policy the product declares in its metadata, else the policy its
// id maps to. Old ids, product ids among them, are mapped through the legacy
// alias table (which is not the product resolver's table). A saved policy is
// restored by id, and its saved version must be the installed one. Nothing
// ties the policy to the product or instrument beyond that choice.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "core/Json.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/TradingPolicy.hpp"
#include "instruments/TradingPolicyErrors.hpp"
#include "instruments/TradingPolicyRegistry.hpp"
#include "instruments/TradingProduct.hpp"

namespace tav::instruments {

// The sources of a policy resolution.
inline constexpr std::string_view POLICY_SOURCE_CONFIGURATION = "configuration";
inline constexpr std::string_view POLICY_SOURCE_PRODUCT_DEFAULT = "product_default";
inline constexpr std::string_view POLICY_SOURCE_SAVED_POLICY = "saved_policy";
inline constexpr std::string_view POLICY_SOURCE_LEGACY_SAVE_DEFAULT = "legacy_save_default";
//! `migrated_from` of a restore that found no saved policy.
inline constexpr std::string_view MISSING_POLICY_METADATA = "missing_policy_metadata";

struct TradingPolicyResolution {
    TradingPolicy policy;
    std::string source;
    //! The normalised legacy id an alias replaced, a marker, or empty.
    std::string migrated_from;

    //! "version" 1, "policy", "policy_id", "policy_version",
    //! "capability_snapshot", "resolution_source", "migrated_from".
    [[nodiscard]] core::Json to_dict() const;
};

class TradingPolicyResolver {
public:
    //! Old ids (normalised) and the policies they now name; the BSE products
    //! share the NSE policies.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> LEGACY_ALIASES{{
        {"", ""},
        {"FOREX", "FOREX_STANDARD_POLICY"},
        {"STANDARD", "FOREX_STANDARD_POLICY"},
        {"FOREX_STANDARD", "FOREX_STANDARD_POLICY"},
        {"FOREX_MICRO", "FOREX_STANDARD_POLICY"},
        {"FOREX_ECN", "FOREX_ECN_POLICY"},
        {"CFD_STANDARD", "CFD_STANDARD_POLICY"},
        {"NSE_DELIVERY", "NSE_DELIVERY_POLICY"},
        {"BSE_DELIVERY", "NSE_DELIVERY_POLICY"},
        {"NSE_MIS", "NSE_MIS_POLICY"},
        {"BSE_MIS", "NSE_MIS_POLICY"},
        {"NSE_MTF", "NSE_MTF_POLICY"},
        {"BSE_MTF", "NSE_MTF_POLICY"},
        {"CRYPTO_SPOT", "CRYPTO_SPOT_POLICY"},
        {"FUTURES_CONTRACT", "FUTURES_POLICY"},
    }};

    //! Over a new default registry.
    TradingPolicyResolver();
    explicit TradingPolicyResolver(TradingPolicyRegistry registry);

    [[nodiscard]] const TradingPolicyRegistry& registry() const noexcept { return registry_; }

    //! `configuration` (a JSON object, or null) may name "policy_id", else
    //! "trading_policy_id". The instrument is accepted and not used. Throws
    //! UnknownTradingPolicyError for an unregistered id and "No default trading
    //! policy exists for product '{product_id}'.".
    [[nodiscard]] TradingPolicyResolution resolve(const Instrument& instrument, const TradingProduct& trading_product,
                                                  const core::Json& configuration = nullptr) const;
    //! From the saved "trading_policy" form, or an object of "policy_id" and
    //! "policy_version"; null or an empty object gives the product default.
    //! Throws the `resolve` errors and TradingPolicyVersionError "Trading policy
    //! {policy_id} version '{saved_version}' cannot be restored with installed
    //! version '{installed_version}'.".
    [[nodiscard]] TradingPolicyResolution restore(const Instrument& instrument, const TradingProduct& trading_product,
                                                  const core::Json& payload) const;

    //! The policy id a product gets when none is configured.
    [[nodiscard]] static std::string default_policy_id(const TradingProduct& trading_product);

private:
    TradingPolicyRegistry registry_;
};

}  // namespace tav::instruments
