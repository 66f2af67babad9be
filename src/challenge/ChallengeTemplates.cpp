// challenge/ChallengeTemplates.cpp
#include "challenge/ChallengeTemplates.hpp"

#include <algorithm>

#include "challenge/DrawdownPolicy.hpp"
#include "challenge/StoredValues.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "instruments/stored_form_values.hpp"
#include "storage/ApplicationLayout.hpp"

namespace tav::challenge {
namespace {

// Absent, null and empty text mean no value.
const core::Json* given(const core::Json& mapping, std::string_view key) {
    const core::Json* value = core::find_key(mapping, key);
    if (value == nullptr || value->is_null() || (value->is_string() && value->get_ref<const std::string&>().empty())) {
        return nullptr;
    }
    return value;
}

std::optional<double> optional_percent(const core::Json& mapping, std::string_view key) {
    const core::Json* value = given(mapping, key);
    return value == nullptr ? std::nullopt : std::optional<double>(stored_double(*value));
}

std::string trimmed_text(const core::Json& mapping, std::string_view key) {
    const core::Json* value = core::find_key(mapping, key);
    return value == nullptr ? std::string() : std::string(core::trim_ascii(stored_string(*value)));
}

}  // namespace

ChallengeTemplate ChallengeTemplate::from_dict(const core::Json& mapping) {
    ChallengeTemplate out;
    out.template_id = trimmed_text(mapping, "id");
    out.name = trimmed_text(mapping, "name");
    if (out.template_id.empty() || out.name.empty()) {
        throw core::ValueError("Challenge template requires id and name.");
    }
    out.profit_target_percent = optional_percent(mapping, "profit_target_percent");
    out.daily_loss_percent = optional_percent(mapping, "daily_loss_percent");
    out.max_drawdown_percent = optional_percent(mapping, "max_drawdown_percent");
    const core::Json* policy = core::find_key(mapping, "drawdown_policy");
    out.drawdown_policy = normalize_drawdown_policy(policy != nullptr ? *policy : core::Json());
    if (const core::Json* days = given(mapping, "minimum_trading_days")) {
        out.minimum_trading_days = stored_int(*days);
    }
    if (const core::Json* days = given(mapping, "maximum_trading_days")) {
        out.maximum_trading_days = stored_int(*days);
    }
    if (const core::Json* leverage = given(mapping, "leverage")) {
        out.leverage = stored_int(*leverage);
        if (out.leverage == 0) {
            out.leverage = 100;
        }
    }
    out.custom = instruments::stored_flag(mapping, "custom", false);
    return out;
}

std::filesystem::path challenge_template_data_path() {
    return storage::SOURCE_DIRECTORY / "data" / "prop_firm_templates.json";
}

std::vector<ChallengeTemplate> load_challenge_templates(const std::filesystem::path& path) {
    const core::Json document = core::read_json_file(path, {.refuse_duplicate_keys = false, .allow_nan = false});
    if (!document.is_object()) {
        throw core::ValueError("Challenge template file must contain a JSON object.");
    }
    const core::Json* templates = core::find_key(document, "templates");
    if (templates != nullptr && !templates->is_array()) {
        throw core::ValueError("Challenge template file must contain a templates list.");
    }
    std::vector<ChallengeTemplate> out;
    if (templates != nullptr) {
        for (const core::Json& item : *templates) {
            if (!item.is_object()) {
                throw core::ValueError("Challenge template must be a JSON object.");
            }
            out.push_back(ChallengeTemplate::from_dict(item));
        }
    }
    if (std::ranges::none_of(out, &ChallengeTemplate::custom)) {
        throw core::ValueError("Challenge template file must include a Custom template.");
    }
    return out;
}

}  // namespace tav::challenge
