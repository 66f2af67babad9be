// instruments/FxcpRateSource.cpp
#include "instruments/FxcpRateSource.hpp"

#include <algorithm>

#include "instruments/FxcpError.hpp"
#include "instruments/forex_conversion.hpp"
#include "instruments/forex_conversion_pack.hpp"

namespace tav::instruments {

FxcpRateSource::FxcpRateSource(const FxcpStore& store, const std::vector<FxcpSegment>& segments) {
    for (const auto& segment : segments) {
        FxcpPack pack = store.validate(segment);
        const auto start = fxcp_boundary_from_text(segment.coverage_start);
        const auto end = fxcp_boundary_from_text(segment.coverage_end);
        if (!start || !end) {
            throw FxcpFormatError("FXCP index and artifact metadata disagree.");
        }
        by_pair_[normalize_pair_symbol(segment.pair)].push_back({segment, std::move(pack), *start, *end});
    }
}

std::optional<HistoricalRateObservation> FxcpRateSource::latest_at_or_before(std::string_view pair,
                                                                             core::UtcTimeNs replay_timestamp) {
    const std::string wanted = normalize_pair_symbol(pair);
    const std::int64_t at_ns = core::epoch_ns(replay_timestamp);
    ++lookups_;
    if (memo_ && memo_->timestamp_ns == at_ns && memo_->pair == wanted) {
        ++cache_hits_;
        return memo_->answer;
    }

    const LoadedPack* best = nullptr;
    std::size_t best_index = 0;
    const auto found = by_pair_.find(wanted);
    if (found != by_pair_.end()) {
        const core::UtcTime floored = normalize_fxcp_coverage_boundary(replay_timestamp);
        for (const auto& loaded : found->second) {
            if (floored < loaded.coverage_start || floored > loaded.coverage_end) {
                continue;
            }
            const auto& times = loaded.pack.timestamps_ns();
            const auto after = std::upper_bound(times.begin(), times.end(), at_ns);
            if (after == times.begin()) {
                continue;
            }
            const auto index = static_cast<std::size_t>(after - times.begin()) - 1;
            if (best == nullptr || times[index] > best->pack.timestamps_ns()[best_index] ||
                (times[index] == best->pack.timestamps_ns()[best_index] &&
                 loaded.segment.segment_id > best->segment.segment_id)) {
                best = &loaded;
                best_index = index;
            }
        }
    }

    std::optional<HistoricalRateObservation> answer;
    if (best != nullptr) {
        answer.emplace(wanted, RateValue(best->pack.rates()[best_index]),
                       core::from_epoch_ns(best->pack.timestamps_ns()[best_index]), best->segment.path, "fxcp");
    }
    if (!memo_) {
        memo_ = Memo{};
    }
    memo_->pair = wanted;
    memo_->timestamp_ns = at_ns;
    memo_->answer = answer;
    return answer;
}

}  // namespace tav::instruments
