// providers/support/KiteFakeServer.hpp
//
// A loopback HTTPS stand-in for Kite Connect: the token exchange checks the
// checksum, the profile call checks the Authorization and X-Kite-Version
// headers, logout is a DELETE with the token in its query, "/instruments"
// serves a small CSV list and the historical endpoint answers candles with
// "+0530" offsets. Every request is logged with its full target.
#pragma once

#include <string>

#include "providers/support/TlsTestServer.hpp"

namespace tav::providers::testing {

class KiteFakeServer : public TlsTestServer {
public:
    static constexpr const char* API_KEY = "kite-key-1234";
    static constexpr const char* API_SECRET = "kite-secret-5678";
    static constexpr const char* ACCESS_TOKEN = "kite-access-9999";

    KiteFakeServer();

    //! The targets (path and query) of the requests on `path`, oldest first.
    [[nodiscard]] std::vector<std::string> targets(const std::string& method, const std::string& path) const;

    //! With a count, the historical endpoint answers up to that many one-minute
    //! candles from the request's `from`, inside weekday sessions (09:15 to
    //! 15:29) and not past `to`, instead of its three fixed candles.
    int candles_per_request = 0;

    //! Rows served after the fixed instruments from now on.
    void set_extra_instrument_rows(std::string rows) {
        const std::lock_guard lock(targets_mutex_);
        extra_instrument_rows_ = std::move(rows);
    }

    //! Answers every route with this status instead (0: behave normally).
    int forced_status = 0;
    std::string forced_retry_after;

private:
    mutable std::mutex targets_mutex_;
    std::vector<std::pair<std::string, std::string>> targets_;
    std::string extra_instrument_rows_;
};

}  // namespace tav::providers::testing
