// instruments/contract_metadata_enrichment.hpp
//
// Contract facts for instruments whose dataset did not record them. Datasets
// of Dukascopy metals (and other CFDs) were long written without contract
// identity; their contract size, lot rules and tick values come from the
// Dukascopy instrument table instead, through the same specification reader
// the downloader uses, so both sides agree on one contract. Nothing else is
// guessed: a forex pair, an index, a symbol the table does not know or a
// dataset of another provider keeps its metadata as it is.
#pragma once

#include <array>
#include <string_view>

#include "core/Json.hpp"

namespace tav::instruments {

//! The metadata keys an instrument built from a replay context keeps as its contract metadata.
inline constexpr std::array<std::string_view, 19> CONTRACT_METADATA_KEYS{
    "asset_class",      "contract_size",    "contract_specification_id", "contract_specification_version",
    "contract_unit",    "lot_size",         "lot_step",                  "minimum_quantity",
    "maximum_quantity", "quantity_unit",    "volume_precision",          "tick_value",
    "point_value",      "pip_value",        "pip_size",                  "point_size",
    "tick_size",        "expiry",           "underlying",
};

//! Whether a value's text, trimmed and in lower case, is "cfd", "metal",
//! "energy" or "commodity". Nothing (no value) is not.
[[nodiscard]] bool is_cfd_asset_class(const core::Json* value);

//! A copy of `metadata` (a JSON object; anything else counts as empty) with the
//! table's contract defaults added under keys it lacks, when the metadata has
//! no contract identity yet, the provider is Dukascopy or not named, and the
//! symbol is a CFD in the table. Never fails.
[[nodiscard]] core::Json enrich_contract_metadata_from_symbol(const core::Json& metadata, std::string_view symbol,
                                                              std::string_view provider_id);

}  // namespace tav::instruments
