// instruments/contract_metadata_enrichment.cpp
#include "instruments/contract_metadata_enrichment.hpp"

#include <algorithm>
#include <string>

#include "core/IsoTime.hpp"
#include "instruments/InstrumentSpecification.hpp"
#include "instruments/dukascopy_instrument_config.hpp"
#include "instruments/stored_form_values.hpp"

namespace tav::instruments {

namespace {

std::string lower_trimmed(std::string_view text) {
    std::string out(core::trim_ascii(text));
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

std::string upper_trimmed(std::string_view text) {
    std::string out(core::trim_ascii(text));
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return out;
}

bool is_cfd_asset_class_text(std::string_view text) {
    const std::string asset_class = lower_trimmed(text);
    return asset_class == "cfd" || asset_class == "metal" || asset_class == "energy" || asset_class == "commodity";
}

bool has_text(const core::Json& object, std::string_view key) {
    return !stored_text(core::find_key(object, key)).empty();
}

}  // namespace

bool is_cfd_asset_class(const core::Json* value) {
    return value != nullptr && is_cfd_asset_class_text(stored_text(value));
}

core::Json enrich_contract_metadata_from_symbol(const core::Json& metadata, std::string_view symbol,
                                                std::string_view provider_id) {
    core::Json enriched = metadata.is_object() ? metadata : core::Json::object();
    try {
        const std::string key = upper_trimmed(symbol);
        const std::string provider = lower_trimmed(provider_id);
        if (has_text(enriched, "contract_specification_id") && has_text(enriched, "contract_size")) {
            return enriched;
        }
        if (!provider.empty() && provider.find("dukascopy") == std::string::npos) {
            return enriched;
        }
        // The registry reader of the table for this one symbol: the same
        // specification `from_dukascopy_config(...).get(symbol)` gives, without
        // reading every other row.
        const core::Json& table = dukascopy_instrument_config();
        const core::Json* entry = core::find_key(table, key);
        const InstrumentSpecification specification =
            entry != nullptr ? specification_from_config(key, *entry) : default_specification(key);
        const core::Json defaults = specification.vaza_metadata();
        const core::Json* asset_class = core::find_key(defaults, "asset_class");
        if (asset_class == nullptr || stored_text(asset_class).empty()) {
            asset_class = core::find_key(defaults, "instrument_type");
        }
        if (!is_cfd_asset_class(asset_class)) {
            return enriched;
        }
        for (const auto& [name, value] : defaults.items()) {
            if (!enriched.contains(name)) {
                enriched[name] = value;
            }
        }
        return enriched;
    } catch (const std::exception&) {
        return metadata.is_object() ? metadata : core::Json::object();
    }
}

}  // namespace tav::instruments
