// setup/SimulationRestore.cpp
#include "setup/SimulationRestore.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "instruments/AccountConversionContext.hpp"
#include "instruments/ConversionContextError.hpp"
#include "instruments/ForexConversionPreflight.hpp"
#include "instruments/FxcpBinder.hpp"
#include "instruments/ReplayInstrumentContext.hpp"
#include "replay/TickReplayHistory.hpp"
#include "setup/ReplayDataLoader.hpp"
#include "setup/ReplayRuntimePort.hpp"
#include "setup/SimulationPersistenceError.hpp"
#include "setup/TickCsvLoadJob.hpp"
#include "setup/persistence_user_message.hpp"
#include "setup/replay_dataset_loading.hpp"
#include "storage/DataRepository.hpp"
#include "storage/replay_timezone.hpp"
#include "trading/AccountManager.hpp"
#include "trading/CommissionEngine.hpp"
#include "trading/LeverageEngine.hpp"
#include "trading/StopOutEngine.hpp"
#include "trading/SwapEngine.hpp"

namespace tav::setup {
namespace {

using core::Json;

auto logger() { return core::get_logger(RESTORE_LOG_NAME); }

const Json SIMULATION_RESTORE_NULL_JSON = nullptr;

const Json& simulation_restore_member(const Json& document, std::string_view key) {
    if (!document.is_object()) return SIMULATION_RESTORE_NULL_JSON;
    const auto found = document.find(key);
    return found == document.end() ? SIMULATION_RESTORE_NULL_JSON : *found;
}

bool simulation_restore_has_member(const Json& document, std::string_view key) {
    return document.is_object() && document.contains(key);
}

std::string simulation_restore_text_member(const Json& document, std::string_view key, std::string_view fallback) {
    const Json& value = simulation_restore_member(document, key);
    if (value.is_string() && !value.get_ref<const std::string&>().empty()) return value.get<std::string>();
    return std::string(fallback);
}

bool simulation_restore_bool_member(const Json& document, std::string_view key, bool fallback) {
    const Json& value = simulation_restore_member(document, key);
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    return fallback;
}

std::optional<double> number_of(const Json& value) {
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    if (value.is_string()) {
        try {
            std::size_t used = 0;
            const std::string& text = value.get_ref<const std::string&>();
            const double number = std::stod(text, &used);
            if (used == text.size() && std::isfinite(number)) return number;
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

double simulation_restore_number_member(const Json& document, std::string_view key, double fallback) {
    return number_of(simulation_restore_member(document, key)).value_or(fallback);
}

std::string simulation_restore_upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string trimmed(std::string text) {
    const auto not_space = [](unsigned char c) { return std::isspace(c) == 0; };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), not_space));
    text.erase(std::find_if(text.rbegin(), text.rend(), not_space).base(), text.end());
    return text;
}

std::optional<core::UtcTime> utc_of_text(const std::string& text) {
    return storage::canonical_utc_datetime(storage::TimeValue(text));
}

core::UtcTimeNs nanoseconds_of(core::UtcTime time) { return std::chrono::time_point_cast<std::chrono::nanoseconds>(time); }

//! Clears the busy state on every way out.
class BusyGuard {
public:
    explicit BusyGuard(SimulationLoadFeedback& feedback) : feedback_(&feedback) {
        feedback_->begin_busy(RESTORING_REPLAY_STATUS);
    }
    ~BusyGuard() {
        try {
            feedback_->end_busy();
        } catch (const std::exception& error) {
            logger()->error("Clearing the restore busy state failed: {}", error.what());
        } catch (...) {
            logger()->error("Clearing the restore busy state failed.");
        }
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    SimulationLoadFeedback* feedback_;
};

}  // namespace

// ---- conversion context ---------------------------------------------------------

std::optional<std::string> restored_pair_symbol(const Json& document) {
    std::string symbol = simulation_restore_upper(trimmed(simulation_restore_text_member(document, "symbol", "")));
    std::erase_if(symbol, [](char c) { return c == '/' || c == '_' || c == '-'; });
    if (symbol.size() != 6) return std::nullopt;
    if (!std::all_of(symbol.begin(), symbol.end(), [](unsigned char c) { return std::isalpha(c) != 0; })) {
        return std::nullopt;
    }
    return symbol;
}

std::unique_ptr<instruments::AccountConversionContext> prepare_restored_forex_conversion_context(
    const Json& document, const RestoredConversionServices& services) {
    const std::optional<std::string> pair = restored_pair_symbol(document);
    if (!pair) return nullptr;
    std::string account = simulation_restore_upper(trimmed(simulation_restore_text_member(document, "account_currency", "")));
    if (account.empty()) account = "USD";

    const Json& manifest = simulation_restore_member(document, "forex_conversion_manifest");
    const std::optional<core::UtcTime> position = saved_replay_timestamp(document);
    if (manifest.is_object()) {
        const Json& version = simulation_restore_member(manifest, "fxcp_version");
        const int fxcp_version = static_cast<int>(number_of(version).value_or(0.0));
        std::unique_ptr<instruments::AccountConversionContext> context;
        if (fxcp_version > 0) {
            context = services.binder->restore(manifest);
        } else {
            context = services.preflight->restore(manifest);
        }
        const instruments::AccountConversionManifest& saved = context->manifest();
        if (simulation_restore_upper(saved.primary_symbol()) != *pair || simulation_restore_upper(saved.account_currency()) != account) {
            context->close();
            throw instruments::ConversionCoverageUnavailable(std::string(MANIFEST_MISMATCH_MESSAGE));
        }
        if (simulation_restore_has_member(document, "replay_current_timestamp")) {
            const std::optional<core::UtcTime> start = utc_of_text(saved.replay_start());
            const std::optional<core::UtcTime> end = utc_of_text(saved.replay_end());
            if (!position || !start || !end || *position < *start || *position > *end) {
                context->close();
                throw instruments::ConversionCoverageUnavailable(std::string(POSITION_OUTSIDE_MANIFEST_MESSAGE));
            }
        }
        return context;
    }
    if (pair->substr(3) != account) {
        throw instruments::ConversionCoverageUnavailable(std::string(LEGACY_WITHOUT_MANIFEST_MESSAGE));
    }
    const core::UtcTime at = position ? *position
                                      : (services.now ? services.now()
                                                      : std::chrono::time_point_cast<std::chrono::microseconds>(
                                                            std::chrono::system_clock::now()));
    return services.preflight->prepare(*pair, account, nanoseconds_of(at), nanoseconds_of(at), "dukascopy", false);
}

// ---- positions ---------------------------------------------------------------------

std::optional<core::UtcTime> saved_replay_timestamp(const Json& document) {
    const Json& value = simulation_restore_member(document, "replay_current_timestamp");
    if (!value.is_string()) return std::nullopt;
    return utc_of_text(value.get<std::string>());
}

std::int64_t restored_tick_start_index(const Json& document) {
    const std::optional<double> saved = number_of(simulation_restore_member(document, "current_tick_index"));
    return saved ? std::max<std::int64_t>(0, static_cast<std::int64_t>(*saved)) : 0;
}

std::int64_t restored_candle_bar(const Json& document, std::int64_t present, std::int64_t rows) {
    if (rows <= 0) return 0;
    const std::optional<double> saved = number_of(simulation_restore_member(document, "replay_current_index"));
    const std::int64_t bar = saved ? static_cast<std::int64_t>(*saved) : present;
    return std::clamp<std::int64_t>(bar, 1, rows);
}

// ---- the restore configuration -------------------------------------------------------

SimulationConfig restore_configuration(const Json& document, const RestoreConfigurationInputs& inputs) {
    SimulationConfig config = engine_restore_config(document, inputs.data_symbol);
    config.timeframe = simulation_restore_text_member(document, "selected_timeframe", "M1");
    const std::optional<core::UtcTime> start = saved_replay_timestamp(document);
    if (start) {
        config.start_datetime = *start;
    } else if (inputs.first_frame_time) {
        config.start_datetime = *inputs.first_frame_time;
    }
    config.mode = inputs.trading_mode;
    config.source_label = simulation_restore_text_member(document, "data_source", "Local CSV");
    config.initial_balance = core::Decimal::from_double(simulation_restore_number_member(document, "initial_deposit", 10000.0));
    config.replay_mode = inputs.replay_mode;
    config.tick_path = inputs.tick_path;
    config.replay_timezone = simulation_restore_text_member(document, "replay_timezone", "UTC");
    if (const Json& context = simulation_restore_member(document, "replay_instrument_context"); context.is_object()) {
        config.replay_instrument_context = context;
    }
    if (inputs.engines != nullptr) {
        if (inputs.engines->leverage != nullptr) config.account_leverage = inputs.engines->leverage->current_leverage();
        if (inputs.engines->stop_out != nullptr) {
            config.margin_call_level = core::Decimal::from_double(inputs.engines->stop_out->margin_call_level());
            config.stop_out_level = core::Decimal::from_double(inputs.engines->stop_out->stop_out_level());
        }
        if (inputs.engines->commission != nullptr) {
            const trading::CommissionConfig& commission = inputs.engines->commission->config();
            config.commission_enabled = commission.enabled;
            config.commission_type = commission.commission_type;
            config.commission_amount = core::Decimal::from_double(commission.amount);
        }
        if (inputs.engines->swap != nullptr) {
            const trading::SwapConfig& swap = inputs.engines->swap->config();
            config.swap_enabled = swap.enabled;
            config.long_swap = core::Decimal::from_double(swap.long_swap);
            config.short_swap = core::Decimal::from_double(swap.short_swap);
        }
    }
    config.account_currency = simulation_restore_text_member(document, "account_currency", "USD");
    config.spread_mode = simulation_restore_text_member(document, "spread_mode", "Variable");
    config.fixed_spread = core::Decimal::from_double(
        simulation_restore_has_member(document, "fixed_spread") ? simulation_restore_number_member(document, "fixed_spread", 0.0)
                                             : simulation_restore_number_member(document, "spread", 0.0));
    config.slippage_enabled = simulation_restore_bool_member(document, "slippage_enabled", false);
    config.slippage_mode = simulation_restore_text_member(document, "slippage_mode", "Fixed");
    config.slippage_value = core::Decimal::from_double(simulation_restore_number_member(document, "slippage_value", 0.0));
    read_restored_news_fields(document, config);
    if (const Json& manifest = simulation_restore_member(document, "forex_conversion_manifest"); manifest.is_object()) {
        config.forex_conversion_manifest = manifest;
    }
    return config;
}

// ---- the restore sequence --------------------------------------------------------------

namespace {

//! Gives the system the heap pages the restore of the records freed (the
//! forms of a long trade list, read while the records were made) before the
//! workspace builds its views: otherwise they stay with the allocator,
//! scattered among the records, and the views add to them.
void return_restore_heap() noexcept {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

//! Steps 2 to 27 over a document already validated (step 1).
SimulationConfig restore_admitted_simulation_document(const Json& document, SavedSimulationRecords* records,
                                                      SessionRestoreSteps& steps) {
    // 2-4.
    steps.stop_live_work(RESTORE_REASON);
    const std::string timeframe = simulation_restore_text_member(document, "selected_timeframe", "M1");
    const std::string trading_mode = simulation_restore_text_member(document, "mode", "Training Mode");
    const std::string replay_mode = simulation_restore_text_member(document, "replay_mode", CANDLE_REPLAY_MODE);
    steps.set_modes(timeframe, trading_mode, replay_mode);
    steps.set_auto_follow(simulation_restore_bool_member(document, "auto_follow_state", true));
    // 5.
    const SimulationEngines engines = steps.engines();
    const std::string data_symbol = steps.data_symbol();
    restore_engine_states(document, engines, steps.news(), data_symbol, steps.form());
    // 6.
    const std::string currency = simulation_restore_upper(simulation_restore_text_member(document, "account_currency", "USD"));
    const RestoredTradingTargets targets =
        steps.replace_account(simulation_restore_number_member(document, "initial_deposit", 10000.0), currency);
    // 7.
    const bool tick = replay_mode == TICK_REPLAY_MODE;
    if (tick) {
        RestoreConfigurationInputs inputs{data_symbol, trading_mode, replay_mode, steps.selected_tick_path(),
                                          steps.first_source_time(), &engines};
        const SimulationConfig tick_config = restore_configuration(document, inputs);
        steps.position_tick_replay(tick_config, restored_tick_start_index(document),
                                   replay::restored_tick_context_bar_count(document, timeframe));
    } else {
        steps.position_candle_replay(timeframe, document);
    }
    // 8.
    steps.set_replay_speed(simulation_restore_has_member(document, "replay_speed") ? simulation_restore_member(document, "replay_speed") : Json(1));
    // 9.
    if (targets.account != nullptr) restore_account_state(document, *targets.account);
    if (targets.positions != nullptr) {
        restore_trade_state(document, *targets.positions, records);
        if (targets.margin != nullptr) restore_margin_state(*targets.margin, *targets.positions, currency);
        restore_cost_state(*targets.positions, currency);
    }
    if (targets.orders != nullptr) restore_pending_order_state(document, *targets.orders, records);
    restore_journal_context_state(document, targets.journal_context);
    restore_performance_state(document, targets.history, targets.legacy_journal, records);
    if (targets.positions != nullptr && targets.orders != nullptr && targets.trade_ids != nullptr) {
        migrate_visible_trade_ids(&document, *targets.positions, *targets.orders, targets.history, *targets.trade_ids,
                                  targets.legacy_journal);
    }
    // 10-11.
    steps.restore_indicators(document);
    std::vector<std::string> lines;
    if (const Json& logs = simulation_restore_member(document, "journal_logs"); logs.is_array()) {
        for (const Json& line : logs) {
            if (line.is_string()) lines.push_back(line.get<std::string>());
        }
    }
    steps.set_journal_logs(std::move(lines));
    // 12.
    RestoreConfigurationInputs inputs{data_symbol, trading_mode, replay_mode, steps.selected_tick_path(),
                                      steps.first_projected_time(), &engines};
    const SimulationConfig config = restore_configuration(document, inputs);
    return_restore_heap();
    // 13-27.
    steps.open_restored_workspace(document, config);
    return config;
}

}  // namespace

SimulationConfig restore_loaded_session(const Json& document, const SessionManager& sessions,
                                        SessionRestoreSteps& steps) {
    // 1.
    return restore_admitted_simulation_document(sessions.require_valid_state(document), nullptr, steps);
}

SimulationConfig restore_loaded_session(const ValidatedSimulationDocument& document, const SessionManager& sessions,
                                        SessionRestoreSteps& steps) {
    // 1., unless this load's validator admitted the document already.
    return restore_admitted_simulation_document(sessions.require_valid_state(document), document.records(), steps);
}

// ---- the teardown before a new simulation ----------------------------------------------

void reset_session_state_for_new_simulation(NewSimulationResetSteps& steps) {
    steps.supersede_background_work(NEW_REPLAY_REASON);
    steps.stop_live_work(SESSION_RESET_REASON);
    steps.reset_drawing_controller();
    steps.clear_trade_lines_and_pending_orders();
    steps.clear_indicators();
    steps.clear_chart_candle_cache();
    steps.close_workspace_window();
    steps.reset_account();
    steps.reset_journals();
    steps.clear_current_simulation_path();
    steps.reset_replay();
    steps.sync_runtime_references();
}

// ---- the load -------------------------------------------------------------------------------

SavedSimulationLoader::SavedSimulationLoader(Services services, SimulationLoadFeedback& feedback,
                                             SimulationLoadHost& host)
    : services_(std::move(services)), feedback_(&feedback), host_(&host) {
    if (!services_.clock_ms) {
        services_.clock_ms = [] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
}

SavedSimulationLoader::~SavedSimulationLoader() = default;

bool SavedSimulationLoader::load_saved_simulation(const std::optional<std::filesystem::path>& path) {
    const double started = services_.clock_ms();
    std::optional<std::filesystem::path> chosen = path;
    if (!chosen) {
        chosen = feedback_->choose_simulation_file(LOAD_SIMULATION_TITLE, LOAD_SIMULATION_FILTER);
        if (!chosen || chosen->empty()) return false;
    }
    feedback_->debug_path("load_saved_simulation argument", path ? path->string() : std::string());
    feedback_->debug_path("selected session path", chosen->string());
    const BusyGuard busy(*feedback_);
    return load(*chosen, started);
}

bool SavedSimulationLoader::load(const std::filesystem::path& path, double started) {
    // Validated once here; the later steps trust the read-only document.
    ValidatedSimulationDocument loaded;
    SimulationDatasetRequirement requirement;
    try {
        loaded = services_.sessions->load_validated_session(path);
        requirement = services_.sessions->preflight_dataset(loaded, services_.resolve_path);
    } catch (const SimulationPersistenceError& error) {
        logger()->error("{}: {}", PREFLIGHT_FAILED_LOG, error.what());
        feedback_->show_critical(LOAD_SESSION_FAILED_TITLE, persistence_user_message(error, "restore"));
        return false;
    }
    const Json& document = loaded.json();

    std::unique_ptr<instruments::AccountConversionContext> context;
    try {
        context = prepare_restored_forex_conversion_context(document, services_.conversion);
    } catch (const instruments::ConversionContextError& error) {
        logger()->error("{}: {}", CONVERSION_FAILED_LOG, error.what());
        feedback_->show_critical(LOAD_SESSION_FAILED_TITLE,
                                 std::string(CONVERSION_CONTEXT_CHANGED_TEXT) + "\n\nDetails: " + error.what());
        return false;
    }

    const bool tick = simulation_restore_text_member(document, "replay_mode", CANDLE_REPLAY_MODE) == TICK_REPLAY_MODE;
    if (tick && !host_->tick_replay_available()) {
        close_context(context);
        logger()->error("{}: tick replay is not available", TICK_DATASET_FAILED_LOG);
        feedback_->show_critical(SESSION_DATA_LOAD_FAILED_TITLE,
                                 persistence_user_message(core::RuntimeError("tick replay unavailable"), "restore"));
        return false;
    }

    SelectionSnapshot snapshot = snapshot_selection();
    pending_context_ = std::move(context);
    const bool dataset_loaded = tick ? load_tick_dataset(document, requirement, snapshot)
                                     : load_candle_dataset(path, loaded, requirement, snapshot);
    context = std::move(pending_context_);
    if (!dataset_loaded) {
        close_context(context);
        return false;
    }
    return finish(path, loaded, std::move(context), started);
}

bool SavedSimulationLoader::load_tick_dataset(const Json& document, const SimulationDatasetRequirement& requirement,
                                              SelectionSnapshot& snapshot) {
    const std::filesystem::path file = requirement.path;
    feedback_->debug_path("tick replay restore file path", file.string());
    try {
        services_.selection->selected_csv_path.clear();
        services_.selection->selected_tick_path = file.string();
        const std::string symbol = simulation_restore_text_member(document, "symbol", storage::DataManager::symbol_from_path(file));
        const std::string timeframe = simulation_restore_text_member(document, "selected_timeframe", "M1");
        const int bars = replay::restored_tick_context_bar_count(document, timeframe);
        prepare_saved_market_context(document);
        (void)services_.loader->load_tick_replay_market_context(file, symbol, saved_replay_timestamp(document),
                                                                timeframe, bars);
        return true;
    } catch (const std::exception& error) {
        restore_selection(std::move(snapshot));
        logger()->error("{}: {}", TICK_DATASET_FAILED_LOG, error.what());
        feedback_->show_critical(SESSION_DATA_LOAD_FAILED_TITLE, persistence_user_message(error, "restore"));
        return false;
    }
}

bool SavedSimulationLoader::load_candle_dataset(const std::filesystem::path& session_path,
                                                const ValidatedSimulationDocument& loaded,
                                                const SimulationDatasetRequirement& requirement,
                                                SelectionSnapshot& snapshot) {
    const Json& document = loaded.json();
    const std::filesystem::path file = requirement.path;
    feedback_->debug_path("history file path", file.string());
    feedback_->debug_path("chart file path", file.string());
    // The window layout is read from the saved simulation itself.
    feedback_->debug_path("loaded workspace path", session_path.string());
    bool changed = false;
    try {
        SavedCandleDataset dataset = read_saved_candle_dataset(file);
        storage::TimeValue first;
        storage::TimeValue last;
        if (!dataset.table.empty()) {
            first = dataset.table.row(0).time;
            last = dataset.table.row(dataset.table.size() - 1).time;
        }
        services_.sessions->validate_dataset_shape(loaded, requirement, static_cast<long long>(dataset.table.size()),
                                                   std::nullopt, std::nullopt, first, last);
        changed = true;
        prepare_saved_market_context(document);
        const std::string symbol = simulation_restore_text_member(document, "symbol", storage::DataManager::symbol_from_path(file));
        services_.data_manager->set_dataframe(dataset.table, symbol, dataset.basis);
        if (dataset.tick_store && services_.runtime != nullptr) services_.runtime->set_tick_store(dataset.tick_store);
    } catch (const std::exception& error) {
        if (changed) restore_selection(std::move(snapshot));
        logger()->error("{}: {}", CANDLE_DATASET_FAILED_LOG, error.what());
        const bool persistence = dynamic_cast<const SimulationPersistenceError*>(&error) != nullptr;
        feedback_->show_critical(SESSION_DATA_LOAD_FAILED_TITLE, persistence
                                                                     ? persistence_user_message(error, "restore")
                                                                     : std::string(CANDLE_DATASET_INVALID_TEXT));
        return false;
    }
    services_.selection->selected_csv_path = file.string();
    std::string tick_path;
    const std::string saved_tick = simulation_restore_text_member(document, "tick_csv_path", "");
    if (!saved_tick.empty() && services_.resolve_path) tick_path = services_.resolve_path(saved_tick);
    if (tick_path.empty()) tick_path = infer_tick_path_for_candle_path(file, services_.tick_directory).string();
    services_.selection->selected_tick_path = tick_path;
    feedback_->debug_path("tick history file path", tick_path);
    return true;
}

bool SavedSimulationLoader::finish(const std::filesystem::path& path, const ValidatedSimulationDocument& document,
                                   std::unique_ptr<instruments::AccountConversionContext> context, double started_ms) {
    host_->activate_conversion_context(std::move(context));
    const std::string& history_file = services_.selection->selected_csv_path;
    const std::string& tick_file = services_.selection->selected_tick_path;
    feedback_->debug_path("restore workspace path", path.string());
    feedback_->debug_path("restore history file path", history_file);
    feedback_->debug_path("restore chart file path", tick_file.empty() ? history_file : tick_file);
    try {
        host_->restore_loaded_session(document);
    } catch (const std::exception& error) {
        logger()->error("{}: {}", RESTORE_FAILED_LOG, error.what());
        try {
            host_->reset_session_state_for_new_simulation();
        } catch (const std::exception& reset_error) {
            logger()->error("Reset after a failed restore failed: {}", reset_error.what());
        }
        host_->activate_conversion_context(nullptr);
        feedback_->show_critical(SESSION_DATA_LOAD_FAILED_TITLE, std::string(RESTORE_ABANDONED_TEXT));
        host_->show_launcher();
        return false;
    }
    host_->set_current_simulation_path(path);
    feedback_->record_telemetry(SESSION_LOAD_EVENT,
                                Json{{"duration_ms", services_.clock_ms() - started_ms}, {"result", "ok"}});
    return true;
}

void SavedSimulationLoader::close_context(std::unique_ptr<instruments::AccountConversionContext>& context) const {
    if (context) {
        context->close();
        context.reset();
    }
}

void SavedSimulationLoader::prepare_saved_market_context(const Json& document) {
    if (const Json& saved = simulation_restore_member(document, "replay_instrument_context"); saved.is_object()) {
        services_.loader->set_active_replay_instrument_context(instruments::ReplayInstrumentContext::from_dict(saved));
    } else {
        services_.loader->set_active_replay_instrument_context(instruments::ReplayInstrumentContext::legacy_forex(
            simulation_restore_text_member(document, "symbol", "UNKNOWN"), simulation_restore_text_member(document, "replay_timezone", "UTC"),
            simulation_restore_text_member(document, "dataset_identity", "")));
    }
    (void)services_.loader->restore_trading_product_state(document);
}

SavedCandleDataset SavedSimulationLoader::read_saved_candle_dataset(const std::filesystem::path& path) const {
    SavedCandleDataset dataset;
    if (is_tick_csv_path(path)) {
        TickCsvLoadResult result = run_tick_csv_load(path);
        dataset.table = std::move(result.candles);
        dataset.basis = storage::CandleTimeBasis::NAIVE;
        dataset.tick_store = std::move(result.tick_store);
        return dataset;
    }
    std::optional<storage::MarketDatasetInfo> library;
    if (services_.repository != nullptr) {
        try {
            library = services_.repository->dataset_from_path(path);
        } catch (const core::FileNotFoundError&) {
            // A local file outside the library.
        }
    }
    if (!library) {
        library.emplace();
        library->path = path.string();
    }
    if (library->component_paths.size() <= 1) {
        library->component_paths = {path.string()};
    }
    dataset.table = services_.loader->read_candle_components(*library);
    return dataset;
}

SelectionSnapshot SavedSimulationLoader::snapshot_selection() const {
    SelectionSnapshot snapshot;
    snapshot.selection = *services_.selection;
    snapshot.source_df = services_.data_manager->shared_source_df();
    snapshot.symbol = services_.data_manager->symbol;
    snapshot.source_timeframe = services_.data_manager->source_timeframe;
    snapshot.loader_context = services_.data_manager->replay_context;
    snapshot.tick_store = host_->tick_store();
    return snapshot;
}

void SavedSimulationLoader::restore_selection(SelectionSnapshot snapshot) {
    *services_.selection = std::move(snapshot.selection);
    services_.data_manager->set_source_df(std::move(snapshot.source_df));
    services_.data_manager->symbol = std::move(snapshot.symbol);
    services_.data_manager->source_timeframe = std::move(snapshot.source_timeframe);
    services_.data_manager->set_replay_context(std::move(snapshot.loader_context));
    if (services_.runtime == nullptr) return;
    const ReplayDataSelection& selection = *services_.selection;
    if (selection.active_trading_instrument && selection.active_trading_product && selection.active_trading_policy) {
        services_.runtime->apply_trading_selection(*selection.active_trading_instrument,
                                                   *selection.active_trading_product, *selection.active_trading_policy);
    }
    services_.runtime->set_timeframe_replay_context(
        selection.active_replay_instrument_context ? &*selection.active_replay_instrument_context : nullptr);
    services_.runtime->set_tick_store(std::move(snapshot.tick_store));
    services_.runtime->set_tick_historical_context_provider(selection.tick_historical_context_provider);
}

}  // namespace tav::setup
