// trading/ProfileResolver.hpp
//
// Picks the cost profile of one kind for a trading product. The id comes from
// the first that names one: the configuration, the account, the product's
// metadata, the product default table. Only the configuration and the account
// may also name a version; otherwise the registry's latest is taken.
//
// Configuration and account are mappings (JSON objects); null, an absent
// entry and an empty text count as "not given". The instrument and policy
// are part of the call so that a future rule may read them; none does today.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/TradingPolicy.hpp"
#include "instruments/TradingProduct.hpp"
#include "trading/default_cost_profiles.hpp"

namespace tav::trading {

namespace detail {
//! The entry under `key` of a mapping as text, or nothing when not given.
[[nodiscard]] std::optional<std::string> profile_setting(const core::Json* owner, std::string_view key);
}  // namespace detail

template <class Profile, const ProductProfileTable& Defaults, const char* ConfigKey>
class ProfileResolver {
public:
    using ProfilePtr = std::shared_ptr<const Profile>;

    static constexpr std::string_view config_key = ConfigKey;
    static constexpr std::string_view account_key = ConfigKey;
    static constexpr const ProductProfileTable& defaults = Defaults;

    //! A fresh default registry of this kind when none is given.
    explicit ProfileResolver(std::optional<ProfileRegistry<Profile>> registry = std::nullopt)
        : registry_(registry ? std::move(*registry) : default_registry()) {}

    [[nodiscard]] const ProfileRegistry<Profile>& registry() const noexcept { return registry_; }

    //! Throws UnknownProfileError "No {key} for product '{product_id}'." and
    //! the registry's UnknownProfileError / ProfileVersionError.
    [[nodiscard]] ProfilePtr resolve(const instruments::Instrument* instrument,
                                     const instruments::TradingProduct& product,
                                     const instruments::TradingPolicy* policy,
                                     const core::Json* configuration = nullptr,
                                     const core::Json* account = nullptr) const {
        (void)instrument;
        (void)policy;
        std::optional<std::string> id = detail::profile_setting(configuration, config_key);
        if (!id) id = detail::profile_setting(account, account_key);
        if (!id && product.metadata().is_object()) id = detail::profile_setting(&product.metadata(), config_key);
        if (!id) {
            if (auto from_table = product_default(defaults, upper_text(product.product_id()))) {
                id = std::string(*from_table);
            }
        }
        if (!id) {
            throw UnknownProfileError("No " + std::string(config_key) + " for product '" + product.product_id() +
                                      "'.");
        }
        const std::string version_key = std::string(config_key) + "_version";
        std::optional<std::string> version = detail::profile_setting(configuration, version_key);
        if (!version) version = detail::profile_setting(account, version_key);
        return registry_.get(*id, version);
    }

private:
    static ProfileRegistry<Profile> default_registry() {
        if constexpr (std::is_same_v<Profile, ChargeProfile>) return default_charge_profile_registry();
        else if constexpr (std::is_same_v<Profile, TaxProfile>) return default_tax_profile_registry();
        else return default_financing_profile_registry();
    }

    ProfileRegistry<Profile> registry_;
};

inline constexpr char CHARGE_PROFILE_KEY[] = "charge_profile_id";
inline constexpr char TAX_PROFILE_KEY[] = "tax_profile_id";
inline constexpr char FINANCING_PROFILE_KEY[] = "financing_profile_id";

using ChargeProfileResolver = ProfileResolver<ChargeProfile, PRODUCT_CHARGE_DEFAULTS, CHARGE_PROFILE_KEY>;
using TaxProfileResolver = ProfileResolver<TaxProfile, PRODUCT_TAX_DEFAULTS, TAX_PROFILE_KEY>;
using FinancingProfileResolver = ProfileResolver<FinancingProfile, PRODUCT_FINANCING_DEFAULTS, FINANCING_PROFILE_KEY>;

}  // namespace tav::trading
