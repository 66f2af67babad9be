// trading/MarginProfileResolver.cpp
#include "trading/MarginProfileResolver.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "core/EnumText.hpp"
#include "core/NumberText.hpp"
#include "trading/MarginErrors.hpp"

namespace tav::trading {

namespace {

const core::Json* read_key(const core::Json& owner, std::string_view key) {
    const core::Json* value = core::find_key(owner, key);
    return value != nullptr && !value->is_null() ? value : nullptr;
}

// A configured id or version as text; numbers keep their shortest text (a
// version written 1.0 stays "1.0").
std::string key_text(const core::Json& owner, std::string_view key) {
    const core::Json* value = read_key(owner, key);
    if (value == nullptr) return {};
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number_float()) return core::shortest_repr(value->get<double>());
    return core::dump_json(*value);
}

bool is_true(const core::Json& owner, std::string_view key) {
    const core::Json* value = read_key(owner, key);
    if (value == nullptr) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0.0;
    return false;
}

bool empty_or_zero(const core::Json& value) {
    if (value.is_null()) return true;
    if (value.is_string()) return value.get_ref<const std::string&>().empty();
    if (value.is_number()) return value.get<double>() == 0.0;
    if (value.is_boolean()) return !value.get<bool>();
    return value.empty();
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

struct Requested {
    std::string id;
    std::string version;
    std::string source;
};

}  // namespace

MarginProfileResolver::MarginProfileResolver() : registry_(default_margin_profile_registry()) {}

MarginProfileResolver::MarginProfileResolver(MarginProfileRegistry registry) : registry_(std::move(registry)) {}

MarginProfileResolution MarginProfileResolver::resolve(const instruments::Instrument& instrument,
                                                       const instruments::TradingProduct& trading_product,
                                                       const instruments::TradingPolicy& trading_policy,
                                                       const core::Json& configuration,
                                                       const core::Json& account) const {
    std::string context_text = key_text(configuration, "margin_execution_context");
    if (context_text.empty()) context_text = key_text(configuration, "execution_context");
    const auto context = core::try_parse_enum<MarginExecutionContext>(context_text)
                             .value_or(MarginExecutionContext::HISTORICAL_REPLAY);

    const core::Json& product_metadata = trading_product.metadata();
    const core::Json no_metadata = core::Json::object();
    std::string product_default;
    const std::string product_id = upper(trading_product.product_id());
    for (const auto& [product, profile] : PRODUCT_DEFAULTS) {
        if (product == product_id) product_default = std::string(profile);
    }
    const std::array<Requested, 8> candidates{{
        {key_text(configuration, "replay_session_margin_profile_id"),
         key_text(configuration, "replay_session_margin_profile_version"), "replay_session_override"},
        {key_text(configuration, "simulator_margin_profile_id"),
         key_text(configuration, "simulator_margin_profile_version"), "simulator_profile"},
        {key_text(configuration, "margin_profile_id"), key_text(configuration, "margin_profile_version"),
         "configuration"},
        {key_text(account, "margin_profile_id"), key_text(account, "margin_profile_version"),
         "account_configuration"},
        {key_text(instrument.contract_metadata(), "margin_profile_id"),
         key_text(instrument.contract_metadata(), "margin_profile_version"), "instrument_metadata"},
        {key_text(product_metadata.is_object() ? product_metadata : no_metadata, "margin_profile_id"),
         key_text(product_metadata.is_object() ? product_metadata : no_metadata, "margin_profile_version"),
         "product_metadata"},
        {product_default, "", "product_default"},
        {key_text(trading_policy.metadata(), "margin_profile_id"),
         key_text(trading_policy.metadata(), "margin_profile_version"), "policy_default"},
    }};
    const auto chosen = std::find_if(candidates.begin(), candidates.end(),
                                     [](const Requested& candidate) { return !candidate.id.empty(); });
    if (chosen == candidates.end()) {
        throw UnknownMarginProfileError("No margin profile exists for product '" + trading_product.product_id() +
                                        "'.");
    }
    MarginProfile profile = registry_.get(
        chosen->id, chosen->version.empty() ? std::nullopt : std::optional<std::string>(chosen->version));
    std::string source = chosen->source;

    const core::Json* leverage = nullptr;
    const std::array<std::pair<const core::Json*, std::string_view>, 3> leverage_keys{{
        {&configuration, "account_leverage"},
        {&account, "account_leverage"},
        {&account, "leverage"},
    }};
    for (const auto& [owner, key] : leverage_keys) {
        const core::Json* value = core::find_key(*owner, key);
        if (value != nullptr && !empty_or_zero(*value)) {
            leverage = value;
            break;
        }
    }
    if (leverage != nullptr && profile.margin_model_type() == MarginModelType::LEVERAGE_BASED) {
        profile = profile.with_leverage(LeverageRatio::from_value(*leverage));
        source = "account_leverage";
    }

    validate_policy_profile(trading_policy, profile);

    MarginProfileResolution resolution{profile, source, MarginPolicyStatus::AVAILABLE, context, "", ""};
    if (profile.margin_model_type() == MarginModelType::EXTERNAL_RULESET) {
        const bool replay_fallback =
            context == MarginExecutionContext::HISTORICAL_REPLAY && is_true(profile.metadata(), "historical_replay_fallback");
        if (!replay_fallback && !is_true(configuration, "external_margin_enabled") &&
            !is_true(account, "external_margin_enabled")) {
            resolution.status = MarginPolicyStatus::EXTERNAL_REQUIRED;
            resolution.user_message = "External margin is required for this product and is not enabled.";
            resolution.technical_code = "external_margin_not_enabled";
        }
    }
    return resolution;
}

void MarginProfileResolver::validate_policy_profile(const instruments::TradingPolicy& policy,
                                                    const MarginProfile& profile) {
    if (is_leveraged(profile.margin_model_type()) && !policy.supports_margin()) {
        throw InvalidMarginProfileError("Policy " + policy.policy_id() + " does not support margin profile " +
                                        profile.margin_profile_id() + ".");
    }
    if (profile.margin_model_type() == MarginModelType::LEVERAGE_BASED && !policy.supports_fintrading()) {
        throw InvalidMarginProfileError("Policy " + policy.policy_id() + " does not support leverage.");
    }
}

}  // namespace tav::trading
