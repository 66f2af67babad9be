// providers/dukascopy_downloader/StageProfiler.cpp
#include "providers/dukascopy_downloader/StageProfiler.hpp"

#include <algorithm>

#include "providers/dukascopy_downloader/DownloadClock.hpp"

namespace tav::providers::dukascopy {

void StageProfiler::add(const std::string& stage, std::optional<double> seconds) {
    const double value = std::max(0.0, seconds.value_or(0.0));
    std::lock_guard lock(mutex_);
    auto& entry = stages_[stage];
    entry.total += value;
    ++entry.count;
}

core::Json StageProfiler::snapshot() const {
    std::lock_guard lock(mutex_);
    core::Json result = core::Json::object();
    for (const auto& [name, stage] : stages_) {
        result[name] = {{"total_seconds", round6(stage.total)},
                        {"call_count", stage.count},
                        {"average_seconds", round6(stage.total / static_cast<double>(std::max(1LL, stage.count)))}};
    }
    return result;
}

}  // namespace tav::providers::dukascopy
