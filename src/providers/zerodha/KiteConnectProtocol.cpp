#include "providers/zerodha/KiteConnectProtocol.hpp"

#include <fmt/format.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <mutex>

#include "core/AsciiText.hpp"
#include "core/FailureKinds.hpp"
#include "core/IsoTime.hpp"
#include "core/TimeFormat.hpp"
#include "providers/http/HttpsSession.hpp"
#include "providers/zerodha/KiteConnectErrors.hpp"

namespace tav::providers::zerodha {
namespace {

struct IntervalName {
    std::string_view timeframe;
    std::string_view interval;
};

constexpr IntervalName INTERVALS[] = {
    {"m1", "minute"},       {"1m", "minute"},         {"minute", "minute"},     {"5m", "5minute"},
    {"m5", "5minute"},      {"5minute", "5minute"},   {"15m", "15minute"},      {"m15", "15minute"},
    {"15minute", "15minute"}, {"30m", "30minute"},    {"m30", "30minute"},      {"30minute", "30minute"},
    {"1h", "60minute"},     {"h1", "60minute"},       {"60m", "60minute"},      {"60minute", "60minute"},
    {"d1", "day"},          {"1d", "day"},            {"day", "day"},           {"daily", "day"},
};

std::string lower_trimmed(std::string_view text) { return core::ascii_lower(core::trim_ascii(text)); }

//! Seconds since the epoch of an RFC 7231 date ("Sun, 06 Nov 1994 08:49:37 GMT"
//! and its two obsolete forms); a date without a zone counts as UTC.
std::optional<std::int64_t> parse_http_date(const std::string& text) {
    for (const char* format : {"%a, %d %b %Y %H:%M:%S", "%A, %d-%b-%y %H:%M:%S", "%a %b %d %H:%M:%S %Y"}) {
        std::tm parts{};
        const char* end = ::strptime(text.c_str(), format, &parts);
        if (end == nullptr) {
            continue;
        }
        std::string_view rest = core::trim_ascii(end);
        if (!rest.empty() && rest != "GMT" && rest != "UTC") {
            continue;
        }
        return static_cast<std::int64_t>(::timegm(&parts));
    }
    return std::nullopt;
}

bool is_unreserved(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

void append_encoded(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (const char c : text) {
        if (is_unreserved(c)) {
            out.push_back(c);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(HEX[byte >> 4]);
            out.push_back(HEX[byte & 0x0F]);
        }
    }
}

http::HttpMethod method_of(const std::string& method) {
    if (method == "POST") {
        return http::HttpMethod::Post;
    }
    if (method == "DELETE") {
        return http::HttpMethod::Delete;
    }
    if (method == "GET") {
        return http::HttpMethod::Get;
    }
    throw core::ValueError("Unsupported Zerodha request method: " + method);
}

[[noreturn]] void raise_for_reply(const http::HttpResponse& response) {
    const int status = response.status;
    if (status == 401 || status == 403) {
        throw ZerodhaSessionExpiredError(fmt::format("Zerodha authentication failed or session expired: HTTP {}",
                                                     status));
    }
    if (status == 429) {
        throw ZerodhaRateLimitError("Zerodha API rate limit exceeded.", parse_retry_after(response.headers));
    }
    if (status == 404) {
        throw ZerodhaSymbolNotFoundError("Zerodha symbol or instrument token was not found.");
    }
    if (status == 408 || status == 500 || status == 502 || status == 503 || status == 504) {
        throw ZerodhaTemporaryProviderError(
            fmt::format("Zerodha service is temporarily unavailable: HTTP {}", status), status);
    }
    throw core::RuntimeError(fmt::format("Zerodha request failed: HTTP {}", status));
}

}  // namespace

std::string zerodha_interval(std::string_view timeframe) {
    const std::string key = lower_trimmed(timeframe);
    for (const IntervalName& name : INTERVALS) {
        if (name.timeframe == key) {
            return std::string(name.interval);
        }
    }
    throw ZerodhaUnsupportedTimeframeError("Unsupported Zerodha timeframe: " + std::string(timeframe));
}

std::string kite_datetime(core::UtcTime instant) {
    const core::LocalTime india{instant.time_since_epoch() + IST_OFFSET};
    return core::format_iso_naive(std::chrono::floor<std::chrono::seconds>(india), core::IsoPrecision::SECONDS, ' ');
}

std::vector<core::Json> normalize_zerodha_candles(const core::Json& payload) {
    if (const core::Json* status = core::find_key(payload, "status"); status != nullptr && status->is_string() &&
                                                                       lower_trimmed(status->get<std::string>()) !=
                                                                           "success") {
        for (const char* key : {"message", "error_type"}) {
            if (const core::Json* text = core::find_key(payload, key); text != nullptr && text->is_string() &&
                                                                       !text->get<std::string>().empty()) {
                throw core::RuntimeError(text->get<std::string>());
            }
        }
        throw core::RuntimeError("Zerodha historical request failed.");
    }
    std::vector<core::Json> rows;
    const core::Json* data = core::find_key(payload, "data");
    const core::Json* candles = data != nullptr && data->is_object() ? core::find_key(*data, "candles") : nullptr;
    if (candles == nullptr || !candles->is_array()) {
        return rows;
    }
    rows.reserve(candles->size());
    for (const core::Json& candle : *candles) {
        if (!candle.is_array() || candle.size() < 5) {
            continue;
        }
        core::Json row = core::Json::object();
        row["timestamp"] = candle[0];
        row["open"] = candle[1];
        row["high"] = candle[2];
        row["low"] = candle[3];
        row["close"] = candle[4];
        row["volume"] = candle.size() > 5 ? candle[5] : core::Json(0);
        row["metadata"] = candle.size() > 6 ? core::Json{{"open_interest", candle[6]}} : core::Json::object();
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<double> parse_retry_after(const http::HttpHeaders& headers, std::optional<core::UtcTime> now) {
    const std::string* header = http::find_header(headers, "Retry-After");
    if (header == nullptr) {
        return std::nullopt;
    }
    const std::string value(core::trim_ascii(*header));
    if (value.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double seconds = std::strtod(value.c_str(), &end);
    if (end != value.c_str() && *end == '\0') {
        if (!std::isfinite(seconds)) {
            return std::nullopt;
        }
        return std::max(0.0, seconds);
    }
    const auto when = parse_http_date(value);
    if (!when) {
        return std::nullopt;
    }
    const core::UtcTime moment = now ? *now : core::UtcTime{std::chrono::floor<core::Microseconds>(
                                                  std::chrono::system_clock::now().time_since_epoch())};
    const double from_now = static_cast<double>(*when) -
                            std::chrono::duration<double>(moment.time_since_epoch()).count();
    return std::max(0.0, from_now);
}

std::string form_encode(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) {
            out.push_back('&');
        }
        append_encoded(out, name);
        out.push_back('=');
        append_encoded(out, value);
    }
    return out;
}

KiteTransport make_kite_http_transport(std::string ca_file, std::chrono::seconds timeout) {
    // One keep-alive session per transport; calls from several threads take turns.
    struct Shared {
        std::mutex mutex;
        http::HttpsSession session;
        std::string ca_file;
    };
    auto shared = std::make_shared<Shared>();
    shared->ca_file = std::move(ca_file);
    return [shared, timeout](const std::string& url, const http::HttpHeaders& headers, const std::string& method,
                             const std::optional<FormFields>& form) {
        http::HttpRequest request;
        request.method = method_of(method);
        request.url = url;
        request.headers = headers;
        request.connect_timeout = timeout;
        request.read_timeout = timeout;
        // Nothing, or only a trickle, for as long ends the request as well.
        request.slow_transfer_window = timeout;
        request.ca_file = shared->ca_file;
        if (form) {
            request.form_body = form_encode(*form);
        }
        http::HttpResponse response;
        try {
            std::lock_guard lock(shared->mutex);
            response = shared->session.perform(request);
        } catch (const http::UrlError& failure) {
            if (const auto* timed_out = http::find_cause<core::TimeoutError>(failure)) {
                // "The server is not answering (...)": the trader is told which server.
                std::string text = timed_out->what();
                if (text.starts_with("The server")) {
                    text.replace(0, std::string_view("The server").size(), "Zerodha's server");
                }
                throw core::TimeoutError(text);
            }
            const auto* cause = http::find_cause<core::ConnectionError>(failure);
            throw core::ConnectionError(std::string(NETWORK_FAILURE_PREFIX) +
                                        (cause != nullptr ? cause->what() : "the request could not be sent"));
        }
        if (response.status >= 300) {
            raise_for_reply(response);
        }
        return std::move(response.body);
    };
}

std::string default_http_transport(const std::string& url, const http::HttpHeaders& headers,
                                   const std::string& method, const std::optional<FormFields>& form) {
    static const KiteTransport transport = make_kite_http_transport();
    return transport(url, headers, method, form);
}

}  // namespace tav::providers::zerodha
