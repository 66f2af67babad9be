// storage/MetadataMap.hpp
//
// The maps that market-data records carry (dataset metadata, schema and record
// metadata, volume-capability key forms). They hold values of any kind, compare
// by content and are written to JSON as they are. They are the same type as a
// series' attribute map, so a capability reads alike from either.
#pragma once

#include "core/SeriesAttributes.hpp"

namespace tav::storage {

using MetadataValue = core::SeriesAttributeValue;
using MetadataMap = core::SeriesAttributes;

}  // namespace tav::storage
