// replay/TickTimeframePreparedContext.cpp
#include "replay/TickTimeframePreparedContext.hpp"

#include "core/Errors.hpp"

namespace tav::replay {

TickTimeframePreparedContext::TickTimeframePreparedContext(TickTimeframePreparationRequest request,
                                                           std::shared_ptr<const TickBootstrapContext> context)
    : request_(std::move(request)), context_(std::move(context)) {
    if (context_ == nullptr) {
        throw core::ValueError("A prepared tick context needs its bootstrap context.");
    }
}

std::optional<std::string_view> TickTimeframePreparedContext::rejection_reason(
    const TickTimeframePreparationRequest& request, std::int64_t generation) const {
    if (!is_current(generation)) {
        return "stale_session_generation";
    }
    if (request_.timeframe != request.timeframe) {
        return "timeframe_mismatch";
    }
    if (request_.replay_start_ns != request.replay_start_ns) {
        return "replay_start_mismatch";
    }
    if (request_.dataset != request.dataset) {
        return "dataset_identity_mismatch";
    }
    if (request_ != request) {
        return "request_identity_mismatch";
    }
    return std::nullopt;
}

}  // namespace tav::replay
