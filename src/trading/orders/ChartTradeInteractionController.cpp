// trading/orders/ChartTradeInteractionController.cpp
#include "trading/orders/ChartTradeInteractionController.hpp"

namespace tav::trading {

void ChartTradeInteractionController::apply_candidate(ChartTradeDragState& state,
                                                      const ChartPriceCandidate& candidate) {
    state.raw_candidate_price = candidate.raw_price;
    state.normalized_candidate_price = candidate.normalized_price;
    state.validation_state = candidate.is_valid ? "valid" : "invalid";
    state.validation_reason = candidate.reason;
}

const ChartTradeDragState& ChartTradeInteractionController::begin(
    ChartTradeObjectIdentity identity, const std::optional<instruments::PriceInput>& original_price,
    const instruments::PriceInput& raw_candidate_price, const ChartPriceInputAdapter& adapter,
    ChartInteractionContext context, std::optional<ChartPoint> mouse_origin) {
    ChartTradeDragState next{true,
                             std::move(identity),
                             original_price ? original_price->try_decimal() : std::nullopt,
                             std::nullopt,
                             std::nullopt,
                             {},
                             {},
                             mouse_origin,
                             mouse_origin,
                             std::move(context)};
    apply_candidate(next, adapter.candidate(raw_candidate_price));
    state_ = std::move(next);
    return *state_;
}

std::optional<ChartTradeDragState> ChartTradeInteractionController::update(
    const instruments::PriceInput& raw_candidate_price, const ChartPriceInputAdapter& adapter,
    std::optional<ChartPoint> cursor_position) {
    if (!active()) {
        return std::nullopt;
    }
    apply_candidate(*state_, adapter.candidate(raw_candidate_price));
    state_->cursor_position = cursor_position;
    return state_;
}

bool ChartTradeInteractionController::context_matches(const ChartInteractionContext& context) const noexcept {
    return active() && state_->context == context;
}

std::optional<ChartTradeDragState> ChartTradeInteractionController::clear(std::string_view reason) {
    std::optional<ChartTradeDragState> previous = std::move(state_);
    state_.reset();
    last_clear_reason_ = std::string(reason);
    return previous;
}

std::optional<core::Decimal> ChartTradeInteractionController::candidate_price() const {
    if (!active() || !state_->is_valid()) {
        return std::nullopt;
    }
    return state_->normalized_candidate_price;
}

}  // namespace tav::trading
