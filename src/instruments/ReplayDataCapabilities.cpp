// instruments/ReplayDataCapabilities.cpp
#include "instruments/ReplayDataCapabilities.hpp"

#include "instruments/stored_form_values.hpp"

namespace tav::instruments {

storage::VolumeCapability legacy_volume_capability(std::string_view note) {
    return storage::VolumeCapability(storage::VolumeSemantics::DERIVED_ACTIVITY, std::string("volume"),
                                     storage::VolumeQuality::UNKNOWN, std::nullopt, std::string(note));
}

ReplayDataCapabilities ReplayDataCapabilities::with_volume(ReplayDataMode mode, bool tick_replay, bool bar_replay,
                                                           bool bid_ask, bool last_price,
                                                           const storage::VolumeCapability& capability,
                                                           bool volume_semantics_declared) {
    return ReplayDataCapabilities(mode, tick_replay, bar_replay, bid_ask, last_price, capability.available(),
                                  capability.semantics, capability.source_field, capability.quality,
                                  capability.unit, capability.note, volume_semantics_declared);
}

storage::VolumeCapability ReplayDataCapabilities::volume_capability() const {
    return storage::VolumeCapability(volume ? volume_semantics : storage::VolumeSemantics::UNAVAILABLE,
                                     volume_source_field, volume_quality, volume_unit, volume_note);
}

core::Json ReplayDataCapabilities::to_dict() const {
    core::Json out = core::Json::object();
    out["mode"] = core::enum_text(mode);
    out["tick_replay"] = tick_replay;
    out["bar_replay"] = bar_replay;
    out["bid_ask"] = bid_ask;
    out["last_price"] = last_price;
    out["volume"] = volume;
    const core::Json volume_form = volume_capability().to_dict();
    for (const auto& [key, value] : volume_form.items()) {
        out[key] = value;
    }
    out["volume_semantics_declared"] = volume_semantics_declared;
    return out;
}

ReplayDataCapabilities ReplayDataCapabilities::from_dict(const core::Json& form) {
    static const core::Json EMPTY = core::Json::object();
    const core::Json& source = form.is_object() ? form : EMPTY;

    auto mode = ReplayDataMode::OHLCV_BAR;
    if (const core::Json* stored = core::find_key(source, "mode"); stored != nullptr && !stored->is_null()) {
        const std::string text = stored_text(stored);
        if (!text.empty()) {
            mode = core::parse_enum_strict<ReplayDataMode>(text);
        }
    }

    const bool declared_key = source.contains("volume_semantics");
    storage::VolumeCapability capability = storage::VolumeCapability::from_metadata(source);
    if (!declared_key && stored_flag(source, "volume", false)) {
        capability = legacy_volume_capability(LEGACY_VOLUME_FLAG_NOTE);
    }
    return with_volume(mode, stored_flag(source, "tick_replay", false), stored_flag(source, "bar_replay", true),
                       stored_flag(source, "bid_ask", false), stored_flag(source, "last_price", true), capability,
                       stored_flag(source, "volume_semantics_declared", declared_key));
}

}  // namespace tav::instruments
