#include "providers/support/KiteFakeServer.hpp"

#include <chrono>
#include <cstdio>
#include <optional>

#include "core/Sha256.hpp"

namespace tav::providers::testing {
namespace {

constexpr const char* INSTRUMENTS_CSV =
    "instrument_token,exchange_token,tradingsymbol,name,last_price,expiry,strike,tick_size,lot_size,"
    "instrument_type,segment,exchange\n"
    "738561,2885,RELIANCE,RELIANCE INDUSTRIES,0,,0,0.05,1,EQ,NSE,NSE\n"
    "4267265,16669,BAJAJ-AUTO,BAJAJ AUTO,0,,0,0.05,1,EQ,NSE,NSE\n"
    "128083204,500325,RELIANCE,RELIANCE INDUSTRIES,0,,0,0.05,1,EQ,BSE,BSE\n";

constexpr const char* CANDLES_JSON =
    R"({"status":"success","data":{"candles":[)"
    R"(["2024-01-02T09:15:00+0530",2500.5,2510,2495.25,2505,12000],)"
    R"(["2024-01-02T09:16:00+0530",2505,2507,2501,2506],)"
    R"(["2024-01-02T09:17:00+0530",2506,2508,2504,2507,900,15])"
    R"(]}})";

//! "yyyy-mm-dd hh:mm:ss" (a blank or "+" between), Kolkata wall-clock minutes.
std::optional<std::chrono::local_time<std::chrono::minutes>> kite_minute(const std::string& text) {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    int hour = 0;
    int minute = 0;
    char separator = 0;
    if (std::sscanf(text.c_str(), "%d-%u-%u%c%d:%d", &year, &month, &day, &separator, &hour, &minute) != 6) {
        return std::nullopt;
    }
    return std::chrono::local_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} +
           std::chrono::hours{hour} + std::chrono::minutes{minute};
}

//! Up to `count` one-minute candles of weekday sessions in [from, to].
std::string session_candles(const std::string& from_text, const std::string& to_text, int count) {
    using namespace std::chrono;
    const auto from = kite_minute(from_text);
    const auto to = kite_minute(to_text);
    std::string out = R"({"status":"success","data":{"candles":[)";
    int written = 0;
    for (auto at = from.value_or(local_time<minutes>{}); from && to && at <= *to && written < count; at += minutes{1}) {
        const auto midnight = floor<days>(at);
        const auto minute_of_day = (at - midnight).count();
        if (weekday{midnight}.iso_encoding() > 5 || minute_of_day < 9 * 60 + 15 || minute_of_day > 15 * 60 + 29) {
            continue;
        }
        const year_month_day date{midnight};
        char line[128];
        const double price = 2500.0 + written % 50;
        std::snprintf(line, sizeof line, R"(%s["%04d-%02u-%02uT%02ld:%02ld:00+0530",%.2f,%.2f,%.2f,%.2f,%d])",
                      written == 0 ? "" : ",", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                      static_cast<unsigned>(date.day()), static_cast<long>(minute_of_day / 60),
                      static_cast<long>(minute_of_day % 60), price, price + 1.0, price - 1.0, price + 0.5,
                      100 + written);
        out += line;
        ++written;
    }
    return out + "]}}";
}

std::string json_reply(const std::string& status, const std::string& data) {
    return R"({"status":")" + status + R"(","data":)" + data + "}";
}

}  // namespace

KiteFakeServer::KiteFakeServer() {
    auto& server = routes();
    const auto log = [this](const httplib::Request& request) {
        std::lock_guard lock(targets_mutex_);
        targets_.emplace_back(request.method, request.target);
    };
    const auto forced = [this](httplib::Response& response) {
        if (forced_status == 0) {
            return false;
        }
        response.status = forced_status;
        if (!forced_retry_after.empty()) {
            response.set_header("Retry-After", forced_retry_after);
        }
        if (forced_status >= 300 && forced_status < 400) {
            response.set_header("Location", "http://127.0.0.1:1/elsewhere");
        }
        response.set_content(R"({"status":"error","message":"forced"})", "application/json");
        return true;
    };
    server.Post("/session/token", [log, forced](const httplib::Request& request, httplib::Response& response) {
        log(request);
        if (forced(response)) {
            return;
        }
        const std::string expected =
            core::sha256_hex(std::string(API_KEY) + request.get_param_value("request_token") + API_SECRET);
        if (request.get_header_value("X-Kite-Version") != "3" || request.get_param_value("api_key") != API_KEY ||
            request.get_param_value("checksum") != expected) {
            response.status = 403;
            response.set_content(R"({"status":"error","message":"Invalid checksum"})", "application/json");
            return;
        }
        response.set_content(json_reply("success", std::string(R"({"user_id":"AB1234","access_token":")") +
                                                       ACCESS_TOKEN + R"("})"),
                             "application/json");
    });
    const auto session_ok = [](const httplib::Request& request) {
        return request.get_header_value("X-Kite-Version") == "3" &&
               request.get_header_value("Authorization") == std::string("token ") + API_KEY + ":" + ACCESS_TOKEN;
    };
    server.Get("/user/profile", [log, forced, session_ok](const httplib::Request& request, httplib::Response& response) {
        log(request);
        if (forced(response)) {
            return;
        }
        if (!session_ok(request)) {
            response.status = 403;
            response.set_content(R"({"status":"error","message":"Incorrect api_key or access_token."})",
                                 "application/json");
            return;
        }
        response.set_content(json_reply("success", R"({"user_id":"AB1234"})"), "application/json");
    });
    server.Delete("/session/token", [log, forced](const httplib::Request& request, httplib::Response& response) {
        log(request);
        if (forced(response)) {
            return;
        }
        const bool known = request.get_param_value("access_token") == ACCESS_TOKEN &&
                           request.get_param_value("api_key") == API_KEY;
        response.set_content(json_reply(known ? "success" : "error", "true"), "application/json");
    });
    server.Get("/instruments", [this, log, forced](const httplib::Request& request, httplib::Response& response) {
        log(request);
        if (!forced(response)) {
            std::string rows;
            {
                const std::lock_guard lock(targets_mutex_);
                rows = extra_instrument_rows_;
            }
            response.set_content(std::string(INSTRUMENTS_CSV) + rows, "text/csv");
        }
    });
    server.Get(R"(/instruments/historical/(\d+)/(\w+))",
               [this, log, forced, session_ok](const httplib::Request& request, httplib::Response& response) {
                   log(request);
                   if (forced(response)) {
                       return;
                   }
                   if (!session_ok(request)) {
                       response.status = 403;
                       return;
                   }
                   response.set_content(candles_per_request > 0
                                            ? session_candles(request.get_param_value("from"),
                                                              request.get_param_value("to"), candles_per_request)
                                            : std::string(CANDLES_JSON),
                                        "application/json");
               });
}

std::vector<std::string> KiteFakeServer::targets(const std::string& method, const std::string& path) const {
    std::lock_guard lock(targets_mutex_);
    std::vector<std::string> found;
    for (const auto& [logged_method, target] : targets_) {
        if (logged_method == method && target.substr(0, target.find('?')) == path) {
            found.push_back(target);
        }
    }
    return found;
}

}  // namespace tav::providers::testing
