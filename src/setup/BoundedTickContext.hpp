// setup/BoundedTickContext.hpp
//
// The launch of a tick replay reads the pre-start candles of a VAZA container
// through the replay engine's bounded context (replay/bounded_tick_context.hpp);
// this header keeps the setup's names for it.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/UtcTime.hpp"
#include "replay/TickBootstrapContext.hpp"
#include "replay/bounded_tick_context.hpp"

namespace tav::storage {
class DatasetSourceCoordinator;
}

namespace tav::setup {

using BoundedTickContext = replay::TickBootstrapContext;

//! Under a read lease of `coordinator` (the process-wide one when nullptr);
//! the errors of replay::bounded_tick_context.
[[nodiscard]] inline BoundedTickContext bounded_tick_context(const std::filesystem::path& path,
                                                             core::UtcTime replay_start, std::string_view timeframe,
                                                             int context_bars,
                                                             storage::DatasetSourceCoordinator* coordinator = nullptr) {
    replay::BoundedTickContextOptions options;
    options.coordinator = coordinator;
    return replay::bounded_tick_context(path, replay_start, timeframe, context_bars, options);
}

}  // namespace tav::setup
