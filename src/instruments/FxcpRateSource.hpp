// instruments/FxcpRateSource.hpp
//
// The rate source of a conversion-pack session: every pack of the session,
// validated and held in memory from construction on, so a lookup during the
// replay never touches the disk. A lookup is one binary search per pack of
// the pair; a one-entry memo answers the repeated lookups of one replay step
// (several amounts converted at the same time) without searching again.
//
// A pack answers only for times whose floor to the microsecond lies within
// its coverage (bounds included): it carries its last observation forward
// inside the coverage and never past it. Among packs that answer, the later
// observation wins, then the greater segment id.
//
// Not shared between threads; takes no locks.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "instruments/FxcpPack.hpp"
#include "instruments/FxcpSegment.hpp"
#include "instruments/FxcpStore.hpp"
#include "instruments/HistoricalRateSource.hpp"

namespace tav::instruments {

class FxcpRateSource : public HistoricalRateSource {
public:
    //! Validates every segment with the store (the store's FxcpFormatError on
    //! the first that fails) and keeps the packs grouped by pair, in the
    //! order given.
    FxcpRateSource(const FxcpStore& store, const std::vector<FxcpSegment>& segments);

    [[nodiscard]] std::optional<HistoricalRateObservation> latest_at_or_before(
        std::string_view pair, core::UtcTimeNs replay_timestamp) override;

    [[nodiscard]] std::uint64_t lookups() const noexcept { return lookups_; }
    [[nodiscard]] std::uint64_t cache_hits() const noexcept { return cache_hits_; }

private:
    struct LoadedPack {
        FxcpSegment segment;
        FxcpPack pack;
        core::UtcTime coverage_start;
        core::UtcTime coverage_end;
    };
    struct Memo {
        std::string pair;
        std::int64_t timestamp_ns = 0;
        std::optional<HistoricalRateObservation> answer;
    };

    std::map<std::string, std::vector<LoadedPack>, std::less<>> by_pair_;
    std::optional<Memo> memo_;
    std::uint64_t lookups_ = 0;
    std::uint64_t cache_hits_ = 0;
};

}  // namespace tav::instruments
