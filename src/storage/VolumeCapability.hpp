// storage/VolumeCapability.hpp
//
// What a dataset's "volume" means and how far it can be trusted. Sources
// disagree (exchange volume, quote activity, tick counts, columns of zeros), so
// the rest of the system asks this record instead of the numbers: candle
// projection carries volume only when it is available, and the volume
// indicators refuse to run without it.
//
// Reading never fails: unknown semantics read as UNAVAILABLE, unknown qualities
// as UNKNOWN, blank texts as no value. Availability always follows from the
// semantics, never from a stored "volume_available" flag.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"
#include "storage/MetadataMap.hpp"

namespace tav::storage {

enum class VolumeSemantics { REAL_EXCHANGE_VOLUME, TICK_VOLUME, TICK_COUNT, DERIVED_ACTIVITY, UNAVAILABLE };

enum class VolumeQuality { VERIFIED, PROVIDER_DECLARED, DERIVED, UNKNOWN };

}  // namespace tav::storage

namespace tav::core {

template <>
struct EnumText<storage::VolumeSemantics> {
    static constexpr std::string_view TYPE_NAME = "VolumeSemantics";
    static constexpr std::array<std::pair<storage::VolumeSemantics, std::string_view>, 5> VALUES{{
        {storage::VolumeSemantics::REAL_EXCHANGE_VOLUME, "real_exchange_volume"},
        {storage::VolumeSemantics::TICK_VOLUME, "tick_volume"},
        {storage::VolumeSemantics::TICK_COUNT, "tick_count"},
        {storage::VolumeSemantics::DERIVED_ACTIVITY, "derived_activity"},
        {storage::VolumeSemantics::UNAVAILABLE, "unavailable"},
    }};
};

template <>
struct EnumText<storage::VolumeQuality> {
    static constexpr std::string_view TYPE_NAME = "VolumeQuality";
    static constexpr std::array<std::pair<storage::VolumeQuality, std::string_view>, 4> VALUES{{
        {storage::VolumeQuality::VERIFIED, "verified"},
        {storage::VolumeQuality::PROVIDER_DECLARED, "provider_declared"},
        {storage::VolumeQuality::DERIVED, "derived"},
        {storage::VolumeQuality::UNKNOWN, "unknown"},
    }};
};

}  // namespace tav::core

namespace tav::storage {

//! Indicator types that need usable volume.
inline constexpr std::array<std::string_view, 6> VOLUME_REQUIRED_INDICATORS{"AD", "CMF", "MFI", "OBV", "VWAP", "VWMA"};
//! Shown instead of a volume indicator's values when the dataset has no usable volume.
inline constexpr std::string_view VOLUME_UNAVAILABLE_MESSAGE = "Volume unavailable for this dataset.";

//! Attribute key under which a series carries its capability's key form.
inline constexpr std::string_view VOLUME_CAPABILITY_ATTRIBUTE = "volume_capability";

struct VolumeCapability {
    VolumeCapability() = default;
    explicit VolumeCapability(VolumeSemantics semantics_, std::optional<std::string> source_field_ = std::nullopt,
                              VolumeQuality quality_ = VolumeQuality::UNKNOWN,
                              std::optional<std::string> unit_ = std::nullopt, std::string note_ = {})
        : semantics(semantics_),
          source_field(std::move(source_field_)),
          quality(quality_),
          unit(std::move(unit_)),
          note(std::move(note_)) {}

    VolumeSemantics semantics = VolumeSemantics::UNAVAILABLE;
    //! The column or columns the volume came from ("volume", "bid_volume+ask_volume").
    std::optional<std::string> source_field;
    VolumeQuality quality = VolumeQuality::UNKNOWN;
    //! Such as "shares" or "shares_or_contracts".
    std::optional<std::string> unit;
    std::string note;

    [[nodiscard]] bool available() const noexcept { return semantics != VolumeSemantics::UNAVAILABLE; }
    [[nodiscard]] bool additive() const noexcept { return available(); }

    //! The six flat keys, in order: "volume_available", "volume_semantics",
    //! "volume_source_field", "volume_quality", "volume_unit", "volume_note".
    [[nodiscard]] MetadataValue to_dict() const;

    //! Reads a key-form map; an absent map counts as empty. Never fails.
    [[nodiscard]] static VolumeCapability from_metadata(const MetadataMap* values);
    [[nodiscard]] static VolumeCapability from_metadata(const MetadataMap& values) { return from_metadata(&values); }
    //! Reads a JSON object of the key form; anything but an object counts as empty.
    [[nodiscard]] static VolumeCapability from_metadata(const MetadataValue& values);

    bool operator==(const VolumeCapability&) const = default;
};

}  // namespace tav::storage
