// providers/support/RezirTestServer.hpp
//
// A loopback fake of the Rezir service. "/v1/ticks/<instrument>/<y>/<m>/<d>/<h>"
// answers the ticks given for that path, delta-encoded as the service does;
// any "/v1/..." path can instead be scripted attempt by attempt (a status, a
// body, a delay, "Connection: close", a redirect). A path with neither
// answers 404. The fake counts the requests it is serving at once and keeps
// the peak.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "providers/support/TlsTestServer.hpp"

namespace tav::providers::testing {

struct RezirTestTick {
    std::int64_t time_ms;  //!< epoch milliseconds
    double bid;
    double ask;
    double bid_volume = 1.0;
    double ask_volume = 1.0;
};

//! The service's tick answer for `ticks`: base time and prices of the first
//! tick, then delta arrays in steps of `multiplier`.
[[nodiscard]] std::string encode_rezir_ticks(const std::vector<RezirTestTick>& ticks, double multiplier = 0.00001);

struct RezirScriptedAnswer {
    RezirScriptedAnswer(int status_ = 200, std::string body_ = {}, int delay_ms_ = 0, bool close_connection_ = false,
                        std::string location_ = {})
        : status(status_),
          body(std::move(body_)),
          delay_ms(delay_ms_),
          close_connection(close_connection_),
          location(std::move(location_)) {}
    int status = 200;
    std::string body;
    int delay_ms = 0;
    bool close_connection = false;
    //! Sent as the Location header when set.
    std::string location;
};

//! "/ticks/<instrument>/<y>/<m>/<d>/<h>" of an hour (UTC, no leading zeros).
[[nodiscard]] std::string rezir_tick_path(const std::string& instrument, std::int64_t hour_epoch_seconds);

class RezirTestServer : public TlsTestServer {
public:
    RezirTestServer();

    //! `path` without the "/v1" prefix, e.g. "/ticks/EUR-USD/2024/1/2/3".
    void ticks(const std::string& path, const std::vector<RezirTestTick>& ticks);
    //! Attempt n of `path` gets the n-th answer (the last one repeats).
    void script(const std::string& path, std::vector<RezirScriptedAnswer> answers);
    //! Answers paths that have neither ticks nor a script (404 when it gives nothing).
    void fallback(std::function<std::optional<RezirScriptedAnswer>(const std::string& path)> answer);
    //! Every later answer waits this long first.
    void delay_all(int delay_ms) { delay_all_ms_ = delay_ms; }

    [[nodiscard]] int peak_in_flight() const noexcept { return peak_.load(); }
    //! Requests received for `path` (without "/v1").
    [[nodiscard]] int attempts(const std::string& path) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> bodies_;
    std::map<std::string, std::vector<RezirScriptedAnswer>> scripts_;
    std::map<std::string, int> attempts_;
    std::function<std::optional<RezirScriptedAnswer>(const std::string&)> fallback_;
    std::atomic<int> delay_all_ms_{0};
    std::atomic<int> in_flight_{0};
    std::atomic<int> peak_{0};
};

}  // namespace tav::providers::testing
