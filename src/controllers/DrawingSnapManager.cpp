// controllers/DrawingSnapManager.cpp
#include "controllers/DrawingSnapManager.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "controllers/DrawingControllerChart.hpp"

namespace tav::controllers {
namespace {

struct Candidate {
    double price = 0.0;
    const char* name = "";
};

constexpr std::array<const char*, 4> PRICE_NAMES = {"OPEN", "HIGH", "LOW", "CLOSE"};

SnapResult unsnapped(double x, double y) { return SnapResult{x, y, false, {}}; }

}  // namespace

std::string_view snap_mode_text(SnapMode mode) noexcept {
    switch (mode) {
        case SnapMode::WEAK:
            return "weak";
        case SnapMode::STRONG:
            return "strong";
        case SnapMode::OFF:
            break;
    }
    return "off";
}

SnapResult DrawingSnapManager::resolve(double x, double y, const core::CandleSeries* frame,
                                       const DrawingControllerChart* chart, bool invert) const {
    SnapMode effective = mode;
    if (invert) {
        effective = mode == SnapMode::OFF ? SnapMode::WEAK : SnapMode::OFF;
    }
    if (effective == SnapMode::OFF || chart == nullptr) {
        return unsnapped(x, y);
    }
    const ovt_engine::CandleList* candles = chart->model_candles();
    const bool from_model = candles != nullptr && !candles->empty();
    const std::size_t count = from_model ? candles->size() : (frame != nullptr ? frame->size() : 0);
    if (count == 0) {
        return unsnapped(x, y);
    }
    const std::optional<drawing::DrawingView> view = chart->drawing_view();
    if (!view) {
        return unsnapped(x, y);
    }
    const double width = std::max(view->width, 1.0);
    const double height = std::max(view->height, 1.0);
    const double x_span = std::max(view->x_max - view->x_min, 1e-12);
    const double y_span = std::max(view->price_max - view->price_min, 1e-12);
    const auto sx = [&](double v) { return (v - view->x_min) / x_span * width; };
    const auto sy = [&](double v) { return (v - view->price_min) / y_span * height; };

    // Nearest candle, halves to the even neighbour (the default rounding mode).
    const double rounded = std::isfinite(x) ? std::nearbyint(x) : 0.0;
    const double last = static_cast<double>(count - 1);
    const auto index = static_cast<std::size_t>(std::clamp(rounded, 0.0, last));

    std::array<Candidate, 4> candidates{};
    std::size_t found = 0;
    if (from_model) {
        const ovt_engine::Candle& candle = (*candles)[index];
        const std::array<double, 4> prices = {candle.open, candle.high, candle.low, candle.close};
        for (std::size_t i = 0; i < prices.size(); ++i) {
            candidates[found++] = Candidate{prices[i], PRICE_NAMES[i]};
        }
    } else {
        const std::array<std::span<const double>, 4> columns = {frame->opens(), frame->highs(), frame->lows(),
                                                                frame->closes()};
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // A column shorter than the table stands for a column the table lacks.
            if (index < columns[i].size()) {
                candidates[found++] = Candidate{columns[i][index], PRICE_NAMES[i]};
            }
        }
    }
    if (found == 0) {
        return unsnapped(x, y);
    }
    const double candle_x = static_cast<double>(index);
    const Candidate* best = nullptr;
    double best_distance = 0.0;
    for (std::size_t i = 0; i < found; ++i) {
        const double distance = std::hypot(sx(candle_x) - sx(x), sy(candidates[i].price) - sy(y));
        if (best == nullptr || distance < best_distance) {
            best = &candidates[i];
            best_distance = distance;
        }
    }
    const double threshold = effective == SnapMode::STRONG ? SNAP_STRONG_THRESHOLD_PX : SNAP_WEAK_THRESHOLD_PX;
    if (!(best_distance <= threshold)) {
        return unsnapped(x, y);
    }
    return SnapResult{candle_x, best->price, true, best->name};
}

DrawingSnapManager& drawing_snap_manager() {
    static DrawingSnapManager manager;
    return manager;
}

}  // namespace tav::controllers
