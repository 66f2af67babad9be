// trading_ui/PendingLevelLineManager.cpp
#include "trading_ui/PendingLevelLineManager.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "trading/trading_trace.hpp"

namespace tav::trading_ui {

namespace {

core::Json price_json(std::optional<double> price) { return price ? core::Json(*price) : core::Json(nullptr); }

bool usable(double price) { return std::isfinite(price) && price > 0.0; }

}  // namespace

PendingLevelLineManager::PendingLevelLineManager(TradingChartPort* chart, LevelChanged level_changed,
                                                 ContextRequested context_requested, LevelProvider level_provider)
    : chart_(chart),
      level_changed_(std::move(level_changed)),
      context_requested_(std::move(context_requested)),
      level_provider_(std::move(level_provider)) {}

bool PendingLevelLineManager::native() const { return chart_ != nullptr && chart_->is_ovt_engine(); }

void PendingLevelLineManager::store(const std::string& level, std::optional<double> price) {
    if (level == "sl") {
        stop_loss_ = price;
        if (chart_) chart_->set_draft_stop_loss(price);
    } else {
        take_profit_ = price;
        if (chart_) chart_->set_draft_take_profit(price);
    }
}

void PendingLevelLineManager::set_level(std::string_view level, double price) {
    const std::string key(level);
    trading::trace_event("PendingLevelLineManager.set_level.enter", {{"level", key}, {"price", price}});
    if (key != "sl" && key != "tp") return;
    store(key, price);
    trading::trace_event(native() ? "PendingLevelLineManager.set_level.native_stored"
                                  : "PendingLevelLineManager.set_level.item_stored",
                         {{"level", key}, {"price", price}});
}

void PendingLevelLineManager::clear_level(std::string_view level) {
    const std::string key(level);
    trading::trace_event("PendingLevelLineManager.clear_level.enter", {{"level", key}});
    if (dragged_level_ == key) dragged_level_.reset();
    if (key != "sl" && key != "tp") return;
    store(key, std::nullopt);
    trading::trace_event(native() ? "PendingLevelLineManager.clear_level.native_cleared"
                                  : "PendingLevelLineManager.clear_level.item_cleared",
                         {{"level", key}});
}

void PendingLevelLineManager::clear() {
    trading::trace_event("PendingLevelLineManager.clear.enter",
                         {{"sl", price_json(stop_loss_)}, {"tp", price_json(take_profit_)}});
    dragged_level_.reset();
    store("sl", std::nullopt);
    store("tp", std::nullopt);
    trading::trace_event(native() ? "PendingLevelLineManager.clear.native_cleared"
                                  : "PendingLevelLineManager.clear.items_cleared");
}

std::optional<double> PendingLevelLineManager::draft_price(const std::string& level) const {
    if (level_provider_) return level_provider_(level);
    return level == "sl" ? stop_loss_ : take_profit_;
}

std::optional<std::string> PendingLevelLineManager::_hit_test(double y) const {
    if (!std::isfinite(y)) return std::nullopt;
    std::vector<std::pair<std::string, double>> levels;
    for (const char* level : {"sl", "tp"}) {
        if (const auto price = draft_price(level)) levels.emplace_back(level, *price);
    }
    if (levels.empty()) return std::nullopt;
    double span = 0.0;
    if (chart_) {
        if (const auto range = chart_->view_price_range()) span = range->maximum - range->minimum;
    }
    const double plot_height = std::max(1.0, chart_ ? chart_->plot_height() : 1.0);
    const double tolerance = std::max({span * 0.012, span * 18.0 / plot_height, 5e-05});
    std::optional<std::string> best;
    double best_distance = 0.0;
    for (const auto& [level, price] : levels) {
        const double distance = std::abs(price - y);
        if (distance > tolerance) continue;
        if (!best || distance < best_distance) {
            best = level;
            best_distance = distance;
        }
    }
    return best;
}

bool PendingLevelLineManager::handle_press(double /*x*/, double y, std::string_view button) {
    if (button == "right") {
        dragged_level_.reset();
        const auto hit = _hit_test(y);
        if (!hit) return false;
        if (context_requested_) context_requested_(*hit);
        return true;
    }
    if (button != "left") return false;
    const auto hit = _hit_test(y);
    if (!hit) {
        dragged_level_.reset();
        return false;
    }
    dragged_level_ = hit;
    return true;
}

bool PendingLevelLineManager::handle_move(double /*x*/, double y) {
    if (!dragged_level_) return false;
    const std::string level = *dragged_level_;
    if (draft_price(level) && usable(y)) {
        store(level, y);
        if (level_changed_) level_changed_(level, y);
    }
    return true;
}

bool PendingLevelLineManager::handle_release() {
    if (!dragged_level_) return false;
    dragged_level_.reset();
    return true;
}

}  // namespace tav::trading_ui
