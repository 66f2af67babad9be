// providers/yahoo_finance_provider/YahooFinanceProvider.cpp

#include "providers/yahoo_finance_provider/YahooFinanceProvider.hpp"

#include <chrono>
#include <utility>

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "core/TimeZones.hpp"
#include "providers/historical_download_planner/HistoricalDownloadPlanner.hpp"
#include "providers/provider_runtime/ProviderRuntimeError.hpp"
#include "providers/yahoo_finance_provider/YahooChartTransport.hpp"
#include "providers/yahoo_finance_provider/YahooFinanceErrors.hpp"
#include "providers/yahoo_finance_provider/YahooIntervalPolicy.hpp"
#include "providers/yahoo_finance_provider/YahooTableNormalizer.hpp"

namespace tav::providers::yahoo {

namespace {

using namespace std::chrono;
using core::ExchangeId;

constexpr double DEFAULT_TIMEOUT_SECONDS = 20.0;

//! NSE, BSE or nothing: only the member or its exact text counts.
std::optional<ExchangeId> indian_exchange(const storage::ExchangeIdValue& exchange) {
    const auto member = exchange.member();
    if (member == ExchangeId::NSE || member == ExchangeId::BSE) {
        return member;
    }
    return std::nullopt;
}

core::MarketId market_of(ExchangeId exchange) {
    return exchange == ExchangeId::BSE ? core::MarketId::BSE : core::MarketId::NSE;
}

std::string without_suffix(const std::string& ticker) {
    return ticker.ends_with(".NS") || ticker.ends_with(".BO") ? ticker.substr(0, ticker.size() - 3) : ticker;
}

storage::RecordTimestamp now_utc() {
    return storage::RecordTimestamp::aware(time_point_cast<microseconds>(system_clock::now()));
}

//! The Indian calendar date of a bound.
instruments::Date local_date(storage::RecordTimestamp time) {
    if (time.is_naive()) {
        return floor<days>(time.wall_clock());
    }
    const auto* zone = core::find_zone("Asia/Kolkata");
    return floor<days>(zone != nullptr ? core::utc_to_local(time.utc(), *zone)
                                       : core::LocalTime{time.utc().time_since_epoch()});
}

bool touches_a_weekday(storage::RecordTimestamp start, storage::RecordTimestamp end) {
    for (auto date = local_date(start); date <= local_date(end); date += days{1}) {
        if (instruments::weekday_number(date) < 5) {
            return true;
        }
    }
    return false;
}

double timeout_of(const storage::MetadataMap& options) {
    const auto it = options.find("timeout_seconds");
    if (it == options.end()) {
        return DEFAULT_TIMEOUT_SECONDS;
    }
    double seconds = 0.0;
    if (it->second.is_number()) {
        seconds = it->second.get<double>();
    } else if (it->second.is_string()) {
        seconds = core::parse_double(it->second.get<std::string>()).value_or(0.0);
    }
    return seconds > 0.0 ? seconds : DEFAULT_TIMEOUT_SECONDS;
}

std::string bound_text(storage::RecordTimestamp time) {
    return time.is_aware() ? core::format_iso_utc(time.utc(), core::IsoPrecision::AUTO)
                           : core::format_iso_naive(time.wall_clock(), core::IsoPrecision::AUTO);
}

//! The checks of a window request; returns its policy.
const YahooIntervalPolicy& validate_request(const storage::HistoricalDataRequest& request) {
    const auto type = request.data_type().member();
    if (!type) {
        throw core::ValueError("'" + std::string(request.data_type().text()) + "' is not a valid UniversalRecordType");
    }
    if (*type != storage::UniversalRecordType::OHLC && *type != storage::UniversalRecordType::OHLCV) {
        throw YahooUnsupportedRequest("Yahoo Finance experimental provider supports historical OHLCV only.",
                                      "unsupported_data_type");
    }
    const std::string timeframe = core::ascii_upper(core::trim_ascii(request.timeframe()));
    const auto* policy = yahoo_interval_policy(timeframe);
    if (policy == nullptr) {
        throw YahooUnsupportedRequest("Yahoo Finance does not support timeframe '" + request.timeframe() + "'.",
                                      "unsupported_interval");
    }
    const auto span = indian_instant(request.end_datetime()) - indian_instant(request.start_datetime());
    if (span <= microseconds{0}) {
        throw YahooUnsupportedRequest("Yahoo Finance date range must be positive.", "unsupported_range");
    }
    if (policy->max_range_days && span > days{*policy->max_range_days}) {
        throw YahooUnsupportedRequest("Yahoo " + timeframe + " requests are limited to " +
                                          std::to_string(*policy->max_range_days) + " days.",
                                      "unsupported_range");
    }
    return *policy;
}

std::string request_symbol(const storage::HistoricalDataRequest& request) {
    return request.provider_symbol().empty() ? request.canonical_symbol_id() : request.provider_symbol();
}

}  // namespace

ProviderDescriptor yahoo_finance_descriptor() {
    std::vector<std::string> timeframes;
    core::Json window_days = core::Json::object();
    core::Json range_days = core::Json::object();
    for (const auto& policy : YAHOO_INTERVAL_POLICIES) {
        const std::string key = core::ascii_lower(policy.timeframe);
        window_days[key] = *policy.max_window_days;
        if (policy.max_range_days) {
            range_days[key] = *policy.max_range_days;
        }
        timeframes.emplace_back(policy.timeframe);
    }
    using C = ProviderCapability;
    return ProviderDescriptor{
        .provider_id = std::string(YAHOO_FINANCE_PROVIDER_ID),
        .display_name = std::string(YAHOO_FINANCE_DISPLAY_NAME),
        .kind = ProviderKind::MARKET_DATA_VENDOR,
        .version = "1.0",
        .capabilities = {.supported = {C::HISTORICAL_DOWNLOAD, C::OHLC, C::OHLCV, C::VOLUME_DATA, C::CORPORATE_ACTIONS,
                                       C::DIVIDENDS, C::SPLITS, C::REST, C::TIME_WINDOW_PAGINATION,
                                       C::TIMEZONE_CONVERSION, C::REPLAY_ALLOWED},
                         .metadata = {{"request_delay_seconds", 1.0},
                                      {"burst_limit", 2},
                                      {"burst_window_seconds", 5.0},
                                      {"cooldown_seconds", 30.0},
                                      {"retry_budget_per_request", 2},
                                      {"max_parallel_requests", 1},
                                      {"sequential_required", true},
                                      {"pagination_strategy", "time_window"},
                                      {"interval_max_window_days", window_days},
                                      {"interval_max_range_days", range_days},
                                      {"adjustment_policy", "raw"}}},
        .supported_markets = {core::MarketId::NSE, core::MarketId::BSE},
        .supported_exchanges = {ExchangeId::NSE, ExchangeId::BSE},
        .supported_instrument_types = {core::InstrumentType::EQUITY, core::InstrumentType::ETF,
                                       core::InstrumentType::INDEX},
        .supported_data_types = {storage::UniversalRecordType::OHLC, storage::UniversalRecordType::OHLCV},
        .supported_timeframes = timeframes,
        .status = ProviderStatus::EXPERIMENTAL,
        .authentication_type = AuthenticationType::PUBLIC,
        .metadata = {{"maturity", "experimental"},
                     {"category", "Market Data Provider"},
                     {"authentication_required", false},
                     {"instrument_master_required", false},
                     {"historical_ohlcv", true},
                     {"historical_ticks", false},
                     {"live_streaming", false},
                     {"order_execution", false},
                     {"broker_account", false},
                     {"notice", YAHOO_FINANCE_NOTICE},
                     {"pipeline_contract", "UniversalDataset"},
                     {"transport", "https_chart_transport"}},
    };
}

std::string map_symbol(std::string_view symbol, const storage::ExchangeIdValue& exchange) {
    const auto indian = indian_exchange(exchange);
    if (!indian) {
        throw YahooUnsupportedRequest("Yahoo Finance experimental provider supports NSE and BSE only.",
                                      "unsupported_market");
    }
    std::string ticker = core::ascii_upper(core::trim_ascii(symbol));
    if (ticker.empty()) {
        throw YahooInvalidSymbol("A Yahoo source symbol is required.");
    }
    const std::string expected = *indian == ExchangeId::NSE ? ".NS" : ".BO";
    for (const std::string_view suffix : {".NS", ".BO"}) {
        if (ticker.ends_with(suffix) && suffix != expected) {
            throw YahooInvalidSymbol("Yahoo symbol suffix " + std::string(suffix) + " does not match selected exchange " +
                                     core::ascii_upper(core::enum_text(*indian)) + ".");
        }
    }
    return ticker.ends_with(expected) ? ticker : ticker + expected;
}

YahooFinanceProvider::YahooFinanceProvider(std::shared_ptr<YahooFinanceTransport> transport)
    : transport_(transport ? std::move(transport) : std::make_shared<YahooChartTransport>()),
      descriptor_(yahoo_finance_descriptor()),
      credential_spec_{.authentication_type = AuthenticationType::PUBLIC} {}

ProviderLifecycleStateValue YahooFinanceProvider::lifecycle_state() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

void YahooFinanceProvider::set_state(ProviderLifecycleStateValue state) {
    const std::lock_guard lock(mutex_);
    state_ = std::move(state);
}

ProviderDiagnostics YahooFinanceProvider::diagnostics() const {
    storage::MetadataMap metadata;
    ProviderLifecycleStateValue state;
    {
        const std::lock_guard lock(mutex_);
        metadata = last_window_metadata_;
        state = state_;
    }
    metadata["maturity"] = "experimental";
    return ProviderDiagnostics{
        .provider_id = std::string(YAHOO_FINANCE_PROVIDER_ID),
        .lifecycle_state = state,
        .authentication = {.state = AuthenticationState::NOT_REQUIRED,
                           .message = "Yahoo Finance historical data does not require broker credentials."},
        .rate_limit = {.metadata = {{"policy", "conservative_serial"}}},
        .version = "1.0",
        .checked_at = now_utc(),
        .metadata = std::move(metadata),
    };
}

void YahooFinanceProvider::initialize(const ProviderLifecycleContext& /*context*/) {
    const std::lock_guard lock(mutex_);
    state_ = ProviderLifecycleState::CONFIGURED;
    last_window_metadata_.clear();
}
void YahooFinanceProvider::configure(const ProviderLifecycleContext& /*context*/) {
    set_state(ProviderLifecycleState::CONFIGURED);
}
void YahooFinanceProvider::connect(const ProviderLifecycleContext& /*context*/) {
    set_state(ProviderLifecycleState::CONNECTED);
}
void YahooFinanceProvider::authenticate(const ProviderCredential* /*credential*/,
                                        const ProviderLifecycleContext& /*context*/) {
    set_state(ProviderLifecycleState::AUTHENTICATED);
}
void YahooFinanceProvider::disconnect() { set_state(ProviderLifecycleState::DISCONNECTED); }
void YahooFinanceProvider::dispose() { set_state(ProviderLifecycleState::COMPLETED); }

std::vector<ProviderSymbolSearchResult> YahooFinanceProvider::search_symbols(
    const ProviderSymbolSearchRequest& request) {
    const std::string query = core::ascii_upper(core::trim_ascii(request.query));
    const auto exchange = request.exchange_id ? indian_exchange(*request.exchange_id) : std::nullopt;
    if (query.empty() || !exchange) {
        return {};
    }
    const std::string ticker = map_symbol(query, *exchange);
    ProviderSymbol symbol{.provider_id = std::string(YAHOO_FINANCE_PROVIDER_ID),
                          .provider_symbol = ticker,
                          .canonical_symbol_id = without_suffix(ticker),
                          .exchange_id = *exchange,
                          .market_id = market_of(*exchange),
                          .instrument_type = core::InstrumentType::EQUITY,
                          .aliases = {query},
                          .metadata = {{"discovery", "direct_entry"}, {"authoritative", false}}};
    return {ProviderSymbolSearchResult{
        .provider_symbol = std::move(symbol),
        .confidence = 0.8,
        .warnings = {"Direct Yahoo ticker mapping is not an authoritative Instrument Master lookup."}}};
}

ProviderSymbolResolution YahooFinanceProvider::resolve_symbol(const instruments::CanonicalSymbol& symbol) {
    ProviderSymbolResolution resolution{.provider_id = std::string(YAHOO_FINANCE_PROVIDER_ID),
                                        .canonical_symbol_id = symbol.symbol_id};
    std::string ticker;
    try {
        ticker = map_symbol(symbol.symbol_id, symbol.exchange_id());
    } catch (const YahooProviderError& error) {
        resolution.errors.emplace_back(error.what());
        return resolution;
    }
    resolution.resolved = true;
    resolution.provider_symbol = ProviderSymbol{.provider_id = std::string(YAHOO_FINANCE_PROVIDER_ID),
                                                .provider_symbol = ticker,
                                                .canonical_symbol_id = symbol.symbol_id,
                                                .exchange_id = symbol.exchange_id(),
                                                .market_id = market_of(symbol.exchange_id()),
                                                .instrument_type = symbol.instrument_type(),
                                                .currency = symbol.currency(),
                                                .display_name = symbol.display_name(),
                                                .aliases = {symbol.symbol_id}};
    return resolution;
}

HistoricalDataPlan YahooFinanceProvider::plan_historical_data(const storage::HistoricalDataRequest& request) {
    return HistoricalDownloadPlanner().plan(request, descriptor_);
}

HistoricalDataResult YahooFinanceProvider::download_historical_data_window(const HistoricalDataPlan& plan,
                                                                           const HistoricalDataPlanWindow& window,
                                                                           const ProviderProgressCallback& progress,
                                                                           const ProviderCancellationToken& token) {
    if (token.is_cancelled()) {
        throw ProviderRuntimeCancelled("Yahoo Finance download cancelled.");
    }
    const auto started = now_utc();
    const auto& base = plan.request;
    storage::MetadataMap options = base.options();
    options["window_id"] = window.window_id;
    const storage::HistoricalDataRequest request(base.provider_id(), base.canonical_symbol_id(), base.provider_symbol(),
                                                 base.market_id(), base.exchange_id(), base.data_type(),
                                                 window.start_datetime, window.end_datetime, base.timeframe(),
                                                 base.destination(), options);
    const YahooIntervalPolicy& policy = validate_request(request);
    const std::string ticker = map_symbol(request_symbol(request), request.exchange_id());

    const auto report = [&](std::string message, std::int64_t current, ProviderLifecycleState state,
                            storage::MetadataMap statistics) {
        if (progress) {
            progress(ProviderProgressEvent{.provider_id = std::string(YAHOO_FINANCE_PROVIDER_ID),
                                           .message = std::move(message),
                                           .current = current,
                                           .total = 1,
                                           .lifecycle_state = state,
                                           .statistics = std::move(statistics),
                                           .metadata = {{"window_id", window.window_id}}});
        }
    };
    report("Requesting experimental Yahoo historical data.", 0, ProviderLifecycleState::AUTHENTICATED, {});

    std::optional<YahooChartTable> table;
    try {
        table = transport_->download(ticker, window.start_datetime, window.end_datetime, std::string(policy.interval),
                                     false, true, timeout_of(request.options()));
    } catch (const core::CancelledError&) {
        throw ProviderRuntimeCancelled("Yahoo Finance download cancelled.");
    } catch (...) {
        std::rethrow_exception(yahoo_transport_failure(std::current_exception()));
    }
    if (token.is_cancelled()) {
        throw ProviderRuntimeCancelled("Yahoo Finance download cancelled.");
    }
    YahooNormalizedWindow normalized = normalize_yahoo_table(table, request, ticker, &token);
    if (normalized.dataset.record_count() == 0 && touches_a_weekday(window.start_datetime, window.end_datetime)) {
        throw YahooEmptyResponse(
            "Yahoo Finance returned no candles. The symbol, interval, range, or provider availability may be "
            "invalid.");
    }

    {
        storage::MetadataMap window_metadata = normalized.statistics;
        window_metadata["source_symbol"] = ticker;
        window_metadata["adjustment_policy"] = "raw";
        window_metadata["requested_start"] = bound_text(window.start_datetime);
        window_metadata["requested_end"] = bound_text(window.end_datetime);
        const std::lock_guard lock(mutex_);
        last_window_metadata_ = std::move(window_metadata);
    }
    report("Yahoo historical data normalized.", 1, ProviderLifecycleState::COMPLETED, normalized.statistics);

    std::vector<core::Json> page_records;
    page_records.reserve(normalized.dataset.record_count());
    for (const auto& record : normalized.dataset.ohlc_records()) {
        core::Json values = core::Json::object();
        for (const auto& [key, value] : record.values()) {
            values[key] = value;
        }
        page_records.push_back(std::move(values));
    }
    const auto record_count = static_cast<std::int64_t>(normalized.dataset.record_count());
    storage::MetadataMap result_metadata = normalized.statistics;
    result_metadata["provider_maturity"] = "experimental";
    result_metadata["source_symbol"] = ticker;
    result_metadata["adjustment_policy"] = "raw";
    HistoricalDataResult result{
        .request = request,
        .dataset = std::move(normalized.dataset),
        .pages = {HistoricalDataPage{.provider_id = std::string(YAHOO_FINANCE_PROVIDER_ID),
                                     .request = request,
                                     .records = std::move(page_records),
                                     .page_number = window.sequence,
                                     .statistics = normalized.statistics,
                                     .metadata = {{"source_symbol", ticker}}}},
        .success = true,
        .diagnostics = diagnostics(),
        .statistics = {.request_count = 1,
                       .page_count = 1,
                       .record_count = record_count,
                       .started_at = started,
                       .completed_at = now_utc(),
                       .metadata = normalized.statistics},
        .warnings = normalized.warnings,
        .metadata = std::move(result_metadata),
    };
    return result;
}

std::shared_ptr<YahooFinanceProvider> register_yahoo_finance_provider(ProviderRegistry& registry,
                                                                      std::shared_ptr<YahooFinanceTransport> transport) {
    auto provider = std::make_shared<YahooFinanceProvider>(std::move(transport));
    registry.register_provider(provider);
    return provider;
}

ProviderRegistry& default_yahoo_provider_registry() {
    static ProviderRegistry registry = [] {
        ProviderRegistry made;
        register_yahoo_finance_provider(made);
        return made;
    }();
    return registry;
}

}  // namespace tav::providers::yahoo
