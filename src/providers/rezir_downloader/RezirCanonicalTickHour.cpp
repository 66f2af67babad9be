// providers/rezir_downloader/RezirCanonicalTickHour.cpp
#include "providers/rezir_downloader/RezirCanonicalTickHour.hpp"

#include <cmath>

#include "core/Errors.hpp"
#include "providers/dukascopy_downloader/HourFileFormat.hpp"

namespace tav::providers::rezir {

namespace {

bool all_finite(const std::vector<double>& values) {
    for (const double v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

bool any_negative(const std::vector<double>& values) {
    for (const double v : values) {
        if (v < 0.0) {
            return true;
        }
    }
    return false;
}

//! The datafeed's unit and precision: millions, held as a 32-bit float.
double datafeed_volume(double native) {
    return static_cast<double>(static_cast<float>(native / RezirCanonicalTickHourAdapter::VOLUME_SCALE));
}

}  // namespace

RezirCanonicalTickHour RezirCanonicalTickHourAdapter::adapt(const std::string& symbol, core::UtcTime hour_start,
                                                            const RezirTickTable& native, long long source_bytes,
                                                            int attempts, const std::string& source_path) const {
    const std::size_t n = native.time.size();
    const std::array<std::size_t, 7> sizes{n,
                                           native.bid.size(),
                                           native.ask.size(),
                                           native.mid.size(),
                                           native.bid_volume.size(),
                                           native.ask_volume.size(),
                                           native.volume.size()};
    std::string missing;
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        if (sizes[i] != n) {
            missing += (missing.empty() ? "" : ", ") + std::string(REQUIRED_COLUMNS[i]);
        }
    }
    if (!missing.empty()) {
        throw core::ValueError("REZIR Tick hour is missing columns: " + missing);
    }
    if (n == 0) {
        throw core::ValueError("REZIR returned an unexpected empty Tick hour.");
    }
    const auto hour = std::chrono::floor<std::chrono::hours>(hour_start);
    for (const auto t : native.time) {
        if (std::chrono::floor<std::chrono::hours>(t) != hour) {
            throw core::ValueError("REZIR Tick payload crossed its requested UTC hour boundary.");
        }
    }
    if (!all_finite(native.bid) || !all_finite(native.ask) || !all_finite(native.bid_volume) ||
        !all_finite(native.ask_volume)) {
        throw core::ValueError("REZIR Tick hour contains non-finite numeric values.");
    }
    if (any_negative(native.bid_volume) || any_negative(native.ask_volume)) {
        throw core::ValueError("REZIR Tick hour contains negative side volume.");
    }

    RezirCanonicalTickHour out;
    out.symbol = symbol;
    out.hour_start = hour_start;
    out.source_bytes = source_bytes;
    out.attempts = attempts;
    out.source_path = source_path;
    out.volume_capability = dukascopy::dukascopy_volume_capability();
    auto& frame = out.ticks.frame;
    frame.time.reserve(n);
    for (const auto t : native.time) {
        frame.time.push_back(core::to_utc_time_ns(t));
    }
    frame.bid = native.bid;
    frame.ask = native.ask;
    out.ticks.mid = native.mid;
    auto& bid_volume = frame.bid_volume.emplace();
    auto& ask_volume = frame.ask_volume.emplace();
    auto& volume = frame.volume.emplace();
    bid_volume.reserve(n);
    ask_volume.reserve(n);
    volume.reserve(n);
    out.spread.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        bid_volume.push_back(datafeed_volume(native.bid_volume[i]));
        ask_volume.push_back(datafeed_volume(native.ask_volume[i]));
        volume.push_back(bid_volume.back() + ask_volume.back());
        out.spread.push_back(native.ask[i] - native.bid[i]);
    }
    return out;
}

}  // namespace tav::providers::rezir
