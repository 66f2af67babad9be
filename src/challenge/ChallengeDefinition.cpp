// challenge/ChallengeDefinition.cpp
#include "challenge/ChallengeDefinition.hpp"

#include <string_view>

#include "challenge/DrawdownPolicy.hpp"
#include "challenge/StoredValues.hpp"
#include "core/Errors.hpp"
#include "instruments/stored_form_values.hpp"

namespace tav::challenge {
namespace {

constexpr std::string_view LEGACY_TEMPLATE_ID = "ftmo";
constexpr std::string_view LEGACY_NAME = "FTMO";
constexpr std::string_view MIGRATED_NAME = "Two-Step Challenge";

// Early definitions were made from a template named after one firm; its
// challenges now carry the neutral template name. "FTMO 50K" keeps its suffix.
void migrate_legacy_names(core::Json& data) {
    const core::Json& template_id = data["template_id"];
    if (!template_id.is_string() || template_id.get_ref<const std::string&>() != LEGACY_TEMPLATE_ID) {
        return;
    }
    data["template_name"] = MIGRATED_NAME;
    core::Json& name = data["challenge_name"];
    if (!name.is_string()) {
        return;
    }
    const auto& text = name.get_ref<const std::string&>();
    if (text == LEGACY_NAME) {
        name = MIGRATED_NAME;
    } else if (text.size() > LEGACY_NAME.size() && text.starts_with(LEGACY_NAME) && text[LEGACY_NAME.size()] == ' ') {
        name = std::string(MIGRATED_NAME) + text.substr(LEGACY_NAME.size());
    }
}

std::optional<int> maximum_days(const core::Json& value) {
    if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty()) ||
        (value.is_number() && value.get<double>() == 0.0)) {
        return std::nullopt;
    }
    return stored_int(value);
}

}  // namespace

core::Json ChallengeDefinition::to_dict() const {
    core::Json out = core::Json::object();
    out["challenge_id"] = challenge_id;
    out["challenge_name"] = challenge_name;
    out["template_id"] = template_id;
    out["template_name"] = template_name;
    out["starting_balance"] = starting_balance;
    out["currency"] = currency;
    out["profit_target"] = profit_target;
    out["profit_target_type"] = profit_target_type;
    out["daily_loss_limit"] = daily_loss_limit;
    out["daily_loss_limit_type"] = daily_loss_limit_type;
    out["maximum_drawdown"] = maximum_drawdown;
    out["maximum_drawdown_type"] = maximum_drawdown_type;
    out["drawdown_policy"] = drawdown_policy;
    out["minimum_trading_days"] = minimum_trading_days;
    out["maximum_trading_days"] = maximum_trading_days ? core::Json(*maximum_trading_days) : core::Json();
    out["leverage"] = leverage;
    out["account_size"] = account_size;
    out["notes"] = notes;
    out["enabled"] = enabled;
    return out;
}

ChallengeDefinition ChallengeDefinition::from_dict(const core::Json& mapping) {
    if (!mapping.is_object()) {
        throw core::TypeError("A challenge definition must be a JSON object.");
    }
    // The defaults' own id is never used: a missing id gets a fresh one.
    static const core::Json DEFAULTS = ChallengeDefinition().to_dict();
    core::Json data = DEFAULTS;
    if (!mapping.contains("challenge_id")) {
        data["challenge_id"] = new_challenge_id();
    }
    if (const core::Json* balance = core::find_key(mapping, "starting_balance")) {
        data["account_size"] = *balance;
    }
    for (const auto& [key, value] : mapping.items()) {
        data[key] = value;
    }
    migrate_legacy_names(data);

    return ChallengeDefinition{
        .challenge_id = stored_string(data["challenge_id"]),
        .challenge_name = stored_string(data["challenge_name"]),
        .template_id = stored_string_or(data["template_id"], "custom"),
        .template_name = stored_string_or(data["template_name"], "Custom"),
        .starting_balance = stored_double(data["starting_balance"]),
        .currency = stored_string(data["currency"]),
        .profit_target = stored_double(data["profit_target"]),
        .profit_target_type = stored_string_or(data["profit_target_type"], "currency"),
        .daily_loss_limit = stored_double(data["daily_loss_limit"]),
        .daily_loss_limit_type = stored_string_or(data["daily_loss_limit_type"], "currency"),
        .maximum_drawdown = stored_double(data["maximum_drawdown"]),
        .maximum_drawdown_type = stored_string_or(data["maximum_drawdown_type"], "currency"),
        .drawdown_policy = normalize_drawdown_policy(data["drawdown_policy"]),
        .minimum_trading_days = stored_int(data["minimum_trading_days"]),
        .maximum_trading_days = maximum_days(data["maximum_trading_days"]),
        .leverage = stored_int(data["leverage"]),
        .account_size = stored_double(data["account_size"]),
        .notes = stored_string(data["notes"]),
        .enabled = instruments::stored_flag(data, "enabled", true),
    };
}

}  // namespace tav::challenge
