// setup/SimulationRestore.hpp
//
// Reopening a saved simulation, and the teardown before every new one.
//
// The load has two halves. The first reads and checks: the file and its
// schema, the dataset (presence and fingerprint), the frozen conversion
// context and the dataset's shape; the only live state it touches is the
// current selection and, right before the dataset is activated, the market
// context and the loaded source. The second half (`restore_loaded_session`)
// replaces the live simulation in a fixed order and ends with the workspace
// shown and the replay paused.
//
// Safe forms chosen:
// - The current selection (paths, dataset, context, instrument, product,
//   policy, the candle loader's table and symbol, the tick store) is
//   snapshotted before the first change and put back, with the context
//   re-activated, when any first-half step fails, so that "The current
//   session was not changed." stays true in both replay modes.
// - The current simulation path is set only after the restore completed. A
//   failure in the second half resets the session as for a new simulation,
//   closes the restored conversion context, shows "Session Data Load
//   Failed" and the launcher, so a later Ctrl+S cannot write a partial state
//   over the good file. Its text says that the running session was closed:
//   by then it has been replaced.
// - A candle document whose saved file is a tick CSV builds its one-minute
//   candles from the ticks, as the local tick-CSV load does; a saved path
//   that is a merged library dataset reads every component, not only the
//   canonical file (the fingerprint stays the canonical file's).
//
// Qt-free: the dialogs, the busy state and the shell's own state are reached
// through the ports below. GUI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "setup/ReplayDataSelection.hpp"
#include "setup/SessionManager.hpp"
#include "setup/SimulationConfig.hpp"
#include "setup/SimulationEngineRestore.hpp"
#include "storage/DataManager.hpp"
#include "storage/LoaderReplayContext.hpp"
#include "storage/TickStore.hpp"

namespace tav::instruments {
class AccountConversionContext;
class ForexConversionPreflight;
class FxcpBinder;
}  // namespace tav::instruments
namespace tav::storage {
class DataRepository;
}
namespace tav::trading {
class AccountManager;
class PositionManager;
class PendingOrderManager;
class TradeHistoryManager;
class TradeIdGenerator;
struct DraftOrder;
}  // namespace tav::trading

namespace tav::setup {

class ReplayDataLoader;
class ReplayRuntimePort;

inline constexpr std::string_view LOAD_SIMULATION_TITLE = "Load Simulation";
inline constexpr std::string_view LOAD_SIMULATION_FILTER =
    "Simulation Files (*.simulation.json *.session.json *.json);;JSON Files (*.json);;All Files (*)";
inline constexpr std::string_view RESTORING_REPLAY_STATUS = "Restoring saved replay\u2026";
inline constexpr std::string_view LOAD_SESSION_FAILED_TITLE = "Load Session Failed";
inline constexpr std::string_view SESSION_DATA_LOAD_FAILED_TITLE = "Session Data Load Failed";
//! A failure after the running session had been replaced.
inline constexpr std::string_view RESTORE_ABANDONED_TEXT =
    "The simulation could not be restored.\n\nThe session that was running had already been closed for it, and "
    "nothing of the saved simulation was kept. Open the file again or start a new replay from the launcher.";
inline constexpr std::string_view CONVERSION_CONTEXT_CHANGED_TEXT =
    "The saved historical account-currency conversion context is unavailable or has changed.";
inline constexpr std::string_view CANDLE_DATASET_INVALID_TEXT =
    "The saved replay dataset could not be validated.\n\nThe current session was not changed.";
inline constexpr std::string_view MANIFEST_MISMATCH_MESSAGE =
    "The saved conversion manifest does not match the saved instrument/account.";
inline constexpr std::string_view POSITION_OUTSIDE_MANIFEST_MESSAGE =
    "The saved replay position is outside its frozen conversion interval.";
inline constexpr std::string_view LEGACY_WITHOUT_MANIFEST_MESSAGE =
    "This legacy saved session has no frozen historical conversion manifest.";
inline constexpr std::string_view SESSION_LOAD_EVENT = "SESSION_LOAD";
inline constexpr std::string_view RESTORE_REASON = "workspace_restore";
inline constexpr std::string_view SESSION_RESET_REASON = "session_reset";
inline constexpr std::string_view NEW_REPLAY_REASON = "new_replay";
inline constexpr std::string_view TICK_REPLAY_MODE = "Tick Replay";
inline constexpr std::string_view CANDLE_REPLAY_MODE = "Candle Replay";
inline constexpr std::string_view PREFLIGHT_FAILED_LOG = "Simulation restore preflight failed";
inline constexpr std::string_view CONVERSION_FAILED_LOG = "Saved historical Forex conversion context validation failed";
inline constexpr std::string_view TICK_DATASET_FAILED_LOG = "Tick simulation dataset validation failed";
inline constexpr std::string_view CANDLE_DATASET_FAILED_LOG = "Simulation dataset validation failed";
inline constexpr std::string_view RESTORE_FAILED_LOG = "Saved simulation restore failed";

// ---- conversion context ---------------------------------------------------------

//! What the restored conversion context is rebuilt with (none may be null).
struct RestoredConversionServices {
    const instruments::FxcpBinder* binder = nullptr;
    const instruments::ForexConversionPreflight* preflight = nullptr;
    //! The current UTC time (for documents without a replay position).
    std::function<core::UtcTime()> now;
};

//! The document's symbol upper-cased, trimmed, "/", "_" and "-" removed,
//! when that is exactly six letters; none otherwise.
[[nodiscard]] std::optional<std::string> restored_pair_symbol(const core::Json& document);

//! The session's conversion context rebuilt from the document, or null for an
//! instrument that is no six-letter pair. instruments::ConversionContextError
//! (or a subclass) when the saved context is unusable.
[[nodiscard]] std::unique_ptr<instruments::AccountConversionContext> prepare_restored_forex_conversion_context(
    const core::Json& document, const RestoredConversionServices& services);

// ---- positions ---------------------------------------------------------------------

//! `replay_current_timestamp` as the configuration reads it (an offset is
//! converted, a naive value is UTC); none when absent or unreadable.
[[nodiscard]] std::optional<core::UtcTime> saved_replay_timestamp(const core::Json& document);
//! `current_tick_index`, 0 when absent and never below 0.
[[nodiscard]] std::int64_t restored_tick_start_index(const core::Json& document);
//! `replay_current_index` (`present` when absent) limited to 1..`rows`; 0 without rows.
[[nodiscard]] std::int64_t restored_candle_bar(const core::Json& document, std::int64_t present, std::int64_t rows);

// ---- the restore configuration -------------------------------------------------------

struct RestoreConfigurationInputs {
    std::string data_symbol;
    std::string trading_mode;
    std::string replay_mode;
    std::string tick_path;
    //! The first time of the loaded (tick set-up) or projected (workspace) frame.
    std::optional<core::UtcTime> first_frame_time;
    const SimulationEngines* engines = nullptr;
};

//! The `SimulationConfig` a restore builds from the document after the
//! engines were restored.
[[nodiscard]] SimulationConfig restore_configuration(const core::Json& document,
                                                     const RestoreConfigurationInputs& inputs);

// ---- the restore sequence --------------------------------------------------------------

//! The fresh account side a restore fills (step 6 made them).
struct RestoredTradingTargets {
    trading::AccountManager* account = nullptr;
    trading::PositionManager* positions = nullptr;
    trading::PendingOrderManager* orders = nullptr;
    trading::TradeHistoryManager* history = nullptr;
    trading::TradeIdGenerator* trade_ids = nullptr;
    trading::MarginEngine* margin = nullptr;
    JournalContextRestorePort* journal_context = nullptr;
    LegacyJournalRestorePort* legacy_journal = nullptr;
};

//! The live simulation as the restore replaces it, one method per step or
//! group of steps, called in the order of `restore_loaded_session`.
class SessionRestoreSteps {
public:
    virtual ~SessionRestoreSteps() = default;

    //! Ends any chart trade interaction (without redrawing), clears the
    //! navigation queue, interrupts playback and clears the drawings.
    virtual void stop_live_work(std::string_view reason) = 0;
    virtual void set_modes(const std::string& timeframe, const std::string& trading_mode,
                           const std::string& replay_mode) = 0;
    virtual void set_auto_follow(bool follow) = 0;
    [[nodiscard]] virtual SimulationEngines engines() = 0;
    [[nodiscard]] virtual NewsRestorePort* news() { return nullptr; }
    [[nodiscard]] virtual SetupFormControls* form() { return nullptr; }
    [[nodiscard]] virtual std::string data_symbol() const = 0;
    //! The current selection's tick path (the restore configuration's `tick_path`).
    [[nodiscard]] virtual std::string selected_tick_path() const { return {}; }
    //! New account and position managers over `initial_deposit`, the trade
    //! adapter bound to them, a new empty draft and no draft snapshot.
    virtual RestoredTradingTargets replace_account(double initial_deposit, const std::string& account_currency) = 0;
    //! The first time of the loaded source frame.
    [[nodiscard]] virtual std::optional<core::UtcTime> first_source_time() const = 0;
    virtual void position_tick_replay(const SimulationConfig& config, std::int64_t start_tick_index,
                                      int context_bars) = 0;
    //! Applies the timeframe without keeping the position, then the saved bar.
    virtual void position_candle_replay(const std::string& timeframe, const core::Json& document) = 0;
    //! `replay_speed` (1 when absent; "MAX" the fastest).
    virtual void set_replay_speed(const core::Json& speed) = 0;
    //! Indicators, the session indicator and the session presets.
    virtual void restore_indicators(const core::Json& document) = 0;
    virtual void set_journal_logs(std::vector<std::string> lines) = 0;
    //! The first time of the projected frame.
    [[nodiscard]] virtual std::optional<core::UtcTime> first_projected_time() const = 0;
    //! Steps 13 to 27: closes the window, the spread and slippage engines get
    //! the configuration, the challenge, the new window with its layout, the
    //! chart, ranges, drawings, panels, shown and paused, launcher hidden.
    virtual void open_restored_workspace(const core::Json& document, const SimulationConfig& config) = 0;
};

//! Validates the document again (SimulationPersistenceError), then replaces
//! the live simulation with it. Returns the restore configuration.
SimulationConfig restore_loaded_session(const core::Json& document, const SessionManager& sessions,
                                        SessionRestoreSteps& steps);
//! The same for a loaded document, validated again only when another
//! validator than `sessions`' admitted it.
SimulationConfig restore_loaded_session(const ValidatedSimulationDocument& document, const SessionManager& sessions,
                                        SessionRestoreSteps& steps);

// ---- the teardown before a new simulation ----------------------------------------------

//! The teardown's steps, called in this order by
//! `reset_session_state_for_new_simulation`.
class NewSimulationResetSteps {
public:
    virtual ~NewSimulationResetSteps() = default;
    //! Background timeframe preparation superseded, sources to a new session ("new_replay").
    virtual void supersede_background_work(std::string_view reason) = 0;
    //! As the restore's first step, with the reason "session_reset".
    virtual void stop_live_work(std::string_view reason) = 0;
    virtual void reset_drawing_controller() = 0;
    virtual void clear_trade_lines_and_pending_orders() = 0;
    virtual void clear_indicators() = 0;
    virtual void clear_chart_candle_cache() = 0;
    virtual void close_workspace_window() = 0;
    //! 10000.0, a new trade-number generator, leverage and stop-out defaults, an empty draft.
    virtual void reset_account() = 0;
    virtual void reset_journals() = 0;
    virtual void clear_current_simulation_path() = 0;
    virtual void reset_replay() = 0;
    virtual void sync_runtime_references() = 0;
};

void reset_session_state_for_new_simulation(NewSimulationResetSteps& steps);

// ---- the load -------------------------------------------------------------------------------

//! The user side of a load.
class SimulationLoadFeedback {
public:
    virtual ~SimulationLoadFeedback() = default;
    //! The "Load Simulation" open dialog; none when cancelled.
    [[nodiscard]] virtual std::optional<std::filesystem::path> choose_simulation_file(std::string_view title,
                                                                                     std::string_view filter) = 0;
    //! Shows the busy state; `end_busy` clears it.
    virtual void begin_busy(std::string_view status) = 0;
    virtual void end_busy() = 0;
    virtual void show_critical(std::string_view title, const std::string& text) = 0;
    virtual void record_telemetry(std::string_view event, const core::Json& fields) = 0;
    //! A path printed while replay diagnostics are on.
    virtual void debug_path(std::string_view /*label*/, const std::string& /*path*/) {}
};

//! The shell's side of a load.
class SimulationLoadHost {
public:
    virtual ~SimulationLoadHost() = default;
    //! False when the running program has no tick replay: such a document is
    //! refused before anything changes.
    [[nodiscard]] virtual bool tick_replay_available() const { return true; }
    //! The data source manager's tick store (for the selection snapshot).
    [[nodiscard]] virtual std::shared_ptr<storage::TickStore> tick_store() const { return nullptr; }
    //! Makes `context` the session's conversion context, closing the previous one.
    virtual void activate_conversion_context(std::unique_ptr<instruments::AccountConversionContext> context) = 0;
    //! The second half; the shell runs `setup::restore_loaded_session` over its steps.
    virtual void restore_loaded_session(const ValidatedSimulationDocument& document) = 0;
    virtual void reset_session_state_for_new_simulation() = 0;
    virtual void set_current_simulation_path(const std::filesystem::path& path) = 0;
    virtual void show_launcher() = 0;
};

//! What a candle document's dataset file gave.
struct SavedCandleDataset {
    core::CandleSeries table;
    storage::CandleTimeBasis basis = storage::CandleTimeBasis::UTC;
    //! Set for a tick CSV.
    std::shared_ptr<storage::TickStore> tick_store;
};

//! The current selection and the loaded source, as they were before a load.
struct SelectionSnapshot {
    ReplayDataSelection selection;
    std::shared_ptr<const core::CandleSeries> source_df;
    std::string symbol;
    std::string source_timeframe;
    std::shared_ptr<const storage::LoaderReplayContext> loader_context;
    std::shared_ptr<storage::TickStore> tick_store;
};

class SavedSimulationLoader {
public:
    struct Services {
        const SessionManager* sessions = nullptr;
        storage::DataRepository* repository = nullptr;
        storage::DataManager* data_manager = nullptr;
        ReplayDataSelection* selection = nullptr;
        ReplayDataLoader* loader = nullptr;
        ReplayRuntimePort* runtime = nullptr;
        DatasetPathResolver resolve_path;
        RestoredConversionServices conversion;
        //! The workspace's Tick folder, where an inferred tick file is looked for.
        std::filesystem::path tick_directory;
        //! Milliseconds since some fixed point (the duration measurement).
        std::function<double()> clock_ms;
    };

    SavedSimulationLoader(Services services, SimulationLoadFeedback& feedback, SimulationLoadHost& host);
    ~SavedSimulationLoader();
    SavedSimulationLoader(const SavedSimulationLoader&) = delete;
    SavedSimulationLoader& operator=(const SavedSimulationLoader&) = delete;

    //! Without a path the open dialog asks for one. True when the restore completed.
    bool load_saved_simulation(const std::optional<std::filesystem::path>& path = std::nullopt);

    //! Activates the saved replay instrument context (or a legacy forex
    //! context) and restores the saved trading product and policy.
    void prepare_saved_market_context(const core::Json& document);
    //! The dataset file of a candle document: a tick CSV as one-minute
    //! candles, a merged library dataset over all its components, else the file.
    [[nodiscard]] SavedCandleDataset read_saved_candle_dataset(const std::filesystem::path& path) const;

    [[nodiscard]] SelectionSnapshot snapshot_selection() const;
    void restore_selection(SelectionSnapshot snapshot);

private:
    bool load(const std::filesystem::path& path, double started_ms);
    bool load_tick_dataset(const core::Json& document, const SimulationDatasetRequirement& requirement,
                           SelectionSnapshot& snapshot);
    bool load_candle_dataset(const std::filesystem::path& session_path, const ValidatedSimulationDocument& document,
                             const SimulationDatasetRequirement& requirement, SelectionSnapshot& snapshot);
    bool finish(const std::filesystem::path& path, const ValidatedSimulationDocument& document,
                std::unique_ptr<instruments::AccountConversionContext> context, double started_ms);
    void close_context(std::unique_ptr<instruments::AccountConversionContext>& context) const;

    Services services_;
    SimulationLoadFeedback* feedback_;
    SimulationLoadHost* host_;
    std::unique_ptr<instruments::AccountConversionContext> pending_context_;
};

}  // namespace tav::setup
