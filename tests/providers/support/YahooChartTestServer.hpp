// providers/support/YahooChartTestServer.hpp
//
// A loopback fake of Yahoo's chart service: "/v8/finance/chart/<ticker>"
// answers the bars given for that ticker whose time lies in [period1,
// period2), as the service does, or a scripted status and body.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "providers/support/TlsTestServer.hpp"

namespace tav::providers::testing {

struct YahooTestBar {
    std::int64_t time;  //!< epoch seconds
    double open;
    double high;
    double low;
    double close;
    double volume;
};

class YahooChartTestServer : public TlsTestServer {
public:
    YahooChartTestServer();

    void bars(const std::string& ticker, std::vector<YahooTestBar> bars);
    //! Every later request answers this status and body (a 3xx also names a Location).
    void script(int status, std::string body);
    //! The query parameters of the last request.
    [[nodiscard]] std::map<std::string, std::string> last_query() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<YahooTestBar>> bars_;
    std::optional<std::pair<int, std::string>> script_;
    std::map<std::string, std::string> last_query_;
};

}  // namespace tav::providers::testing
