// instruments/FrozenSessionConversionContext.hpp
//
// The internal session conversion context: converts only along its
// manifest's route (and identity), from the manifest's datasets only.
#pragma once

#include "instruments/AccountConversionContext.hpp"
#include "instruments/FrozenInternalRateSource.hpp"
#include "instruments/HistoricalFxConversionResolver.hpp"
#include "instruments/InternalForexConversionStore.hpp"
#include "instruments/SessionConversionManifest.hpp"

namespace tav::instruments {

class FrozenSessionConversionContext : public AccountConversionContext {
public:
    //! Validates every dataset with the store (present, inside its root,
    //! fingerprint unchanged) before building the source.
    FrozenSessionConversionContext(SessionConversionManifest manifest, const InternalForexConversionStore& store);

    [[nodiscard]] const SessionConversionManifest& manifest() const noexcept override { return manifest_; }
    [[nodiscard]] FrozenInternalRateSource& source() noexcept { return source_; }
    [[nodiscard]] const HistoricalFxConversionResolver& resolver() const noexcept { return resolver_; }

    //! Identity for equal codes; the manifest's route for its own two
    //! currencies; CurrencyConversionUnavailable "outside_frozen_manifest" otherwise.
    [[nodiscard]] CurrencyConversionResult resolve(std::string_view source_currency,
                                                   std::string_view target_currency,
                                                   core::UtcTimeNs replay_timestamp,
                                                   std::string_view instrument_symbol = {},
                                                   std::string_view active_pair = {},
                                                   const std::optional<RateValue>& active_rate = std::nullopt) override;

    void close() noexcept override { source_.close(); }

private:
    SessionConversionManifest manifest_;
    FrozenInternalRateSource source_;
    HistoricalFxConversionResolver resolver_;
};

}  // namespace tav::instruments
