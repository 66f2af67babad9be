// instruments/replay_instrument_context.hpp
//
// The replay instrument context of a dataset in one include, with the two free
// operations it is built from: the replay capabilities of a universal dataset
// and the calendar of a market alone.
#pragma once

#include <string_view>

#include "core/MarketIdentifiers.hpp"
#include "instruments/MarketCalendar.hpp"
#include "instruments/ReplayContextError.hpp"       // IWYU pragma: export
#include "instruments/ReplayDataCapabilities.hpp"   // IWYU pragma: export
#include "instruments/ReplayInstrumentContext.hpp"  // IWYU pragma: export
#include "storage/UniversalDataset.hpp"

namespace tav::instruments {

//! Note of a volume capability inferred from non-zero record volumes of undeclared semantics.
inline constexpr std::string_view LEGACY_NONZERO_VOLUME_NOTE = "Legacy non-zero volume retained with unknown provenance.";

//! What a universal dataset can feed to a replay, from its schema, its volume
//! metadata and, without declared semantics, its records' volumes. Throws
//! ReplayContextError "Universal dataset schema '{schema id}' is not replayable.".
[[nodiscard]] ReplayDataCapabilities capabilities_for_dataset(const storage::UniversalDataset& dataset);

//! The calendar the process-wide resolver gives for these three alone (no
//! calendar id, version or dates). Calendar errors become ReplayContextError
//! with the same message.
[[nodiscard]] MarketCalendar calendar_for_market(core::MarketId market_id, core::ExchangeId exchange_id,
                                                 std::string_view timezone_name);

}  // namespace tav::instruments
