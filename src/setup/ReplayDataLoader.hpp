// setup/ReplayDataLoader.hpp
//
// The data side of a new replay: validates and selects a library dataset
// without reading it, activates its replay instrument context, loads its
// candles at the simulation start (candle files over their components, VAZA
// tick files as a bounded context before the start, tick CSV files whole as
// one-minute candles), bounds the setup window's date pickers to the data,
// restores a saved trading product, and runs the local CSV load, handing tick
// CSV files to the background load.
//
// GUI thread only. The selection, the candle loader and the repository are
// shared with the rest of the program; the loader keeps references to them.
// Every failure up to the point where a selection is made leaves the previous
// selection as it was.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "instruments/ReplayInstrumentContext.hpp"
#include "instruments/TradingPolicyResolver.hpp"
#include "instruments/TradingProductResolution.hpp"
#include "instruments/TradingProductResolver.hpp"
#include "setup/DataSelectionView.hpp"
#include "setup/ReplayDataSelection.hpp"
#include "setup/ReplayRuntimePort.hpp"
#include "setup/ReplaySetupContext.hpp"
#include "setup/TickCsvLoadJob.hpp"
#include "storage/DataManager.hpp"
#include "storage/DataRepository.hpp"
#include "storage/DatasetSourceCoordinator.hpp"

namespace tav::setup {

inline constexpr std::string_view HISTORICAL_DATA_TITLE = "Historical Data";
inline constexpr std::string_view NO_DATASET_CHOSEN_MESSAGE =
    "Open Historical Data and download market data before starting a simulation.";
inline constexpr std::string_view DATASET_VALIDATION_FAILED_TITLE = "Dataset Validation Failed";
inline constexpr std::string_view DATASET_NOT_REPLAY_READY_MESSAGE =
    "The selected dataset is not replay-ready. Open Historical Data Manager to verify it and review repair or "
    "reacquisition guidance.";
inline constexpr std::string_view CSV_LOAD_FAILED_TITLE = "CSV Load Failed";
inline constexpr std::string_view CSV_LOAD_FAILED_MESSAGE =
    "Tavrello could not load the selected dataset.\n\nCheck that the file still exists and is readable, or run "
    "Historical Data Manager Verification, then try again.";
inline constexpr std::string_view TICK_CSV_APPLY_FAILED_MESSAGE =
    "Tavrello loaded the selected file but could not prepare it for replay.\n\nRun Historical Data Manager "
    "Verification for this dataset and try again.";
inline constexpr std::string_view NO_VALID_CANDLE_ROWS_MESSAGE = "No valid candle rows were found.";
inline constexpr std::string_view TICK_START_REQUIRED_MESSAGE =
    "Tick replay bootstrap requires a replay start when Replay Setup is not open.";
inline constexpr std::string_view NO_CSV_SELECTED_LABEL = "No CSV selected";
inline constexpr std::string_view LOADING_TICK_DATA_LABEL = "Loading tick data...";
inline constexpr std::string_view INSTRUMENT_CONTEXT_CHANGED_REASON = "instrument_context_changed";
inline constexpr std::string_view TICK_MARKET_CONTEXT_REASON = "tick_market_context";
inline constexpr std::string_view LOADER_LOG_NAME = "tav.setup.dataset_loading";

class ReplayDataLoader {
public:
    //! Starts the background load of a tick CSV (the Qt layer's start_tick_csv_load).
    using TickCsvLoadStarter = std::function<void(const std::filesystem::path& path)>;

    ReplayDataLoader(storage::DataRepository& repository, storage::DataManager& data_manager,
                     ReplayDataSelection& selection, ReplayRuntimePort& runtime,
                     storage::DatasetSourceCoordinator* coordinator = nullptr);

    //! The setup window; nothing while it does not exist.
    void set_view(DataSelectionView* view) noexcept { view_ = view; }
    //! The window's setup context, handed to the dataset activation.
    void set_setup_context(ReplaySetupContext* setup_context) noexcept { setup_context_ = setup_context; }
    void set_tick_csv_load_starter(TickCsvLoadStarter starter) { tick_csv_starter_ = std::move(starter); }

    [[nodiscard]] const ReplayDataSelection& selection() const noexcept { return selection_; }

    // --- Selecting and activating --------------------------------------------
    //! Validates the dataset of the window's current entry and selects it
    //! without reading its candles. False after telling the user why.
    bool load_selected_library_data();
    //! Builds the dataset's context, applies the setup's product when given
    //! (ReplaySetupProductError when incompatible), requires the dataset's
    //! replay mode and makes the context current.
    instruments::ReplayInstrumentContext activate_dataset_replay_context(const storage::MarketDatasetInfo& dataset,
                                                                         ReplaySetupContext* setup_context = nullptr);
    //! Nothing: the legacy forex context of the data manager's symbol.
    void set_active_replay_instrument_context(std::optional<instruments::ReplayInstrumentContext> context);
    //! The form reset: nothing selected, the legacy context active.
    void reset_selection();

    // --- Loading ---------------------------------------------------------------
    //! False without a selected dataset; else loads its candles.
    bool load_selected_dataset_file(std::optional<core::UtcTime> replay_start = std::nullopt,
                                    std::optional<std::string> timeframe = std::nullopt);
    //! Builds the tick market context, installs it and sets up (or clears) the
    //! historical-context provider; returns the installed table.
    const core::CandleSeries& load_tick_replay_market_context(const std::filesystem::path& tick_path,
                                                              const std::string& symbol,
                                                              std::optional<core::UtcTime> replay_start = std::nullopt,
                                                              std::optional<std::string> timeframe = std::nullopt,
                                                              std::optional<int> context_bars = std::nullopt);
    //! The table only; for a tick CSV also the data source manager's tick store.
    core::CandleSeries build_tick_replay_market_context(const std::filesystem::path& tick_path,
                                                        std::optional<core::UtcTime> replay_start = std::nullopt,
                                                        std::optional<std::string> timeframe = std::nullopt,
                                                        std::optional<int> context_bars = std::nullopt);
    //! Updates the window from the loaded data. core::ValueError "No valid
    //! candle rows were found." for an empty table that is no bounded tick bootstrap.
    void finish_data_load(bool initialize_replay_defaults = true);

    //! Every component file of the dataset (its path alone when it lists none),
    //! read and joined in order. A file that yields no candles raises an error
    //! naming the file; skipped rows are logged with their first line.
    [[nodiscard]] core::CandleSeries read_candle_components(const storage::MarketDatasetInfo& dataset) const;

    //! The saved product and policy made active for the active instrument.
    instruments::TradingProductResolution restore_trading_product_state(const core::Json& state);

    // --- Local CSV -------------------------------------------------------------
    //! After the file dialog: selects `path` (nothing for a cancelled dialog) and loads it.
    //! Its symbol is the one the setup chose when the file's name names it,
    //! else a currency pair its name names, else the one the user gives;
    //! nothing changes when the user gives none.
    void browse_csv(const std::optional<std::filesystem::path>& path);
    //! Loads the selected CSV under `symbol`: tick files go to the background
    //! load, candle files are read here.
    void load_csv(const std::string& symbol);
    //! The selection's dataset becomes the loaded local file's record, so the
    //! replay is labelled by the file and not by a library dataset chosen before.
    void adopt_local_dataset(const storage::MarketDatasetInfo& dataset);
    //! The GUI-thread handlers of the background load.
    void on_tick_csv_load_finished(TickCsvLoadResult result);
    void on_tick_csv_load_error(std::string_view message);
    //! Switches the window's controls for a running or ended background load.
    void set_tick_csv_loading_state(bool is_loading);

    // --- Helpers ---------------------------------------------------------------
    //! A dataset record as the mapping its replay context is built from.
    [[nodiscard]] static core::Json dataset_record(const storage::MarketDatasetInfo& dataset);
    //! The dataset's context from its repository metadata.
    [[nodiscard]] static instruments::ReplayInstrumentContext dataset_context(const storage::MarketDatasetInfo& dataset);

private:
    //! One candle file, its skipped rows logged.
    [[nodiscard]] core::CandleSeries read_candles_logging_skips(const std::filesystem::path& path) const;
    void show(MessageKind kind, std::string_view title, std::string_view text) const;
    void install_candles(const core::CandleSeries& table, const std::string& symbol,
                         storage::CandleTimeBasis basis = storage::CandleTimeBasis::UTC);
    [[nodiscard]] std::optional<core::UtcTime> picked_start_utc() const;
    //! The symbol of the local file at `path` (see load_csv); nothing when the user gives none.
    [[nodiscard]] std::optional<std::string> local_data_symbol(const std::filesystem::path& path) const;

    storage::DataRepository& repository_;
    storage::DataManager& data_manager_;
    ReplayDataSelection& selection_;
    ReplayRuntimePort& runtime_;
    storage::DatasetSourceCoordinator* coordinator_;
    DataSelectionView* view_ = nullptr;
    ReplaySetupContext* setup_context_ = nullptr;
    TickCsvLoadStarter tick_csv_starter_;
    //! The symbol of the local tick file the background load reads.
    std::string local_tick_symbol_;
    instruments::TradingProductResolver product_resolver_;
    instruments::TradingPolicyResolver policy_resolver_;
};

}  // namespace tav::setup
