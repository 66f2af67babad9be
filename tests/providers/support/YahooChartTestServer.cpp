// providers/support/YahooChartTestServer.cpp

#include "providers/support/YahooChartTestServer.hpp"

#include "core/Json.hpp"

namespace tav::providers::testing {

YahooChartTestServer::YahooChartTestServer() {
    routes().Get(R"(/v8/finance/chart/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        last_query_.clear();
        for (const auto& [key, value] : req.params) {
            last_query_[key] = value;
        }
        if (script_) {
            res.status = script_->first;
            if (res.status >= 300 && res.status < 400) {
                res.set_header("Location", base_url() + "/elsewhere");
            }
            res.set_content(script_->second, "application/json");
            return;
        }
        const auto period = [&](const char* key) { return std::stoll(req.get_param_value(key)); };
        const std::int64_t from = period("period1");
        const std::int64_t to = period("period2");
        core::Json times = core::Json::array();
        core::Json open = core::Json::array();
        core::Json high = core::Json::array();
        core::Json low = core::Json::array();
        core::Json close = core::Json::array();
        core::Json volume = core::Json::array();
        for (const auto& bar : bars_[req.matches[1].str()]) {
            if (bar.time >= from && bar.time < to) {
                times.push_back(bar.time);
                open.push_back(bar.open);
                high.push_back(bar.high);
                low.push_back(bar.low);
                close.push_back(bar.close);
                volume.push_back(bar.volume);
            }
        }
        core::Json result{{"meta", {{"exchangeTimezoneName", "Asia/Kolkata"}}},
                          {"indicators", {{"quote", core::Json::array({core::Json{{"open", open},
                                                                                  {"high", high},
                                                                                  {"low", low},
                                                                                  {"close", close},
                                                                                  {"volume", volume}}})}}}};
        if (!times.empty()) {
            result["timestamp"] = times;
        }
        const core::Json answer{{"chart", {{"result", core::Json::array({result})}, {"error", nullptr}}}};
        res.set_content(core::dump_json(answer), "application/json");
    });
}

void YahooChartTestServer::bars(const std::string& ticker, std::vector<YahooTestBar> bars) {
    std::lock_guard lock(mutex_);
    bars_[ticker] = std::move(bars);
}

void YahooChartTestServer::script(int status, std::string body) {
    std::lock_guard lock(mutex_);
    script_ = std::pair{status, std::move(body)};
}

std::map<std::string, std::string> YahooChartTestServer::last_query() const {
    std::lock_guard lock(mutex_);
    return last_query_;
}

}  // namespace tav::providers::testing
