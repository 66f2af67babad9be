// storage/volume_capability.hpp
//
// The volume capability as an attribute of a candle or tick series: reading
// it (declared, or inferred from legacy data that predates declared
// semantics), writing it, making sure a series has a volume column, and the
// gate that keeps volume indicators from running on unusable volume.
//
// A series carries its capability twice among its attributes: the key-form map
// under "volume_capability", and the same six keys directly, so readers that
// only look at flat keys see it too. Copies and row slices keep both.
#pragma once

#include <optional>
#include <string_view>

#include "core/CandleSeries.hpp"
#include "core/TickSeries.hpp"
#include "storage/VolumeCapability.hpp"

namespace tav::storage {

//! Classifies a series without declared semantics: no volume column gives the
//! default (unavailable); missing entries are ignored; nothing left or only
//! zeros is unavailable with a note; any non-zero entry is derived activity of
//! unknown provenance.
[[nodiscard]] VolumeCapability infer_legacy_volume_capability(const core::CandleSeries& series);
[[nodiscard]] VolumeCapability infer_legacy_volume_capability(const core::TickSeries& series);
//! The same classification from what a reader found without keeping the
//! column: whether there is one, and whether any entry in it is non-zero.
[[nodiscard]] VolumeCapability infer_legacy_volume_capability(bool has_volume_column, bool any_active_entry);

//! The capability a series carries: none (null) gives the default; an attribute
//! "volume_capability" holding a map is read with from_metadata; otherwise the
//! data is classified by infer_legacy_volume_capability.
[[nodiscard]] VolumeCapability dataframe_volume_capability(const core::CandleSeries* series);
[[nodiscard]] VolumeCapability dataframe_volume_capability(const core::TickSeries* series);

//! Writes the capability into the series' attributes and returns the same series.
core::CandleSeries& apply_volume_capability(core::CandleSeries& series, const VolumeCapability& capability);
core::TickSeries& apply_volume_capability(core::TickSeries& series, const VolumeCapability& capability);

//! Gives the series a volume column (of missing entries if it had none) and
//! records the capability: the given one, else the one it carries. Returns the same series.
core::CandleSeries& ensure_volume_column(core::CandleSeries& series,
                                         const std::optional<VolumeCapability>& capability = std::nullopt);
core::TickSeries& ensure_volume_column(core::TickSeries& series,
                                       const std::optional<VolumeCapability>& capability = std::nullopt);

//! VOLUME_UNAVAILABLE_MESSAGE when `indicator_type` (any case) needs volume and
//! the series' volume is unavailable; nothing otherwise.
[[nodiscard]] std::optional<std::string_view> indicator_volume_status(std::string_view indicator_type,
                                                                      const core::CandleSeries& series);
[[nodiscard]] std::optional<std::string_view> indicator_volume_status(std::string_view indicator_type,
                                                                      const core::TickSeries& series);

}  // namespace tav::storage
