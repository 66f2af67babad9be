// replay/TickTimeframePreparedContext.hpp
//
// A bootstrap context together with the exact request it was built for, with
// the rules that decide whether it may stand in for another request.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "core/CandleSeries.hpp"
#include "replay/TickBootstrapContext.hpp"
#include "replay/TickTimeframePreparationGeneration.hpp"
#include "replay/TickTimeframePreparationRequest.hpp"

namespace tav::replay {

class TickTimeframePreparedContext {
public:
    //! `context` must not be null.
    TickTimeframePreparedContext(TickTimeframePreparationRequest request,
                                 std::shared_ptr<const TickBootstrapContext> context);

    [[nodiscard]] const TickTimeframePreparationRequest& request() const noexcept { return request_; }
    [[nodiscard]] const TickBootstrapContext& context() const noexcept { return *context_; }
    [[nodiscard]] const std::shared_ptr<const TickBootstrapContext>& shared_context() const noexcept {
        return context_;
    }

    [[nodiscard]] bool matches_request(const TickTimeframePreparationRequest& request) const {
        return request_ == request;
    }
    [[nodiscard]] bool is_current(std::int64_t generation) const noexcept {
        return request_.session_generation == generation;
    }
    [[nodiscard]] bool is_current(const TickTimeframePreparationGeneration& generation) const noexcept {
        return is_current(generation.current());
    }
    [[nodiscard]] bool can_reuse_for(const TickTimeframePreparationRequest& request, std::int64_t generation) const {
        return matches_request(request) && is_current(generation);
    }
    //! Nothing when reusable; else the first that applies of
    //! "stale_session_generation", "timeframe_mismatch",
    //! "replay_start_mismatch", "dataset_identity_mismatch", "request_identity_mismatch".
    [[nodiscard]] std::optional<std::string_view> rejection_reason(const TickTimeframePreparationRequest& request,
                                                                   std::int64_t generation) const;
    //! A copy of the candles, so no later user can change the cached table.
    [[nodiscard]] core::CandleSeries candles_for_publication() const { return context_->candles; }

private:
    TickTimeframePreparationRequest request_;
    std::shared_ptr<const TickBootstrapContext> context_;
};

}  // namespace tav::replay
