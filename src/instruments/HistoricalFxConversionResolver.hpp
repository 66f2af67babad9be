// instruments/HistoricalFxConversionResolver.hpp
//
// Converts money between currencies at a replay time from observations known
// at or before that time: by the direct pair, else by its inverse, or along a
// route fixed in advance (`resolve_path`, used by session contexts).
//
// A caller may hand in the replay's own current price as `active_pair` and
// `active_rate`. When the pair has six characters and the rate is usable, it
// stands for an observation of that pair at the replay time ("active-replay"),
// and the source is not asked for that pair at all. An unusable active rate is
// ignored silently.
//
// The resolver keeps only a reference to its source; the source must outlive it.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "instruments/ConversionGraphStep.hpp"
#include "instruments/CurrencyConversionResult.hpp"
#include "instruments/HistoricalRateSource.hpp"

namespace tav::instruments {

class HistoricalFxConversionResolver {
public:
    explicit HistoricalFxConversionResolver(HistoricalRateSource& source) : source_(&source) {}

    [[nodiscard]] HistoricalRateSource& source() const noexcept { return *source_; }

    //! Identity for equal codes; else the direct pair, else the inverse (1 /
    //! rate); else CurrencyConversionUnavailable "missing_observation". The
    //! direct pair wins whenever it has an observation, even an older one.
    [[nodiscard]] CurrencyConversionResult resolve(std::string_view source_currency,
                                                   std::string_view target_currency,
                                                   core::UtcTimeNs replay_timestamp,
                                                   std::string_view instrument_symbol = {},
                                                   std::string_view active_pair = {},
                                                   const std::optional<RateValue>& active_rate = std::nullopt) const;

    //! Follows exactly `steps`; no other route is tried.
    [[nodiscard]] CurrencyConversionResult resolve_path(
        std::string_view source_currency, std::string_view target_currency, core::UtcTimeNs replay_timestamp,
        std::span<const ConversionGraphStep> steps, std::string_view instrument_symbol = {},
        std::string_view active_pair = {}, const std::optional<RateValue>& active_rate = std::nullopt) const;

    //! The same over step mappings (a JSON array; missing entries read as empty text).
    [[nodiscard]] CurrencyConversionResult resolve_path(
        std::string_view source_currency, std::string_view target_currency, core::UtcTimeNs replay_timestamp,
        const core::Json& steps, std::string_view instrument_symbol = {}, std::string_view active_pair = {},
        const std::optional<RateValue>& active_rate = std::nullopt) const;

private:
    struct StepText {
        std::string_view source_currency;
        std::string_view target_currency;
        std::string_view pair;
        std::string_view orientation;
    };

    [[nodiscard]] CurrencyConversionResult walk(std::string_view source_currency, std::string_view target_currency,
                                                core::UtcTimeNs replay_timestamp, std::span<const StepText> steps,
                                                std::string_view instrument_symbol, std::string_view active_pair,
                                                const std::optional<RateValue>& active_rate) const;

    HistoricalRateSource* source_;
};

}  // namespace tav::instruments
