// instruments/FxcpBinder.hpp
//
// Binds a replay session to stored conversion packs without any network
// access: routes the replay pair's quote currency to the account currency over
// the canonical pairs plus the replay's own pair, chooses for each step the
// packs that cover the whole replay interval, and builds the offline context.
// A step priced by the replay's own pair needs no pack; its price comes from
// the replay at run time. Stateless beyond its store.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "instruments/FxcpOfflineContext.hpp"
#include "instruments/FxcpStore.hpp"

namespace tav::instruments {

class FxcpBinder {
public:
    //! The seven canonical pairs of the binding graph.
    [[nodiscard]] static std::vector<std::string> default_canonical_symbols();

    explicit FxcpBinder(FxcpStore store, std::vector<std::string> canonical_symbols = default_canonical_symbols());

    [[nodiscard]] const FxcpStore& store() const noexcept { return store_; }
    [[nodiscard]] const std::vector<std::string>& canonical_symbols() const noexcept { return canonical_symbols_; }

    //! The context over [replay_start, replay_end] floored to the microsecond.
    //! ConversionContextError for an invalid pair, FxcpError for a bad account
    //! code, ConversionRouteUnavailable without a route, and
    //! ConversionCoverageUnavailable "Conversion coverage required before
    //! monetary trading: {pair} {start} to {end}." for a step without a
    //! covering chain of packs. Checks neither the interval's order nor that
    //! conversions resolve.
    [[nodiscard]] std::unique_ptr<FxcpOfflineContext> bind(std::string_view primary_symbol,
                                                           std::string_view account_currency,
                                                           core::UtcTimeNs replay_start, core::UtcTimeNs replay_end,
                                                           std::string_view provider_id) const;

    //! `bind`, then proof that the quote-to-account conversion resolves at the
    //! replay start with no active price: ConversionCoverageUnavailable
    //! "Conversion artifact is not causally resolvable at replay start: ..."
    //! otherwise. A route through the replay's own pair therefore fails here.
    [[nodiscard]] std::unique_ptr<FxcpOfflineContext> bind_runtime_ready(std::string_view primary_symbol,
                                                                         std::string_view account_currency,
                                                                         core::UtcTimeNs replay_start,
                                                                         core::UtcTimeNs replay_end,
                                                                         std::string_view provider_id) const;

    //! The context of a saved manifest mapping. Every failure is a
    //! ConversionCoverageUnavailable, the error the shell's restore handles:
    //! "Saved FXCP manifest version or causal policy is unsupported.", "Saved
    //! FXCP manifest is inconsistent." (also for missing keys and unreadable
    //! values), or the store's message for a missing or changed pack.
    [[nodiscard]] std::unique_ptr<FxcpOfflineContext> restore(const core::Json& payload) const;

    //! "fxcpm-" and the first 24 hex digits of the SHA-256 of the "|"-joined
    //! symbol, account code, provider, ISO start and end, each step's
    //! "pair:orientation" and each segment's "id:fingerprint".
    [[nodiscard]] static std::string manifest_id(std::string_view symbol, std::string_view account_currency,
                                                 std::string_view provider_id, core::UtcTimeNs start,
                                                 core::UtcTimeNs end, const ConversionPath& path,
                                                 const std::vector<FxcpSegment>& segments);

private:
    FxcpStore store_;
    std::vector<std::string> canonical_symbols_;
};

}  // namespace tav::instruments
