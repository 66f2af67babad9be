// instruments/HistoricalRateSource.hpp
//
// What every source of historical prices offers the resolver: the latest
// observation of a pair known at or before a replay time, never a later one.
// Sources fill caches as they answer, so the operation is not const.
#pragma once

#include <optional>
#include <string_view>

#include "core/UtcTime.hpp"
#include "instruments/HistoricalRateObservation.hpp"

namespace tav::instruments {

class HistoricalRateSource {
public:
    virtual ~HistoricalRateSource() = default;

    //! The latest observation of `pair` at or before `replay_timestamp` among
    //! the data the source may see; nullopt when there is none.
    [[nodiscard]] virtual std::optional<HistoricalRateObservation> latest_at_or_before(
        std::string_view pair, core::UtcTimeNs replay_timestamp) = 0;

protected:
    HistoricalRateSource() = default;
    HistoricalRateSource(const HistoricalRateSource&) = default;
    HistoricalRateSource& operator=(const HistoricalRateSource&) = default;
};

}  // namespace tav::instruments
