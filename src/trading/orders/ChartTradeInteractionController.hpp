// trading/orders/ChartTradeInteractionController.hpp
//
// The transient state of the one trading level being dragged on the chart.
//
//   idle      begin         -> dragging (candidate valid or invalid)
//   idle      update        -> idle (returns nothing)
//   dragging  update        -> dragging with the new candidate and cursor
//   dragging  begin         -> dragging a new identity (no clear reason)
//   any       clear(reason) -> idle; the reason is kept
//
// An invalid candidate never ends a drag; ending a drag always clears the
// state. The workspace owns one controller for the process. GUI thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/Decimal.hpp"
#include "instruments/PriceInput.hpp"
#include "trading/orders/ChartPriceInputAdapter.hpp"
#include "trading/orders/ChartTradeObjectIdentity.hpp"

namespace tav::trading {

//! Chart coordinates (x, y).
using ChartPoint = std::pair<double, double>;

struct ChartTradeDragState {
    bool active = true;
    ChartTradeObjectIdentity identity;
    //! The level's price when the drag began.
    std::optional<core::Decimal> original_price;
    std::optional<core::Decimal> raw_candidate_price;
    std::optional<core::Decimal> normalized_candidate_price;
    //! "valid" or "invalid".
    std::string validation_state;
    std::string validation_reason;
    std::optional<ChartPoint> mouse_origin;
    std::optional<ChartPoint> cursor_position;
    ChartInteractionContext context;

    [[nodiscard]] bool is_valid() const noexcept { return validation_state == "valid"; }

    bool operator==(const ChartTradeDragState&) const = default;
};

class ChartTradeInteractionController {
public:
    ChartTradeInteractionController() = default;

    [[nodiscard]] const std::optional<ChartTradeDragState>& state() const noexcept { return state_; }
    [[nodiscard]] bool active() const noexcept { return state_.has_value() && state_->active; }
    [[nodiscard]] const std::string& last_clear_reason() const noexcept { return last_clear_reason_; }

    //! Starts (or replaces) the drag; the cursor starts at the mouse origin.
    const ChartTradeDragState& begin(ChartTradeObjectIdentity identity,
                                     const std::optional<instruments::PriceInput>& original_price,
                                     const instruments::PriceInput& raw_candidate_price,
                                     const ChartPriceInputAdapter& adapter, ChartInteractionContext context,
                                     std::optional<ChartPoint> mouse_origin = std::nullopt);
    //! The drag with a new candidate and cursor, or nothing (no change)
    //! without an active drag.
    std::optional<ChartTradeDragState> update(const instruments::PriceInput& raw_candidate_price,
                                              const ChartPriceInputAdapter& adapter,
                                              std::optional<ChartPoint> cursor_position = std::nullopt);
    [[nodiscard]] bool context_matches(const ChartInteractionContext& context) const noexcept;
    //! The state before clearing, or nothing; the reason is kept either way.
    std::optional<ChartTradeDragState> clear(std::string_view reason);
    //! The normalised candidate of an active drag whose candidate is valid.
    [[nodiscard]] std::optional<core::Decimal> candidate_price() const;

private:
    static void apply_candidate(ChartTradeDragState& state, const ChartPriceCandidate& candidate);

    std::optional<ChartTradeDragState> state_;
    std::string last_clear_reason_;
};

}  // namespace tav::trading
