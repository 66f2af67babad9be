// trading_ui/TradeOverlayManager.hpp
//
// The logical trade overlays of the chart: one plain record per open
// position (entry, stop loss, take profit and the live-edit preview) that the
// chart engine's trade overlay layer draws. The manager is rebuilt from the
// book on every trade refresh; it keeps its record storage between rebuilds,
// so a refresh of an unchanged book allocates nothing, and it tells whether
// the rebuild changed anything, so the chart is only written when it did.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "ovt_engine/overlays/TradeOverlays.hpp"
#include "trading/orders/LiveTradeEditSession.hpp"
#include "trading_ui/TradingWorkspacePorts.hpp"

namespace tav::trading_ui {

using TradeOverlay = ovt_engine::TradeOverlay;

class TradeOverlayManager {
public:
    TradeOverlayManager() = default;

    //! Rebuilds the overlays from the positions, in their order: positions
    //! without an id or whose status is not "OPEN" (an empty status counts as
    //! open) are skipped; a repeated id replaces the earlier record in its
    //! place. An active session of a trade with a preview price adds that
    //! level and price to the trade's record.
    const std::vector<TradeOverlay>& sync_open_trades(const std::vector<TradePtr>& trades,
                                                      const trading::LiveTradeEditSession* live_edit_session = nullptr);
    //! Drops every overlay.
    void clear();
    [[nodiscard]] const std::vector<TradeOverlay>& overlays() const noexcept { return overlays_; }
    //! The last `sync_open_trades` or `clear` changed the overlays.
    [[nodiscard]] bool changed() const noexcept { return changed_; }

private:
    std::vector<TradeOverlay> overlays_;
    std::vector<TradeOverlay> previous_;
    std::vector<std::pair<std::string_view, std::size_t>> ids_;
    bool changed_ = false;
};

}  // namespace tav::trading_ui
