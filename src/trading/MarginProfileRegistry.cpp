// trading/MarginProfileRegistry.cpp
#include "trading/MarginProfileRegistry.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include "core/IsoTime.hpp"
#include "trading/MarginErrors.hpp"

namespace tav::trading {

namespace {

std::string normalized_id(std::string_view id) {
    std::string result(core::trim_ascii(id));
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

}  // namespace

MarginProfileRegistry::MarginProfileRegistry(std::vector<MarginProfile> profiles) {
    for (auto& profile : profiles) {
        register_profile(std::move(profile));
    }
}

const MarginProfile& MarginProfileRegistry::register_profile(MarginProfile profile) {
    auto key = profile.key();
    if (profiles_.contains(key)) {
        throw DuplicateMarginProfileError("Margin profile ('" + key.first + "', '" + key.second +
                                          "') is already registered.");
    }
    return profiles_.emplace(std::move(key), std::move(profile)).first->second;
}

const MarginProfile& MarginProfileRegistry::get(std::string_view profile_id,
                                                const std::optional<std::string>& version) const {
    const std::string id = normalized_id(profile_id);
    // The map is ordered by (id, version) as text, so the profiles of one id
    // are adjacent and the last of them has the greatest version.
    const auto first = profiles_.lower_bound({id, std::string()});
    const bool id_known = first != profiles_.end() && first->first.first == id;
    if (!version) {
        if (!id_known) {
            throw UnknownMarginProfileError("Margin profile '" + id + "' is not registered.");
        }
        auto last = first;
        for (auto it = first; it != profiles_.end() && it->first.first == id; ++it) last = it;
        return last->second;
    }
    if (const auto found = profiles_.find({id, *version}); found != profiles_.end()) {
        return found->second;
    }
    if (id_known) {
        throw MarginProfileVersionError("Margin profile '" + id + "' version '" + *version + "' is unavailable.");
    }
    throw UnknownMarginProfileError("Margin profile '" + id + "' is not registered.");
}

std::vector<MarginProfile> MarginProfileRegistry::all() const {
    std::vector<MarginProfile> result;
    result.reserve(profiles_.size());
    for (const auto& [key, profile] : profiles_) result.push_back(profile);
    return result;
}

std::vector<MarginProfile> default_margin_profiles() {
    using C = MarginCapability;
    const std::set<C> common{C::MARGIN, C::INITIAL_MARGIN, C::MAINTENANCE_MARGIN};
    std::set<C> leveraged = common;
    leveraged.insert(C::LEVERAGE);
    const std::set<C> external{C::MARGIN, C::EXTERNAL_RULES};

    const auto profile = [](std::string id, std::string name, MarginModelType type,
                            std::optional<LeverageRatio> leverage, std::optional<core::Decimal> rate,
                            std::string currency, const std::set<C>& capabilities, std::string source,
                            bool experimental, core::Json metadata) {
        MarginProfileFields fields;
        fields.margin_profile_id = std::move(id);
        fields.version = "1.0";
        fields.display_name = std::move(name);
        fields.margin_model_type = type;
        fields.leverage_ratio = std::move(leverage);
        fields.initial_margin_rate = rate;
        fields.margin_currency = std::move(currency);
        fields.capabilities = MarginCapabilities(capabilities);
        fields.metadata = std::move(metadata);
        fields.source = std::move(source);
        fields.experimental = experimental;
        return MarginProfile(std::move(fields));
    };
    const LeverageRatio hundred{core::Decimal(100)};
    const LeverageRatio one{core::Decimal(1)};
    const core::Decimal twenty_percent("0.20");
    const auto legacy = core::Json{{"legacy_compatible", true}};
    const auto fallback = core::Json{{"historical_replay_fallback", true}};
    const auto intraday = core::Json{{"historical_replay_fallback", true},
                                     {"assumption", "Offline historical Replay default; not a broker guarantee."}};
    const auto none = core::Json::object();
    using M = MarginModelType;

    std::vector<MarginProfile> profiles;
    profiles.push_back(profile("FOREX_STANDARD_MARGIN", "Forex Standard Margin", M::LEVERAGE_BASED, hundred,
                               std::nullopt, "USD", leveraged, "built_in", false, legacy));
    profiles.push_back(profile("FOREX_ECN_MARGIN", "Forex ECN Margin", M::LEVERAGE_BASED, hundred, std::nullopt,
                               "USD", leveraged, "built_in", false, legacy));
    profiles.push_back(profile("CFD_STANDARD_MARGIN", "CFD Standard Margin", M::LEVERAGE_BASED, hundred,
                               std::nullopt, "USD", leveraged, "built_in", false,
                               core::Json{{"metadata_driven_contract", true}}));
    profiles.push_back(profile("NSE_DELIVERY_MARGIN", "Simulator Default - NSE Delivery Full Notional",
                               M::FULL_NOTIONAL, one, std::nullopt, "INR", common, "simulator_default", false,
                               fallback));
    profiles.push_back(profile("BSE_DELIVERY_MARGIN", "Simulator Default - BSE Delivery Full Notional",
                               M::FULL_NOTIONAL, one, std::nullopt, "INR", common, "simulator_default", false,
                               fallback));
    profiles.push_back(profile("CRYPTO_SPOT_MARGIN", "Crypto Spot Full Notional", M::FULL_NOTIONAL, one,
                               std::nullopt, "", common, "built_in", false, none));
    profiles.push_back(profile("NSE_MIS_MARGIN", "Simulator Default - Indian Equity Intraday",
                               M::PERCENTAGE_OF_NOTIONAL, std::nullopt, twenty_percent, "INR", common,
                               "simulator_default", true, intraday));
    profiles.push_back(profile("BSE_MIS_MARGIN", "Simulator Default - Indian Equity Intraday",
                               M::PERCENTAGE_OF_NOTIONAL, std::nullopt, twenty_percent, "INR", common,
                               "simulator_default", true, intraday));
    profiles.push_back(profile("NSE_MTF_MARGIN", "NSE MTF External Margin", M::EXTERNAL_RULESET, std::nullopt,
                               std::nullopt, "INR", external, "configurable", true, none));
    profiles.push_back(profile("BSE_MTF_MARGIN", "BSE MTF External Margin", M::EXTERNAL_RULESET, std::nullopt,
                               std::nullopt, "INR", external, "configurable", true, none));
    profiles.push_back(profile("FUTURES_GENERIC_MARGIN", "Generic Futures External Margin", M::EXTERNAL_RULESET,
                               std::nullopt, std::nullopt, "", external, "metadata_only", true, none));
    profiles.push_back(profile("OPTIONS_GENERIC_MARGIN", "Generic Options External Margin", M::EXTERNAL_RULESET,
                               std::nullopt, std::nullopt, "", external, "metadata_only", true, none));
    return profiles;
}

MarginProfileRegistry default_margin_profile_registry() { return MarginProfileRegistry(default_margin_profiles()); }

}  // namespace tav::trading
