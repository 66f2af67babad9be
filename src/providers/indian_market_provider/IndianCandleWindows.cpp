// providers/indian_market_provider/IndianCandleWindows.cpp

#include "providers/indian_market_provider/IndianCandleWindows.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/TimeZones.hpp"
#include "providers/indian_market_provider/IndianMarketVocabulary.hpp"
#include "providers/zerodha/KiteConnectErrors.hpp"
#include "providers/zerodha/KiteConnectProtocol.hpp"

namespace tav::providers::indian {

namespace {

using namespace std::chrono;

const date::time_zone& kolkata() {
    static const date::time_zone* zone = core::find_zone(INDIAN_TIMEZONE);
    if (zone == nullptr) {
        throw core::ValueError("Unknown time zone 'Asia/Kolkata'.");
    }
    return *zone;
}

//! A number from the descriptor's limits; capability metadata wins over the descriptor's own.
double limit_of(const ProviderDescriptor& descriptor, std::string_view key) {
    for (const auto* map : {&descriptor.capabilities.metadata, &descriptor.metadata}) {
        if (const auto it = map->find(key); it != map->end() && it->second.is_number()) {
            return it->second.get<double>();
        }
    }
    return 0.0;
}

}  // namespace

core::UtcTime indian_market_datetime(storage::RecordTimestamp value) {
    if (value.is_aware()) {
        return value.utc();
    }
    return *core::local_to_utc(value.wall_clock(), kolkata(), core::LocalTimePolicy::EARLIER);
}

core::LocalTime indian_wall_clock(core::UtcTime instant) { return core::utc_to_local(instant, kolkata()); }

std::int64_t indian_timeframe_seconds(std::string_view timeframe) {
    static constexpr std::pair<std::string_view, std::int64_t> INTERVALS[] = {
        {"minute", 60}, {"5minute", 300}, {"15minute", 900}, {"30minute", 1800}, {"60minute", 3600}, {"day", 86400},
    };
    const std::string interval = zerodha::zerodha_interval(timeframe);
    for (const auto& [name, seconds] : INTERVALS) {
        if (interval == name) {
            return seconds;
        }
    }
    throw zerodha::ZerodhaUnsupportedTimeframeError("Unsupported Zerodha timeframe: " + std::string(timeframe));
}

std::vector<HistoricalDataPlanWindow> indian_historical_windows(const storage::HistoricalDataRequest& request,
                                                                const ProviderDescriptor& descriptor) {
    const core::UtcTime start = indian_market_datetime(request.start_datetime());
    const core::UtcTime end = indian_market_datetime(request.end_datetime());
    if (end < start) {
        throw core::ValueError("Historical request end must not precede start.");
    }
    if (normalize_record_type(request.data_type()) == storage::UniversalRecordType::TICK) {
        throw zerodha::ZerodhaUnsupportedTimeframeError(
            "Indian broker historical planning does not support tick requests.");
    }
    const auto bar = static_cast<double>(indian_timeframe_seconds(request.timeframe()));
    const double days_limit = limit_of(descriptor, "max_window_days");
    double longest = (days_limit > 0 ? days_limit : 30.0) * 86400.0;
    const double records = limit_of(descriptor, "max_records_per_request");
    const double ratio = limit_of(descriptor, "market_session_ratio");
    if (records > 0) {
        longest = std::min(longest, records * bar / (ratio > 0 ? ratio : 1.0));
    }
    const auto span = seconds{static_cast<std::int64_t>(std::max(bar, std::floor(longest / bar) * bar))};

    std::vector<HistoricalDataPlanWindow> windows;
    const auto window = [&](core::UtcTime from, core::UtcTime to, storage::MetadataMap metadata) {
        const auto sequence = static_cast<std::int64_t>(windows.size()) + 1;
        windows.push_back(HistoricalDataPlanWindow{.start_datetime = storage::RecordTimestamp::aware(from),
                                                   .end_datetime = storage::RecordTimestamp::aware(to),
                                                   .window_id = fmt::format("indian-market-window-{:04d}", sequence),
                                                   .request_weight = 1,
                                                   .checkpoint_id = fmt::format("checkpoint-{:04d}", sequence),
                                                   .sequence = sequence,
                                                   .metadata = std::move(metadata)});
    };
    if (start == end) {
        window(start, end, {});
        return windows;
    }
    for (core::UtcTime current = start; current < end;) {
        const core::UtcTime next = std::min<core::UtcTime>(current + span, end);
        window(current, next, {{"timezone", std::string(INDIAN_TIMEZONE)}, {"inclusive_boundary", true}});
        current = next;
    }
    return windows;
}

}  // namespace tav::providers::indian
