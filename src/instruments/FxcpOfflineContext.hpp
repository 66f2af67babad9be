// instruments/FxcpOfflineContext.hpp
//
// The conversion-pack session context: converts only along its manifest's
// route (and identity), from the manifest's packs only, all of them held in
// memory since construction. Dropped by the shell when another context
// becomes active; `close` has nothing to release.
#pragma once

#include "instruments/AccountConversionContext.hpp"
#include "instruments/FxcpRateSource.hpp"
#include "instruments/FxcpSessionManifest.hpp"
#include "instruments/FxcpStore.hpp"
#include "instruments/HistoricalFxConversionResolver.hpp"

namespace tav::instruments {

class FxcpOfflineContext : public AccountConversionContext {
public:
    //! Validates and loads every segment of the manifest (the store's
    //! FxcpFormatError on the first that fails); the store is not kept.
    FxcpOfflineContext(FxcpSessionManifest manifest, const FxcpStore& store);

    [[nodiscard]] const FxcpSessionManifest& manifest() const noexcept override { return manifest_; }
    [[nodiscard]] FxcpRateSource& source() noexcept { return source_; }
    [[nodiscard]] const HistoricalFxConversionResolver& resolver() const noexcept { return resolver_; }

    //! FxcpError on a bad code; identity for equal codes; the manifest's route
    //! for its own two currencies; CurrencyConversionUnavailable
    //! "outside_frozen_fxcp_manifest" otherwise.
    [[nodiscard]] CurrencyConversionResult resolve(std::string_view source_currency,
                                                   std::string_view target_currency,
                                                   core::UtcTimeNs replay_timestamp,
                                                   std::string_view instrument_symbol = {},
                                                   std::string_view active_pair = {},
                                                   const std::optional<RateValue>& active_rate = std::nullopt) override;

    void close() noexcept override {}

private:
    FxcpSessionManifest manifest_;
    FxcpRateSource source_;
    HistoricalFxConversionResolver resolver_;
};

}  // namespace tav::instruments
