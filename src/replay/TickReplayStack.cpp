// replay/TickReplayStack.cpp
#include "replay/TickReplayStack.hpp"

#include <exception>
#include <mutex>
#include <optional>

#include "core/Log.hpp"
#include "replay/ReplayDataPreparer.hpp"
#include "storage/VAZAStreamingTickStore.hpp"
#include "storage/streaming_tick_store.hpp"

namespace tav::replay {

namespace {

std::mutex& tick_replay_sidecar_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<ReplaySidecarPlace>& tick_replay_sidecar_setting() {
    static std::optional<ReplaySidecarPlace> place;
    return place;
}

}  // namespace

void set_replay_sidecar_place(std::optional<ReplaySidecarPlace> place) {
    const std::lock_guard lock(tick_replay_sidecar_mutex());
    tick_replay_sidecar_setting() = std::move(place);
}

std::optional<ReplaySidecarPlace> replay_sidecar_place() {
    const std::lock_guard lock(tick_replay_sidecar_mutex());
    return tick_replay_sidecar_setting();
}

TickReplayStack make_tick_replay_stack(std::unique_ptr<OpenTickStore> store, std::string_view timeframe) {
    TickReplayStack stack;
    TickReplayEngineOptions options;
    options.timeframe = std::string(timeframe);
    options.all_builders_live = true;
    auto engine = std::make_unique<TickReplayEngine>(std::move(options));
    engine->open(store->make_cursor());
    stack.store = std::move(store);
    stack.engine = std::move(engine);
    return stack;
}

ReplayDataPaths resolve_streaming_tick_source(const std::filesystem::path& path, const std::string& symbol,
                                              const TickReplayProgress& progress) {
    try {
        // Files made for a tick file outside the workspace go to its cache, never beside it.
        const ReplayDataPreparer preparer(nullptr, nullptr, nullptr, replay_sidecar_place());
        return preparer.prepare(path, symbol.empty() ? std::nullopt : std::optional<std::string>(symbol),
                                progress);
    } catch (const ReplayDataPreparationError&) {
        throw;
    } catch (const std::exception& error) {
        core::get_logger("replay.tick_setup")->error("Unexpected replay data preparation failure: {}", error.what());
        throw ReplayDataPreparationError(std::string(REPLAY_DATA_CONVERSION_FAILED_MESSAGE), error.what());
    }
}

TickReplayStack open_tick_replay_stack(const std::filesystem::path& path, std::string_view timeframe,
                                       const std::string& symbol, const TickReplayProgress& progress) {
    const ReplayDataPaths paths = resolve_streaming_tick_source(path, symbol, progress);
    std::unique_ptr<OpenTickStore> store;
    if (paths.preferred_source == "vaza" && paths.vaza_path) {
        auto vaza = std::make_unique<storage::VAZAStreamingTickStore>(*paths.vaza_path);
        vaza->open();
        store = std::make_unique<OwnedTickStore<storage::VAZAStreamingTickStore>>(std::move(vaza));
    } else {
        auto ovttick = std::make_unique<storage::StreamingTickStore>(paths.ovttick_path, paths.ovtindex_path);
        ovttick->open();
        store = std::make_unique<OwnedTickStore<storage::StreamingTickStore>>(std::move(ovttick));
    }
    return make_tick_replay_stack(std::move(store), timeframe);
}

}  // namespace tav::replay
