// providers/dukascopy_downloader/DownloadClock.cpp
#include "providers/dukascopy_downloader/DownloadClock.hpp"

#include <chrono>
#include <cmath>
#include <memory>
#include <random>

namespace tav::providers::dukascopy {

MonotonicClock performance_clock() {
    return [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
}

UniformSource uniform_source(std::optional<std::uint64_t> seed) {
    auto engine = std::make_shared<std::mt19937_64>(seed ? *seed : std::random_device{}());
    return [engine](double low, double high) { return std::uniform_real_distribution<double>(low, high)(*engine); };
}

double round6(double value) noexcept { return std::round(value * 1e6) / 1e6; }

}  // namespace tav::providers::dukascopy
