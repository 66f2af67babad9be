// instruments/FxcpSessionManifest.cpp
#include "instruments/FxcpSessionManifest.hpp"

#include <cmath>

#include "instruments/forex_conversion.hpp"

namespace tav::instruments {
namespace {

const core::Json& required(const core::Json& mapping, std::string_view key) {
    if (!mapping.is_object()) {
        throw core::TypeError("Saved FXCP manifest must be a mapping.");
    }
    return core::require_key(mapping, key);
}

std::string required_text(const core::Json& mapping, std::string_view key) {
    (void)required(mapping, key);
    return mapping_text(mapping, key);
}

std::string required_time_text(const core::Json& mapping, std::string_view key) {
    const auto at = parse_conversion_time(required_text(mapping, key));
    if (!at) {
        throw core::ValueError("Saved FXCP manifest time '" + std::string(key) + "' is not a time.");
    }
    return conversion_iso_text(*at);
}

const core::Json* optional_list(const core::Json& mapping, std::string_view key) {
    const core::Json* list = core::find_key(mapping, key);
    if (list == nullptr || list->is_null()) {
        return nullptr;
    }
    if (!list->is_array()) {
        throw core::TypeError("Saved FXCP manifest '" + std::string(key) + "' must be a list.");
    }
    return list;
}

std::int64_t version_number(const core::Json& mapping) {
    const core::Json* version = core::find_key(mapping, "fxcp_version");
    if (version == nullptr || version->is_null()) {
        return 0;
    }
    if (version->is_number_integer()) {
        return version->get<std::int64_t>();
    }
    if (version->is_number_float()) {
        const double number = version->get<double>();
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 1e15) {
            return static_cast<std::int64_t>(number);
        }
    }
    throw core::ValueError("Saved FXCP manifest version is not a whole number.");
}

}  // namespace

core::Json FxcpSessionManifest::to_json() const {
    core::Json segments = core::Json::array();
    for (const auto& segment : fields_.segments) {
        segments.push_back(segment.to_json());
    }
    core::Json mapping = core::Json::object();
    mapping["manifest_id"] = fields_.manifest_id;
    mapping["primary_symbol"] = fields_.primary_symbol;
    mapping["account_currency"] = fields_.account_currency;
    mapping["provider_id"] = fields_.provider_id;
    mapping["replay_start"] = fields_.replay_start;
    mapping["replay_end"] = fields_.replay_end;
    mapping["path"] = fields_.path.to_json();
    mapping["segments"] = std::move(segments);
    mapping["active_primary_pairs"] = fields_.active_primary_pairs;
    mapping["fxcp_version"] = fields_.fxcp_version;
    mapping["causal_policy"] = fields_.causal_policy;
    return mapping;
}

FxcpSessionManifest FxcpSessionManifest::from_json(const core::Json& mapping) {
    Fields fields;
    fields.manifest_id = required_text(mapping, "manifest_id");
    fields.primary_symbol = normalize_pair_symbol(required_text(mapping, "primary_symbol"));
    fields.account_currency = require_fxcp_currency_code(required_text(mapping, "account_currency"));
    fields.provider_id = required_text(mapping, "provider_id");
    fields.replay_start = required_time_text(mapping, "replay_start");
    fields.replay_end = required_time_text(mapping, "replay_end");
    fields.path = ConversionPath::from_json(required(mapping, "path"));
    if (const core::Json* segments = optional_list(mapping, "segments")) {
        for (const auto& item : *segments) {
            fields.segments.push_back(FxcpSegment::from_json(item));
        }
    }
    if (const core::Json* pairs = optional_list(mapping, "active_primary_pairs")) {
        for (const auto& item : *pairs) {
            fields.active_primary_pairs.push_back(
                normalize_pair_symbol(item.is_string() ? item.get<std::string>() : core::dump_json(item)));
        }
    }
    fields.fxcp_version = version_number(mapping);
    fields.causal_policy = mapping_text(mapping, "causal_policy");
    return FxcpSessionManifest(std::move(fields));
}

}  // namespace tav::instruments
