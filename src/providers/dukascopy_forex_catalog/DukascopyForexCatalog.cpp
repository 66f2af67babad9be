// providers/dukascopy_forex_catalog/DukascopyForexCatalog.cpp
#include "providers/dukascopy_forex_catalog/DukascopyForexCatalog.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>
#include <utility>

#include "core/AtomicFile.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "core/StaleTemporaries.hpp"
#include "providers/http/HttpErrors.hpp"
#include "providers/http/HttpsSession.hpp"

namespace tav::providers::dukascopy {

namespace {

constexpr std::chrono::milliseconds REQUEST_TIMEOUT{10'000};
constexpr double MIN_RETRY_AFTER_SECONDS = 0.25;
constexpr double MAX_RETRY_AFTER_SECONDS = 2.0;
constexpr double FALLBACK_WAIT_PER_ATTEMPT_SECONDS = 0.5;

bool is_forex_currency(std::string_view code) {
    return std::binary_search(FOREX_CURRENCY_CODES.begin(), FOREX_CURRENCY_CODES.end(), code);
}

std::shared_ptr<const DukascopyCatalogState> bundled_state() {
    auto state = std::make_shared<DukascopyCatalogState>();
    state->symbols.insert(BUNDLED_FOREX_SYMBOLS.begin(), BUNDLED_FOREX_SYMBOLS.end());
    state->source = std::string(BUNDLED_CATALOG_SOURCE);
    return state;
}

//! A text member, or nothing when absent; throws for another type.
std::string optional_text(const core::Json& object, std::string_view key) {
    const core::Json* value = core::find_key(object, key);
    if (value == nullptr || value->is_null()) {
        return {};
    }
    if (!value->is_string()) {
        throw core::TypeError("wrong type");
    }
    return value->get<std::string>();
}

//! The cache as a state, or nothing when the file is to be ignored.
std::shared_ptr<DukascopyCatalogState> load_cache(const std::filesystem::path& path) {
    try {
        const core::Json document = core::read_json_file(path);
        if (!document.is_object()) {
            return nullptr;
        }
        const core::Json* symbols = core::find_key(document, "symbols");
        if (symbols == nullptr || !symbols->is_array() || symbols->empty()) {
            return nullptr;
        }
        auto state = std::make_shared<DukascopyCatalogState>();
        for (const core::Json& entry : *symbols) {
            if (!entry.is_string()) {
                return nullptr;
            }
            state->symbols.insert(normalize_dukascopy_forex_symbol(entry.get<std::string>()));
        }
        state->source = optional_text(document, "source");
        if (state->source.empty()) {
            state->source = "cache";
        }
        state->refreshed_at = optional_text(document, "refreshed_at");
        return state;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::string failure_text(const std::exception& failure) {
    const std::string text = failure.what();
    return text.empty() ? std::string(http::failure_kind_name(failure)) : text;
}

std::string instrument_list_url(const InstrumentListSettings& settings) {
    return instrument_list_source(settings) + std::string(INSTRUMENT_LIST_QUERY);
}

std::vector<std::string> fetch_once(http::HttpsSession& session, const InstrumentListSettings& settings) {
    http::HttpRequest request;
    request.url = instrument_list_url(settings);
    request.headers = {{"Accept", "application/json"}, {"User-Agent", std::string(CATALOG_USER_AGENT)}};
    request.connect_timeout = REQUEST_TIMEOUT;
    request.read_timeout = REQUEST_TIMEOUT;
    request.ca_file = settings.ca_file;
    const http::HttpResponse response = session.perform(request);
    http::raise_for_status(request.url, response);
    const core::Json answer = core::parse_json(response.body);
    if (!answer.is_array()) {
        throw core::ValueError("Dukascopy instrument API did not return a list.");
    }
    std::vector<std::string> pairs = forex_symbols_from_payload(answer);
    if (pairs.empty()) {
        throw core::ValueError("Dukascopy instrument API returned no recognised Forex pairs.");
    }
    return pairs;
}

}  // namespace

const std::array<std::string_view, 70> BUNDLED_FOREX_SYMBOLS{
    "AUDCAD", "AUDCHF", "AUDJPY", "AUDNZD", "AUDSGD", "AUDUSD", "CADCHF", "CADHKD", "CADJPY", "CHFJPY",
    "CHFPLN", "CHFSGD", "EURAUD", "EURBRL", "EURCAD", "EURCHF", "EURCZK", "EURDKK", "EURGBP", "EURHKD",
    "EURHUF", "EURJPY", "EURMXN", "EURNOK", "EURNZD", "EURPLN", "EURRUB", "EURSEK", "EURSGD", "EURTHB",
    "EURTRY", "EURUSD", "EURZAR", "GBPAUD", "GBPCAD", "GBPCHF", "GBPJPY", "GBPNZD", "GBPUSD", "HKDJPY",
    "HUFJPY", "MXNJPY", "NZDCAD", "NZDCHF", "NZDJPY", "NZDSGD", "NZDUSD", "SGDJPY", "TRYJPY", "USDBRL",
    "USDCAD", "USDCHF", "USDCNH", "USDCZK", "USDDKK", "USDHKD", "USDHUF", "USDILS", "USDJPY", "USDMXN",
    "USDNOK", "USDPLN", "USDRON", "USDRUB", "USDSEK", "USDSGD", "USDTHB", "USDTRY", "USDZAR", "ZARJPY",
};

const std::array<std::string_view, 39> FOREX_CURRENCY_CODES{
    "AED", "AUD", "BHD", "BRL", "CAD", "CHF", "CLP", "CNH", "CNY", "COP", "CZK", "DKK", "EUR",
    "GBP", "HKD", "HUF", "IDR", "ILS", "INR", "JPY", "KRW", "KWD", "MXN", "MYR", "NOK", "NZD",
    "PHP", "PLN", "QAR", "RON", "RUB", "SAR", "SEK", "SGD", "THB", "TRY", "TWD", "USD", "ZAR",
};

std::string normalize_dukascopy_forex_symbol(std::string_view value) {
    std::string cleaned;
    bool ascii = true;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            // Part of a non-ASCII character, which may be a letter: kept, so the
            // result is refused below.
            ascii = false;
            cleaned.push_back(c);
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            cleaned.push_back(static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c));
        }
    }
    if (!ascii || cleaned.size() != 6) {
        throw core::ValueError("Dukascopy Forex symbols must be six ASCII letters.");
    }
    return cleaned;
}

std::vector<std::string> forex_symbols_from_payload(const core::Json& items) {
    std::set<std::string> pairs;
    if (!items.is_array()) {
        return {};
    }
    for (const core::Json& item : items) {
        if (!item.is_object()) {
            continue;
        }
        const core::Json* name = core::find_key(item, "name");
        if (name == nullptr || !name->is_string() || name->get_ref<const std::string&>().empty()) {
            name = core::find_key(item, "id");
        }
        if (name == nullptr || !name->is_string()) {
            continue;
        }
        std::string pair;
        try {
            pair = normalize_dukascopy_forex_symbol(name->get_ref<const std::string&>());
        } catch (const core::ValueError&) {
            continue;
        }
        if (is_forex_currency(std::string_view(pair).substr(0, 3)) &&
            is_forex_currency(std::string_view(pair).substr(3))) {
            pairs.insert(std::move(pair));
        }
    }
    return {pairs.begin(), pairs.end()};
}

std::optional<double> retry_after_seconds(const http::HttpHeaders& headers) {
    const std::string* header = http::find_header(headers, "Retry-After");
    if (header == nullptr) {
        return std::nullopt;
    }
    const auto seconds = core::parse_double(core::trim_ascii(*header));
    if (!seconds || !std::isfinite(*seconds)) {
        return std::nullopt;
    }
    return seconds;
}

std::string instrument_list_source(const InstrumentListSettings& settings) {
    std::string address = settings.service_address;
    while (!address.empty() && address.back() == '/') {
        address.pop_back();
    }
    return address + std::string(INSTRUMENT_LIST_PATH);
}

std::vector<std::string> fetch_instrument_list(const InstrumentListSettings& settings) {
    http::HttpsSession session;
    std::exception_ptr last_failure;
    std::string last_text;
    for (int attempt = 1; attempt <= CATALOG_REFRESH_ATTEMPTS; ++attempt) {
        try {
            return fetch_once(session, settings);
        } catch (const http::HttpError& failure) {
            last_failure = std::current_exception();
            last_text = failure_text(failure);
            if (failure.status() != 429 || attempt == CATALOG_REFRESH_ATTEMPTS) {
                break;
            }
            const auto header = retry_after_seconds(failure.headers());
            const double wait = header ? std::clamp(*header, MIN_RETRY_AFTER_SECONDS, MAX_RETRY_AFTER_SECONDS)
                                       : FALLBACK_WAIT_PER_ATTEMPT_SECONDS * attempt;
            if (settings.sleep) {
                settings.sleep(wait);
            } else {
                std::this_thread::sleep_for(std::chrono::duration<double>(wait));
            }
        } catch (const std::exception& failure) {
            last_failure = std::current_exception();
            last_text = failure_text(failure);
            break;
        }
    }
    try {
        std::rethrow_exception(last_failure);
    } catch (...) {
        std::throw_with_nested(core::RuntimeError("Dukascopy instrument refresh failed: " + last_text));
    }
}

namespace {

//! The cache's temporary file: its name with the extension ".tmp".
core::TempNameScheme forex_catalog_cache_temp_name(const std::filesystem::path& cache_path) {
    const auto namer = [](const std::filesystem::path& target) {
        return std::filesystem::path(target).replace_extension(".tmp");
    };
    return {namer,
            [temp = namer(cache_path).filename().string(),
             cache = cache_path.filename().string()](std::string_view name) -> std::optional<core::TempFileOrigin> {
                if (name != temp) return std::nullopt;
                return core::TempFileOrigin{cache, std::nullopt};
            }};
}

}  // namespace

DukascopyForexCatalog::DukascopyForexCatalog(std::filesystem::path cache_path, ForexSymbolFetcher fetcher,
                                             InstrumentListSettings settings)
    : cache_path_(std::move(cache_path)),
      fetcher_(fetcher ? std::move(fetcher) : ForexSymbolFetcher([settings] { return fetch_instrument_list(settings); })),
      refreshed_source_(instrument_list_source(settings)),
      last_error_(std::make_shared<const std::string>()) {
    // What a save a killed process left beside the cache.
    (void)core::remove_stale_temporaries_of(cache_path_, forex_catalog_cache_temp_name(cache_path_));
    if (auto cached = load_cache(cache_path_)) {
        cached->symbols.insert(BUNDLED_FOREX_SYMBOLS.begin(), BUNDLED_FOREX_SYMBOLS.end());
        state_.store(std::move(cached));
    } else {
        state_.store(bundled_state());
    }
}

std::vector<std::string> DukascopyForexCatalog::symbols() const {
    const auto state = state_.load();
    return {state->symbols.begin(), state->symbols.end()};
}

std::string DukascopyForexCatalog::source() const { return state_.load()->source; }

bool DukascopyForexCatalog::contains(std::string_view symbol) const {
    try {
        return state_.load()->symbols.contains(normalize_dukascopy_forex_symbol(symbol));
    } catch (const core::ValueError&) {
        return false;
    }
}

bool DukascopyForexCatalog::refresh() {
    auto fresh = std::make_shared<DukascopyCatalogState>();
    try {
        for (const std::string& value : fetcher_()) {
            fresh->symbols.insert(normalize_dukascopy_forex_symbol(value));
        }
    } catch (const std::exception& failure) {
        last_error_.store(std::make_shared<const std::string>(failure_text(failure)));
        return false;
    }
    if (fresh->symbols.empty()) {
        last_error_.store(std::make_shared<const std::string>("Official instrument catalog contained no Forex pairs."));
        return false;
    }
    fresh->source = refreshed_source_;
    fresh->refreshed_at = core::format_iso_utc(
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()),
        core::IsoPrecision::AUTO);
    std::shared_ptr<const DukascopyCatalogState> published = fresh;
    state_.store(published);
    last_error_.store(std::make_shared<const std::string>());
    save_cache(*published);
    return true;
}

void DukascopyForexCatalog::save_cache(const DukascopyCatalogState& state) const {
    if (cache_path_.has_parent_path()) {
        std::filesystem::create_directories(cache_path_.parent_path());
    }
    const core::Json document{{"refreshed_at", state.refreshed_at},
                              {"source", state.source},
                              {"symbols", std::vector<std::string>(state.symbols.begin(), state.symbols.end())}};
    core::JsonStyle style = core::JsonStyle::python_default();
    style.sort_keys = true;
    core::publish_text_atomically(cache_path_, core::dump_json(document, style),
                                  core::AtomicFileOptions{}.with_temp_name(forex_catalog_cache_temp_name(cache_path_)));
}

core::Json DukascopyForexCatalog::status() const {
    const auto state = state_.load();
    return core::Json{{"provider", "dukascopy"},
                      {"source", state->source},
                      {"refreshed_at", state->refreshed_at},
                      {"instrument_count", state->symbols.size()},
                      {"cache_path", cache_path_.string()},
                      {"last_refresh_error", *last_error_.load()}};
}

core::Json DukascopyForexCatalog::generic_forex_config() const {
    const auto state = state_.load();
    core::Json config = core::Json::object();
    for (const std::string& pair : state->symbols) {
        config[pair] = generic_forex_entry(pair);
    }
    return config;
}

core::Json generic_forex_entry(const std::string& pair) {
    const bool yen = pair.ends_with("JPY");
    return core::Json{{"dukascopy_symbol", pair},
                      {"display_name", pair.substr(0, 3) + "/" + pair.substr(3)},
                      {"price_scale", yen ? 1000 : 100000},
                      {"pip_size", yen ? 0.01 : 0.0001},
                      {"asset_class", "forex"}};
}

}  // namespace tav::providers::dukascopy
