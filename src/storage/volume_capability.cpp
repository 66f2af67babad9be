// storage/volume_capability.cpp
#include "storage/volume_capability.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace tav::storage {

namespace {

constexpr const char* LEGACY_INACTIVE_NOTE = "Legacy volume had no explicit semantics or observed activity.";
constexpr const char* LEGACY_ACTIVE_NOTE = "Legacy non-zero volume retained with unknown provenance.";

bool is_active_volume(double volume) { return !std::isnan(volume) && volume != 0.0; }

VolumeCapability infer_legacy_from(bool has_volume_column, bool active) {
    if (!has_volume_column) {
        return VolumeCapability{};
    }
    if (!active) {
        return VolumeCapability(VolumeSemantics::UNAVAILABLE, std::nullopt, VolumeQuality::UNKNOWN, std::nullopt,
                                LEGACY_INACTIVE_NOTE);
    }
    return VolumeCapability(VolumeSemantics::DERIVED_ACTIVITY, "volume", VolumeQuality::UNKNOWN, std::nullopt,
                            LEGACY_ACTIVE_NOTE);
}

template <typename Series>
VolumeCapability infer_legacy(const Series& series) {
    if (!series.has_volume()) {
        return infer_legacy_from(false, false);
    }
    const auto volumes = series.volumes();
    return infer_legacy_from(true, std::any_of(volumes.begin(), volumes.end(), is_active_volume));
}

template <typename Series>
VolumeCapability carried(const Series* series) {
    if (series == nullptr) {
        return VolumeCapability{};
    }
    const auto* attribute = series->attribute(VOLUME_CAPABILITY_ATTRIBUTE);
    if (attribute != nullptr && attribute->is_object()) {
        return VolumeCapability::from_metadata(*attribute);
    }
    return infer_legacy(*series);
}

template <typename Series>
Series& apply(Series& series, const VolumeCapability& capability) {
    MetadataValue key_form = capability.to_dict();
    for (const auto& [key, value] : key_form.items()) {
        series.set_attribute(key, value);
    }
    series.set_attribute(std::string(VOLUME_CAPABILITY_ATTRIBUTE), std::move(key_form));
    return series;
}

template <typename Series>
Series& ensure(Series& series, const std::optional<VolumeCapability>& capability) {
    const VolumeCapability resolved = capability ? *capability : carried(&series);
    // The column is numeric by construction, so an unavailable capability needs
    // no conversion of its entries: they stay as they are.
    series.add_volume_column();
    return apply(series, resolved);
}

template <typename Series>
std::optional<std::string_view> status(std::string_view indicator_type, const Series& series) {
    std::string upper(indicator_type);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const bool needs_volume = std::find(VOLUME_REQUIRED_INDICATORS.begin(), VOLUME_REQUIRED_INDICATORS.end(),
                                        upper) != VOLUME_REQUIRED_INDICATORS.end();
    if (!needs_volume || carried(&series).available()) {
        return std::nullopt;
    }
    return VOLUME_UNAVAILABLE_MESSAGE;
}

}  // namespace

VolumeCapability infer_legacy_volume_capability(const core::CandleSeries& series) { return infer_legacy(series); }
VolumeCapability infer_legacy_volume_capability(const core::TickSeries& series) { return infer_legacy(series); }
VolumeCapability infer_legacy_volume_capability(bool has_volume_column, bool any_active_entry) {
    return infer_legacy_from(has_volume_column, any_active_entry);
}

VolumeCapability dataframe_volume_capability(const core::CandleSeries* series) { return carried(series); }
VolumeCapability dataframe_volume_capability(const core::TickSeries* series) { return carried(series); }

core::CandleSeries& apply_volume_capability(core::CandleSeries& series, const VolumeCapability& capability) {
    return apply(series, capability);
}
core::TickSeries& apply_volume_capability(core::TickSeries& series, const VolumeCapability& capability) {
    return apply(series, capability);
}

core::CandleSeries& ensure_volume_column(core::CandleSeries& series,
                                         const std::optional<VolumeCapability>& capability) {
    return ensure(series, capability);
}
core::TickSeries& ensure_volume_column(core::TickSeries& series, const std::optional<VolumeCapability>& capability) {
    return ensure(series, capability);
}

std::optional<std::string_view> indicator_volume_status(std::string_view indicator_type,
                                                        const core::CandleSeries& series) {
    return status(indicator_type, series);
}
std::optional<std::string_view> indicator_volume_status(std::string_view indicator_type,
                                                        const core::TickSeries& series) {
    return status(indicator_type, series);
}

}  // namespace tav::storage
