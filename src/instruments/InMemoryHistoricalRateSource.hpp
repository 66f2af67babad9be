// instruments/InMemoryHistoricalRateSource.hpp
//
// A rate source over observations held in memory, per pair ordered by time.
// Of several observations at one time the one added last answers.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "instruments/HistoricalRateSource.hpp"

namespace tav::instruments {

class InMemoryHistoricalRateSource : public HistoricalRateSource {
public:
    explicit InMemoryHistoricalRateSource(const std::vector<HistoricalRateObservation>& observations = {});

    void add(const HistoricalRateObservation& observation);

    [[nodiscard]] std::optional<HistoricalRateObservation> latest_at_or_before(
        std::string_view pair, core::UtcTimeNs replay_timestamp) override;

private:
    std::map<std::string, std::vector<HistoricalRateObservation>, std::less<>> by_pair_;
};

}  // namespace tav::instruments
