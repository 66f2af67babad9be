// providers/zerodha/KiteConnectProtocol.hpp
//
// The wire side of Kite Connect (version 3): interval names, the wall-clock
// form of candle bounds, candle normalisation, Retry-After, form encoding and
// the HTTPS transport with the broker's failure mapping. Transport failures
// carry only a status code or a network reason, never an address: logout
// puts the access token in its query.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "providers/http/HttpErrors.hpp"

namespace tav::providers::zerodha {

//! India Standard Time, UTC+05:30 all year (India keeps no daylight saving time).
inline constexpr core::Microseconds IST_OFFSET = std::chrono::minutes(330);

//! Form fields in sending order.
using FormFields = std::vector<std::pair<std::string, std::string>>;

//! The start of a transport failure's text ("Zerodha network request failed: {reason}").
inline constexpr std::string_view NETWORK_FAILURE_PREFIX = "Zerodha network request failed: ";

//! Sends one request and returns the body; throws the broker failures of `default_http_transport`.
using KiteTransport = std::function<std::string(const std::string& url, const http::HttpHeaders& headers,
                                                const std::string& method, const std::optional<FormFields>& form)>;

//! The Kite interval of a timeframe ("5m" -> "5minute");
//! ZerodhaUnsupportedTimeframeError "Unsupported Zerodha timeframe: {timeframe}".
[[nodiscard]] std::string zerodha_interval(std::string_view timeframe);

//! The instant's India wall clock as "YYYY-MM-DD HH:MM:SS" (fractions dropped).
[[nodiscard]] std::string kite_datetime(core::UtcTime instant);

//! The candle rows of a historical reply, in the reply's order; arrays of fewer
//! than five elements are skipped. A reply whose status is not "success" fails
//! with its message (core::RuntimeError).
[[nodiscard]] std::vector<core::Json> normalize_zerodha_candles(const core::Json& payload);

//! Seconds to wait from a Retry-After header: a number (at least 0) or an HTTP
//! date (seconds from `now`, at least 0); nothing when absent, unreadable or not finite.
[[nodiscard]] std::optional<double> parse_retry_after(const http::HttpHeaders& headers,
                                                      std::optional<core::UtcTime> now = std::nullopt);

//! application/x-www-form-urlencoded: unreserved characters kept, space as "+", the rest %XX.
[[nodiscard]] std::string form_encode(const FormFields& fields);

//! The HTTPS transport over the providers' one client: `timeout` (30 s) to
//! connect, between reads and as the window in which a reply must keep up the
//! transport's minimum rate (a broker that does not answer, or trickles, fails
//! with core::TimeoutError "Zerodha's server is not answering ..." or "...is
//! too slow ..."), no redirects (a 3xx is a failure), certificates always
//! verified, against `ca_file` when one is given (tests only).
[[nodiscard]] KiteTransport make_kite_http_transport(std::string ca_file = {},
                                                     std::chrono::seconds timeout = std::chrono::seconds(30));

//! `make_kite_http_transport()` as a function.
std::string default_http_transport(const std::string& url, const http::HttpHeaders& headers,
                                   const std::string& method, const std::optional<FormFields>& form);

}  // namespace tav::providers::zerodha
