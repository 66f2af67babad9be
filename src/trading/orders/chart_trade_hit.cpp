// trading/orders/chart_trade_hit.cpp
#include "trading/orders/chart_trade_hit.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <string_view>

namespace tav::trading {

namespace {

//! Whether `a` is chosen over `b`, both eligible, `distance_*` their distances.
bool wins(const ChartTradeHitTarget& a, const core::Decimal& distance_a, const ChartTradeHitTarget& b,
          const core::Decimal& distance_b) {
    if (a.selected != b.selected) {
        return a.selected;
    }
    if (const auto order = distance_a <=> distance_b; order != 0) {
        return order < 0;
    }
    if (a.priority != b.priority) {
        return a.priority < b.priority;
    }
    const std::string_view type_a = core::enum_text(a.identity.object_type());
    const std::string_view type_b = core::enum_text(b.identity.object_type());
    if (type_a != type_b) {
        return type_a < type_b;
    }
    if (a.identity.object_id() != b.identity.object_id()) {
        return a.identity.object_id() < b.identity.object_id();
    }
    return core::enum_text(a.identity.level_type()) < core::enum_text(b.identity.level_type());
}

}  // namespace

const ChartTradeHitTarget* resolve_chart_trade_hit(std::span<const ChartTradeHitTarget> targets,
                                                   const instruments::PriceInput& candidate_price,
                                                   const instruments::PriceInput& tolerance) {
    const core::Decimal candidate = candidate_price.decimal();
    const core::Decimal maximum = tolerance.decimal().abs();
    // Far beyond the tolerance in doubles is far beyond it exactly: the margin
    // dwarfs the error of a double against the decimal made from it.
    const double candidate_double = candidate.to_double();
    const double maximum_double = maximum.to_double();
    const double margin =
        1e-9 * std::max({1.0, std::abs(candidate_double), maximum_double});
    const ChartTradeHitTarget* best = nullptr;
    core::Decimal best_distance;
    for (const auto& target : targets) {
        if (!target.visible) {
            continue;
        }
        if (target.approximate_price &&
            std::abs(*target.approximate_price - candidate_double) > maximum_double + margin) {
            continue;
        }
        const core::Decimal distance = (target.price - candidate).abs();
        if (distance > maximum) {
            continue;
        }
        if (best == nullptr || wins(target, distance, *best, best_distance)) {
            best = &target;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace tav::trading
