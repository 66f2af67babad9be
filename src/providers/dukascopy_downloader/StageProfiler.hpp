// providers/dukascopy_downloader/StageProfiler.hpp
//
// Wall time per named stage of one download run, added from any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/Json.hpp"

namespace tav::providers::dukascopy {

class StageProfiler {
public:
    //! Negative or absent seconds count as 0; the call is counted either way.
    void add(const std::string& stage, std::optional<double> seconds);
    //! Stage name (in name order) to {"total_seconds", "call_count", "average_seconds"}.
    [[nodiscard]] core::Json snapshot() const;

private:
    struct Stage {
        double total = 0.0;
        long long count = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Stage> stages_;
};

}  // namespace tav::providers::dukascopy
