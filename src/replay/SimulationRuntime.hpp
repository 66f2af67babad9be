// replay/SimulationRuntime.hpp
//
// The one registry of the services that make up the running simulation
// (replay, trading, indicators, journal, news, challenge, drawing). It holds
// references only and no business logic: the engines and managers stay
// authoritative, and code that replaces one re-registers the current set, so
// later lookups see the new object. A reset never resets a service; it only
// swaps references, rebinding the trade adapter's managers when the adapter
// or either manager changed. A refused reset leaves the previous references,
// state and generation in place, so a half-applied replacement can never be
// observed.
//
// GUI thread only; nothing is locked.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "replay/SimulationRuntimeError.hpp"
#include "replay/SimulationRuntimeReference.hpp"

namespace tav::replay {

enum class SimulationRuntimeState { CREATED, INITIALIZED, SHUTDOWN, DISPOSED };

//! "CREATED", "INITIALIZED", "SHUTDOWN", "DISPOSED".
[[nodiscard]] std::string_view simulation_runtime_state_text(SimulationRuntimeState state) noexcept;

inline constexpr std::array<std::string_view, 13> REQUIRED_REFERENCES{
    "replay_manager",      "replay_controller", "playback_coordinator",  "trade_engine_adapter", "position_manager",
    "account_manager",     "pending_order_manager", "indicator_runtime", "indicator_manager",    "journal_manager",
    "news_engine",         "challenge_engine",  "drawing_scene"};
inline constexpr std::array<std::string_view, 2> OPTIONAL_REFERENCES{"replay_engine", "navigation_scheduler"};
//! The required names followed by the optional ones.
inline constexpr std::array<std::string_view, 15> REFERENCE_NAMES{
    "replay_manager",      "replay_controller", "playback_coordinator",  "trade_engine_adapter", "position_manager",
    "account_manager",     "pending_order_manager", "indicator_runtime", "indicator_manager",    "journal_manager",
    "news_engine",         "challenge_engine",  "drawing_scene",         "replay_engine",        "navigation_scheduler"};

inline constexpr std::string_view SIMULATION_RUNTIME_DISPOSED_MESSAGE = "SimulationRuntime has been disposed.";
inline constexpr std::string_view SET_MANAGERS_MISSING_MESSAGE =
    "TradeEngineAdapter must expose set_managers(position_manager, account_manager).";

//! References by name; a name given with a none reference counts as given.
using SimulationRuntimeReferences = std::map<std::string, SimulationRuntimeReference, std::less<>>;

class SimulationRuntime {
public:
    //! Refuses unknown names ("Unknown SimulationRuntime reference(s): a, b.", sorted;
    //! checked first) and missing or none required references ("Missing
    //! SimulationRuntime reference(s): ...", in required order). State "CREATED", generation 1.
    [[nodiscard]] static SimulationRuntime create(const SimulationRuntimeReferences& references);

    [[nodiscard]] SimulationRuntimeState state() const noexcept { return state_; }
    [[nodiscard]] std::int64_t generation() const noexcept { return generation_; }
    [[nodiscard]] bool initialized() const noexcept { return state_ == SimulationRuntimeState::INITIALIZED; }
    [[nodiscard]] bool disposed() const noexcept { return state_ == SimulationRuntimeState::DISPOSED; }

    //! Binds the trade managers once; no effect when already initialised.
    SimulationRuntime& initialize();
    //! Swaps the given references (the others stay); identical ones only initialise.
    SimulationRuntime& reset(const SimulationRuntimeReferences& references);
    //! "SHUTDOWN" unless disposed; nothing else is touched.
    void shutdown() noexcept;
    //! Shuts down and drops every reference; a second call does nothing.
    void dispose() noexcept;

    //! The fifteen references in REFERENCE_NAMES order; throws after dispose.
    [[nodiscard]] std::vector<std::pair<std::string_view, SimulationRuntimeReference>> references() const;
    //! One reference by name (none after dispose); core::KeyError for an unknown name.
    [[nodiscard]] const SimulationRuntimeReference& reference(std::string_view name) const;
    //! The object registered under `name` when it is a `T`, otherwise null.
    template <class T>
    [[nodiscard]] T* get(std::string_view name) const {
        return reference(name).template get<T>();
    }

private:
    SimulationRuntime() = default;

    static void refuse_unknown(const SimulationRuntimeReferences& references);
    void require_references() const;
    void bind_trade_managers();
    void require_not_disposed() const;

    std::array<SimulationRuntimeReference, REFERENCE_NAMES.size()> references_{};
    SimulationRuntimeState state_ = SimulationRuntimeState::CREATED;
    std::int64_t generation_ = 1;
};

}  // namespace tav::replay
