// setup/ReplayDataLoader.cpp
#include "setup/ReplayDataLoader.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "core/CsvReader.hpp"
#include "core/EnumText.hpp"
#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "instruments/TradingProductErrors.hpp"
#include "instruments/default_trading_products.hpp"
#include "instruments/repository_context_bridge.hpp"
#include "replay/CandleAggregator.hpp"
#include "setup/BoundedTickContext.hpp"
#include "setup/ReplaySetupProductError.hpp"
#include "setup/candle_file_reading.hpp"
#include "storage/market_data_library.hpp"

namespace tav::setup {

namespace {

bool has_vaza_extension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".vaza";
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

PickerDate clamp_date(PickerDate date, const DateBounds& range) {
    const auto day = std::chrono::sys_days{date};
    if (!date.ok() || day < std::chrono::sys_days{range.first}) {
        return range.first;
    }
    if (day > std::chrono::sys_days{range.last}) {
        return range.last;
    }
    return date;
}

bool inside(PickerDate date, const DateBounds& range) {
    return date.ok() && std::chrono::sys_days{date} >= std::chrono::sys_days{range.first} &&
           std::chrono::sys_days{date} <= std::chrono::sys_days{range.last};
}

core::Json present_keys(const core::Json& state, std::initializer_list<std::pair<const char*, const char*>> keys) {
    core::Json payload = core::Json::object();
    if (!state.is_object()) {
        return payload;
    }
    for (const auto& [from, to] : keys) {
        const auto found = state.find(from);
        if (found != state.end() && !found->is_null()) {
            payload[to] = *found;
        }
    }
    return payload;
}

}  // namespace

ReplayDataLoader::ReplayDataLoader(storage::DataRepository& repository, storage::DataManager& data_manager,
                                   ReplayDataSelection& selection, ReplayRuntimePort& runtime,
                                   storage::DatasetSourceCoordinator* coordinator)
    : repository_(repository),
      data_manager_(data_manager),
      selection_(selection),
      runtime_(runtime),
      coordinator_(coordinator) {}

void ReplayDataLoader::show(MessageKind kind, std::string_view title, std::string_view text) const {
    if (view_ != nullptr) {
        view_->show_message(kind, title, text);
    }
}

// --- Context -------------------------------------------------------------------

core::Json ReplayDataLoader::dataset_record(const storage::MarketDatasetInfo& dataset) {
    core::Json record = core::Json::object();
    record["symbol"] = dataset.symbol;
    record["dataset_type"] = dataset.dataset_type;
    record["timeframe"] = dataset.timeframe;
    record["start_date"] = dataset.start_date;
    record["end_date"] = dataset.end_date;
    record["provider"] = dataset.provider;
    record["path"] = dataset.path;
    record["storage_bytes"] = dataset.storage_bytes;
    record["last_updated"] = dataset.last_updated;
    record["market_id"] = dataset.market_id;
    record["exchange_id"] = dataset.exchange_id;
    record["timezone_name"] = dataset.timezone_name;
    record["instrument_type"] = dataset.instrument_type;
    record["currency"] = dataset.currency;
    record["tick_size"] = dataset.tick_size ? core::Json(*dataset.tick_size) : core::Json(nullptr);
    record["price_precision"] = dataset.price_precision ? core::Json(*dataset.price_precision) : core::Json(nullptr);
    record["volume_available"] = dataset.volume_available;
    record["volume_semantics"] = dataset.volume_semantics;
    record["volume_quality"] = dataset.volume_quality;
    record["volume_source_field"] = dataset.volume_source_field;
    record["replay_instrument_context"] =
        dataset.replay_instrument_context ? *dataset.replay_instrument_context : core::Json(nullptr);
    record["component_paths"] = dataset.component_paths;
    return record;
}

instruments::ReplayInstrumentContext ReplayDataLoader::dataset_context(const storage::MarketDatasetInfo& dataset) {
    return instruments::ReplayInstrumentContext::from_repository_metadata(dataset_record(dataset), dataset.symbol,
                                                                          dataset.path);
}

instruments::ReplayInstrumentContext ReplayDataLoader::activate_dataset_replay_context(
    const storage::MarketDatasetInfo& dataset, ReplaySetupContext* setup_context) {
    instruments::ReplayInstrumentContext context = dataset_context(dataset);
    if (setup_context != nullptr && !setup_context->trading_product_id.empty()) {
        // The setup's product rides in the context's metadata, where the
        // product resolution finds it ahead of the account's preference.
        instruments::ReplayInstrumentContextFields fields = context.fields();
        fields.metadata["trading_product_id"] = setup_context->trading_product_id;
        context = instruments::ReplayInstrumentContext(std::move(fields));
        try {
            const instruments::Instrument instrument = instruments::Instrument::from_replay_context(context);
            const instruments::ProductResolutionSources sources{nullptr, &context, nullptr};
            const instruments::TradingProductResolution resolution = product_resolver_.resolve(instrument, sources);
            setup_context->trading_product_id = resolution.product.product_id();
        } catch (const instruments::TradingProductError& error) {
            throw ReplaySetupProductError(error.what());
        }
    }
    context.require_replay_mode(dataset.replay_mode());
    set_active_replay_instrument_context(context);
    return context;
}

void ReplayDataLoader::set_active_replay_instrument_context(std::optional<instruments::ReplayInstrumentContext> context) {
    runtime_.end_chart_trade_interaction(INSTRUMENT_CONTEXT_CHANGED_REASON);
    runtime_.refresh_historical_rate_source();

    const core::Json account = runtime_.account_product_preferences();
    instruments::Instrument instrument =
        context ? instruments::Instrument::from_replay_context(*context)
                : instruments::legacy_forex_instrument(data_manager_.symbol.empty() ? "EURUSD" : data_manager_.symbol);
    const instruments::ProductResolutionSources sources{nullptr, context ? &*context : nullptr, &account};
    instruments::TradingProductResolution product = product_resolver_.resolve(instrument, sources);
    instruments::TradingPolicyResolution policy = policy_resolver_.resolve(product.instrument, product.product);

    selection_.active_replay_instrument_context = context;
    selection_.active_trading_instrument = product.instrument;
    selection_.active_trading_product = product.product;
    selection_.active_trading_policy = policy.policy;

    runtime_.apply_trading_selection(product.instrument, product.product, policy.policy);
    data_manager_.set_replay_context(context ? instruments::loader_context(*context) : nullptr);
    runtime_.set_timeframe_replay_context(context ? &*context : nullptr);
    if (context && view_ != nullptr) {
        view_->show_timezone(context->timezone_name());
    }
}

void ReplayDataLoader::reset_selection() {
    selection_.selected_csv_path.clear();
    selection_.selected_tick_path.clear();
    selection_.selected_dataset_info.reset();
    set_active_replay_instrument_context(std::nullopt);
}

// --- Selecting -----------------------------------------------------------------

bool ReplayDataLoader::load_selected_library_data() {
    const std::string path = view_ != nullptr ? view_->current_dataset_path() : std::string{};
    if (path.empty()) {
        show(MessageKind::INFORMATION, HISTORICAL_DATA_TITLE, NO_DATASET_CHOSEN_MESSAGE);
        return false;
    }
    storage::MarketDatasetInfo dataset;
    try {
        dataset = repository_.dataset_from_path(path);
        const std::string mode = view_->replay_mode();
        if (dataset.replay_mode() != mode) {
            throw core::ValueError(dataset.display_type() + " is not compatible with " + mode + ".");
        }
        std::error_code error;
        if (!std::filesystem::exists(dataset.path, error)) {
            throw core::FileNotFoundError("Dataset file was not found: " + dataset.path);
        }
        if (const DatasetHealth health = runtime_.dataset_health(dataset); !health.replayable) {
            // The health's own errors name the file and the line at fault.
            std::string text{DATASET_NOT_REPLAY_READY_MESSAGE};
            for (const std::string& problem : health.errors) {
                text += "\n\n" + problem;
            }
            throw core::ValueError(text);
        }
    } catch (const core::Error& failure) {
        show(MessageKind::CRITICAL, DATASET_VALIDATION_FAILED_TITLE, failure.what());
        return false;
    }

    selection_.selected_dataset_info = dataset;
    ReplaySetupContext* setup =
        setup_context_ != nullptr && !setup_context_->trading_product_id.empty() ? setup_context_ : nullptr;
    try {
        activate_dataset_replay_context(dataset, setup);
    } catch (const ReplaySetupProductError&) {
        throw;
    } catch (const core::Error& failure) {
        // The context lacks the replay mode or the product does not fit: no
        // simulation may start on this selection.
        show(MessageKind::CRITICAL, DATASET_VALIDATION_FAILED_TITLE, failure.what());
        return false;
    }
    const bool ticks = dataset.dataset_type == "tick";
    selection_.selected_tick_path = ticks ? dataset.path : std::string{};
    selection_.selected_csv_path = ticks ? std::string{} : dataset.path;

    data_manager_.symbol = dataset.symbol;
    data_manager_.source_timeframe = dataset.timeframe;
    data_manager_.clear_source_df();

    view_->show_file_label(dataset.path);
    view_->show_symbol(dataset.symbol);
    view_->show_dataset_type(dataset.display_type());
    view_->show_timeframe(timeframe_control_text(dataset));
    view_->show_range(dataset.start_date + " to " + dataset.end_date);

    DatePickers pickers = view_->date_pickers();
    const auto first = parse_dataset_date(dataset.start_date);
    const auto last = parse_dataset_date(dataset.end_date);
    if (first && last && !(std::chrono::sys_days{*last} < std::chrono::sys_days{*first})) {
        const DateBounds range{*first, *last};
        pickers.range = range;
        pickers.start = inside(pickers.start, range) ? pickers.start : range.first;
        pickers.end = range.last;
    }
    pickers.enabled = true;
    view_->set_date_pickers(pickers);
    view_->set_start_enabled(true);
    return true;
}

// --- Loading -------------------------------------------------------------------

void ReplayDataLoader::install_candles(const core::CandleSeries& table, const std::string& symbol,
                                       storage::CandleTimeBasis basis) {
    data_manager_.set_dataframe(table, symbol, basis);
}

core::CandleSeries ReplayDataLoader::read_candles_logging_skips(const std::filesystem::path& path) const {
    storage::CandleCsvReadReport report;
    core::CandleSeries candles = read_candle_file(data_manager_, path, report);
    if (const std::string skipped = skipped_rows_text(path, report); !skipped.empty()) {
        core::get_logger(LOADER_LOG_NAME)->warn("{}", skipped);
    }
    return candles;
}

core::CandleSeries ReplayDataLoader::read_candle_components(const storage::MarketDatasetInfo& dataset) const {
    std::vector<std::string> paths = dataset.component_paths;
    if (paths.empty()) {
        paths.push_back(dataset.path);
    }
    core::CandleSeries joined;
    for (const std::string& path : paths) {
        const core::CandleSeries part = read_candles_logging_skips(path);
        joined.reserve(joined.size() + part.size());
        for (std::size_t i = 0; i < part.size(); ++i) {
            joined.append(part.row(i));
        }
        for (const auto& [key, value] : part.attributes()) {
            joined.set_attribute(key, value);
        }
    }
    return joined;
}

bool ReplayDataLoader::load_selected_dataset_file(std::optional<core::UtcTime> replay_start,
                                                  std::optional<std::string> timeframe) {
    if (!selection_.selected_dataset_info) {
        return false;
    }
    const storage::MarketDatasetInfo dataset = *selection_.selected_dataset_info;
    ReplaySetupContext* setup =
        setup_context_ != nullptr && !setup_context_->trading_product_id.empty() ? setup_context_ : nullptr;
    activate_dataset_replay_context(dataset, setup);
    if (dataset.dataset_type == "tick") {
        load_tick_replay_market_context(dataset.path, dataset.symbol, replay_start, std::move(timeframe));
    } else {
        install_candles(read_candle_components(dataset), dataset.symbol);
    }
    return true;
}

std::optional<core::UtcTime> ReplayDataLoader::picked_start_utc() const {
    if (view_ == nullptr) {
        return std::nullopt;
    }
    const auto naive = view_->picked_start();
    if (!naive) {
        return std::nullopt;
    }
    if (selection_.active_replay_instrument_context) {
        return selection_.active_replay_instrument_context->canonical_timestamp(*naive);
    }
    return core::UtcTime{naive->time_since_epoch()};
}

core::CandleSeries ReplayDataLoader::build_tick_replay_market_context(const std::filesystem::path& tick_path,
                                                                      std::optional<core::UtcTime> replay_start,
                                                                      std::optional<std::string> timeframe,
                                                                      std::optional<int> context_bars) {
    if (!has_vaza_extension(tick_path)) {
        auto store = std::make_shared<storage::TickStore>();
        store->load_csv(tick_path);
        core::CandleSeries candles;
        {
            replay::CandleAggregator aggregator(*store);
            candles = aggregator.build_candles("M1");
        }
        runtime_.set_tick_store(std::move(store));
        return candles;
    }
    std::string frame = timeframe.value_or(std::string{});
    if (frame.empty()) {
        frame = runtime_.current_timeframe();
    }
    if (frame.empty()) {
        frame = "M1";
    }
    if (!replay_start) {
        replay_start = picked_start_utc();
    }
    if (!replay_start) {
        throw core::ValueError(std::string{TICK_START_REQUIRED_MESSAGE});
    }
    const int bars = tick_context_bar_count(frame, context_bars.value_or(DEFAULT_TICK_CONTEXT_BARS));
    BoundedTickContext context = bounded_tick_context(tick_path, *replay_start, frame, bars, coordinator_);
    core::CandleSeries table = std::move(context.candles);
    table.set_attribute(std::string{TICK_BOOTSTRAP_REPLAY_START_ATTRIBUTE},
                        instant_attribute_text(std::chrono::floor<core::Microseconds>(context.replay_start)));
    table.set_attribute(std::string{AUTHORITATIVE_DATASET_START_ATTRIBUTE},
                        instant_attribute_text(std::chrono::floor<core::Microseconds>(context.dataset_start)));
    table.set_attribute(std::string{AUTHORITATIVE_DATASET_END_ATTRIBUTE},
                        instant_attribute_text(std::chrono::floor<core::Microseconds>(context.dataset_end)));
    core::get_logger(LOADER_LOG_NAME)
        ->info("Indexed Tick bootstrap symbol={} total_ticks={} chunks={} seek_chunk={} context_chunks={} "
               "context_ticks={} context_candles={}",
               storage::DataManager::symbol_from_path(tick_path), context.total_ticks, context.total_chunks,
               context.seek_chunk, context.chunks_loaded, context.ticks_loaded, table.size());
    runtime_.record_handoff_candles("bootstrap_result", table);
    return table;
}

const core::CandleSeries& ReplayDataLoader::load_tick_replay_market_context(const std::filesystem::path& tick_path,
                                                                            const std::string& symbol,
                                                                            std::optional<core::UtcTime> replay_start,
                                                                            std::optional<std::string> timeframe,
                                                                            std::optional<int> context_bars) {
    runtime_.supersede_timeframe_preparation();
    if (coordinator_ != nullptr) {
        coordinator_->advance_session(TICK_MARKET_CONTEXT_REASON);
    }
    core::CandleSeries table = build_tick_replay_market_context(tick_path, replay_start, timeframe, context_bars);
    const bool vaza = has_vaza_extension(tick_path);
    if (table.empty()) {
        data_manager_.set_source_df(std::move(table));
        data_manager_.symbol = symbol;
        data_manager_.source_timeframe = timeframe.value_or("M1");
    } else {
        // VAZA times are instants; a tick CSV's are wall-clock times of the context's zone.
        install_candles(table, symbol, vaza ? storage::CandleTimeBasis::UTC : storage::CandleTimeBasis::NAIVE);
    }
    if (vaza) {
        TickHistoricalContextIdentity identity;
        identity.path = tick_path.string();
        const auto recorded = instant_attribute(data_manager_.source_df(), TICK_BOOTSTRAP_REPLAY_START_ATTRIBUTE);
        identity.replay_start = recorded ? *recorded : replay_start.value_or(core::UtcTime{});
        identity.symbol = upper(symbol);
        if (const auto& context = selection_.active_replay_instrument_context) {
            identity.provider = context->provider_id();
            identity.market_id = std::string{core::enum_text(context->market_id())};
            identity.timezone_name = context->timezone_name().empty() ? "UTC" : context->timezone_name();
            identity.calendar_id = context->calendar_id();
            identity.calendar_version = context->calendar_version();
        }
        selection_.tick_historical_context_provider = identity;
    } else {
        selection_.tick_historical_context_provider.reset();
    }
    runtime_.set_tick_historical_context_provider(selection_.tick_historical_context_provider);
    runtime_.record_handoff_candles("launch_context", data_manager_.source_df());
    return data_manager_.source_df();
}

void ReplayDataLoader::finish_data_load(bool initialize_replay_defaults) {
    const core::CandleSeries& table = data_manager_.source_df();
    const storage::MarketDatasetInfo* dataset =
        selection_.selected_dataset_info ? &*selection_.selected_dataset_info : nullptr;
    if (view_ != nullptr) {
        view_->show_symbol(data_manager_.symbol);
        if (dataset != nullptr) {
            view_->show_dataset_type(dataset->display_type());
        }
    }
    const auto bounds = authoritative_dataset_date_bounds(dataset, &table);
    const bool bounded_bootstrap =
        !initialize_replay_defaults && dataset != nullptr && dataset->dataset_type == "tick" && bounds.has_value();
    if (table.empty() && !bounded_bootstrap) {
        throw core::ValueError(std::string{NO_VALID_CANDLE_ROWS_MESSAGE});
    }
    const DateBounds range =
        bounded_bootstrap ? *bounds : DateBounds{utc_date(table.times().front()), utc_date(table.times().back())};
    if (view_ == nullptr) {
        return;
    }
    const DatePickers remembered = view_->date_pickers();
    view_->show_range(format_picker_date(range.first) + " to " + format_picker_date(range.last));
    DatePickers pickers = remembered;
    pickers.range = range;
    if (initialize_replay_defaults) {
        pickers.start = range.first;
        pickers.end = range.last;
    } else {
        pickers.start = clamp_date(remembered.start, range);
        pickers.end = clamp_date(remembered.end, range);
    }
    pickers.enabled = true;
    view_->set_date_pickers(pickers);
    view_->set_start_enabled(true);
    if (bounded_bootstrap) {
        runtime_.record_handoff_candles("finish_data_load_coverage", data_manager_.source_df());
    }
}

instruments::TradingProductResolution ReplayDataLoader::restore_trading_product_state(const core::Json& state) {
    core::Json product_payload;
    if (state.is_object() && state.contains("trading_product") && state["trading_product"].is_object()) {
        product_payload = state["trading_product"];
    } else {
        product_payload = present_keys(state, {{"trading_product_id", "trading_product_id"},
                                               {"trading_product_version", "trading_product_version"}});
    }
    const instruments::Instrument instrument = selection_.active_trading_instrument
                                                   ? *selection_.active_trading_instrument
                                                   : instruments::legacy_forex_instrument();
    instruments::TradingProductResolution product = product_resolver_.restore(instrument, product_payload);

    core::Json policy_payload;
    if (state.is_object() && state.contains("trading_policy") && state["trading_policy"].is_object()) {
        policy_payload = state["trading_policy"];
    } else {
        policy_payload =
            present_keys(state, {{"trading_policy_id", "policy_id"}, {"trading_policy_version", "policy_version"}});
    }
    const instruments::TradingPolicyResolution policy =
        policy_resolver_.restore(product.instrument, product.product, policy_payload);

    selection_.active_trading_product = product.product;
    selection_.active_trading_policy = policy.policy;
    runtime_.apply_trading_selection(product.instrument, product.product, policy.policy);
    return product;
}

// --- Local CSV -----------------------------------------------------------------

void ReplayDataLoader::browse_csv(const std::optional<std::filesystem::path>& path) {
    if (!path || path->empty()) {
        return;
    }
    // The file is taken only once it has a symbol.
    const std::optional<std::string> symbol = local_data_symbol(*path);
    if (!symbol) {
        return;
    }
    selection_.selected_csv_path = path->string();
    selection_.selected_tick_path.clear();
    if (view_ != nullptr) {
        view_->show_file_label(selection_.selected_csv_path);
    }
    load_csv(*symbol);
}

std::optional<std::string> ReplayDataLoader::local_data_symbol(const std::filesystem::path& path) const {
    std::vector<std::string> names;
    std::string token;
    for (const char c : path.stem().string() + "_") {
        if (c == '_' || c == '-' || c == '.' || c == ' ') {
            if (!token.empty()) {
                names.push_back(std::move(token));
            }
            token.clear();
        } else {
            token.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
    }
    std::string chosen = setup_context_ != nullptr ? setup_context_->selected_symbol : std::string{};
    std::transform(chosen.begin(), chosen.end(), chosen.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (!chosen.empty() && std::find(names.begin(), names.end(), chosen) != names.end()) {
        return chosen;
    }
    // A local file replays as a currency pair: a pair its name names is its symbol.
    for (const std::string& name : names) {
        if (storage::canonical_market_id_for_dataset(name) == "forex") {
            return name;
        }
    }
    if (view_ == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> answer =
        view_->ask_local_data_symbol(path.filename().string(), !chosen.empty() ? chosen : storage::DataManager::symbol_from_path(path));
    if (!answer) {
        return std::nullopt;
    }
    std::string symbol;
    for (const char c : *answer) {
        if (std::isspace(static_cast<unsigned char>(c)) == 0) {
            symbol.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
    }
    return symbol.empty() ? std::nullopt : std::optional<std::string>(symbol);
}

void ReplayDataLoader::adopt_local_dataset(const storage::MarketDatasetInfo& dataset) {
    selection_.selected_dataset_info = dataset;
}

void ReplayDataLoader::load_csv(const std::string& symbol) {
    const std::filesystem::path path = selection_.selected_csv_path;
    std::string zone = view_ != nullptr ? view_->timezone_name() : std::string{};
    if (zone.empty()) {
        zone = "UTC";
    }
    try {
        set_active_replay_instrument_context(
            instruments::ReplayInstrumentContext::legacy_forex(symbol, zone, selection_.selected_csv_path));
        if (is_tick_csv_path(path)) {
            local_tick_symbol_ = symbol;
            if (tick_csv_starter_) {
                tick_csv_starter_(path);
            } else {
                on_tick_csv_load_finished(run_tick_csv_load(path));
            }
            return;
        }
        install_candles(read_candles_logging_skips(path), symbol);
        selection_.selected_tick_path =
            infer_tick_path_for_candle_path(path, repository_.user_data_manager().get_tick_directory()).string();
        finish_data_load(true);
        if (view_ != nullptr) {
            view_->local_data_loaded(path.string());
        }
    } catch (const TickCsvLoadError& error) {
        on_tick_csv_load_error(error.what());
    } catch (const std::exception& error) {
        core::get_logger(LOADER_LOG_NAME)->error("Selected replay CSV load failed: {}", error.what());
        show(MessageKind::CRITICAL, CSV_LOAD_FAILED_TITLE, CSV_LOAD_FAILED_MESSAGE);
    }
}

void ReplayDataLoader::on_tick_csv_load_finished(TickCsvLoadResult result) {
    try {
        runtime_.set_tick_store(result.tick_store);
        const std::string symbol =
            local_tick_symbol_.empty() ? storage::DataManager::symbol_from_path(result.path) : local_tick_symbol_;
        install_candles(result.candles, symbol, storage::CandleTimeBasis::NAIVE);
        selection_.selected_tick_path = result.path;
        if (view_ != nullptr) {
            view_->show_file_label(result.path);
        }
        finish_data_load(true);
        if (view_ != nullptr) {
            view_->local_data_loaded(result.path);
        }
    } catch (const std::exception& error) {
        core::get_logger(LOADER_LOG_NAME)->error("Loaded tick CSV could not be applied: {}", error.what());
        show(MessageKind::CRITICAL, CSV_LOAD_FAILED_TITLE, TICK_CSV_APPLY_FAILED_MESSAGE);
    }
    set_tick_csv_loading_state(false);
}

void ReplayDataLoader::on_tick_csv_load_error(std::string_view message) {
    set_tick_csv_loading_state(false);
    if (view_ != nullptr) {
        view_->show_file_label(selection_.selected_csv_path.empty() ? std::string{NO_CSV_SELECTED_LABEL}
                                                                    : selection_.selected_csv_path);
    }
    show(MessageKind::CRITICAL, CSV_LOAD_FAILED_TITLE, message);
}

void ReplayDataLoader::set_tick_csv_loading_state(bool is_loading) {
    if (view_ == nullptr) {
        return;
    }
    TickCsvLoadingControls controls;
    if (is_loading) {
        controls.load_selected_enabled = false;
        controls.start_enabled = false;
        controls.progress_busy = true;
        controls.file_label = std::string{LOADING_TICK_DATA_LABEL};
    } else {
        controls.load_selected_enabled = !view_->current_dataset_path().empty();
        controls.start_enabled = data_manager_.has_data();
    }
    view_->apply_tick_csv_loading(controls);
}

}  // namespace tav::setup
