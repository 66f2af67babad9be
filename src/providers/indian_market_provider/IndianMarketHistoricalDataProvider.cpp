// providers/indian_market_provider/IndianMarketHistoricalDataProvider.cpp
#include "providers/indian_market_provider/IndianMarketHistoricalDataProvider.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"
#include "instruments/TradingSession.hpp"
#include "providers/indian_market_provider/IndianCandleValidation.hpp"
#include "providers/indian_market_provider/IndianCandleWindows.hpp"
#include "providers/indian_market_provider/IndianMarketVocabulary.hpp"
#include "providers/provider_runtime/ProviderCredential.hpp"
#include "providers/provider_runtime/ProviderRuntimeError.hpp"
#include "providers/zerodha/ZerodhaKiteBrokerAdapter.hpp"
#include "storage/RecordSchema.hpp"

namespace tav::providers::indian {
namespace {

using namespace std::chrono;
using zerodha::ZerodhaKiteBrokerAdapter;

constexpr std::string_view CANCELLED = "Indian market provider request cancelled.";
constexpr std::string_view ADAPTER_REQUIRED = "Indian provider adapter is required to execute historical data requests.";
constexpr std::string_view NO_INTERACTIVE = "This provider does not support interactive authentication.";

storage::RecordTimestamp indian_market_historical_data_provider_now_utc() {
    return storage::RecordTimestamp::aware(time_point_cast<microseconds>(system_clock::now()));
}

void check_cancelled(const ProviderCancellationToken& token) {
    if (token.is_cancelled()) {
        throw ProviderRuntimeCancelled(std::string(CANCELLED));
    }
}

core::Json iso_dates(const std::vector<Date>& dates) {
    core::Json list = core::Json::array();
    for (const auto& date : dates) {
        list.push_back(instruments::iso_date_text(date));
    }
    return list;
}

//! Lower-case letters and digits only.
std::string search_key(std::string_view text) {
    std::string key;
    for (const char c : text) {
        const char lower = core::ascii_lower(c);
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
            key.push_back(lower);
        }
    }
    return key;
}

std::string display_name_of(const zerodha::InstrumentMasterRecord& instrument) {
    return instrument.name.empty() ? instrument.trading_symbol : instrument.name;
}

std::vector<std::string> aliases_of(const zerodha::InstrumentMasterRecord& instrument) {
    std::vector<std::string> aliases;
    for (const auto* text : {&instrument.trading_symbol, &instrument.name, &instrument.isin}) {
        if (!text->empty()) {
            aliases.push_back(*text);
        }
    }
    return aliases;
}

IndianAdapterSession* session_of(const std::shared_ptr<IndianProviderAdapter>& adapter) {
    return dynamic_cast<IndianAdapterSession*>(adapter.get());
}

IndianAdapterInstruments* instruments_of(const std::shared_ptr<IndianProviderAdapter>& adapter) {
    return dynamic_cast<IndianAdapterInstruments*>(adapter.get());
}

//! An instrument token as text, whether the broker sent a text or a number.
std::string token_text(const core::Json& metadata) {
    const auto value = metadata.value("instrument_token", core::Json());
    return value.is_string() ? value.get<std::string>() : (value.is_number() ? value.dump() : std::string());
}

std::shared_ptr<zerodha::HistoricalCandleCheckpointStore> default_store(const IndianMarketProviderOptions& options) {
    const auto* broker = dynamic_cast<const ZerodhaKiteBrokerAdapter*>(options.adapter.get());
    if (broker != nullptr && broker->uses_default_transport()) {
        return std::make_shared<zerodha::HistoricalCandleCheckpointStore>(
            options.provider_id, zerodha::default_historical_checkpoint_directory(options.provider_id));
    }
    return std::make_shared<zerodha::HistoricalCandleCheckpointStore>(options.provider_id);
}

}  // namespace

IndianMarketHistoricalDataProvider::IndianMarketHistoricalDataProvider(IndianMarketProviderOptions options)
    : adapter_(options.adapter),
      exchange_registry_(options.exchange_registry ? options.exchange_registry
                                                   : std::make_shared<IndianExchangeRegistry>()),
      calendar_(options.trading_calendar ? options.trading_calendar : std::make_shared<IndianTradingCalendar>()),
      translator_(options.translator ? options.translator : std::make_shared<IndianSymbolTranslator>(options.adapter)),
      checkpoint_store_(options.checkpoint_store ? options.checkpoint_store : default_store(options)),
      descriptor_(indian_market_descriptor(options.provider_id, options.display_name, options.version,
                                           options.authentication_type)),
      credential_spec_{.authentication_type = options.authentication_type} {}

ProviderLifecycleStateValue IndianMarketHistoricalDataProvider::lifecycle_state() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

std::int64_t IndianMarketHistoricalDataProvider::downloaded_sessions() const {
    const std::lock_guard lock(mutex_);
    return downloaded_sessions_;
}

std::int64_t IndianMarketHistoricalDataProvider::downloaded_records() const {
    const std::lock_guard lock(mutex_);
    return downloaded_records_;
}

std::vector<Date> IndianMarketHistoricalDataProvider::skipped_holidays() const {
    const std::lock_guard lock(mutex_);
    return skipped_holidays_;
}

void IndianMarketHistoricalDataProvider::set_state(ProviderLifecycleStateValue state) {
    const std::lock_guard lock(mutex_);
    state_ = std::move(state);
}

ProviderDiagnostics IndianMarketHistoricalDataProvider::diagnostics() const {
    std::vector<ProviderDiagnostic> items;
    ProviderLifecycleStateValue state;
    std::int64_t downloaded_sessions = 0;
    std::int64_t downloaded_records = 0;
    std::vector<Date> skipped_holidays;
    {
        const std::lock_guard lock(mutex_);
        for (const auto& warning : last_warnings_) {
            items.push_back(
                {.code = "indian_provider_warning", .message = warning, .severity = DiagnosticSeverity::WARNING});
        }
        for (const auto& error : last_errors_) {
            items.push_back({.code = "indian_provider_error", .message = error, .severity = DiagnosticSeverity::ERROR});
        }
        state = state_;
        downloaded_sessions = downloaded_sessions_;
        downloaded_records = downloaded_records_;
        skipped_holidays = skipped_holidays_;
    }
    core::Json exchanges = core::Json::array();
    for (const auto& exchange : exchange_registry_->all()) {
        exchanges.push_back(core::enum_text(exchange.exchange_id));
    }
    std::sort(exchanges.begin(), exchanges.end());
    const bool is_public = credential_spec_.authentication_type == AuthenticationType::PUBLIC;
    return ProviderDiagnostics{
        .provider_id = descriptor_.provider_id,
        .lifecycle_state = state,
        .authentication = {.state = is_public ? AuthenticationState::NOT_REQUIRED : AuthenticationState::CONFIGURED,
                           .message = "Indian provider framework credential state is managed by Provider Runtime."},
        .diagnostics = std::move(items),
        .version = descriptor_.version,
        .checked_at = indian_market_historical_data_provider_now_utc(),
        .metadata = {{"exchanges", exchanges},
                     {"trading_calendar_version", calendar_->version()},
                     {"downloaded_sessions", downloaded_sessions},
                     {"skipped_holidays", iso_dates(skipped_holidays)},
                     {"downloaded_records", downloaded_records},
                     {"adapter", adapter_ ? adapter_->adapter_id() : std::string()},
                     {"instrument_master", core::Json(instrument_master_status())}},
    };
}

void IndianMarketHistoricalDataProvider::initialize(const ProviderLifecycleContext& /*context*/) {
    set_state(ProviderLifecycleState::CONFIGURED);
}
void IndianMarketHistoricalDataProvider::configure(const ProviderLifecycleContext& /*context*/) {
    set_state(ProviderLifecycleState::CONFIGURED);
}
void IndianMarketHistoricalDataProvider::connect(const ProviderLifecycleContext& /*context*/) {
    set_state(ProviderLifecycleState::CONNECTED);
}

void IndianMarketHistoricalDataProvider::authenticate(const ProviderCredential* credential,
                                                      const ProviderLifecycleContext& /*context*/) {
    if (auto* session = session_of(adapter_)) {
        session->authenticate(credential != nullptr ? credential->values : SecretMap{});
    }
    set_state(ProviderLifecycleState::AUTHENTICATED);
}

void IndianMarketHistoricalDataProvider::disconnect() {
    if (auto* session = session_of(adapter_)) {
        session->disconnect();
    }
    set_state(ProviderLifecycleState::DISCONNECTED);
}

void IndianMarketHistoricalDataProvider::dispose() { set_state(ProviderLifecycleState::COMPLETED); }

std::optional<bool> IndianMarketHistoricalDataProvider::logout() {
    bool confirmed = true;
    if (auto* session = session_of(adapter_)) {
        confirmed = session->logout();
    }
    set_state(ProviderLifecycleState::DISCONNECTED);
    return confirmed;
}

storage::MetadataMap IndianMarketHistoricalDataProvider::instrument_master_status() const {
    storage::MetadataMap status;
    if (const auto* master = instruments_of(adapter_)) {
        const core::Json fields = master->instrument_master_status().to_json();
        for (const auto& [key, value] : fields.items()) {
            status.emplace(key, value);
        }
    }
    return status;
}

std::shared_ptr<const zerodha::InstrumentMasterSnapshot>
IndianMarketHistoricalDataProvider::refresh_instrument_master_snapshot(bool force) {
    auto* master = instruments_of(adapter_);
    if (master == nullptr) {
        throw core::ValueError("This provider does not expose an Instrument Master refresh operation.");
    }
    return master->ensure_instrument_master(force);
}

core::Json IndianMarketHistoricalDataProvider::refresh_instrument_master(bool force) {
    const auto snapshot = refresh_instrument_master_snapshot(force);
    if (snapshot == nullptr) {
        return core::Json{{"provider_id", descriptor_.provider_id}, {"record_count", 0}};
    }
    return core::Json{{"provider_id", snapshot->provider_id},
                      {"record_count", snapshot->records.size()},
                      {"downloaded_at", core::format_iso_utc(snapshot->downloaded_at)},
                      {"checksum", snapshot->checksum}};
}

bool IndianMarketHistoricalDataProvider::supports_interactive_authentication() const {
    const auto* login = dynamic_cast<const InteractiveAuthenticationOperations*>(adapter_.get());
    return login != nullptr && login->supports_interactive_authentication();
}

InteractiveAuthenticationChallenge IndianMarketHistoricalDataProvider::begin_interactive_authentication(
    const SecretMap& credential_values, const std::string& callback_url) {
    auto* login = dynamic_cast<InteractiveAuthenticationOperations*>(adapter_.get());
    if (login == nullptr) {
        throw core::ValueError(std::string(NO_INTERACTIVE));
    }
    return login->begin_interactive_authentication(credential_values, callback_url);
}

AuthenticatedSessionResult IndianMarketHistoricalDataProvider::complete_interactive_authentication(
    const SecretMap& credential_values, const InteractiveAuthenticationCallback& callback) {
    auto* login = dynamic_cast<InteractiveAuthenticationOperations*>(adapter_.get());
    if (login == nullptr) {
        throw core::ValueError(std::string(NO_INTERACTIVE));
    }
    return login->complete_interactive_authentication(credential_values, callback);
}

void IndianMarketHistoricalDataProvider::cancel_interactive_authentication(
    const InteractiveAuthenticationChallenge& challenge) {
    if (auto* login = dynamic_cast<InteractiveAuthenticationOperations*>(adapter_.get())) {
        login->cancel_interactive_authentication(challenge);
    }
}

bool IndianMarketHistoricalDataProvider::validate_authenticated_session(const SecretMap& credential_values) {
    auto* check = dynamic_cast<SessionValidationOperation*>(adapter_.get());
    return check != nullptr && check->validate_authenticated_session(credential_values);
}

std::vector<ProviderSymbolSearchResult> IndianMarketHistoricalDataProvider::search_symbols(
    const ProviderSymbolSearchRequest& request) {
    const std::string query(core::trim_ascii(request.query));
    const auto exchange = request.exchange_id ? normalize_exchange(*request.exchange_id) : core::ExchangeId::NSE;
    const std::size_t limit = request.limit > 0 ? static_cast<std::size_t>(request.limit) : 50;
    const auto market = market_for_exchange(exchange);
    std::vector<ProviderSymbolSearchResult> results;

    std::vector<zerodha::InstrumentMasterRecord> candidates;
    if (const auto* master = instruments_of(adapter_)) {
        candidates = master->search_instruments(query, exchange, {}, static_cast<int>(limit));
    }
    if (!candidates.empty()) {
        const std::string wanted = search_key(query);
        for (const auto& instrument : candidates) {
            if (results.size() >= limit) {
                break;
            }
            std::string values;
            for (const auto& value : instrument.search_values()) {
                values += search_key(value);
                values += '\x1f';
            }
            if (instrument.exchange_id != exchange || values.find(wanted) == std::string::npos) {
                continue;
            }
            const std::string provider_symbol = translator_->provider_symbol(instrument.trading_symbol, exchange);
            ProviderSymbol symbol{.provider_id = descriptor_.provider_id,
                                  .provider_symbol = provider_symbol,
                                  .canonical_symbol_id = instrument.canonical_symbol_id(),
                                  .exchange_id = exchange,
                                  .market_id = market,
                                  .instrument_type = instrument.instrument_type,
                                  .currency = "INR",
                                  .display_name = display_name_of(instrument),
                                  .provider_specific_id = instrument.instrument_token,
                                  .aliases = aliases_of(instrument),
                                  .metadata = {{"instrument_token", instrument.instrument_token},
                                               {"isin", instrument.isin},
                                               {"tick_size", instrument.tick_size},
                                               {"lot_size", instrument.lot_size},
                                               {"segment", instrument.segment}}};
            auto canonical = canonical_indian_symbol(instrument.trading_symbol,
                                                     {.exchange_id = exchange,
                                                      .provider_id = descriptor_.provider_id,
                                                      .provider_symbol = provider_symbol,
                                                      .display_name = symbol.display_name,
                                                      .instrument_type = instrument.instrument_type});
            results.push_back({.provider_symbol = std::move(symbol), .canonical_symbol = std::move(canonical),
                               .confidence = 1.0});
        }
        return results;
    }
    for (const auto& [symbol_id, alias] : default_symbol_alias_table()) {
        if (results.size() >= limit) {
            break;
        }
        const std::string canonical = instruments::normalize_symbol_id(symbol_id);
        if (!query.empty() && canonical.find(query) == std::string::npos &&
            instruments::normalize_symbol_id(alias).find(query) == std::string::npos) {
            continue;
        }
        results.push_back({.provider_symbol = {.provider_id = descriptor_.provider_id,
                                               .provider_symbol = translator_->provider_symbol(symbol_id, exchange),
                                               .canonical_symbol_id = canonical,
                                               .exchange_id = exchange,
                                               .market_id = market,
                                               .instrument_type = instrument_type_for_symbol(symbol_id),
                                               .currency = "INR",
                                               .display_name = symbol_id,
                                               .aliases = {alias}},
                           .confidence = 0.8});
    }
    return results;
}

ProviderSymbolResolution IndianMarketHistoricalDataProvider::resolve_symbol(const instruments::CanonicalSymbol& symbol) {
    ProviderSymbolResolution resolution{.provider_id = descriptor_.provider_id,
                                        .canonical_symbol_id = symbol.symbol_id};
    const auto exchange = normalize_exchange(symbol.exchange_id());
    try {
        (void)exchange_registry_->get(exchange);
    } catch (const core::Error& error) {
        resolution.errors.emplace_back(error.what());
        return resolution;
    }
    std::optional<zerodha::InstrumentMasterRecord> instrument;
    bool master_loaded = false;
    if (const auto* master = instruments_of(adapter_)) {
        instrument = master->instrument_for_symbol(symbol.symbol_id, exchange);
        master_loaded = !master->instruments().empty();
    }
    if (master_loaded && !instrument) {
        resolution.errors.push_back("Instrument Master has no entry for " +
                                    core::ascii_upper(core::enum_text(exchange)) + ":" + symbol.symbol_id + ".");
        return resolution;
    }
    ProviderSymbol resolved{.provider_id = descriptor_.provider_id,
                            .provider_symbol = translator_->provider_symbol(
                                instrument ? instrument->trading_symbol : symbol.symbol_id, exchange),
                            .canonical_symbol_id = symbol.symbol_id,
                            .exchange_id = exchange,
                            .market_id = symbol.market_id(),
                            .instrument_type = symbol.instrument_type(),
                            .currency = symbol.currency().empty() ? std::string("INR") : symbol.currency(),
                            .display_name = symbol.display_name()};
    if (instrument) {
        resolved.instrument_type = instrument->instrument_type;
        resolved.display_name = display_name_of(*instrument);
        resolved.provider_specific_id = instrument->instrument_token;
        resolved.aliases = aliases_of(*instrument);
        resolved.metadata = {{"instrument_token", instrument->instrument_token},
                             {"isin", instrument->isin},
                             {"segment", instrument->segment},
                             {"tick_size", instrument->tick_size},
                             {"lot_size", instrument->lot_size},
                             {"series", instrument->series},
                             {"expiry", instrument->expiry ? instruments::iso_date_text(*instrument->expiry) : std::string()},
                             {"strike", instrument->strike ? core::Json(*instrument->strike) : core::Json()},
                             {"option_type", instrument->option_type},
                             {"underlying", instrument->underlying},
                             {"tradable", instrument->tradable},
                             {"status", instrument->status}};
    }
    resolution.provider_symbol = std::move(resolved);
    resolution.resolved = true;
    return resolution;
}

HistoricalDataPlan IndianMarketHistoricalDataProvider::plan_historical_data(
    const storage::HistoricalDataRequest& request) {
    const auto exchange = normalize_exchange(request.exchange_id());
    (void)exchange_registry_->get(exchange);
    const auto holidays =
        calendar_->skipped_holidays(indian_wall_clock(indian_market_datetime(request.start_datetime())),
                                    indian_wall_clock(indian_market_datetime(request.end_datetime())), exchange);
    auto windows = indian_historical_windows(request, descriptor_);
    HistoricalDataPlan plan{.request = request};
    plan.expected_requests = static_cast<std::int64_t>(windows.size());
    plan.windows = std::move(windows);
    plan.resumable = true;
    plan.metadata = {{"provider", descriptor_.provider_id},
                     {"exchange", core::enum_text(exchange)},
                     {"trading_calendar_version", calendar_->version()},
                     {"skipped_holidays", iso_dates(holidays)}};
    return plan;
}

HistoricalDataResult IndianMarketHistoricalDataProvider::download_historical_data_window(
    const HistoricalDataPlan& plan, const HistoricalDataPlanWindow& window, const ProviderProgressCallback& progress,
    const ProviderCancellationToken& token) {
    check_cancelled(token);
    if (!adapter_) {
        throw core::ValueError(std::string(ADAPTER_REQUIRED));
    }
    const auto& base = plan.request;
    const auto exchange = normalize_exchange(base.exchange_id());
    const std::string exchange_text(core::enum_text(exchange));
    IndianProviderRequest request{
        .provider_id = descriptor_.provider_id,
        .exchange_id = exchange,
        .exchange_symbol = translator_->exchange_symbol(base.canonical_symbol_id(), exchange),
        .provider_symbol = base.provider_symbol().empty()
                               ? translator_->provider_symbol(base.canonical_symbol_id(), exchange)
                               : base.provider_symbol(),
        .data_type = std::string(base.data_type().text()),
        .timeframe = base.timeframe(),
        .start_datetime = indian_market_datetime(window.start_datetime),
        .end_datetime = indian_market_datetime(window.end_datetime),
        .market_id = market_for_exchange(exchange),
        .metadata = core::Json(base.options()),
    };
    const auto report = [&](std::string message, std::int64_t current, std::optional<double> percent) {
        if (progress) {
            progress(ProviderProgressEvent{.provider_id = descriptor_.provider_id,
                                           .message = std::move(message),
                                           .current = current,
                                           .total = 3,
                                           .percent = percent,
                                           .lifecycle_state = ProviderLifecycleState::AUTHENTICATED,
                                           .metadata = {{"exchange", exchange_text}}});
        }
    };
    report("Synchronizing Indian broker instruments.", 0, std::nullopt);
    auto* master = instruments_of(adapter_);
    if (master != nullptr) {
        (void)master->ensure_instrument_master();
    }
    check_cancelled(token);

    const std::string identity = checkpoint_store_->identity(plan);
    const auto restart = base.options().find("restart_from_beginning");
    bool first_restart = false;
    if (restart != base.options().end() && restart->second == true) {
        const std::lock_guard lock(mutex_);
        first_restart = restarted_identities_.insert(identity).second;
    }
    if (first_restart) {
        try {
            checkpoint_store_->restart(plan);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            restarted_identities_.erase(identity);
            throw;
        }
    }
    std::string resolved_token;
    if (master != nullptr) {
        if (const auto instrument = master->instrument_for_symbol(request.exchange_symbol, exchange)) {
            resolved_token = instrument->instrument_token;
        }
    }
    // The checkpoint store keeps candles only: tick windows are always fetched.
    const bool ticks = normalize_record_type(request.data_type) == storage::UniversalRecordType::TICK;
    auto saved = ticks ? std::nullopt : checkpoint_store_->load_window(plan, window, resolved_token);
    report("Downloading Indian market historical data.", 1, 33.0);

    const bool resumed = saved.has_value();
    IndianProviderResponse response{.request = request};
    if (resumed) {
        response.rows = std::move(*saved);
        response.metadata = {{"instrument_token", resolved_token}, {"checkpoint_resumed", true}};
    } else {
        response = adapter_->fetch_historical_data(request);
        const std::string answered_token = token_text(response.metadata);
        if (!resolved_token.empty() && !answered_token.empty() && resolved_token != answered_token) {
            throw IndianCandleValidationError(
                "Historical response instrument identity does not match Instrument Master resolution.");
        }
    }
    check_cancelled(token);
    report("Processing Indian market dataset.", 2, 66.0);

    IndianCandleValidation validation;
    std::vector<storage::TickRecord> tick_records;
    if (ticks) {
        tick_records.reserve(response.rows.size());
        for (const auto& row : response.rows) {
            tick_records.push_back(tick_from_row(row));
        }
        validation.summary = {{"received", response.rows.size()}, {"accepted", response.rows.size()}};
    } else {
        const auto expiry = response.metadata.value("expiry", core::Json());
        validation = validate_indian_candles(response.rows,
                                             IndianCandleRange{.start = window.start_datetime,
                                                               .end = window.end_datetime,
                                                               .timeframe = base.timeframe(),
                                                               .exchange_id = exchange},
                                             *calendar_, expiry.is_string() ? expiry.get<std::string>() : std::string());
    }

    const std::string calendar_id = IndianTradingCalendar::calendar_id(exchange);
    core::Json corporate_actions = core::Json::array();
    for (const auto& action : response.metadata.value("corporate_actions", core::Json::array())) {
        corporate_actions.push_back(action.is_object() ? action.value("action_type", core::Json()) : action);
    }
    const auto response_value = [&](const char* key, core::Json fallback) {
        return response.metadata.contains(key) ? response.metadata[key] : fallback;
    };
    storage::MetadataMap dataset_metadata{
        {"exchange", exchange_text},
        {"instrument_type", response_value("instrument_type",
                                           std::string(core::enum_text(instrument_type_for_symbol(request.exchange_symbol))))},
        {"currency", "INR"},
        {"tick_size", response_value("tick_size", 0.05)},
        {"price_precision", response_value("price_precision", 2)},
        {"volume_precision", response_value("volume_precision", 0)},
        {"volume_semantics", "real_exchange_volume"},
        {"volume_source_field", "volume"},
        {"volume_quality", "provider_declared"},
        {"volume_unit", "shares_or_contracts"},
        {"trading_calendar", calendar_id},
        {"calendar_id", calendar_id},
        {"calendar_version", calendar_->version()},
        {"calendar_coverage_policy", "explicit_regular_fallback"},
        {"trading_session", "india_equity_regular"},
        {"corporate_actions", corporate_actions},
    };
    for (const auto& [key, value] : response.metadata.items()) {
        dataset_metadata[key] = value;
    }
    storage::DatasetMetadata metadata(request.market_id, exchange,
                                      instruments::normalize_symbol_id(request.exchange_symbol), descriptor_.provider_id,
                                      "Asia/Kolkata", base.timeframe(), normalize_record_type(request.data_type));
    metadata.source = storage::DatasetSourceInfo(
        descriptor_.provider_id, {}, adapter_->adapter_id(), {}, std::nullopt,
        {{"exchange_symbol", request.exchange_symbol}, {"provider_symbol", request.provider_symbol}});
    metadata.metadata = dataset_metadata;
    const storage::UniversalDataset empty(std::move(metadata), ticks ? storage::tick_schema() : storage::ohlcv_schema(),
                                          validation.summary);
    auto dataset = ticks ? empty.with_records(std::move(tick_records)) : empty.with_records(validation.records);

    if (!resumed && !ticks) {
        const std::string answered_token = token_text(response.metadata);
        const std::string save_token = answered_token.empty() ? resolved_token : answered_token;
        checkpoint_store_->save_window(plan, window, save_token, validation.records, core::Json(validation.summary));
    }

    const auto window_start = indian_wall_clock(indian_market_datetime(window.start_datetime));
    const auto window_end = indian_wall_clock(indian_market_datetime(window.end_datetime));
    const std::vector<Date> skipped_holidays = calendar_->skipped_holidays(window_start, window_end, exchange);
    const std::int64_t sessions = count_regular_sessions(window_start, window_end, exchange, *calendar_);
    const auto downloaded_records = static_cast<std::int64_t>(dataset.record_count());
    {
        const std::lock_guard lock(mutex_);
        skipped_holidays_ = skipped_holidays;
        downloaded_sessions_ += sessions;
        downloaded_records_ = downloaded_records;
        last_warnings_ = response.warnings;
        last_errors_ = response.errors;
    }

    std::vector<core::Json> page_records = ticks ? response.rows : std::vector<core::Json>{};
    for (const auto& record : validation.records) {
        page_records.push_back(zerodha::checkpoint_row(record));
    }
    const auto finished = indian_market_historical_data_provider_now_utc();
    storage::MetadataMap result_metadata{
        {"exchange", exchange_text},
        {"provider_symbol", request.provider_symbol},
        {"trading_calendar_version", calendar_->version()},
        {"corporate_actions", corporate_actions},
        {"downloaded_records", downloaded_records},
        {"validation", core::Json(validation.summary)},
        {"checkpoint", checkpoint_store_->status_of(plan)},
        {"checkpoint_resumed", resumed},
    };
    for (const auto& [key, value] : response.metadata.items()) {
        result_metadata[key] = value;
    }
    core::Json raw_rows = core::Json::array();
    for (const auto& row : response.rows) {
        raw_rows.push_back(row);
    }
    return HistoricalDataResult{
        .request = base,
        .dataset = std::move(dataset),
        .pages = {HistoricalDataPage{.provider_id = descriptor_.provider_id,
                                     .request = base,
                                     .records = std::move(page_records),
                                     .raw_payload = std::move(raw_rows),
                                     .page_number = window.sequence,
                                     .statistics = {{"record_count", downloaded_records}, {"exchange", exchange_text}},
                                     .warnings = response.warnings}},
        .success = response.errors.empty(),
        .diagnostics = diagnostics(),
        .statistics = {.request_count = 1,
                       .page_count = 1,
                       .record_count = downloaded_records,
                       .started_at = finished,
                       .completed_at = finished,
                       .metadata = {{"skipped_holidays", iso_dates(skipped_holidays)}}},
        .warnings = response.warnings,
        .errors = response.errors,
        .metadata = std::move(result_metadata),
    };
}

void IndianMarketHistoricalDataProvider::complete_historical_download(const HistoricalDataPlan& plan) {
    const std::string identity = checkpoint_store_->identity(plan);
    checkpoint_store_->complete(plan);
    const std::lock_guard lock(mutex_);
    restarted_identities_.erase(identity);
}

std::shared_ptr<IndianMarketHistoricalDataProvider> register_indian_market_provider(
    ProviderRegistry& registry, IndianMarketProviderOptions options) {
    auto provider = std::make_shared<IndianMarketHistoricalDataProvider>(std::move(options));
    registry.register_provider(provider);
    return provider;
}

std::shared_ptr<IndianMarketHistoricalDataProvider> register_indian_market_provider(
    ProviderRegistry& registry, AuthenticationTypeValue authentication_type) {
    return register_indian_market_provider(registry, IndianMarketProviderOptions{.authentication_type = authentication_type});
}

ProviderRegistry& default_indian_provider_registry() {
    static ProviderRegistry registry = [] {
        ProviderRegistry made;
        register_indian_market_provider(made, AuthenticationType::PUBLIC);
        return made;
    }();
    return registry;
}

}  // namespace tav::providers::indian
