// providers/support/DukascopyInstrumentListServer.hpp
//
// A loopback fake of Dukascopy's instrument-list service: "/2.0/" answers the
// scripted answers in order (the last one repeats), each with its status,
// body and optional Retry-After header. The query of every request is kept.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "providers/support/TlsTestServer.hpp"

namespace tav::providers::testing {

struct InstrumentListAnswer {
    int status = 200;
    std::string body{};
    std::optional<std::string> retry_after{};
};

class DukascopyInstrumentListServer : public TlsTestServer {
public:
    DukascopyInstrumentListServer();

    void script(std::vector<InstrumentListAnswer> answers);
    //! The raw query texts ("path=...&fields=...") of the requests so far.
    [[nodiscard]] std::vector<std::string> queries() const;

private:
    mutable std::mutex mutex_;
    std::vector<InstrumentListAnswer> answers_;
    std::size_t served_ = 0;
    std::vector<std::string> queries_;
};

}  // namespace tav::providers::testing
