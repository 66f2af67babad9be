// trading/MarginProfileRegistry.hpp
//
// Margin profiles by (profile id, version), and the twelve built-in profiles.
// A registry only grows: registration and lookup, no removal. It has no lock
// and lives on the GUI thread with the margin engine.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "trading/MarginProfile.hpp"

namespace tav::trading {

class MarginProfileRegistry {
public:
    //! Registers each profile in order. Throws DuplicateMarginProfileError.
    explicit MarginProfileRegistry(std::vector<MarginProfile> profiles = {});

    //! Throws DuplicateMarginProfileError "Margin profile ('{id}', '{version}')
    //! is already registered."; the registry keeps its content.
    const MarginProfile& register_profile(MarginProfile profile);

    //! The id is trimmed and upper-cased. Without a version, the profile of that
    //! id whose version is greatest in plain text order ("1.9" after "1.10").
    //! Throws UnknownMarginProfileError "Margin profile '{id}' is not
    //! registered." and MarginProfileVersionError "Margin profile '{id}'
    //! version '{version}' is unavailable." (id registered, version not).
    [[nodiscard]] const MarginProfile& get(std::string_view profile_id,
                                           const std::optional<std::string>& version = std::nullopt) const;

    //! Every profile, ordered by id, then version, both as text.
    [[nodiscard]] std::vector<MarginProfile> all() const;
    [[nodiscard]] std::size_t size() const noexcept { return profiles_.size(); }

private:
    std::map<std::pair<std::string, std::string>, MarginProfile> profiles_;
};

//! The twelve built-in profiles, in declaration order: FOREX_STANDARD_MARGIN,
//! FOREX_ECN_MARGIN, CFD_STANDARD_MARGIN, NSE_DELIVERY_MARGIN,
//! BSE_DELIVERY_MARGIN, CRYPTO_SPOT_MARGIN, NSE_MIS_MARGIN, BSE_MIS_MARGIN,
//! NSE_MTF_MARGIN, BSE_MTF_MARGIN, FUTURES_GENERIC_MARGIN, OPTIONS_GENERIC_MARGIN.
[[nodiscard]] std::vector<MarginProfile> default_margin_profiles();
//! A new registry of `default_margin_profiles()`.
[[nodiscard]] MarginProfileRegistry default_margin_profile_registry();

}  // namespace tav::trading
