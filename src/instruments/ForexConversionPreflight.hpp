// instruments/ForexConversionPreflight.hpp
//
// Prepares the internal session conversion context before a replay starts,
// and rebuilds one from a saved manifest. Stateless beyond its graph, store
// and optional acquisition callback (the running program passes none).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "instruments/ForexCurrencyGraph.hpp"
#include "instruments/FrozenSessionConversionContext.hpp"
#include "instruments/InternalForexConversionStore.hpp"

namespace tav::instruments {

//! Progress text of an acquisition.
using ConversionProgressCallback = std::function<void(std::string_view message)>;

//! Fetches and registers history for one route step: given (step, acquisition
//! start, interval end, provider id, store, progress callback or null), returns
//! the entry it registered. May raise.
using AcquisitionCallback =
    std::function<InternalConversionDataset(const ConversionGraphStep& step, core::UtcTimeNs acquisition_start,
                                            core::UtcTimeNs end, std::string_view provider_id,
                                            const InternalForexConversionStore& store,
                                            const ConversionProgressCallback* progress)>;

class ForexConversionPreflight {
public:
    ForexConversionPreflight(ForexCurrencyGraph graph, InternalForexConversionStore store,
                             AcquisitionCallback acquisition_callback = {});

    [[nodiscard]] const ForexCurrencyGraph& graph() const noexcept { return graph_; }
    [[nodiscard]] const InternalForexConversionStore& store() const noexcept { return store_; }

    //! The context for a replay of `primary_symbol` over [replay_start,
    //! replay_end] with an account in `account_currency`. ConversionContextError
    //! family on every failure.
    [[nodiscard]] std::unique_ptr<FrozenSessionConversionContext> prepare(
        std::string_view primary_symbol, std::string_view account_currency, core::UtcTimeNs replay_start,
        core::UtcTimeNs replay_end, std::string_view provider_id, bool allow_acquisition = true,
        const ConversionProgressCallback* progress_callback = nullptr) const;

    //! The context of a saved manifest mapping; "The saved historical conversion
    //! manifest is invalid." / "... is inconsistent." when it is not acceptable.
    [[nodiscard]] std::unique_ptr<FrozenSessionConversionContext> restore(const core::Json& payload) const;

private:
    ForexCurrencyGraph graph_;
    InternalForexConversionStore store_;
    AcquisitionCallback acquisition_callback_;
};

//! The manifest id: "fxcm-" and the first 20 hex digits of the SHA-256 of the
//! "|"-joined account, symbol, provider, start and end ISO texts, each route
//! step's "pair:orientation" and each dataset's "id:fingerprint".
[[nodiscard]] std::string session_manifest_id(const SessionConversionManifest::Fields& fields);

}  // namespace tav::instruments
