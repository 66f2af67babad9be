// replay/BoundedTickHistoricalContextProvider.hpp
//
// The pre-start histories of one running VAZA tick replay, one per timeframe
// and target, cached by their full request identity. It belongs to the GUI
// thread: it builds on a miss (the synchronous road, under a tick budget so
// that a cold W1 or MN1 cannot freeze the interface) and admits results built
// on the background worker only while their identity still matches the
// request it would form now.
//
// A context cut short by the budget is cached and reused but never counts as
// prepared, so the caller sends the timeframe to the background road, whose
// full result then replaces it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/UtcTime.hpp"
#include "replay/TickBootstrapContext.hpp"
#include "replay/TickTimeframePreparationGeneration.hpp"
#include "replay/TickTimeframePreparationRequest.hpp"
#include "replay/TickTimeframePreparedContext.hpp"

namespace tav::storage {
class DatasetSourceCoordinator;
}

namespace tav::replay {

//! The process-wide dataset source coordinator, as a non-owning shared pointer.
[[nodiscard]] std::shared_ptr<storage::DatasetSourceCoordinator> process_dataset_source_coordinator();

class BoundedTickHistoricalContextProvider {
public:
    //! About 128 MB of records, a fraction of a second of reading: what the
    //! synchronous road may read before it settles for fewer candles.
    static constexpr std::int64_t DEFAULT_SYNCHRONOUS_TICK_BUDGET = 4'000'000;

    //! Without a session generation the counter starts at the sources' current
    //! session generation; without sources the process-wide coordinator serves.
    BoundedTickHistoricalContextProvider(std::filesystem::path path, core::UtcTime replay_start,
                                         const TickPreparationInstrument& instrument = {},
                                         std::int64_t source_generation = 0,
                                         std::optional<std::int64_t> session_generation = std::nullopt,
                                         std::shared_ptr<storage::DatasetSourceCoordinator> sources = nullptr);

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    [[nodiscard]] core::UtcTime replay_start() const noexcept { return replay_start_; }
    //! Normalised as a request's fields are.
    [[nodiscard]] const TickPreparationInstrument& instrument() const noexcept { return instrument_; }
    [[nodiscard]] std::int64_t source_generation_offset() const noexcept { return source_generation_; }
    [[nodiscard]] const TickTimeframePreparationGeneration& generation() const noexcept { return generation_; }
    [[nodiscard]] const std::shared_ptr<storage::DatasetSourceCoordinator>& sources() const noexcept {
        return sources_;
    }

    //! Nothing lifts the limit of the synchronous road.
    void set_synchronous_tick_budget(std::optional<std::int64_t> ticks) noexcept { tick_budget_ = ticks; }
    [[nodiscard]] std::optional<std::int64_t> synchronous_tick_budget() const noexcept { return tick_budget_; }

    //! The request this provider would ask for now: opens the container's
    //! header, metadata and index, reads no tick. Without a source generation,
    //! the file's current one plus the offset.
    [[nodiscard]] TickTimeframePreparationRequest request_identity(
        std::string_view timeframe, int context_bars,
        std::optional<std::int64_t> source_generation = std::nullopt) const;

    //! From the cache, or built now under a read lease (errors of the build
    //! propagate and store nothing).
    std::shared_ptr<const TickTimeframePreparedContext> prepare(std::string_view timeframe, int context_bars);
    [[nodiscard]] std::shared_ptr<const TickBootstrapContext> get(std::string_view timeframe, int context_bars) {
        return prepare(timeframe, context_bars)->shared_context();
    }
    //! A reusable, complete context is cached for the current request.
    [[nodiscard]] bool is_prepared(std::string_view timeframe, int context_bars) const;
    //! Stores a context built elsewhere when it is reusable for the current
    //! request of its timeframe and target; false leaves the cache unchanged.
    bool accepts_prepared(const std::shared_ptr<const TickTimeframePreparedContext>& prepared);
    //! Stores `context` under the current request.
    void prime(std::string_view timeframe, int context_bars, TickBootstrapContext context);

    //! Empty the cache, advance the generation, return the new value.
    std::int64_t invalidate_all_prepared_contexts();
    std::int64_t invalidate_dataset_contexts();
    std::int64_t invalidate_session_contexts();

    //! The distinct timeframes of the cached requests, in insertion order.
    [[nodiscard]] std::vector<std::string> cached_timeframes() const;

private:
    [[nodiscard]] const std::shared_ptr<const TickTimeframePreparedContext>* find(
        const TickTimeframePreparationRequest& request) const;
    void store(std::shared_ptr<const TickTimeframePreparedContext> prepared);

    std::filesystem::path path_;
    core::UtcTime replay_start_;
    TickPreparationInstrument instrument_;
    std::int64_t source_generation_;
    std::shared_ptr<storage::DatasetSourceCoordinator> sources_;
    TickTimeframePreparationGeneration generation_;
    std::optional<std::int64_t> tick_budget_ = DEFAULT_SYNCHRONOUS_TICK_BUDGET;
    // Few entries (one per timeframe and target), kept in insertion order.
    std::vector<std::shared_ptr<const TickTimeframePreparedContext>> cache_;
};

}  // namespace tav::replay
