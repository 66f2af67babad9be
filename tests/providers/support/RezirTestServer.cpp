// providers/support/RezirTestServer.cpp
#include "providers/support/RezirTestServer.hpp"

#include <chrono>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "core/Json.hpp"

namespace tav::providers::testing {

std::string encode_rezir_ticks(const std::vector<RezirTestTick>& ticks, double multiplier) {
    core::Json answer = core::Json::object();
    if (ticks.empty()) {
        answer["timestamp"] = 0;
        answer["multiplier"] = multiplier;
        for (const char* key : {"times", "bids", "asks", "bidVolumes", "askVolumes"}) {
            answer[key] = core::Json::array();
        }
        return core::dump_json(answer);
    }
    answer["timestamp"] = ticks.front().time_ms;
    answer["bid"] = ticks.front().bid;
    answer["ask"] = ticks.front().ask;
    answer["multiplier"] = multiplier;
    core::Json times = core::Json::array();
    core::Json bids = core::Json::array();
    core::Json asks = core::Json::array();
    core::Json bid_volumes = core::Json::array();
    core::Json ask_volumes = core::Json::array();
    std::int64_t previous_time = ticks.front().time_ms;
    double previous_bid = ticks.front().bid;
    double previous_ask = ticks.front().ask;
    for (const auto& tick : ticks) {
        times.push_back(tick.time_ms - previous_time);
        bids.push_back(std::llround((tick.bid - previous_bid) / multiplier));
        asks.push_back(std::llround((tick.ask - previous_ask) / multiplier));
        bid_volumes.push_back(tick.bid_volume);
        ask_volumes.push_back(tick.ask_volume);
        previous_time = tick.time_ms;
        previous_bid = tick.bid;
        previous_ask = tick.ask;
    }
    answer["times"] = std::move(times);
    answer["bids"] = std::move(bids);
    answer["asks"] = std::move(asks);
    answer["bidVolumes"] = std::move(bid_volumes);
    answer["askVolumes"] = std::move(ask_volumes);
    return core::dump_json(answer);
}

std::string rezir_tick_path(const std::string& instrument, std::int64_t hour_epoch_seconds) {
    using namespace std::chrono;
    const sys_seconds t{seconds{hour_epoch_seconds}};
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const auto hour = duration_cast<hours>(t - day).count();
    return fmt::format("/ticks/{}/{}/{}/{}/{}", instrument, static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hour);
}

RezirTestServer::RezirTestServer() {
    routes().Get(R"(/v1/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        const int now_in_flight = ++in_flight_;
        int peak = peak_.load();
        while (now_in_flight > peak && !peak_.compare_exchange_weak(peak, now_in_flight)) {
        }
        const std::string path = req.path.substr(3);
        std::optional<RezirScriptedAnswer> answer;
        std::function<std::optional<RezirScriptedAnswer>(const std::string&)> fallback;
        {
            std::lock_guard lock(mutex_);
            const int attempt = attempts_[path]++;
            if (auto found = scripts_.find(path); found != scripts_.end() && !found->second.empty()) {
                answer = found->second[std::min<std::size_t>(static_cast<std::size_t>(attempt),
                                                             found->second.size() - 1)];
            } else if (auto body = bodies_.find(path); body != bodies_.end()) {
                answer = RezirScriptedAnswer{200, body->second};
            } else {
                fallback = fallback_;
            }
        }
        if (!answer && fallback) {
            answer = fallback(path);
        }
        if (!answer) {
            answer = RezirScriptedAnswer{404, R"({"error":"not found"})"};
        }
        const int delay = answer->delay_ms + delay_all_ms_.load();
        if (delay > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        }
        res.status = answer->status;
        if (answer->close_connection) {
            res.set_header("Connection", "close");
        }
        if (!answer->location.empty()) {
            res.set_header("Location", answer->location);
        }
        res.set_content(answer->body, "application/json");
        --in_flight_;
    });
}

void RezirTestServer::ticks(const std::string& path, const std::vector<RezirTestTick>& ticks) {
    std::lock_guard lock(mutex_);
    bodies_[path] = encode_rezir_ticks(ticks);
}

void RezirTestServer::script(const std::string& path, std::vector<RezirScriptedAnswer> answers) {
    std::lock_guard lock(mutex_);
    scripts_[path] = std::move(answers);
}

void RezirTestServer::fallback(std::function<std::optional<RezirScriptedAnswer>(const std::string& path)> answer) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(answer);
}

int RezirTestServer::attempts(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = attempts_.find(path);
    return found == attempts_.end() ? 0 : found->second;
}

}  // namespace tav::providers::testing
