// replay/TickReplayStack.hpp
//
// The open tick store of a tick replay, the replay cursor over it and the
// tick replay engine on that cursor, held together so that they live and die
// together: the engine (and its cursor) goes before the store it reads.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "replay/ReplayDataPaths.hpp"
#include "replay/ReplayDataPreparer.hpp"
#include "replay/TickReplayEngine.hpp"

namespace tav::replay {

//! An open store that the stack owns.
class OpenTickStore {
public:
    virtual ~OpenTickStore() = default;
    //! Closes the file behind the store (nothing for an in-memory store); idempotent.
    virtual void close() noexcept = 0;
    [[nodiscard]] virtual ReplayCursor make_cursor() = 0;

protected:
    OpenTickStore() = default;
    OpenTickStore(const OpenTickStore&) = default;
    OpenTickStore& operator=(const OpenTickStore&) = default;
};

//! Owns a store of any kind offering the cursor operations.
template <TickCursorStore Store>
class OwnedTickStore final : public OpenTickStore {
public:
    explicit OwnedTickStore(std::unique_ptr<Store> store) : store_(std::move(store)) {}
    ~OwnedTickStore() override { close(); }
    OwnedTickStore(const OwnedTickStore&) = delete;
    OwnedTickStore& operator=(const OwnedTickStore&) = delete;

    void close() noexcept override {
        if constexpr (requires { store_->close(); }) {
            if (store_) {
                try {
                    store_->close();
                } catch (...) {  // closing never fails the caller
                }
            }
        }
    }
    [[nodiscard]] ReplayCursor make_cursor() override { return ReplayCursor::over(*store_); }
    [[nodiscard]] Store& store() noexcept { return *store_; }

private:
    std::unique_ptr<Store> store_;
};

struct TickReplayStack {
    std::unique_ptr<OpenTickStore> store;
    //! Declared after the store, so it is destroyed first.
    std::unique_ptr<TickReplayEngine> engine;

    TickReplayStack() = default;
    TickReplayStack(TickReplayStack&&) noexcept = default;
    TickReplayStack& operator=(TickReplayStack&& other) noexcept {
        close();
        store = std::move(other.store);
        engine = std::move(other.engine);
        return *this;
    }
    ~TickReplayStack() { close(); }

    [[nodiscard]] bool is_open() const noexcept { return engine != nullptr; }
    [[nodiscard]] ReplayCursor* cursor() const noexcept { return engine ? engine->cursor() : nullptr; }
    //! Drops the engine and its cursor, then closes and drops the store.
    void close() noexcept {
        engine.reset();
        if (store) {
            store->close();
            store.reset();
        }
    }
};

//! The engine of a tick replay over an open store: all builders live, no chart model.
[[nodiscard]] TickReplayStack make_tick_replay_stack(std::unique_ptr<OpenTickStore> store, std::string_view timeframe);

using TickReplayProgress = std::function<void(std::string_view message)>;

//! Where the files made for a tick file outside the workspace go, for every
//! replay of the process; set at start-up (none: beside the file).
void set_replay_sidecar_place(std::optional<ReplaySidecarPlace> place);
[[nodiscard]] std::optional<ReplaySidecarPlace> replay_sidecar_place();

//! The replay data preparer's paths for a chosen tick file. Its own errors
//! pass through; any other failure is logged ("Unexpected replay data
//! preparation failure") and becomes ReplayDataPreparationError with the
//! conversion message, the failure's text as developer detail.
[[nodiscard]] ReplayDataPaths resolve_streaming_tick_source(const std::filesystem::path& path,
                                                            const std::string& symbol,
                                                            const TickReplayProgress& progress = {});

//! Resolves the source and opens the VAZA store when the preparer prefers it,
//! else the OVTTICK store with its index; the stores' open failures pass out.
[[nodiscard]] TickReplayStack open_tick_replay_stack(const std::filesystem::path& path, std::string_view timeframe,
                                                     const std::string& symbol,
                                                     const TickReplayProgress& progress = {});

}  // namespace tav::replay
