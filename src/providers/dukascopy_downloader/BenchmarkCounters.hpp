// providers/dukascopy_downloader/BenchmarkCounters.hpp
//
// The named counters of one download (requests, bytes, retries, waits...),
// changed from any thread under one lock and read back whole or as reals.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "core/Json.hpp"

namespace tav::providers::dukascopy {

class BenchmarkCounters {
public:
    //! Every counter of a fresh download, at 0, in their fixed order.
    BenchmarkCounters();

    void increment(std::string_view name, double amount = 1.0);
    //! Sets a counter or a text field the flow adds during a download.
    void set(std::string_view name, core::Json value);
    //! As a whole number (0 when absent or not a number).
    [[nodiscard]] long long stat(std::string_view name) const;
    [[nodiscard]] double stat_float(std::string_view name) const;
    [[nodiscard]] core::Json snapshot() const;
    void reset();

private:
    mutable std::mutex mutex_;
    core::Json values_;
};

}  // namespace tav::providers::dukascopy
