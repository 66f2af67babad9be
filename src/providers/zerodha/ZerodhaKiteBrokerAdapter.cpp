#include "providers/zerodha/ZerodhaKiteBrokerAdapter.hpp"

#include <algorithm>
#include <map>

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"
#include "core/Sha256.hpp"
#include "core/Uuid.hpp"
#include "instruments/CanonicalSymbol.hpp"
#include "providers/indian_market_provider/IndianMarketVocabulary.hpp"
#include "providers/zerodha/KiteConnectErrors.hpp"
#include "providers/zerodha/ZerodhaInstrumentMasterParser.hpp"

namespace tav::providers::zerodha {

struct ZerodhaKiteBrokerAdapter::Indexes {
    std::map<std::pair<core::ExchangeId, std::string>, InstrumentMasterRecord> by_symbol;
    std::map<std::string, InstrumentMasterRecord, std::less<>> by_token;
    std::map<std::string, std::vector<InstrumentMasterRecord>, std::less<>> by_isin;
    //! (record, search text), sorted by exchange value then canonical id.
    std::vector<std::pair<InstrumentMasterRecord, std::string>> search;
};

namespace {

constexpr std::string_view PROVIDER_ID = "zerodha";
constexpr char SEARCH_SEPARATOR = '\x1f';
constexpr std::string_view NOT_AUTHENTICATED = "Zerodha broker session is not authenticated.";

std::string zerodha_kite_broker_adapter_trimmed(const SecretMap& values, std::string_view key) {
    const auto held = values.find(key);
    return held == values.end() ? std::string{} : std::string(core::trim_ascii(held->second.reveal()));
}

//! Scheme, host and path of a URL ("" for a part it lacks).
struct UrlParts {
    std::string scheme;
    std::string host;
    std::optional<int> port;
    std::string path;
};

UrlParts split_url(std::string_view url) {
    UrlParts parts;
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) {
        return parts;
    }
    parts.scheme = core::ascii_lower(url.substr(0, scheme_end));
    const std::size_t start = scheme_end + 3;
    const auto authority_end = url.find_first_of("/?#", start);
    std::string_view authority = url.substr(start, authority_end == std::string_view::npos ? std::string_view::npos
                                                                                            : authority_end - start);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        host = authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
        if (close != std::string_view::npos && authority.substr(close + 1).starts_with(':')) {
            port = authority.substr(close + 2);
        }
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    parts.host = core::ascii_lower(host);
    if (!port.empty() && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        port.size() <= 5) {
        parts.port = std::stoi(std::string(port));
    }
    if (authority_end != std::string_view::npos && url[authority_end] == '/') {
        const auto path_end = url.find_first_of("?#", authority_end);
        parts.path = std::string(url.substr(
            authority_end, path_end == std::string_view::npos ? std::string_view::npos : path_end - authority_end));
    }
    return parts;
}

std::string path_or_root(std::string_view url) {
    std::string path = split_url(url).path;
    return path.empty() ? "/" : path;
}

bool reply_succeeded(const core::Json& reply) {
    const core::Json* status = core::find_key(reply, "status");
    return status != nullptr && status->is_string() && core::ascii_lower(status->get<std::string>()) == "success";
}

AuthenticatedSessionResult failed_login(std::string category, std::string message) {
    return AuthenticatedSessionResult{.provider_id = std::string(PROVIDER_ID),
                                      .success = false,
                                      .error_category = std::move(category),
                                      .message = std::move(message)};
}

//! "YYYY-MM-DDTHH:MM:SS+05:30" of an instant.
std::string india_iso_text(core::UtcTime instant) {
    const core::LocalTime india{instant.time_since_epoch() + IST_OFFSET};
    return core::format_iso_naive(std::chrono::floor<std::chrono::seconds>(india)) + "+05:30";
}

std::string exchange_text(core::ExchangeId exchange) { return std::string(core::enum_text(exchange)); }

bool truthy(const core::Json& metadata, std::string_view key) {
    const core::Json* value = core::find_key(metadata, key);
    if (value == nullptr || value->is_null()) {
        return false;
    }
    if (value->is_boolean()) {
        return value->get<bool>();
    }
    if (value->is_number()) {
        return value->get<double>() != 0.0;
    }
    if (value->is_string()) {
        return !value->get<std::string>().empty();
    }
    return !value->empty();
}

}  // namespace

ZerodhaKiteBrokerAdapter::ZerodhaKiteBrokerAdapter(ZerodhaKiteAdapterOptions options) : options_(std::move(options)) {
    while (options_.api_base_url.ends_with('/')) {
        options_.api_base_url.pop_back();
    }
    const bool transport_given = static_cast<bool>(options_.transport);
    if (!transport_given) {
        options_.transport = &default_http_transport;
        default_transport_ = true;
    }
    cache_ = options_.instrument_master_cache;
    if (!cache_) {
        InstrumentMasterCacheOptions cache_options{.provider_version = "1.0"};
        if (options_.instrument_master_path) {
            cache_options.storage_path = options_.instrument_master_path;
        } else if (!transport_given) {
            cache_options.storage_path = default_instrument_master_path(PROVIDER_ID);
        }
        cache_ = std::make_shared<InstrumentMasterCache>(PROVIDER_ID, std::move(cache_options));
    }
    rebuild_indexes(*cache_->records());
}

const std::string& ZerodhaKiteBrokerAdapter::adapter_id() const {
    static const std::string id(ADAPTER_ID);
    return id;
}

bool ZerodhaKiteBrokerAdapter::authenticated() const noexcept {
    std::lock_guard lock(session_mutex_);
    return authenticated_;
}

http::HttpHeaders ZerodhaKiteBrokerAdapter::session_headers() const {
    std::lock_guard lock(session_mutex_);
    http::HttpHeaders headers{{"X-Kite-Version", "3"}};
    if (!api_key_.empty() && !access_token_.empty()) {
        headers.push_back({"Authorization", "token " + api_key_.reveal() + ":" + access_token_.reveal()});
    }
    return headers;
}

void ZerodhaKiteBrokerAdapter::require_authenticated() const {
    if (!authenticated()) {
        throw ZerodhaAuthenticationError(std::string(NOT_AUTHENTICATED));
    }
}

void ZerodhaKiteBrokerAdapter::authenticate(const SecretMap& values) {
    std::string token = zerodha_kite_broker_adapter_trimmed(values, "access_token");
    if (token.empty()) {
        token = zerodha_kite_broker_adapter_trimmed(values, "request_token");
    }
    std::lock_guard lock(session_mutex_);
    api_key_ = Secret(zerodha_kite_broker_adapter_trimmed(values, "api_key"));
    api_secret_ = Secret(zerodha_kite_broker_adapter_trimmed(values, "api_secret"));
    access_token_ = Secret(std::move(token));
    authenticated_ = false;
    if (api_key_.empty()) {
        throw ZerodhaAuthenticationError("Zerodha API key is required.");
    }
    if (access_token_.empty()) {
        throw ZerodhaSessionExpiredError("Zerodha access token is required or expired.");
    }
    authenticated_ = true;
}

InteractiveAuthenticationChallenge ZerodhaKiteBrokerAdapter::begin_interactive_authentication(
    const SecretMap& credential_values, const std::string& callback_url) {
    const std::string api_key = zerodha_kite_broker_adapter_trimmed(credential_values, "api_key");
    if (api_key.empty() || zerodha_kite_broker_adapter_trimmed(credential_values, "api_secret").empty()) {
        throw ZerodhaAuthenticationError("Zerodha API key and API secret are required.");
    }
    std::string callback(core::trim_ascii(callback_url));
    if (callback.empty()) {
        callback = zerodha_kite_broker_adapter_trimmed(credential_values, "callback_url");
    }
    const UrlParts parts = split_url(callback);
    if (parts.scheme.empty() || parts.host.empty()) {
        throw ZerodhaAuthenticationError("The callback URL configured for the Zerodha application is required.");
    }
    double timeout = 180.0;
    if (const std::string text = zerodha_kite_broker_adapter_trimmed(credential_values, "authentication_timeout_seconds"); !text.empty()) {
        char* end = nullptr;
        const double seconds = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || *end != '\0') {
            throw core::ValueError("The login time-out must be a number of seconds.");
        }
        timeout = seconds == 0.0 ? 180.0 : seconds;
    }
    InteractiveAuthenticationChallenge challenge;
    challenge.provider_id = std::string(PROVIDER_ID);
    std::string correlation = core::random_uuid4();
    std::erase(correlation, '-');
    // Kite returns "redirect_params" on the callback; the receiver accepts only
    // a callback that carries this login's own correlation id.
    challenge.authentication_url =
        options_.login_url + "?" +
        form_encode({{"v", "3"}, {"api_key", api_key}, {"redirect_params", form_encode({{"state", correlation}})}});
    challenge.callback_url = callback;
    challenge.callback_path = parts.path.empty() ? "/" : parts.path;
    challenge.timeout_seconds = timeout;
    challenge.correlation_id = std::move(correlation);
    challenge.display_name = "Zerodha Login";
    challenge.metadata["callback_host"] = parts.host;
    challenge.metadata["callback_port"] = parts.port ? core::Json(*parts.port) : core::Json(nullptr);
    return challenge;
}

AuthenticatedSessionResult ZerodhaKiteBrokerAdapter::complete_interactive_authentication(
    const SecretMap& credential_values, const InteractiveAuthenticationCallback& callback) {
    if (callback.provider_id != PROVIDER_ID ||
        callback.callback_path != path_or_root(zerodha_kite_broker_adapter_trimmed(credential_values, "callback_url"))) {
        return failed_login("invalid_callback", "The broker callback did not match the pending authentication request.");
    }
    std::string status = zerodha_kite_broker_adapter_trimmed(callback.parameters, "status");
    if (status.empty()) {
        status = zerodha_kite_broker_adapter_trimmed(callback.parameters, "action");
    }
    status = core::ascii_lower(status);
    if (status == "error" || status == "denied" || status == "canceled" || status == "cancelled" ||
        !zerodha_kite_broker_adapter_trimmed(callback.parameters, "error").empty()) {
        return failed_login("broker_rejected_login", "Zerodha rejected or cancelled the login request.");
    }
    const std::string request_token = zerodha_kite_broker_adapter_trimmed(callback.parameters, "request_token");
    if (request_token.empty()) {
        return failed_login("callback_missing_information",
                            "The Zerodha callback did not contain the required login result.");
    }
    const std::string api_key = zerodha_kite_broker_adapter_trimmed(credential_values, "api_key");
    const std::string api_secret = zerodha_kite_broker_adapter_trimmed(credential_values, "api_secret");
    core::Json reply;
    try {
        std::string checksum = core::sha256_hex(api_key + request_token + api_secret);
        const std::string body =
            options_.transport(options_.api_base_url + "/session/token", {{"X-Kite-Version", "3"}}, "POST",
                               FormFields{{"api_key", api_key}, {"request_token", request_token}, {"checksum", checksum}});
        reply = core::parse_json(body);
    } catch (const core::TimeoutError& failure) {
        // The broker was not heard: the credentials were never judged.
        return failed_login("session_exchange_failed", std::string(failure.what()) +
                                                           ". Zerodha could not create the session; check the "
                                                           "internet connection and try again.");
    } catch (const ZerodhaTemporaryProviderError& failure) {
        return failed_login("session_exchange_failed", std::string(failure.what()) +
                                                           ". Zerodha could not create the session now; try again "
                                                           "in a few minutes.");
    } catch (const core::ConnectionError& failure) {
        std::string reason = failure.what();
        if (reason.starts_with(NETWORK_FAILURE_PREFIX)) {
            reason.erase(0, NETWORK_FAILURE_PREFIX.size());
        }
        return failed_login("session_exchange_failed", "Zerodha's server could not be reached (" + reason +
                                                           "). Check the internet connection and try again.");
    } catch (const std::exception&) {
        return failed_login("session_exchange_failed",
                            "Zerodha could not create an authenticated session. Check the application credentials "
                            "and try again.");
    }
    if (!reply_succeeded(reply)) {
        return failed_login("session_exchange_failed", "Zerodha could not create an authenticated session.");
    }
    const core::Json* data = core::find_key(reply, "data");
    const core::Json* token = data != nullptr && data->is_object() ? core::find_key(*data, "access_token") : nullptr;
    const std::string access_token =
        token != nullptr && token->is_string() ? std::string(core::trim_ascii(token->get<std::string>())) : "";
    if (access_token.empty()) {
        return failed_login("session_exchange_failed", "Zerodha did not return a usable access token.");
    }
    const core::UtcTime now = options_.clock ? options_.clock()
                                             : core::UtcTime{std::chrono::floor<core::Microseconds>(
                                                   std::chrono::system_clock::now().time_since_epoch())};
    // The session lasts until 06:00 in India on the day after the login.
    const auto india_day = std::chrono::floor<std::chrono::days>(now.time_since_epoch() + IST_OFFSET);
    const core::UtcTime expiry{india_day + std::chrono::days(1) + std::chrono::hours(6) - IST_OFFSET};
    const core::Json* user = data != nullptr ? core::find_key(*data, "user_id") : nullptr;

    AuthenticatedSessionResult session;
    session.provider_id = std::string(PROVIDER_ID);
    session.success = true;
    session.credential_values.emplace("api_key", Secret(api_key));
    session.credential_values.emplace("api_secret", Secret(api_secret));
    session.credential_values.emplace("callback_url", Secret(zerodha_kite_broker_adapter_trimmed(credential_values, "callback_url")));
    session.credential_values.emplace("access_token", Secret(access_token));
    session.expires_at = storage::RecordTimestamp::aware(expiry);
    session.message = "Zerodha session created.";
    session.metadata["user_id"] = user != nullptr && user->is_string() ? user->get<std::string>() : "";
    session.metadata["created_at"] = india_iso_text(now);
    session.metadata["login_date"] = india_iso_text(now).substr(0, 10);
    session.metadata["expiry_policy"] = "next_day_0600_local";
    session.metadata["session_scope"] = "hdm_session";
    return session;
}

bool ZerodhaKiteBrokerAdapter::validate_authenticated_session(const SecretMap& credential_values) {
    const std::string api_key = zerodha_kite_broker_adapter_trimmed(credential_values, "api_key");
    const std::string access_token = zerodha_kite_broker_adapter_trimmed(credential_values, "access_token");
    if (api_key.empty() || access_token.empty()) {
        return false;
    }
    core::Json reply;
    try {
        reply = core::parse_json(options_.transport(
            options_.api_base_url + "/user/profile",
            {{"X-Kite-Version", "3"}, {"Authorization", "token " + api_key + ":" + access_token}}, "GET",
            std::nullopt));
    } catch (const std::exception&) {
        return false;
    }
    const core::Json* data = core::find_key(reply, "data");
    std::lock_guard lock(session_mutex_);
    if (reply_succeeded(reply) && data != nullptr && data->is_object()) {
        api_key_ = Secret(api_key);
        if (const auto secret = credential_values.find("api_secret"); secret != credential_values.end()) {
            api_secret_ = secret->second;
        }
        access_token_ = Secret(access_token);
        authenticated_ = true;
        return true;
    }
    access_token_ = Secret();
    authenticated_ = false;
    return false;
}

void ZerodhaKiteBrokerAdapter::disconnect() {
    std::lock_guard lock(session_mutex_);
    api_key_ = Secret();
    api_secret_ = Secret();
    access_token_ = Secret();
    authenticated_ = false;
}

bool ZerodhaKiteBrokerAdapter::logout() {
    std::string api_key;
    std::string access_token;
    {
        std::lock_guard lock(session_mutex_);
        api_key = api_key_.reveal();
        access_token = access_token_.reveal();
    }
    bool confirmed = true;
    if (!api_key.empty() && !access_token.empty()) {
        try {
            const std::string url = options_.api_base_url + "/session/token?" +
                                    form_encode({{"api_key", api_key}, {"access_token", access_token}});
            confirmed = reply_succeeded(core::parse_json(
                options_.transport(url, {{"X-Kite-Version", "3"}}, "DELETE", std::nullopt)));
        } catch (const std::exception&) {
            confirmed = false;
        }
    }
    disconnect();
    return confirmed;
}

std::shared_ptr<const InstrumentMasterSnapshot> ZerodhaKiteBrokerAdapter::ensure_instrument_master(bool force) {
    require_authenticated();
    auto snapshot = cache_->ensure(
        [this] {
            return parse_zerodha_instrument_master(
                options_.transport(options_.instruments_url, session_headers(), "GET", std::nullopt));
        },
        force);
    rebuild_indexes(snapshot ? snapshot->records : std::vector<InstrumentMasterRecord>{});
    return snapshot;
}

InstrumentMasterStatus ZerodhaKiteBrokerAdapter::instrument_master_status() const { return cache_->status(); }

std::vector<InstrumentMasterRecord> ZerodhaKiteBrokerAdapter::synchronize_instruments(
    const std::vector<core::ExchangeId>& exchanges) {
    const auto snapshot = ensure_instrument_master(false);
    std::vector<core::ExchangeId> wanted;
    for (const core::ExchangeId exchange : exchanges) {
        wanted.push_back(indian::normalize_exchange(exchange));
    }
    std::vector<InstrumentMasterRecord> records;
    if (snapshot) {
        for (const InstrumentMasterRecord& record : snapshot->records) {
            if (std::find(wanted.begin(), wanted.end(), record.exchange_id) != wanted.end()) {
                records.push_back(record);
            }
        }
    }
    return records;
}

void ZerodhaKiteBrokerAdapter::rebuild_indexes(const std::vector<InstrumentMasterRecord>& records) {
    auto built = std::make_shared<Indexes>();
    for (const InstrumentMasterRecord& record : records) {
        built->by_symbol.insert_or_assign({record.exchange_id, record.canonical_symbol_id()}, record);
        built->by_token.insert_or_assign(record.instrument_token, record);
        if (!record.isin.empty()) {
            built->by_isin[core::ascii_upper(record.isin)].push_back(record);
        }
    }
    for (const auto& [key, record] : built->by_symbol) {
        std::string text;
        for (const std::string& value : record.search_values()) {
            if (!text.empty()) {
                text.push_back(SEARCH_SEPARATOR);
            }
            text += normalize_instrument_search(value);
        }
        built->search.emplace_back(record, std::move(text));
    }
    std::stable_sort(built->search.begin(), built->search.end(), [](const auto& a, const auto& b) {
        const std::string_view ea = core::enum_text(a.first.exchange_id);
        const std::string_view eb = core::enum_text(b.first.exchange_id);
        return ea != eb ? ea < eb : a.first.canonical_symbol_id() < b.first.canonical_symbol_id();
    });
    std::lock_guard lock(index_mutex_);
    indexes_ = std::move(built);
}

std::shared_ptr<const ZerodhaKiteBrokerAdapter::Indexes> ZerodhaKiteBrokerAdapter::indexes() const {
    std::lock_guard lock(index_mutex_);
    return indexes_;
}

std::vector<InstrumentMasterRecord> ZerodhaKiteBrokerAdapter::instruments() const {
    std::vector<InstrumentMasterRecord> records;
    for (const auto& [record, text] : indexes()->search) {
        records.push_back(record);
    }
    return records;
}

std::vector<InstrumentMasterRecord> ZerodhaKiteBrokerAdapter::search_instruments(
    std::string_view query, std::optional<core::ExchangeId> exchange, std::string_view segment, int limit) const {
    const std::string needle = normalize_instrument_search(query);
    const std::string wanted_segment = core::ascii_lower(core::trim_ascii(segment));
    const std::optional<core::ExchangeId> wanted_exchange =
        exchange ? std::optional(indian::normalize_exchange(*exchange)) : std::nullopt;
    const std::size_t most = static_cast<std::size_t>(std::max(1, limit == 0 ? 50 : limit));
    std::vector<InstrumentMasterRecord> found;
    for (const auto& [record, text] : indexes()->search) {
        if (found.size() >= most) {
            break;
        }
        if ((wanted_exchange && record.exchange_id != *wanted_exchange) ||
            (!wanted_segment.empty() && core::ascii_lower(record.segment) != wanted_segment) ||
            (!needle.empty() && text.find(needle) == std::string::npos)) {
            continue;
        }
        found.push_back(record);
    }
    return found;
}

std::optional<InstrumentMasterRecord> ZerodhaKiteBrokerAdapter::instrument_for_symbol(
    std::string_view canonical_symbol_id, core::ExchangeId exchange) const {
    const auto current = indexes();
    const auto held =
        current->by_symbol.find({indian::normalize_exchange(exchange), instruments::normalize_symbol_id(canonical_symbol_id)});
    return held == current->by_symbol.end() ? std::nullopt : std::optional(held->second);
}

std::optional<InstrumentMasterRecord> ZerodhaKiteBrokerAdapter::instrument_by_token(std::string_view token) const {
    const auto current = indexes();
    const auto held = current->by_token.find(core::trim_ascii(token));
    return held == current->by_token.end() ? std::nullopt : std::optional(held->second);
}

std::vector<InstrumentMasterRecord> ZerodhaKiteBrokerAdapter::instruments_by_isin(std::string_view isin) const {
    const auto current = indexes();
    const auto held = current->by_isin.find(core::ascii_upper(core::trim_ascii(isin)));
    return held == current->by_isin.end() ? std::vector<InstrumentMasterRecord>{} : held->second;
}

std::string ZerodhaKiteBrokerAdapter::translate_symbol(std::string_view canonical_symbol_id,
                                                       core::ExchangeId exchange_id) {
    if (const auto record = instrument_for_symbol(canonical_symbol_id, exchange_id)) {
        return record->trading_symbol;
    }
    return instruments::normalize_symbol_id(canonical_symbol_id);
}

std::string ZerodhaKiteBrokerAdapter::provider_symbol(std::string_view exchange_symbol, core::ExchangeId exchange_id) {
    return core::ascii_upper(exchange_text(indian::normalize_exchange(exchange_id))) + ":" +
           std::string(exchange_symbol);
}

indian::IndianProviderResponse ZerodhaKiteBrokerAdapter::fetch_historical_data(
    const indian::IndianProviderRequest& request) {
    require_authenticated();
    if (indian::normalize_record_type(request.data_type) == storage::UniversalRecordType::TICK) {
        throw ZerodhaUnsupportedTimeframeError("Zerodha historical API supports OHLCV candles, not tick data.");
    }
    ensure_instrument_master(false);
    const core::ExchangeId exchange = indian::normalize_exchange(request.exchange_id);
    std::optional<InstrumentMasterRecord> record = instrument_for_symbol(request.exchange_symbol, exchange);
    if (!record) {
        const auto colon = request.provider_symbol.rfind(':');
        record = instrument_for_symbol(
            colon == std::string::npos ? request.provider_symbol : request.provider_symbol.substr(colon + 1), exchange);
    }
    if (!record) {
        throw ZerodhaSymbolNotFoundError("Zerodha instrument not found for " + core::ascii_upper(exchange_text(exchange)) +
                                         ":" + request.exchange_symbol + ".");
    }
    // The token becomes a path segment: only a plain number may go there.
    const std::string& token = record->instrument_token;
    if (token.empty() || token.size() > 20 ||
        !std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        throw ZerodhaSymbolNotFoundError("Zerodha instrument not found for " + core::ascii_upper(exchange_text(exchange)) +
                                         ":" + request.exchange_symbol + ".");
    }
    const std::string interval = zerodha_interval(request.timeframe);
    const std::string url =
        options_.api_base_url + "/instruments/historical/" + token + "/" + interval + "?" +
        form_encode({{"from", kite_datetime(request.start_datetime)},
                     {"to", kite_datetime(request.end_datetime)},
                     {"continuous", truthy(request.metadata, "continuous") ? "1" : "0"},
                     {"oi", truthy(request.metadata, "oi") ? "1" : "0"}});
    indian::IndianProviderResponse response{.request = request};
    response.rows = normalize_zerodha_candles(
        core::parse_json(options_.transport(url, session_headers(), "GET", std::nullopt)));
    response.metadata = core::Json{
        {"broker", "zerodha"},
        {"adapter", std::string(ADAPTER_ID)},
        {"instrument_token", record->instrument_token},
        {"isin", record->isin},
        {"tick_size", record->tick_size},
        {"lot_size", record->lot_size},
        {"segment", record->segment},
        {"expiry", record->expiry ? core::Json(instruments::iso_date_text(*record->expiry)) : core::Json("")},
        {"instrument_status", record->status},
        {"tradable", record->tradable},
        {"corporate_action_source", "not_provided_by_historical_candle_endpoint"},
    };
    return response;
}

}  // namespace tav::providers::zerodha
