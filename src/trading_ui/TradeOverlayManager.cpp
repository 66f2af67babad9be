// trading_ui/TradeOverlayManager.cpp
#include "trading_ui/TradeOverlayManager.hpp"

#include <algorithm>
#include <cctype>

namespace tav::trading_ui {

namespace {

void assign_upper(std::string& target, const std::string& text) {
    target.assign(text);
    for (char& c : target) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

}  // namespace

const std::vector<TradeOverlay>& TradeOverlayManager::sync_open_trades(
    const std::vector<TradePtr>& trades, const trading::LiveTradeEditSession* live_edit_session) {
    // The new records are written over the storage of the previous rebuild,
    // whose strings keep their capacity.
    previous_.swap(overlays_);
    std::size_t count = 0;
    for (const TradePtr& trade : trades) {
        if (!trade || trade->trade_id.empty()) continue;
        if (!trade->status.empty() && trade->status != "OPEN") continue;
        if (count == overlays_.size()) overlays_.emplace_back();
        TradeOverlay& overlay = overlays_[count++];
        overlay.trade_id.assign(trade->trade_id);
        overlay.visible_trade_id.assign(trade->visible_trade_id);
        assign_upper(overlay.direction, trade->direction);
        overlay.entry_price = trade->entry_price;
        overlay.lot_size = trade->lot_size > 0.0 ? trade->lot_size : 0.01;
        overlay.stop_loss = trade->stop_loss;
        overlay.take_profit = trade->take_profit;
        overlay.visible = true;
        if (live_edit_session != nullptr && live_edit_session->active() &&
            live_edit_session->trade_id() == trade->trade_id && live_edit_session->preview_price()) {
            overlay.preview_level = live_edit_session->editing_level();
            overlay.preview_price = live_edit_session->preview_price();
        } else {
            overlay.preview_level.reset();
            overlay.preview_price.reset();
        }
    }
    overlays_.resize(count);

    // A repeated id keeps the place of its first record and the values of its last.
    ids_.clear();
    for (std::size_t i = 0; i < overlays_.size(); ++i) ids_.emplace_back(overlays_[i].trade_id, i);
    std::sort(ids_.begin(), ids_.end());
    bool repeated = false;
    for (std::size_t i = 1; i < ids_.size(); ++i) repeated = repeated || ids_[i].first == ids_[i - 1].first;
    if (repeated) {
        std::vector<bool> drop(overlays_.size(), false);
        for (std::size_t i = 0; i < ids_.size();) {
            std::size_t j = i;
            while (j + 1 < ids_.size() && ids_[j + 1].first == ids_[i].first) ++j;
            if (j > i) {
                overlays_[ids_[i].second] = overlays_[ids_[j].second];
                for (std::size_t k = i + 1; k <= j; ++k) drop[ids_[k].second] = true;
            }
            i = j + 1;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < overlays_.size(); ++i) {
            if (drop[i]) continue;
            if (kept != i) overlays_[kept] = std::move(overlays_[i]);
            ++kept;
        }
        overlays_.resize(kept);
        ids_.clear();
    }
    changed_ = overlays_ != previous_;
    return overlays_;
}

void TradeOverlayManager::clear() {
    changed_ = !overlays_.empty();
    overlays_.clear();
    previous_.clear();
    ids_.clear();
}

}  // namespace tav::trading_ui
