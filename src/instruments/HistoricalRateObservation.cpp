// instruments/HistoricalRateObservation.cpp
#include "instruments/HistoricalRateObservation.hpp"

#include <algorithm>

#include "instruments/CurrencyConversionResult.hpp"
#include "instruments/InMemoryHistoricalRateSource.hpp"

namespace tav::instruments {

HistoricalRateObservation::HistoricalRateObservation(std::string_view pair, const RateValue& rate,
                                                     core::UtcTimeNs timestamp, std::string dataset_path,
                                                     std::string dataset_type)
    : pair_(normalize_pair_symbol(pair)),
      rate_(validate_conversion_rate(rate)),
      timestamp_(timestamp),
      dataset_path_(std::move(dataset_path)),
      dataset_type_(std::move(dataset_type)) {}

bool observation_preferred(const HistoricalRateObservation& a, const HistoricalRateObservation& b) {
    if (a.timestamp() != b.timestamp()) {
        return a.timestamp() > b.timestamp();
    }
    const bool a_tick = a.dataset_type() == "tick";
    const bool b_tick = b.dataset_type() == "tick";
    if (a_tick != b_tick) {
        return a_tick;
    }
    return a.dataset_path() > b.dataset_path();
}

CurrencyConversionResult::CurrencyConversionResult(std::string_view source_currency,
                                                   std::string_view target_currency, const RateValue& rate,
                                                   std::string conversion_pair_used, std::string orientation,
                                                   std::optional<core::UtcTimeNs> source_timestamp,
                                                   std::string dataset_path)
    : source_currency_(validate_currency_code(source_currency)),
      target_currency_(validate_currency_code(target_currency)),
      rate_(validate_conversion_rate(rate)),
      conversion_pair_used_(std::move(conversion_pair_used)),
      orientation_(std::move(orientation)),
      source_timestamp_(source_timestamp),
      dataset_path_(std::move(dataset_path)) {}

InMemoryHistoricalRateSource::InMemoryHistoricalRateSource(const std::vector<HistoricalRateObservation>& observations) {
    for (const auto& observation : observations) {
        add(observation);
    }
}

void InMemoryHistoricalRateSource::add(const HistoricalRateObservation& observation) {
    auto& list = by_pair_[observation.pair()];
    // After every observation at the same time, so the one added last answers.
    const auto at = std::upper_bound(list.begin(), list.end(), observation.timestamp(),
                                     [](core::UtcTimeNs t, const HistoricalRateObservation& o) {
                                         return t < o.timestamp();
                                     });
    list.insert(at, observation);
}

std::optional<HistoricalRateObservation> InMemoryHistoricalRateSource::latest_at_or_before(
    std::string_view pair, core::UtcTimeNs replay_timestamp) {
    const auto found = by_pair_.find(normalize_pair_symbol(pair));
    if (found == by_pair_.end()) {
        return std::nullopt;
    }
    const auto& list = found->second;
    const auto after = std::upper_bound(list.begin(), list.end(), replay_timestamp,
                                        [](core::UtcTimeNs t, const HistoricalRateObservation& o) {
                                            return t < o.timestamp();
                                        });
    if (after == list.begin()) {
        return std::nullopt;
    }
    return *std::prev(after);
}

}  // namespace tav::instruments
