// instruments/FxcpPreparationService.hpp
//
// Makes a dataset trade-ready for chosen account currencies, outside replay:
// works out the conversion pairs the dataset's pair needs, finds the parts of
// the interval the pack store does not cover yet, obtains source ticks for
// each gap through the acquisition callback, packs their midpoints, and proves
// with the binder that a session over the interval binds and converts at its
// start. Failures are recorded in the store's diagnostics and every step in
// the conversion-pack trace; none stops the run: every pair and gap is tried
// and the status reports the outcome.
//
// This is where the cost is paid so that replay never pays it: a source is
// streamed chunk by chunk from the chunk holding the last tick at or before
// the gap start, and stops at the first chunk past the gap end.
//
// Threads: runs on a worker thread, one preparation at a time per
// operation; the store's own lock serialises its writes against other users.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Cancellation.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "instruments/ConversionPath.hpp"
#include "instruments/FxcpAcquisition.hpp"
#include "instruments/FxcpPreparationResult.hpp"
#include "instruments/FxcpStore.hpp"

namespace tav::instruments {

//! Source data is asked for from this long before each gap, so that the last
//! observation before the gap can open the pack.
inline constexpr std::chrono::days FXCP_CAUSAL_LOOKBACK{7};

class FxcpPreparationService {
public:
    //! `log_directory` is the trace's folder (the workspace's Logs folder when
    //! none is given). Without an acquirer, gaps are reported, never filled.
    FxcpPreparationService(FxcpStore store, std::string provider_id, FxcpAcquirer acquirer = {},
                           std::optional<std::filesystem::path> log_directory = std::nullopt);

    [[nodiscard]] const FxcpStore& store() const noexcept { return store_; }
    //! For the readiness records of the datasets prepared through this service.
    [[nodiscard]] FxcpStore& store() noexcept { return store_; }
    [[nodiscard]] const std::string& provider_id() const noexcept { return provider_id_; }
    //! The trace folder given at construction (none: the workspace's Logs folder).
    [[nodiscard]] const std::optional<std::filesystem::path>& log_directory() const noexcept {
        return log_directory_;
    }

    //! (required pairs, unsupported currencies), both sorted and distinct. The
    //! route runs from the symbol's quote currency over the canonical pairs
    //! plus the symbol; the symbol itself is never required.
    //! ConversionContextError for an invalid symbol, FxcpError for a bad code.
    [[nodiscard]] std::pair<std::vector<std::string>, std::vector<std::string>> required_pairs(
        std::string_view primary_symbol, const std::vector<std::string>& account_currencies) const;

    //! The routes of the routable currencies, in the given order.
    [[nodiscard]] std::vector<ConversionPath> route_details(std::string_view primary_symbol,
                                                            const std::vector<std::string>& account_currencies) const;

    //! Prepares [replay_start, replay_end] (floored to the microsecond).
    //! Status "trade_ready" without errors and unsupported currencies,
    //! "conversion_coverage_required" with errors, else "partially_supported";
    //! optional currencies only ever add optional errors. Invalid symbols and
    //! codes fail before any work; so do unreadable store state files and
    //! trace failures during it. `cancellation` is asked between pairs, gaps
    //! and source chunks, and handed to the acquirer: core::CancelledError
    //! leaves published packs in place. `acquisition_progress` hears what the
    //! acquirer reports while it fetches source ticks.
    FxcpPreparationResult prepare(std::string_view primary_symbol, core::UtcTimeNs replay_start,
                                  core::UtcTimeNs replay_end, const std::vector<std::string>& account_currencies,
                                  const std::vector<std::string>& optional_account_currencies = {},
                                  bool allow_acquisition = true,
                                  const core::CancellationToken& cancellation = core::NeverCancelled{},
                                  const FxcpAcquisitionProgress& acquisition_progress = {});

    //! "trade_ready" when a runtime-ready binding succeeds,
    //! "conversion_coverage_required" when it lacks coverage.
    [[nodiscard]] std::string evaluate(std::string_view primary_symbol, std::string_view account_currency,
                                       core::UtcTimeNs replay_start, core::UtcTimeNs replay_end) const;

    //! {status, symbol (normalised), coverage_start, coverage_end (floored ISO
    //! texts), primary_provenance, conversion_provenance (segment mappings), errors}.
    [[nodiscard]] static core::Json readiness_payload(std::string_view status, std::string_view symbol,
                                                      core::UtcTimeNs start, core::UtcTimeNs end,
                                                      const core::Json& primary_provenance,
                                                      const std::vector<FxcpSegment>& conversion_provenance,
                                                      const std::vector<std::string>& errors);

    //! Packs the VAZA container of `acquisition` for [coverage_start,
    //! coverage_end]: the last tick at or before the start opens the pack, the
    //! ticks up to the end follow, each as its (bid + ask) / 2. FxcpFormatError
    //! "conversion source contains no usable observations" or "conversion
    //! source has no causal observation at coverage start {start}; earliest
    //! source observation is {earliest}"; the reader's errors propagate.
    FxcpSegment pack_source(const std::string& pair, const FxcpAcquisition& acquisition,
                            core::UtcTime coverage_start, core::UtcTime coverage_end,
                            const core::CancellationToken& cancellation = core::NeverCancelled{});

private:
    class Run;

    FxcpStore store_;
    std::string provider_id_;
    FxcpAcquirer acquirer_;
    std::optional<std::filesystem::path> log_directory_;
};

}  // namespace tav::instruments
